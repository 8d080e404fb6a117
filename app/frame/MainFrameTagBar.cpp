// The frame's tag bar: loading bar 6000 and the group bars from table tagbar,
// adding an item, and the commands of a tag button (search or run, filter, tag
// the selected files, delete, edit) and of the tag-bar editor.
#include "app/frame/MainFrame.h"

#include "app/tagbar/DlgTagBarEdit.h"
#include "app/tagbar/TagBar.h"
#include "app/tagbar/TagBarBtn.h"
#include "app/tagbar/TagBarCaption.h"
#include "app/tagbar/TagBarClickFilter.h"
#include "app/tagbar/TagBarMenuPopup.h"
#include "app/tagbar/TagBarPopup.h"
#include "app/tagbar/TagBarRows.h"
#include "app/tagbar/TagBarShellGroup.h"
#include "app/tagbar/TagBarTearOff.h"
#include "app/tagbar/TagPopupBar.h"
#include "library/db/CppSQLite3Exception.h"
#include "library/document/DialogService.h"
#include "library/document/QuazelApp.h"
#include "library/document/QuazelDoc.h"
#include "platform/CommandIds.h"
#include "platform/DatabaseLock.h"
#include "platform/PromptService.h"
#include "shared/StreamOut.h"
#include "shared/TextConvert.h"

#include <QMenu>
#include <QMenuBar>

#include <algorithm>

namespace {

// Bar ids are this value plus a group id: 6000 is the top-level bar and group 3 has bar 6003.
constexpr int kTagBarId = 6000;

constexpr unsigned kCmdTagFilter = 32872;
constexpr unsigned kCmdTagAdd = 32869;
constexpr unsigned kCmdTagRemove = 32871;
constexpr unsigned kCmdTagDelete = 32873;
constexpr unsigned kCmdTagEdit = 32874;
constexpr unsigned kCmdTagBarEdit = 32803;

// Hints of the document's views: add or remove a tag on the selected files,
// run a script (caption, script).
constexpr int kHintAddTag = 1;
constexpr int kHintRemoveTag = 2;
constexpr int kHintRunTaglet = 4;

bool IsTagBarId(int barId)
{
    // Both ends count, so ids 6000 to 6999 pass. The top bar itself passes too, and a caller that
    // wants only group bars has to exclude 6000, as ReloadTagBar does.
    return barId >= kTagBarId && barId <= kTagBarId + 999;
}

std::string Trim(std::string_view text)
{
    return std::string(TrimChars(text));
}

// Runs one statement under the lock; the database's text when it failed.
std::string ExecTagBarStatement(const std::string& sql)
{
    CQuazelApp& app = theApp();
    DatabaseLockGuard lock(app.m_dbLock);
    try {
        app.m_db.ExecDML(sql);
    } catch (const CppSQLite3Exception& e) {
        // Callers read an empty result as success, so a failure without a message must still give
        // some text.
        return e.ErrorMessage().empty() ? std::string("database error") : e.ErrorMessage();
    }
    return {};
}

// The bar and the group menus that show bar `barId`.
std::vector<QWidget*> TagContainers(const CMainFrame& frame, int barId)
{
    std::vector<QWidget*> containers;
    if (QToolBar* bar = frame.GetCommandBar(barId))
        containers.push_back(bar);
    // A group's row has one control in the group's tool bar and another in each menu of the group,
    // so a change to the row has to reach all of these containers.
    for (CTagPopupBar* popup : CollectTagPopupBars(barId))
        containers.push_back(popup);
    return containers;
}

// In each container of bar `barId`, the first tag button of row `itemId`.
std::vector<CTagBarBtn*> FindTagButtons(const CMainFrame& frame, int barId, int itemId)
{
    std::vector<CTagBarBtn*> buttons;
    for (QWidget* container : TagContainers(frame, barId)) {
        for (QAction* action : container->actions()) {
            auto* button = qobject_cast<CTagBarBtn*>(action);
            if (button != nullptr && button->ItemId() == itemId) {
                buttons.push_back(button);
                // One match per container is enough; the search goes on with the next container.
                break;
            }
        }
    }
    return buttons;
}

}  // namespace

