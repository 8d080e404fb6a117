/*
 * Collects three choices about deleting the open library and deletes nothing itself. The int
 * fields are the caller's side and the check boxes the user's: exec copies the fields to the
 * boxes, accept copies them back. After a cancel the fields still hold what the caller set.
 */
#include "app/librarydialogs/DlgDBDelete.h"

#include "app/frame/IconRegistry.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

CDlgDBDelete::CDlgDBDelete(QWidget* parent) : QDialog(parent)
{
    setObjectName("185");
    setWindowTitle("Quazel");
    auto* group = new QGroupBox("ファイル削除：", this);
    auto* icon = new QLabel(group);
    icon->setPixmap(CIconRegistry::MakeIcon(128).pixmap(32, 32));
    auto* text = new QLabel("今開いている管理ファイルを削除します。", group);
    auto* options = new QLabel("オプション：", group);
    options->setObjectName("1036");
    auto* empty = new QLabel(group);
    empty->setObjectName("1037");
    m_pThumbs = new QCheckBox("サムネイルファイルもすべて削除する(&T)", group);
    m_pThumbs->setObjectName("1004");
    m_pDownloads = new QCheckBox("ダウンロードしたファイルもすべて削除する(&T)", group);
    m_pDownloads->setObjectName("1006");
    m_pPermanent = new QCheckBox("ゴミ箱に移動しないで完全に削除する(&T)", group);
    m_pPermanent->setObjectName("1005");

    auto* inner = new QVBoxLayout;
    inner->addWidget(text);
    inner->addWidget(options);
    inner->addWidget(empty);
    inner->addWidget(m_pThumbs);
    inner->addWidget(m_pDownloads);
    inner->addWidget(m_pPermanent);
    auto* row = new QHBoxLayout(group);
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addLayout(inner, 1);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton("OK", QDialogButtonBox::AcceptRole);
    ok->setObjectName("1");
    // Makes OK the button that Enter presses while no other button has the focus.
    ok->setDefault(true);
    buttons->addButton("キャンセル", QDialogButtonBox::RejectRole)->setObjectName("2");
    connect(buttons, &QDialogButtonBox::accepted, this, &CDlgDBDelete::accept);
    // Cancel goes to QDialog::reject directly, past the copying in accept.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(buttons);
}

int CDlgDBDelete::exec()
{
    // The boxes are set again on each run, so ticks from a cancelled run do not come back when the
    // same dialog is shown once more.
    m_pThumbs->setChecked(m_nDeleteThumbs != 0);
    m_pDownloads->setChecked(m_nDeleteDownloads != 0);
    m_pPermanent->setChecked(m_nDeletePermanently != 0);
    return QDialog::exec();
}

// The fields are filled before the base call, because QDialog::accept emits the accepted signal
// and ends exec; whoever reads them from then on has to find the new values.
void CDlgDBDelete::accept()
{
    m_nDeleteThumbs = m_pThumbs->isChecked() ? 1 : 0;
    m_nDeleteDownloads = m_pDownloads->isChecked() ? 1 : 0;
    m_nDeletePermanently = m_pPermanent->isChecked() ? 1 : 0;
    QDialog::accept();
}
