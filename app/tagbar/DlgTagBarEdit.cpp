/*
 * Edits the tag bar as a tree held in memory. The constructor loads the tree through Fill, and
 * from then on the title and contents boxes write each change straight into the current item,
 * while OnCurrentChanged loads the boxes from it; m_bShowing keeps that loading from being taken
 * for typing. Accepting the dialog runs Save, which gathers the group ids still in the tree,
 * empties the table and lets WriteChildren insert the tree again from the top. Until then the
 * database has only been read, so cancelling needs no undo.
 */
#include "app/tagbar/DlgTagBarEdit.h"

#include "app/controls/EditText.h"
#include "app/frame/IconRegistry.h"
#include "app/tagbar/TagBarRows.h"
#include "app/tagbar/TagBarTree.h"
#include "app/tagbar/TagGroupIds.h"
#include "library/db/CppSQLite3DB.h"
#include "library/db/CppSQLite3Exception.h"
#include "library/db/SqlTransaction.h"
#include "library/document/QuazelApp.h"
#include "platform/DatabaseLock.h"
#include "platform/PromptService.h"
#include "shared/StreamOut.h"
#include "shared/TextConvert.h"

#include <QDialogButtonBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QToolBar>
#include <QVBoxLayout>

#include <optional>
#include <vector>

namespace {

constexpr const char* kTagBarHelpText =
    "　ドラッグで移動できます。デフォルトはドラッグ先の次に移動します。Ctrlキー同時押しでグループにドロップするとグルー"
    "プの中に移動します。\n"
    "　内容を省略した場合、タイトルの文字がそのまま検索用に使われます。qz://から始まる内容をjavascriptとして実行します"
    "。スキンメソッドをそのまま利用できます。";

// Walks the groups depth first. A new group still carries id 0 and adds nothing, nor does an id
// outside 1 to 999, but the groups below it are visited all the same. Tags are passed over without
// looking below them.
void CollectGroupIds(const QTreeWidgetItem* parent, std::set<int>& ids)
{
    for (int i = 0; i < parent->childCount(); ++i) {
        const QTreeWidgetItem* child = parent->child(i);
        if (!CTagBarTree::IsGroup(child))
            continue;
        const int id = child->data(0, CTagBarTree::kGroupIdRole).toInt();
        if (id >= 1 && id <= 999)
            ids.insert(id);
        CollectGroupIds(child, ids);
    }
}

}  // namespace

CDlgTagBarEdit::CDlgTagBarEdit(QWidget* parent) : CResizeDialog("TagBarDialog", parent)
{
    setWindowTitle(QString::fromUtf8("タグバー編集"));
    setWindowIcon(CIconRegistry::MakeIcon(128));

    m_pToolBar = new QToolBar(this);
    m_pToolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_pToolBar->setMovable(false);
    struct Tool {
        unsigned command;
        const char* caption;
        int icon;
        void (CDlgTagBarEdit::*run)();
    };
    // The command number becomes the object name of the action, so a button can be found by a name
    // such as "32825".
    const Tool tools[] = {{32825, "新規グループ", 146, &CDlgTagBarEdit::OnNewGroup},
                          {32827, "新規タグ", 133, &CDlgTagBarEdit::OnNewTag},
                          {32828, "項目削除", 153, &CDlgTagBarEdit::OnDelete}};
    for (const Tool& tool : tools) {
        QAction* action = m_pToolBar->addAction(CIconRegistry::MakeIcon(tool.icon), QString::fromUtf8(tool.caption));
        action->setObjectName(QString::number(tool.command));
        connect(action, &QAction::triggered, this, tool.run);
    }
    auto* newTag = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_N), this);
    connect(newTag, &QShortcut::activated, this, &CDlgTagBarEdit::OnNewTag);
    auto* newGroup = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N), this);
    connect(newGroup, &QShortcut::activated, this, &CDlgTagBarEdit::OnNewGroup);

    m_pTree = new CTagBarTree(this);
    m_pTitle = new QLineEdit(this);
    m_pContents = new QPlainTextEdit(this);
    // Tab moves on to the next control instead of typing a tab character into the contents.
    m_pContents->setTabChangesFocus(true);
    auto* help = new QLabel(QString::fromUtf8(kTagBarHelpText), this);
    help->setWordWrap(true);
    help->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);

    auto* box = new QGroupBox(this);
    auto* fields = new QVBoxLayout(box);
    fields->addWidget(new QLabel(QString::fromUtf8("表示用タイトル："), box));
    fields->addWidget(m_pTitle);
    fields->addWidget(new QLabel(QString::fromUtf8("内容："), box));
    fields->addWidget(m_pContents, 1);
    auto* helpLine = new QHBoxLayout;
    helpLine->addWidget(new QLabel(QString::fromUtf8("ヘルプ："), box));
    helpLine->addWidget(line, 1);
    fields->addLayout(helpLine);
    fields->addWidget(help);

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QString::fromUtf8("OK"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QString::fromUtf8("キャンセル"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &CDlgTagBarEdit::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CDlgTagBarEdit::reject);

    auto* body = new QHBoxLayout;
    body->addWidget(m_pTree, 1);
    auto* right = new QVBoxLayout;
    right->addWidget(box, 1);
    right->addWidget(buttons);
    body->addLayout(right, 1);
    auto* layout = new QVBoxLayout(this);
    // Set as the menu bar of the layout, the tool bar sits along the top edge, outside the
    // layout's margins.
    layout->setMenuBar(m_pToolBar);
    layout->addLayout(body, 1);
    resize(580, 400);

    connect(m_pTree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item) { OnCurrentChanged(item); });
    // textChanged also fires when the program sets the text, so m_bShowing has to be tested before
    // the text goes into the item.
    connect(m_pTitle, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (QTreeWidgetItem* item = m_pTree->currentItem(); item != nullptr && !m_bShowing)
            item->setText(0, text);
    });
    connect(m_pContents, &QPlainTextEdit::textChanged, this, [this] {
        if (QTreeWidgetItem* item = m_pTree->currentItem(); item != nullptr && !m_bShowing)
            item->setData(0, CTagBarTree::kContentsRole, QString::fromStdString(EditText(*m_pContents)));
    });

    // The invisible root stands for parent id 0, here and again in Save, so top-level items are
    // the rows whose parent_id is 0.
    Fill(0, m_pTree->invisibleRootItem());
    m_pTree->expandAll();
    // Empties and disables both boxes, as there is nothing to edit until an item becomes current.
    OnCurrentChanged(nullptr);
}

