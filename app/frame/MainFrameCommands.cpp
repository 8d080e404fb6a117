/*
 * Carries the commands of the main window from menus, keys, gestures and the tray icon to whoever
 * handles them. OnCmdMsg runs a command by offering it to the frame, the view, the document and
 * the application in turn, and OnUpdateCmdUI asks them in the same order whether it is available.
 * An action's object name is its command number in decimal, which lets UpdateMenu refresh state
 * and text when a popup opens. The frame's own commands stand in two switches, IsFrameCommand for
 * state and OnFrameCommand for the work, and a command added to one needs its case in the other.
 */
#include "app/frame/MainFrame.h"

#include "app/findbar/FindBar.h"
#include "app/findbar/FindBox.h"
#include "app/findbar/OrderCombo.h"
#include "app/frame/DynamicMenu.h"
#include "app/frame/ExtensionMenu.h"
#include "app/frame/GestureFilter.h"
#include "app/frame/MouseGesture.h"
#include "app/frame/ProgramMenu.h"
#include "app/frame/SkinMenu.h"
#include "app/frame/StyleMenu.h"
#include "app/frame/UrlFormEncode.h"
#include "app/keys/KeyMap.h"
#include "app/tagbar/TagBarRows.h"
#include "library/document/QuazelApp.h"
#include "library/document/QuazelDoc.h"
#include "platform/Clipboard.h"
#include "platform/CommandIds.h"
#include "platform/Messages.h"
#include "platform/PostMessage.h"
#include "shared/FileUtil.h"
#include "shared/TextConvert.h"
#include "skinhost/mainview/MainView.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QWindow>
#include <QLineEdit>
#include <QDesktopServices>
#include <QDockWidget>
#include <QEvent>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QToolBar>
#include <QUrl>

namespace {

constexpr unsigned kCmdStatusBar = 59393;
constexpr unsigned kCmdExit = 57665;
// Both ends of the id range count, hence the + 1.
constexpr std::size_t kRecentFileCommands = ID_FILE_MRU_LAST - ID_FILE_MRU_FIRST + 1;

// Strips ASCII white space from both ends, so " a b \n" gives "a b"; a text of nothing else gives
// an empty string.
std::string Trim(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t\r\n\v\f");
    if (first == std::string::npos)
        return {};
    // A character to keep is known to exist here, so find_last_not_of cannot return npos.
    return text.substr(first, text.find_last_not_of(" \t\r\n\v\f") - first + 1);
}

}  // namespace

// Makes the action of a command once and hands the same one out afterwards; on a later call the
// text argument is ignored. The frame owns the action.
QAction* CMainFrame::ActionFor(unsigned commandId, const char* text)
{
    auto it = m_actions.find(commandId);
    if (it != m_actions.end())
        return it->second;
    auto* action = new QAction(QString::fromUtf8(text), this);
    // UpdateMenu reads the command number back from this name; an action without a numeric name is
    // left out of its refresh.
    action->setObjectName(QString::number(commandId));
    action->setIcon(m_icons.Get(commandId));
    // Stays off until UpdateMenu finds a handler that enables it.
    action->setEnabled(false);
    // The show-and-hide commands carry a check mark.
    if (commandId == 16 || commandId == 32806 || commandId == 32805 || commandId == 32807 ||
        commandId == kCmdStatusBar || commandId == 32831 || commandId == 32913 || commandId == 32961)
        action->setCheckable(true);
    connect(action, &QAction::triggered, this, [this, commandId] { OnCmdMsg(commandId); });
    m_actions[commandId] = action;
    m_actionTexts[commandId] = text;
    return action;
}

QAction* CMainFrame::GetCommandAction(unsigned commandId) const
{
    auto it = m_actions.find(commandId);
    return it != m_actions.end() ? it->second : nullptr;
}

