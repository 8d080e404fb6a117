/*
 * Shows one ticked list entry per text and reports the user's choice by changing the id vector in
 * place. The caller fills m_texts and m_movieIds before exec(), which rebuilds the list from the
 * texts; accept() then walks list and ids by the same index. Row order must therefore stay the
 * order of m_texts. Cancel leaves the ids untouched.
 */
#include "app/librarydialogs/DlgFileDelete.h"

#include "app/controls/DialogParts.h"
#include "library/document/QuazelApp.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr const char* kFileDeleteSection = "FileDeleteDialog";

}  // namespace

CDlgFileDelete::CDlgFileDelete(QWidget* parent) : CResizeDialog(kFileDeleteSection, parent)
{
    setObjectName("183");
    setWindowTitle("一括登録削除");
    SetApplicationIcon(*this);
    auto* note = new QLabel("チェックが入っているファイルを管理下から削除します。\n"
                            "削除したくないファイルがあればチェックをはずしてください。",
                            this);
    m_pList = new QListWidget(this);
    m_pList->setObjectName("1008");
    auto* untick = new QPushButton("すべてのチェックを外す", this);
    untick->setObjectName("1006");
    connect(untick, &QPushButton::clicked, this, [this] {
        for (int i = 0; i < m_pList->count(); ++i)
            m_pList->item(i)->setCheckState(Qt::Unchecked);
    });
    m_pThumbs = new QCheckBox("サムネイル画像も一緒に削除", this);
    m_pThumbs->setObjectName("1003");

    // The list grows with the dialog; the button and the check box stay at its
    // bottom, OK and Cancel in the lower right corner.
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(untick);
    bottom->addWidget(m_pThumbs);
    bottom->addStretch(1);
    bottom->addWidget(MakeOkCancelButtons(*this));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(note);
    layout->addWidget(m_pList, 1);
    layout->addLayout(bottom);
    resize(520, 320);
}

int CDlgFileDelete::exec()
{
    m_deleteThumbs = theApp().GetProfileInt(kFileDeleteSection, "DeleteThum", 0) != 0 ? 1 : 0;
    m_pThumbs->setChecked(m_deleteThumbs != 0);
    // Without this a second exec() would append to the old rows, and row numbers would no longer
    // match the ids.
    m_pList->clear();
    for (const std::string& text : m_texts) {
        // Passing the list as parent appends the item and gives the list its ownership.
        auto* item = new QListWidgetItem(QString::fromStdString(text), m_pList);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
    }
    return CResizeDialog::exec();
}

void CDlgFileDelete::accept()
{
    m_deleteThumbs = m_pThumbs->isChecked() ? 1 : 0;
    theApp().WriteProfileInt(kFileDeleteSection, "DeleteThum", m_deleteThumbs);
    // The loop stops at the shorter of list and ids, so a text without an id is ignored. The
    // vector keeps its length and order: ids 7, 8, 9 with the second entry unticked become 7, 0,
    // 9.
    for (int i = 0; i < m_pList->count() && static_cast<std::size_t>(i) < m_movieIds.size(); ++i) {
        if (m_pList->item(i)->checkState() != Qt::Checked)
            m_movieIds[static_cast<std::size_t>(i)] = 0;
    }
    CResizeDialog::accept();
}