// Reads one level and recurses with the item id of each group as the next parent id. A row is a
// group when its group id is above 0, which matches the 0 that WriteChildren stores for tags. The
// texts enter the tree already passed through TrimChars, so an OK without any edit writes them
// back in that form.
void CDlgTagBarEdit::Fill(int parentId, QTreeWidgetItem* under)
{
    for (const TagBarRow& row : ReadTagBarLevel(parentId)) {
        const bool group = row.groupId > 0;
        QTreeWidgetItem* item = CTagBarTree::NewItem(QString::fromStdString(std::string(TrimChars(row.title))), group, row.groupId,
                                                     QString::fromStdString(std::string(TrimChars(row.contents))));
        under->addChild(item);
        if (group)
            Fill(row.itemId, item);
    }
}

void CDlgTagBarEdit::OnCurrentChanged(QTreeWidgetItem* item)
{
    // Both setters below fire textChanged, whose handlers write to the current item. The flag must
    // stay set until both boxes are filled.
    m_bShowing = true;
    m_pTitle->setText(item != nullptr ? item->text(0) : QString());
    m_pContents->setPlainText(item != nullptr ? item->data(0, CTagBarTree::kContentsRole).toString() : QString());
    // A group's contents cannot be edited.
    m_pContents->setEnabled(item != nullptr && !CTagBarTree::IsGroup(item));
    m_pTitle->setEnabled(item != nullptr);
    m_bShowing = false;
}

// Puts the new item right after the current one, on the same level, even when the current one is a
// group: with the third child selected (index 2) it goes in at index 3. Without a current item it
// goes to the end of the top level. Its group id 0 means "none yet"; WriteChildren assigns one on
// saving.
void CDlgTagBarEdit::InsertNew(bool group)
{
    QTreeWidgetItem* item =
        CTagBarTree::NewItem(QString::fromUtf8(group ? "新規グループ" : "新規タグ"), group, 0, QString());
    QTreeWidgetItem* selected = m_pTree->currentItem();
    if (selected == nullptr) {
        m_pTree->addTopLevelItem(item);
    } else {
        QTreeWidgetItem* parent = selected->parent() != nullptr ? selected->parent() : m_pTree->invisibleRootItem();
        parent->insertChild(parent->indexOfChild(selected) + 1, item);
    }
    // Must come before selectAll: the change of current item makes OnCurrentChanged put the
    // default name into the title box, and selecting it lets the first key typed replace it.
    m_pTree->setCurrentItem(item);
    m_pTitle->setFocus(Qt::OtherFocusReason);
    m_pTitle->selectAll();
}

void CDlgTagBarEdit::OnNewGroup()
{
    InsertNew(true);
}

void CDlgTagBarEdit::OnNewTag()
{
    InsertNew(false);
}

// With no current item this deletes a null pointer, which does nothing. Otherwise the destructor
// of the item also takes it out of the tree.
void CDlgTagBarEdit::OnDelete()
{
    // The item and everything below it; nothing is written before OK.
    delete m_pTree->currentItem();
}