// Works only on the popup that holds the exit action and returns at once for others. The list is
// rebuilt on each call, so the old items go first, even when there is no application to supply new
// ones.
void CMainFrame::UpdateRecentFiles(QMenu* menu)
{
    QAction* exit = GetCommandAction(kCmdExit);
    if (exit == nullptr || !menu->actions().contains(exit))
        return;
    for (QAction* action : m_recentActions) {
        // The name must be read before the action is deleted. The separator in this list has no
        // name, which toUInt turns into 0.
        m_actionTexts.erase(action->objectName().toUInt());
        // Deleting a QAction also takes it out of the menu.
        delete action;
    }
    m_recentActions.clear();
    if (!HasApp())
        return;
    const std::vector<std::string>& files = theApp().GetRecentFiles();
    // Capped so that the ids never run past ID_FILE_MRU_LAST, however long the list is.
    for (std::size_t n = 0; n < files.size() && n < kRecentFileCommands; ++n) {
        const unsigned command = ID_FILE_MRU_FIRST + static_cast<unsigned>(n);
        // "&" in a path is a letter, not a mnemonic.
        std::string path = files[n];
        // The search resumes two characters on, behind the doubled pair: "a&b" is found at 1,
        // becomes "a&&b", and the next search starts at 3. Resuming at 2 would find the second "&"
        // again and never end.
        for (std::size_t at = path.find('&'); at != std::string::npos; at = path.find('&', at + 2))
            path.insert(at, "&");
        auto* action = new QAction(menu);
        action->setObjectName(QString::number(command));
        connect(action, &QAction::triggered, this, [this, command] { OnCmdMsg(command); });
        // The first file gets "&1 " before its path. The text is only stored here; the action
        // itself gets it in the loop of UpdateMenu.
        m_actionTexts[command] = "&" + std::to_string(n + 1) + " " + path;
        menu->insertAction(exit, action);
        m_recentActions.push_back(action);
    }
    if (!m_recentActions.empty()) {
        auto* separator = new QAction(menu);
        separator->setSeparator(true);
        // Inserted before the exit item after the files, so it lands between them and exit.
        menu->insertAction(exit, separator);
        m_recentActions.push_back(separator);
    }
}

void CMainFrame::UpdateMenu(QMenu* menu)
{
    // Has to come before the loop, which then also fills in the text and state of the new
    // recent-file items.
    UpdateRecentFiles(menu);
    for (QAction* action : menu->actions()) {
        bool numeric = false;
        const unsigned command = action->objectName().toUInt(&numeric);
        if (!numeric || action->isSeparator() || IsManualUpdateItem(*action))
            continue;
        bool enabled = false;
        bool checked = false;
        const bool handled = OnUpdateCmdUI(command, enabled);
        action->setEnabled(handled && enabled);
        // IsFrameCommand writes to enabled as well, so the enabled state has been applied before
        // this call.
        if (action->isCheckable() && IsFrameCommand(command, enabled, checked))
            action->setChecked(checked);
        // The bound key is display text only: the key map runs the keys.
        const std::string key = g_keyMap != nullptr ? g_keyMap->GetKeyTextForCommand(command) : std::string();
        std::string text = MenuItemText(command);
        if (!key.empty())
            text += "\t" + key;
        // Qt shows what follows the tab in the shortcut column of the menu.
        action->setText(QString::fromStdString(text));
    }
}

