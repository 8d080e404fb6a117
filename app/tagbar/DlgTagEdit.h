// The tag editor ("タグ編集"): the tags of the chosen files, one per line. The
// caret starts after the last tag with nothing selected; the text comes back
// with its lines joined by CR LF.
#pragma once

#include <QDialog>

#include <string>

class QPlainTextEdit;

class CDlgTagEdit : public QDialog {
    Q_OBJECT
public:
    // `caption` empty keeps "タグ編集"; `tags` lines separated by CR LF (or LF).
    CDlgTagEdit(const std::string& caption, const std::string& tags, QWidget* parent = nullptr);

    // The lines of the edit joined by "\r\n".
    std::string Tags() const;
    QPlainTextEdit* Edit() const { return m_pEdit; }

private:
    QPlainTextEdit* m_pEdit = nullptr;
};