// Taken from the tree and not from the table, so the id of a group deleted in this dialog no
// longer counts as used.
std::set<int> CDlgTagBarEdit::UsedGroupIds() const
{
    std::set<int> ids;
    CollectGroupIds(m_pTree->invisibleRootItem(), ids);
    return ids;
}

void CDlgTagBarEdit::accept()
{
    std::string error;
    if (!Save(error)) {
        ShowErrorMessage("%s", error.c_str());
        return;
    }
    CResizeDialog::accept();
}

// Works in two steps, each under its own hold of the database lock: first it reads groupPos, then
// it rewrites the table. A failed read is only logged and leaves `stored` empty, while a failure
// in the second step ends the save with `error` set.
bool CDlgTagBarEdit::Save(std::string& error)
{
    if (!HasApp()) {
        error = "管理ファイルが開かれていません";
        return false;
    }
    CQuazelApp& app = theApp();
    std::optional<std::string> stored;
    {
        DatabaseLockGuard lock(app.m_dbLock);
        try {
            CppSQLite3Query query = app.m_db.ExecQuery("SELECT value FROM system WHERE attr='groupPos'");
            if (!query.Eof())
                stored = query.GetStringField("value");
        } catch (const CppSQLite3Exception& e) {
            g_streamOut.Warning("%s", e.ErrorMessage().c_str());
        }
    }
    // groupPos is only where the search for a free id starts: a bad value
    // starts it at 1 and blocks nothing.
    bool valid = true;
    const int groupPos = CTagGroupIds::ParseGroupPos(stored, valid);
    if (!valid)
        g_streamOut.Warning("グループ番号不正: %s", stored->c_str());
    CTagGroupIds ids(groupPos, UsedGroupIds());

    // Declared outside the try block, so the lock is still held when the transaction inside goes
    // out of scope.
    DatabaseLockGuard lock(app.m_dbLock);
    try {
        // All or nothing: a stop half-way must not leave the bar cut.
        SqlTransaction transaction(app.m_db);
        app.m_db.ExecDML("DELETE FROM tagbar");
        // Leaving here skips Commit, so the DELETE above does not take effect either;
        // WriteChildren has already filled in `error`.
        if (!WriteChildren(app.m_db, m_pTree->invisibleRootItem(), 0, ids, error))
            return false;
        // Written after the walk, because ids.Next() has been called for the new groups by then,
        // and inside the transaction, so that groupPos and the rows change together.
        app.m_db.ExecDML("INSERT OR REPLACE INTO system VALUES('groupPos', '" + std::to_string(ids.Pos()) + "')");
        transaction.Commit();
    } catch (const CppSQLite3Exception& e) {
        error = e.ErrorMessage();
        return false;
    }
    return true;
}

// Inserts the children of one item, then goes down into each group before its next sibling.
// order_id is the index among the siblings and starts at 0 on every level. For a root with tag A
// and group B holding tag C, A gets parent 0 and order 0, B parent 0 and order 1, and C the item
// id of B and order 0.
bool CDlgTagBarEdit::WriteChildren(CppSQLite3DB& db, QTreeWidgetItem* parent, int parentId, CTagGroupIds& ids,
                                   std::string& error)
{
    for (int order = 0; order < parent->childCount(); ++order) {
        QTreeWidgetItem* child = parent->child(order);
        // The texts are pasted into SQL literals below, where a bare apostrophe would end the
        // literal early.
        const std::string title = EscapeSqlQuotes(child->text(0).toStdString());
        const std::string contents = EscapeSqlQuotes(child->data(0, CTagBarTree::kContentsRole).toString().toStdString());
        const std::string place = std::to_string(parentId) + ", " + std::to_string(order);
        // Group id 0 marks the row as a tag for the next Fill.
        if (!CTagBarTree::IsGroup(child)) {
            db.ExecDML("insert into tagbar (parent_id, order_id, group_id, title, contents) values(" + place + ", 0, '" +
                       title + "', '" + contents + "')");
            continue;
        }
        // Groups keep their id, and so their bar and its place in the layout;
        // a new group gets the next free one.
        int groupId = child->data(0, CTagBarTree::kGroupIdRole).toInt();
        if (groupId <= 0) {
            const std::optional<int> next = ids.Next();
            if (!next) {
                error = "タグバーの数が上限を超えました";
                return false;
            }
            groupId = *next;
        }
        db.ExecDML("INSERT INTO tagbar (parent_id, order_id, group_id, title, contents) VALUES(" + place + ", " +
                   std::to_string(groupId) + ", '" + title + "', '" + contents + "')");
        // Takes the highest item_id to be the group just inserted, so it has to run before
        // anything below that group is written. The children need this id as their parent_id.
        const int itemId = db.ExecQuery("SELECT MAX(item_id) AS id FROM tagbar").GetIntField("id");
        if (!WriteChildren(db, child, itemId, ids, error))
            return false;
    }
    return true;
}