// Tells whether the frame handles a command, and sets both out parameters even when the answer is
// no. OnUpdateCmdUI stops at a true, so a case here without its partner in OnFrameCommand would
// show an item that the frame does not run.
bool CMainFrame::IsFrameCommand(unsigned commandId, bool& enabled, bool& checked) const
{
    enabled = true;
    checked = false;
    switch (commandId) {
    // isHidden tells whether the bar itself was hidden; isVisible would also be false for each bar
    // while the whole window is hidden.
    case 16: checked = !menuBar()->isHidden(); return true;
    case 32806: checked = !m_pFindBar->isHidden(); return true;
    case 32805: checked = !m_pSortBar->isHidden(); return true;
    case 32807: checked = !m_pTagBar->isHidden(); return true;
    case kCmdStatusBar: checked = !statusBar()->isHidden(); return true;
    case 32831:
    case 32913:
    case 32961: {
        const QDockWidget* pane = GetPane(commandId == 32831 ? 103 : commandId == 32913 ? 114 : 115);
        enabled = pane != nullptr;
        checked = pane != nullptr && !pane->isHidden();
        return true;
    }
    case 32800:
    case 32887:
    case 111:
    case 112:
    case 32884:
    case 32877:
    case 110:
    case 113:
    case 32852:
    case 32862:
    case 32953:
        return true;
    case 32943:
    case 32944:
    case 32950:
        // A script is never a search term.
        enabled = !IsScriptText(m_strMenuText);
        return true;
    default:
        return IsTagBarCommand(commandId, enabled);
    }
}

bool CMainFrame::OnFrameCommand(unsigned commandId)
{
    // Tests isHidden for the same reason as the check marks, so a toggle does the right thing even
    // while the window is not on screen.
    auto toggle = [](QWidget* widget) { widget->setVisible(widget->isHidden()); };
    switch (commandId) {
    case 32800: GetFindBox()->setFocus(Qt::ShortcutFocusReason); return true;
    case 32887: m_pOrderCombo->setFocus(Qt::ShortcutFocusReason); return true;
    case 16: toggle(menuBar()); return true;
    case 32806: toggle(m_pFindBar); return true;
    case 32805: toggle(m_pSortBar); return true;
    case 32807: toggle(m_pTagBar); return true;
    case kCmdStatusBar: toggle(statusBar()); return true;
    case 111: showMinimized(); return true;
    case 112:
        if (isMaximized())
            showNormal();
        else
            showMaximized();
        return true;
    case 32884:
        SetFindText("");
        if (CQuazelDoc* doc = GetActiveDocument())
            doc->AddSearchHistory("");
        // Posted, not called, so the search command is routed after this handler has finished and
        // the find text is already empty.
        PostCommand(ID_SEARCH);
        return true;
    case 32877:
        if (CQuazelDoc* doc = GetActiveDocument()) {
            // Ends only because RemoveFilter takes the front entry out of m_filters; a removal
            // that left it there would loop forever.
            while (!doc->m_filters.empty())
                doc->RemoveFilter(doc->m_filters.front());
        }
        ResetTagFilterIcons();
        PostCommand(ID_SEARCH);
        return true;
    case 110: ApplyStyle(""); return true;
    case 32831: TogglePane(103, false); return true;
    case 32913: TogglePane(114, false); return true;
    case 32961: TogglePane(115, true); return true;
    case 113: {
        QMenu menu(this);
        for (unsigned i = 0; i <= 10; ++i) {
            // For i = 3 the label is "30%(&3)" and the command 32929; i = 10 gives "100%(&e)" and
            // 32936. These numbers have no case in this switch.
            const QString label = i < 10 ? QString("%1%(&%2)").arg(i * 10).arg(i) : QString("100%(&e)");
            QAction* item = menu.addAction(label);
            connect(item, &QAction::triggered, this, [this, i] { OnCmdMsg(32926 + i); });
        }
        QWidget* pane = m_statusPanes[6];
        // Lifted by its own height, the menu ends where the status pane begins. exec blocks until
        // the menu closes, so the local menu outlives its items' handlers.
        menu.exec(pane->mapToGlobal(QPoint(0, 0)) - QPoint(0, menu.sizeHint().height()));
        return true;
    }
    case 32852: OnTextSearch(); return true;
    case 32943:
    case 32944:
    case 32950:
        // Run only while enabled, however the command arrives.
        if (!IsScriptText(m_strMenuText)) {
            if (commandId == 32943)
                OnTextAddAnd();
            else if (commandId == 32944)
                OnTextAddOr();
            else
                OnTextAddNot();
        }
        // Handled even when a script held it back, so the command is not offered to the view or
        // the document.
        return true;
    case 32862: OnTextWebSearch(); return true;
    case 32953: OnTextCopy(); return true;
    default: return OnTagBarCommand(commandId);
    }
}

