/*
 * Asks how files are to be deleted and hands the answer back in public members. The constructor
 * only builds the widgets; exec() loads them from the members and the profile before the modal
 * loop starts, and accept() copies them back before the dialog closes. Cancel bypasses accept(),
 * so it leaves the profile and m_deleteMode as they were.
 */
#include "app/librarydialogs/DlgDeleteSelect.h"

#include "app/controls/DialogParts.h"
#include "library/document/QuazelApp.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

constexpr const char* kDeleteSection = "DeleteDialog";

}  // namespace

CDlgDeleteSelect::CDlgDeleteSelect(QWidget* parent) : QDialog(parent)
{
    setObjectName("190");
    setWindowTitle("ファイル削除");
    SetApplicationIcon(*this);
    auto* group = new QGroupBox("登録元のファイルを削除します：", this);
    m_pTrash = new QRadioButton("ゴミ箱に移動して削除", group);
    m_pTrash->setObjectName("1045");
    m_pDisk = new QRadioButton("ディスクから完全に削除", group);
    m_pDisk->setObjectName("1046");
    // The ids equal the values of m_deleteMode, but accept() reads the radio button itself, not
    // the id.
    auto* modes = new QButtonGroup(this);
    modes->addButton(m_pTrash, 0);
    modes->addButton(m_pDisk, 1);
    m_pThumbs = new QCheckBox("サムネイル画像も一緒に削除", group);
    m_pThumbs->setObjectName("1003");

    auto* choices = new QVBoxLayout;
    choices->addWidget(m_pTrash);
    choices->addWidget(m_pDisk);
    choices->addWidget(m_pThumbs);
    auto* row = new QHBoxLayout(group);
    row->addWidget(MakeQuestionIcon(*group), 0, Qt::AlignTop);
    row->addLayout(choices, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(MakeOkCancelButtons(*this));
}

int CDlgDeleteSelect::exec()
{
    // Any stored number other than 0 counts as 1. This replaces whatever the caller put into
    // m_deleteThumbs, while m_deleteMode is used as it stands.
    m_deleteThumbs = theApp().GetProfileInt(kDeleteSection, "DeleteThum", 0) != 0 ? 1 : 0;
    (m_deleteMode == 1 ? m_pDisk : m_pTrash)->setChecked(true);
    m_pThumbs->setChecked(m_deleteThumbs != 0);
    return QDialog::exec();
}

void CDlgDeleteSelect::accept()
{
    m_deleteMode = m_pDisk->isChecked() ? 1 : 0;
    m_deleteThumbs = m_pThumbs->isChecked() ? 1 : 0;
    theApp().WriteProfileInt(kDeleteSection, "DeleteThum", m_deleteThumbs);
    QDialog::accept();
}
