/*
 * Lets the user edit a file's name and extension, and gives them back only when both pass the
 * check. exec() copies the caller's strings into the fields, and accept() validates the fields
 * before it writes to the members. The dialog renames nothing itself; the caller acts on the
 * strings after OK.
 */
#include "app/librarydialogs/DlgRename.h"

#include "app/controls/DialogParts.h"
#include "platform/PromptService.h"
#include "shared/FileUtil.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

CDlgRename::CDlgRename(QWidget* parent) : QDialog(parent)
{
    setObjectName("182");
    setWindowTitle("名前変更");
    auto* group = new QGroupBox("変更する名前を入力してください：", this);
    m_pOldName = new QLineEdit(group);
    m_pOldName->setObjectName("1017");
    m_pOldName->setReadOnly(true);
    m_pNewName = new QLineEdit(group);
    m_pNewName->setObjectName("1018");
    m_pExtension = new QLineEdit(group);
    m_pExtension->setObjectName("1019");

    auto* grid = new QGridLayout(group);
    grid->addWidget(new QLabel("変更前の名前：", group), 0, 0);
    grid->addWidget(m_pOldName, 0, 1, 1, 3);
    grid->addWidget(new QLabel("変更後の名前：", group), 1, 0);
    grid->addWidget(m_pNewName, 1, 1);
    grid->addWidget(new QLabel("拡張子:", group), 1, 2);
    grid->addWidget(m_pExtension, 1, 3);
    grid->addWidget(new QLabel("※元のファイルの名前が変わります", group), 2, 0, 1, 4);
    grid->setColumnStretch(1, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(MakeOkCancelButtons(*this));
}

int CDlgRename::exec()
{
    m_pOldName->setText(QString::fromStdString(m_strOldName));
    m_pNewName->setText(QString::fromStdString(m_strNewName));
    m_pExtension->setText(QString::fromStdString(m_strExtension));
    // With the whole name selected, typing replaces it at once; the extension has its own field
    // and stays as it is.
    m_pNewName->setFocus();
    m_pNewName->selectAll();
    return QDialog::exec();
}

void CDlgRename::accept()
{
    // Both texts are held in locals until both are valid. A refused OK thus leaves the members as
    // they were, and returning without QDialog::accept() keeps the dialog open with the user's
    // input.
    const std::string name = m_pNewName->text().toStdString();
    const std::string extension = m_pExtension->text().toStdString();
    if (!IsValidFileName(name) || !IsValidFileName(extension)) {
        ShowErrorMessage("%s", "ファイル名に使用できない文字が含まれています");
        return;
    }
    m_strNewName = name;
    m_strExtension = extension;
    QDialog::accept();
}
