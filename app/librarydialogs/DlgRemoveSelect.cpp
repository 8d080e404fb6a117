/*
 * Asks whether thumbnails go along when files leave the library, and remembers the answer between
 * runs. exec() loads the stored choice into the check box before the modal loop; accept() copies
 * it back to the member and the profile before closing.
 */
#include "app/librarydialogs/DlgRemoveSelect.h"

#include "app/controls/DialogParts.h"
#include "library/document/QuazelApp.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

constexpr const char* kRemoveSection = "RemoveDialog";

}  // namespace

CDlgRemoveSelect::CDlgRemoveSelect(QWidget* parent) : QDialog(parent)
{
    setObjectName("193");
    setWindowTitle("登録から削除");
    SetApplicationIcon(*this);
    auto* group = new QGroupBox("登録からファイルを削除します：", this);
    m_pThumbs = new QCheckBox("サムネイル画像も一緒に削除", group);
    m_pThumbs->setObjectName("1003");
    auto* row = new QHBoxLayout(group);
    row->addWidget(MakeQuestionIcon(*group), 0, Qt::AlignTop);
    row->addWidget(m_pThumbs, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(MakeOkCancelButtons(*this));
}

int CDlgRemoveSelect::exec()
{
    // The profile overrides any value the caller set; a number other than 0 becomes 1.
    m_deleteThumbs = theApp().GetProfileInt(kRemoveSection, "DeleteThum", 0) != 0 ? 1 : 0;
    m_pThumbs->setChecked(m_deleteThumbs != 0);
    return QDialog::exec();
}

void CDlgRemoveSelect::accept()
{
    // Reached on OK only, so a box changed before Cancel is not remembered.
    m_deleteThumbs = m_pThumbs->isChecked() ? 1 : 0;
    theApp().WriteProfileInt(kRemoveSection, "DeleteThum", m_deleteThumbs);
    QDialog::accept();
}