void CMainFrame::OnTextSearch()
{
    RequestSearch(m_strMenuText, true, true);
}

// Joins the menu text to the find text and searches. With "cat" in the find box and "dog" as menu
// text, the three callers give "cat dog", "cat or dog" and "cat -dog"; with a blank find box they
// give "dog", "dog" and "-dog".
void CMainFrame::OnTextAdd(const char* joiner, const char* emptyPrefix)
{
    // The menu text is added as it is: several words become several terms.
    const std::string find = GetFindText();
    // Trim only decides whether the find box counts as empty; its text is joined with its own
    // blanks kept.
    const std::string text = Trim(find).empty() ? emptyPrefix + m_strMenuText : find + joiner + m_strMenuText;
    RequestSearch(text, true, true);
}

void CMainFrame::OnTextAddAnd()
{
    OnTextAdd(" ", "");
}

void CMainFrame::OnTextAddOr()
{
    OnTextAdd(" or ", "");
}

void CMainFrame::OnTextAddNot()
{
    OnTextAdd(" -", "-");
}

void CMainFrame::OnTextWebSearch()
{
    // The service that the menu item names; a failing browser start is not
    // reported.
    const std::string text = Trim(m_strMenuText);
    if (text.empty())
        return;
    // The text is encoded before it is joined, so an "&" or "=" in it cannot be read as part of
    // the query's own syntax.
    const std::string address = "https://www.google.com/search?q=" + UrlFormEncode(text) + "&num=50";
    QDesktopServices::openUrl(QUrl(QString::fromStdString(address), QUrl::StrictMode));
}

void CMainFrame::OnTextCopy()
{
    CopyTextToClipboard(m_strMenuText);
}

void CMainFrame::TogglePane(int paneId, bool keepAutoHidden)
{
    QDockWidget* pane = GetPane(paneId);
    if (pane == nullptr)
        return;
    (void)keepAutoHidden;   // Qt's panes do not collapse to the edge
    if (pane->isHidden()) {
        pane->show();
        // The panes share a tab group, so a shown pane could still lie behind another one.
        pane->raise();
    } else {
        pane->close();
    }
}

// Offers the command to each handler in turn and stops at the first that takes it. OnUpdateCmdUI
// has to keep the same order, or a menu item would show the state of a handler that does not run
// it.
bool CMainFrame::OnCmdMsg(unsigned commandId)
{
    if (commandId >= 32771 && commandId <= 32799) {
        if (m_pActiveView != nullptr)
            m_pActiveView->OnCommand(commandId);
        // The view's own answer is ignored: a command of this range counts as handled and goes no
        // further, even when the view refuses it.
        return true;
    }
    if (OnFrameCommand(commandId))
        return true;
    if (m_pActiveView != nullptr && m_pActiveView->OnCommand(commandId))
        return true;
    if (CQuazelDoc* doc = GetActiveDocument(); doc != nullptr && doc->OnCmdMsg(commandId))
        return true;
    // Reached only when neither the view nor the document has taken the exit command.
    if (commandId == kCmdExit) {
        close();
        return true;
    }
    // An unset m_appCommand makes this false instead of being called.
    return m_appCommand && m_appCommand(commandId, true);
}

// Asks without running anything. Commands 32771-32799 without a view give false here and leave
// enabled as it was, although OnCmdMsg reports them as handled.
bool CMainFrame::OnUpdateCmdUI(unsigned commandId, bool& enabled)
{
    bool checked = false;
    if (commandId >= 32771 && commandId <= 32799)
        return m_pActiveView != nullptr && m_pActiveView->OnUpdateCommand(commandId, enabled);
    if (IsFrameCommand(commandId, enabled, checked))
        return true;
    if (m_pActiveView != nullptr && m_pActiveView->OnUpdateCommand(commandId, enabled))
        return true;
    if (CQuazelDoc* doc = GetActiveDocument(); doc != nullptr && doc->OnUpdateCmdUI(commandId, enabled))
        return true;
    // Set afresh, since the handlers asked above may have changed it. The application only tells
    // whether it has a handler, so whatever it handles counts as enabled.
    enabled = true;
    if (commandId == kCmdExit)
        return true;
    if (m_appCommand && m_appCommand(commandId, false))
        return true;
    enabled = false;
    return false;
}

