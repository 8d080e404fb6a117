/*
 * Lets the user set three options for a folder, passed in and out through public int members.
 * exec() copies the members into the check boxes each time, so values set by the caller after
 * construction still count, and accept() copies the boxes back as 0 or 1 before closing. Nothing
 * is stored in the profile here.
 */
#include "app/librarydialogs/DlgMovieAdd.h"

#include "app/controls/DialogParts.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

CDlgMovieAdd::CDlgMovieAdd(QWidget* parent) : QDialog(parent)
{
    setObjectName("143");
    setWindowTitle("ファイル登録");
    SetApplicationIcon(*this);
    auto* group = new QGroupBox("オプション：", this);
    m_pScan = new QCheckBox("起動時、このフォルダをチェックして追加されたファイルを自動的に登録する(&A)", group);
    m_pScan->setObjectName("1003");
    m_pWatch = new QCheckBox("起動中、このフォルダを監視して追加されたファイルを自動的に登録する(&W)", group);
    m_pWatch->setObjectName("1004");
    m_pSubfolders = new QCheckBox("サブフォルダの中のファイルも検索して登録する(&S)", group);
    m_pSubfolders->setObjectName("1005");
    auto* options = new QVBoxLayout(group);
    options->addWidget(m_pScan);
    options->addWidget(m_pWatch);
    options->addWidget(m_pSubfolders);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(new QLabel("※この設定はツール/監視フォルダ設定で変更できます", this));
    layout->addWidget(MakeOkCancelButtons(*this));
}

int CDlgMovieAdd::exec()
{
    // Any value other than 0 shows as ticked; after OK it comes back as 1.
    m_pScan->setChecked(m_scanAtOpen != 0);
    m_pWatch->setChecked(m_watch != 0);
    m_pSubfolders->setChecked(m_subfolders != 0);
    return QDialog::exec();
}

void CDlgMovieAdd::accept()
{
    // Runs on OK only, so after Cancel the members still hold the caller's values.
    m_scanAtOpen = m_pScan->isChecked() ? 1 : 0;
    m_watch = m_pWatch->isChecked() ? 1 : 0;
    m_subfolders = m_pSubfolders->isChecked() ? 1 : 0;
    QDialog::accept();
}