QObject* CMainFrame::TagClickFilter() const
{
    return m_pTagClickFilter;
}

// Rebuilds the whole tag bar from the table. The group bars are dropped, while the top bar stays
// and loses every action but its label. Then the rows of level 0 are added again, and each group
// row brings back its own bar and menu through AddTagBarControl and LoadTagBarItems.
void CMainFrame::ReloadTagBar()
{
    for (CTagBar* bar : findChildren<CTagBar*>(QString(), Qt::FindDirectChildrenOnly)) {
        const int id = bar->BarId();
        if (id > kTagBarId && IsTagBarId(id)) {
            // Unnamed, it is no bar of the frame any more; an open menu of it
            // finishes before it goes.
            removeToolBar(bar);
            bar->setObjectName(QString());
            bar->deleteLater();
        }
    }
    // Both lists are emptied before any row is read, because LoadTagBarItems appends to them. A
    // bad group id is therefore reported again, once, on each reload.
    m_tagGroupBars.clear();
    m_reportedTagGroups.clear();
    // The button it points to may be among those about to go. With null here, the search, filter,
    // delete and edit commands do nothing until a tag button's menu sets it again.
    m_pMenuTagButton = nullptr;
    for (QAction* action : m_pTagBar->actions()) {
        if (action == m_pTagLabel)
            continue;
        m_pTagBar->removeAction(action);
        action->deleteLater();
    }
    m_pTagBar->show();
    for (const TagBarRow& row : ReadTagBarLevel(0))
        AddTagBarControl(*m_pTagBar, kTagBarId, row, false);
}

// Fills a group's menu and, the first time the group is met, a tool bar with the same rows. A row
// that is itself a group leads back here through AddTagBarControl, so nested groups are loaded
// depth first.
void CMainFrame::LoadTagBarItems(CTagBarPopup& popup)
{
    CTagPopupBar* menu = popup.PopupBar();
    if (menu == nullptr) {
        // A group id outside 1 to 999: its menu stays empty. The row is told
        // about once, though a nested group is met for its bar and its menu.
        if (std::find(m_reportedTagGroups.begin(), m_reportedTagGroups.end(), popup.ItemId()) ==
            m_reportedTagGroups.end()) {
            m_reportedTagGroups.push_back(popup.ItemId());
            ShowErrorMessage("%s", "タググループIDエラー");
        }
        return;
    }
    const int barId = menu->BarId();
    CTagBar* bar = nullptr;
    // A nested group is added once to its parent's bar and once to its parent's menu, which makes
    // two popups for one bar id. The second pass finds the bar already there, leaves `bar` null
    // and fills only its own menu, so the bar's rows are not doubled.
    if (GetCommandBar(barId) == nullptr) {
        bar = new CTagBar(barId, QString::fromStdString(popup.Caption()), this);
        bar->installEventFilter(m_pTagClickFilter);
        addToolBar(Qt::TopToolBarArea, bar);
        m_tagGroupBars.emplace_back(bar);
    }
    menu->installEventFilter(m_pTagClickFilter);
    // Added before the rows, so the tear-off entry is at the top of the menu.
    menu->addAction(new CTagBarTearOff(*this, barId, menu));
    // Children refer to the group's row by its item id, not by its group id. A group row with
    // item_id 12 and group_id 3 has bar 6003, but its children carry parent_id 12.
    for (const TagBarRow& row : ReadTagBarLevel(popup.ItemId())) {
        // Each container gets a control of its own for the row, with that container as its parent.
        if (bar != nullptr)
            AddTagBarControl(*bar, barId, row, false);
        AddTagBarControl(*menu, barId, row, false);
    }
    // A newly made group bar starts hidden; ShowTagGroupBar brings it into view.
    if (bar != nullptr)
        bar->hide();
}