void CMainFrame::SendCommand(unsigned commandId)
{
    OnCmdMsg(commandId);
}

void CMainFrame::PostCommand(unsigned commandId)
{
    PostMessage(this, WM_COMMAND, commandId, 0);
}

// Takes a QSystemTrayIcon::ActivationReason as a number; a double or middle click does nothing.
void CMainFrame::OnTrayActivated(int reason)
{
    switch (static_cast<QSystemTrayIcon::ActivationReason>(reason)) {
    case QSystemTrayIcon::Trigger:
        // Hidden before the window is restored, so changeEvent finds no visible icon and has
        // nothing left to undo.
        m_trayIcon->hide();
        SetTrayAnimating(false);
        // Clears the maximised state along with the minimised one, so the window returns at its
        // normal size.
        showNormal();
        raise();
        activateWindow();
        break;
    case QSystemTrayIcon::Context:
        close();
        break;
    default:
        break;
    }
}

void CMainFrame::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || !HasApp() ||
        theApp().GetProfileInt("Option", "MinTray", 0) == 0)
        return;
    if (isMinimized()) {
        // Without a tray host the icon would be out of reach, and the window with it.
        if (!m_trayHostProbe || !m_trayHostProbe())
            return;
        // Comes before the hiding, so there is a way back by the time the window disappears.
        m_trayIcon->show();
        // Hidden once the minimise has been handled, so the window system
        // sees a finished state change.
        QMetaObject::invokeMethod(this, [this] { if (isMinimized()) hide(); }, Qt::QueuedConnection);
    } else if (m_trayIcon->isVisible()) {
        // The window was restored by some other way than a click on the icon, so the icon and its
        // animation end here.
        SetTrayAnimating(false);
        m_trayIcon->hide();
    }
}

// Finds the popup that holds each placeholder action and builds the dynamic menu there. The menu
// bar and its actions must exist already; a placeholder that is not found leaves out just its own
// menu.
void CMainFrame::CreateDynamicMenus()
{
    auto menuOf = [this](QAction* placeholder) -> QMenu* {
        for (QMenu* menu : menuBar()->findChildren<QMenu*>()) {
            if (placeholder != nullptr && menu->actions().contains(placeholder))
                return menu;
        }
        return nullptr;
    };
    QAction* skin = GetCommandAction(32802);
    QAction* extension = GetCommandAction(32959);
    QAction* style = GetCommandAction(32889);
    QAction* program = GetCommandAction(32820);
    // menuOf gives null for a null placeholder, so the action is never dereferenced when it is
    // missing. The same holds for the three below.
    if (QMenu* menu = menuOf(skin))
        new CSkinMenu(*this, *menu, *skin);
    if (QMenu* menu = menuOf(extension))
        new CExtensionMenu(*this, *menu, *extension);
    if (QMenu* menu = menuOf(style))
        new CStyleMenu(*this, *menu, *style);
    if (QMenu* menu = menuOf(program))
        new CProgramMenu(*this, *menu, *program);
}

