// The custom key editor "カスタムキー編集": the title and the script of one script
// binding. The key customisation dialog sets both before it shows the editor and
// reads them after OK. Its size and place are kept under [KeyEditDialog].
#pragma once

#include "app/controls/ResizeDialog.h"

#include <string>

class QLabel;
class QLineEdit;
class QPlainTextEdit;

class CDlgKeyEdit : public CResizeDialog {
    Q_OBJECT
public:
    explicit CDlgKeyEdit(QWidget* parent = nullptr);

    // In: shown when the dialog opens; out after OK: what the user entered. The
    // script's line breaks are CR LF, as the key-map file has them.
    std::string m_strTitle;
    std::string m_strContents;

    QLineEdit* TitleEdit() const { return m_pTitle; }
    QPlainTextEdit* ContentsEdit() const { return m_pContents; }
    QLabel* HelpText() const { return m_pHelp; }

    int exec() override;
    // An empty title, then an empty script, is refused with its message and the
    // dialog stays open.
    void accept() override;

private:
    QLineEdit* m_pTitle = nullptr;
    QPlainTextEdit* m_pContents = nullptr;
    QLabel* m_pHelp = nullptr;
};