// Makes the control for one row and puts it in the container. A positive group id gives a popup
// that is filled at once; otherwise the text decides between a copy of a main menu, a shell folder
// and a plain button. With `contentsOnly` the row is never treated as a group.
QAction* CMainFrame::AddTagBarControl(QWidget& container, int barId, const TagBarRow& row, bool contentsOnly)
{
    if (row.groupId > 0 && !contentsOnly) {
        auto* popup = new CTagBarPopup(*this, row.itemId, row.groupId, row.title, &container);
        container.addAction(popup);
        LoadTagBarItems(*popup);
        return popup;
    }
    // With `contentsOnly` the title is left out when the text and the kind are worked out, so a
    // title that looks like a folder path or a menu prefix cannot change the kind. The caption
    // below still comes from row.title.
    const std::string title = contentsOnly ? std::string() : row.title;
    const std::string text = TagBarText(title, row.contents);
    // Tested first so that a text with the menu prefix is never put to the folder check. A text
    // shorter than the prefix simply compares unequal.
    const bool mirror = text.compare(0, kTagBarMenuPrefix.size(), kTagBarMenuPrefix) == 0;
    QAction* control = nullptr;
    switch (ClassifyTagBarItem(title, row.contents, !mirror && IsShellFolderPath(text))) {
    case TagBarKind::MenuMirror: {
        auto* popup = new CTagBarMenuPopup(m_icons.Get(146), row.title, &container);
        // Only the part after the prefix is passed on, to say which main menu to copy.
        popup->CopyMainMenu(*menuBar(), text.substr(kTagBarMenuPrefix.size()));
        QMenu* menu = popup->Menu();
        // Item states are refreshed each time the menu opens, not just when the copy is made.
        connect(menu, &QMenu::aboutToShow, this, [this, menu] { UpdateMenu(menu); });
        control = popup;
        break;
    }
    case TagBarKind::ShellFolder: {
        auto* folder = new CTagBarShellGroup(*this, text, &container);
        folder->FillPopup();
        // Without a title the folder control keeps the caption it already has.
        if (!row.title.empty())
            SetTagBarCaption(*folder, row.title);
        control = folder;
        break;
    }
    case TagBarKind::Button:
        control = new CTagBarBtn(*this, barId, row.itemId, row.title, text, &container);
        break;
    }
    container.addAction(control);
    return control;
}