bool CMainFrame::ApplyStyle(const std::string& styleName)
{
    CFindBox* box = GetFindBox();
    // The hint is emptied while the style changes, so each way out has to put it back: fail does
    // so for the refusals, the end of the method for success.
    if (box != nullptr)
        box->lineEdit()->setPlaceholderText(QString());
    auto fail = [box] {
        if (box != nullptr)
            box->lineEdit()->setPlaceholderText(QString::fromStdString("ここから検索"));
        return false;
    };
    QString sheet;
    if (!styleName.empty()) {
        // A name is one file in the style folder, never a path elsewhere.
        const std::string file = CStyleMenu::SheetFileName(styleName);
        // The length is tested before substr, where size() - 4 would wrap around for a shorter
        // name. A bare ".qss" is refused too.
        if (!HasApp() || !IsPathComponent(file) || file.size() <= 4 || AsciiLower(file.substr(file.size() - 4)) != ".qss")
            return fail();
        const std::optional<std::string> text = ReadWholeFile(theApp().m_strAppDir + "Style/" + file);
        if (!text || !IsValidUtf8(*text))
            return fail();
        sheet = QString::fromStdString(*text);
    }
    // Reached only after the checks have passed, so a refused name leaves the present look alone.
    // An empty sheet brings back the plain look.
    qApp->setStyleSheet(sheet);
    m_bStyleApplied = !sheet.isEmpty();
    if (HasApp()) {
        // Stores the name as it was passed in, not the file name derived from it.
        theApp().WriteProfileString("System", "StyleName", styleName);
        if (CQuazelDoc* doc = GetActiveDocument())
            doc->m_strStyle = styleName;
    }
    if (box != nullptr)
        box->lineEdit()->setPlaceholderText(QString::fromStdString("ここから検索"));
    return true;
}

// Does nothing when a recogniser is already attached. The numbers given to AddGesture are the ones
// OnGesture switches on, so both must change together.
void CMainFrame::AttachGestures()
{
    if (m_pGesture != nullptr)
        return;
    m_pGesture = std::make_unique<CMouseGesture>();
    constexpr std::uint32_t kRight = CMouseGesture::kRightButton;
    m_pGesture->AddGesture(1, {kRight, CMouseGesture::kLeft});
    m_pGesture->AddGesture(2, {kRight, CMouseGesture::kRight});
    m_pGesture->AddGesture(3, {kRight, CMouseGesture::kUp});
    m_pGesture->AddGesture(4, {kRight, CMouseGesture::kDown});
    m_pGesture->AddGesture(5, {kRight, CMouseGesture::kRight, CMouseGesture::kDown});
    m_pGesture->AddGesture(6, {kRight, CMouseGesture::kDown, CMouseGesture::kUp});
    if (!AttachGesture(*m_pGesture, *this, 100))
        m_pGesture.reset();
}

void CMainFrame::OnGesture(int command)
{
    switch (command) {
    case 0: {
        // A plain right click: replayed at the cursor, through the window so that
        // widgets get their context-menu event as from a real click, and sent
        // synchronously so that the recogniser lets it pass.
        if (m_pGesture == nullptr)
            return;
        const QPoint global = QCursor::pos();
        QWidget* under = QApplication::widgetAt(global);
        // The cursor may be over a child widget, so the handle is taken from its top-level window.
        // Over another program's window there is no widget, and nothing is replayed.
        QWindow* window = under != nullptr ? under->window()->windowHandle() : nullptr;
        if (window == nullptr)
            return;
        const QPointF local = window->mapFromGlobal(QPointF(global));
        // Must stay set for both the press and the release, and be cleared on the way out, or
        // later real right clicks would pass the recogniser by.
        m_pGesture->m_bPassThrough = true;
        QMouseEvent press(QEvent::MouseButtonPress, local, local, QPointF(global), Qt::RightButton, Qt::RightButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(window, &press);
        // Qt's button state is the one after the event: the press above lists the right button as
        // held, the release lists none.
        QMouseEvent release(QEvent::MouseButtonRelease, local, local, QPointF(global), Qt::RightButton, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(window, &release);
        m_pGesture->m_bPassThrough = false;
        return;
    }
    case 1: SendCommand(409); return;
    case 2: SendCommand(410); return;
    // Goes through the command routing, so the gesture does exactly what the menu command does.
    case 3: OnCmdMsg(112); return;
    case 4: OnCmdMsg(32884); return;
    case 5: showMinimized(); return;
    default: return;   // 6: down then up does nothing
    }
}
