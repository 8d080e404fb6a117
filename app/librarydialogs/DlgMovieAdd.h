// The question before a folder is registered ("ファイル登録"): whether it is
// scanned when the library opens, watched while the program runs, and searched
// with its subfolders. The caller ticks all three before it opens.
#pragma once

#include <QDialog>

class QCheckBox;

class CDlgMovieAdd : public QDialog {
    Q_OBJECT
public:
    explicit CDlgMovieAdd(QWidget* parent = nullptr);

    int m_scanAtOpen = 1;
    int m_watch = 1;
    int m_subfolders = 1;

    int exec() override;
    void accept() override;

private:
    QCheckBox* m_pScan = nullptr;
    QCheckBox* m_pWatch = nullptr;
    QCheckBox* m_pSubfolders = nullptr;
};