// Appends an item to the top level (group 0) or to a group, first in the table and then in the
// containers that show that level. The result is false, after a message to the user, when there is
// no application object, the group has no row or the database fails.
bool CMainFrame::AddTagBarItem(int group, const std::string& title, const std::string& contents)
{
    std::string oneLine;
    // Line breaks are taken out of the title only; the contents keep theirs, apart from what Trim
    // removes at the ends.
    for (const char c : title) {
        if (c != '\r' && c != '\n')
            oneLine += c;
    }
    TagBarRow row;
    row.title = Trim(oneLine);
    row.contents = Trim(contents);
    bool added = false;
    if (HasApp()) {
        CQuazelApp& app = theApp();
        DatabaseLockGuard lock(app.m_dbLock);
        try {
            CppSQLite3DB& db = app.m_db;
            bool parentFound = true;
            // The caller gives a group id, but children are stored under the item id of the
            // group's row, so it is looked up first. For group 3 held by the row with item_id 12,
            // parentId becomes 12.
            if (group != 0) {
                CppSQLite3Query query =
                    db.ExecQuery("SELECT item_id FROM tagbar WHERE group_id = " + std::to_string(group) + " LIMIT 1");
                parentFound = !query.Eof();
                if (parentFound)
                    row.parentId = query.GetIntField("item_id");
            }
            // A group whose row has gone gets nothing: its item would hang
            // under no group and never show.
            if (parentFound) {
                {
                    // The inner block ends this query before the insert runs on the same table.
                    CppSQLite3Query query = db.ExecQuery("SELECT MAX(order_id) AS id FROM tagbar WHERE parent_id = " +
                                                         std::to_string(row.parentId));
                    // MAX gives NULL for a level without items, so its first item gets order 1.
                    // Where the highest order is 4, the new item gets 5 and comes last.
                    row.orderId = query.FieldIsNull("id") ? 1 : query.GetIntField("id") + 1;
                }
                db.ExecDML("INSERT INTO tagbar(parent_id, order_id, title, contents) VALUES(" +
                           std::to_string(row.parentId) + ", " + std::to_string(row.orderId) + ", '" +
                           EscapeSqlQuotes(row.title) + "', '" + EscapeSqlQuotes(row.contents) + "')");
                // Read while the lock is still held, so no other holder of it can insert a row in
                // between. The new buttons need this id, as edit and delete find their row by it.
                row.itemId = db.ExecQuery("SELECT MAX(item_id) AS id FROM tagbar").GetIntField("id");
                added = true;
            }
        } catch (const CppSQLite3Exception& e) {
            // The database's own text goes to the output; the user sees the general message below,
            // since `added` is still false.
            g_streamOut.Warning("%s", e.ErrorMessage().c_str());
        }
    }
    // The lock's scope has ended here, so the message box does not hold up other users of the
    // database.
    if (!added) {
        ShowErrorMessage("%s", "タグバーへの追加に失敗しました");
        return false;
    }
    // The user's own button: the library's rows as they are now are trusted
    // when they were before.
    if (CQuazelDoc* doc = GetActiveDocument())
        doc->RememberLibraryRows();
    const int barId = kTagBarId + group;
    // The row is added with `contentsOnly` set, so its kind follows from the contents alone.
    for (QWidget* container : TagContainers(*this, barId))
        AddTagBarControl(*container, barId, row, true);
    return true;
}

// The top bar comes first, then the group bars in the order they were made.
std::vector<std::pair<std::string, int>> CMainFrame::GetTagBars() const
{
    std::vector<std::pair<std::string, int>> bars;
    bars.emplace_back(m_pTagBar->windowTitle().toStdString(), kTagBarId);
    for (const QPointer<CTagBar>& bar : m_tagGroupBars) {
        // The list holds guarded pointers, which turn null when a bar is destroyed, so such
        // entries are skipped.
        if (bar != nullptr && IsTagBarId(bar->BarId()))
            bars.emplace_back(bar->windowTitle().toStdString(), bar->BarId());
    }
    return bars;
}

// Moves a group bar to a new line at the end of the top area and shows it. An id without a bar is
// ignored.
void CMainFrame::ShowTagGroupBar(int barId)
{
    QToolBar* bar = GetCommandBar(barId);
    if (bar == nullptr)
        return;
    // Taken out first so that the break lands before the bar's new place.
    removeToolBar(bar);
    addToolBarBreak(Qt::TopToolBarArea);
    addToolBar(Qt::TopToolBarArea, bar);
    // removeToolBar hides the bar, and adding it again does not undo that.
    bar->show();
}

// Sets the tag buttons back to the unfiltered look, in the tool bars as well as the popup menus.
void CMainFrame::ResetTagFilterIcons()
{
    std::vector<QWidget*> containers;
    for (CTagBar* bar : findChildren<CTagBar*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (IsTagBarId(bar->BarId()))
            containers.push_back(bar);
    }
    for (CTagPopupBar* popup : CollectTagPopupBars(0))
        containers.push_back(popup);
    for (QWidget* container : containers) {
        for (QAction* action : container->actions()) {
            auto* button = qobject_cast<CTagBarBtn*>(action);
            // 147 is the icon OnTagFilter gives a button whose filter is on, 133 the one for off.
            // Buttons with any other icon are left as they are.
            if (button != nullptr && button->IconId() == 147)
                button->SetIconId(133);
        }
    }
}

// The caption of a command as it applies to the current menu text: a script is run instead of
// searched, and an active filter is offered for removal. Other cases use the stored caption, or an
// empty string for an unknown id.
std::string CMainFrame::MenuItemText(unsigned commandId) const
{
    if (commandId == ID_TAG_SEARCH && IsScriptText(m_strMenuText))
        return "実行(&R)";
    if (commandId == kCmdTagFilter) {
        const CQuazelDoc* doc = GetActiveDocument();
        if (doc != nullptr && doc->IsFilterActive(m_strMenuText))
            return "フィルタ解除(&F)";
    }
    auto it = m_actionTexts.find(commandId);
    return it != m_actionTexts.end() ? it->second : std::string();
}

// The result says whether the command belongs to the tag bar; `enabled` is written only in that
// case, so callers must not rely on it after false.
bool CMainFrame::IsTagBarCommand(unsigned commandId, bool& enabled) const
{
    switch (commandId) {
    case ID_TAG_SEARCH:
    case kCmdTagDelete:
    case kCmdTagEdit:
    case kCmdTagBarEdit:
        enabled = true;
        return true;
    case kCmdTagFilter:
    case kCmdTagAdd:
    case kCmdTagRemove:
        // A script is never a filter or a tag.
        enabled = !IsScriptText(m_strMenuText);
        return true;
    default:
        return false;
    }
}

// True means the command was handled here, which includes a disabled command and one that found no
// button or document to act on.
bool CMainFrame::OnTagBarCommand(unsigned commandId)
{
    bool enabled = false;
    if (!IsTagBarCommand(commandId, enabled))
        return false;
    // A disabled command does nothing, whether it comes from a menu, a middle
    // click or a key.
    if (!enabled)
        return true;
    switch (commandId) {
    case ID_TAG_SEARCH: OnTagSearch(); break;
    case kCmdTagFilter: OnTagFilter(); break;
    case kCmdTagAdd:
    case kCmdTagRemove:
        // Tagging works on m_strMenuText and not on a button, so it also serves the menus that
        // ShowTextMenu opens for a plain text. Search, filter, delete and edit need
        // m_pMenuTagButton.
        if (CQuazelDoc* doc = GetActiveDocument())
            doc->UpdateAllViews(commandId == kCmdTagAdd ? kHintAddTag : kHintRemoveTag, m_strMenuText);
        break;
    case kCmdTagDelete: OnTagDelete(); break;
    case kCmdTagEdit: OnTagEdit(); break;
    case kCmdTagBarEdit: OnTagBarEdit(); break;
    default: break;
    }
    return true;
}

// Runs the button's text if it is a script, otherwise searches for it. The text is taken from the
// button and not from m_strMenuText.
void CMainFrame::OnTagSearch()
{
    if (m_pMenuTagButton == nullptr)
        return;
    const std::string text = m_pMenuTagButton->GetSearchText();
    if (IsScriptText(text)) {
        CQuazelDoc* doc = GetActiveDocument();
        if (doc == nullptr)
            return;
        // The library holds the script: it runs only when the user agreed to
        // what the library names.
        const std::string caption = m_pMenuTagButton->Caption();
        if (!doc->AreLibraryScriptsAllowed()) {
            g_streamOut.Warning("管理ファイルのスクリプトは、使用が許可されなかったため実行しません。%s", caption.c_str());
            return;
        }
        // The views get the caption and the script as a pair, the script without its first five
        // characters.
        doc->UpdateAllViews(kHintRunTaglet, std::make_pair(caption, text.substr(5)));
        return;
    }
    RequestSearch(text, true, true);
}

// Switches the filter for the button's text on or off. The document decides which, not the icon,
// so the icon is set to match the new state.
void CMainFrame::OnTagFilter()
{
    CQuazelDoc* doc = GetActiveDocument();
    if (m_pMenuTagButton == nullptr || doc == nullptr)
        return;
    const std::string text = m_pMenuTagButton->GetSearchText();
    if (doc->IsFilterActive(text)) {
        m_pMenuTagButton->SetIconId(133);
        doc->RemoveFilter(text);
    } else {
        m_pMenuTagButton->SetIconId(147);
        doc->AddFilter(text);
    }
    // The search is posted after the filter has changed, so it runs with the new set of filters.
    PostCommand(ID_SEARCH);
}

void CMainFrame::OnTagDelete()
{
    if (m_pMenuTagButton == nullptr || !HasApp())
        return;
    // The question box runs an event loop, and a reload during it can delete the button. The
    // guarded pointer then turns null and the deletion is given up.
    const QPointer<CTagBarBtn> button = m_pMenuTagButton;
    if (PromptService::Current().Ask("このボタンをタグバーから削除しますか？", "", PromptIcon::Question,
                                     PromptButtons::YesNo) != IDYES ||
        button == nullptr)
        return;
    const int barId = button->BarId();
    const int itemId = button->ItemId();
    // Only this row: a button is never a group.
    const std::string error = ExecTagBarStatement("DELETE FROM tagbar WHERE item_id = " + std::to_string(itemId));
    // On failure the buttons stay, so the bar still matches the table.
    if (!error.empty()) {
        ShowErrorMessage("%s", error.c_str());
        return;
    }
    if (CQuazelDoc* doc = GetActiveDocument())
        doc->RememberLibraryRows();
    // The row may be shown in its bar and in several menus, and each copy has to go.
    // AddTagBarControl made the container the button's parent, which is how it is found here.
    for (CTagBarBtn* found : FindTagButtons(*this, barId, itemId)) {
        if (auto* container = qobject_cast<QWidget*>(found->parent()))
            container->removeAction(found);
        found->deleteLater();
    }
}

void CMainFrame::OnTagEdit()
{
    if (m_pMenuTagButton == nullptr || !HasApp())
        return;
    // Guarded for the same reason as in OnTagDelete: the dialog may outlast the button.
    const QPointer<CTagBarBtn> button = m_pMenuTagButton;
    // The choice carries the present values into the dialog and the edited ones back.
    TagButtonChoice choice;
    choice.editBarId = button->BarId();
    choice.title = button->Caption();
    choice.contents = button->Parameter();
    if (!DialogService::Current().RunTagButtonEdit(choice) || button == nullptr)
        return;
    const std::string title = Trim(choice.title);
    const std::string contents = Trim(choice.contents);
    const int barId = button->BarId();
    const int itemId = button->ItemId();
    // Title and contents are free text inside SQL literals, so their quotes must be escaped or an
    // apostrophe would end the literal early.
    const std::string error = ExecTagBarStatement("UPDATE tagbar SET title = '" + EscapeSqlQuotes(title) +
                                                  "', contents = '" + EscapeSqlQuotes(contents) +
                                                  "' WHERE item_id = " + std::to_string(itemId));
    if (!error.empty()) {
        ShowErrorMessage("%s", error.c_str());
        return;
    }
    if (CQuazelDoc* doc = GetActiveDocument())
        doc->RememberLibraryRows();
    // The kind stays: a button edited into a menu mirror or a folder path
    // becomes one at the next reload.
    for (CTagBarBtn* found : FindTagButtons(*this, barId, itemId))
        found->SetContents(title, contents);
}

void CMainFrame::OnTagBarEdit()
{
    CDlgTagBarEdit dialog(this);
    // A cancelled dialog leaves the bars and the saved layout untouched.
    if (dialog.exec() != QDialog::Accepted)
        return;
    if (CQuazelDoc* doc = GetActiveDocument())
        doc->RememberLibraryRows();
    // The layout first, so that the group bars the user shows stay shown.
    SaveLayout();
    ReloadCommandBars();
}
