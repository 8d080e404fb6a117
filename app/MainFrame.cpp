/*
 * Runs the main window: it builds the menu, bars, status panes, docking panes and tray icon, and
 * routes numbered commands to whoever can carry them out. Menu clicks enter OnCmdMsg directly,
 * while posted commands and progress reports arrive through event() and OnPostedMessage.
 * OnUpdateCmdUI asks the same targets in the same order whether a command is available, and
 * UpdateMenu shows the answer. Records from other instances come in through OpenInstanceChannel
 * and OnCopyData. SaveLayout and LoadLayout keep the window's place by skin in the database, and
 * closeEvent stores Qt's bar and pane state in the profile.
 */
#include "app/MainFrame.h"

#include "app/BlobText.h"
#include "app/FindBar.h"
#include "app/FindBox.h"
#include "app/KeyMap.h"
#include "app/MainMenu.h"
#include "app/OrderCaption.h"
#include "app/OrderCombo.h"
#include "app/ResultText.h"
#include "app/ToolBarLayout.h"
#include "library/CppSQLite3Exception.h"
#include "library/QuazelApp.h"
#include "library/QuazelDoc.h"
#include "library/SearchQuery.h"
#include "library/StreamOut.h"
#include "platform/Clipboard.h"
#include "platform/DatabaseLock.h"
#include "platform/InstanceChannel.h"
#include "platform/InstanceServer.h"
#include "platform/Messages.h"
#include "platform/PostMessage.h"
#include "platform/PostedMessage.h"
#include "shared/FileUtil.h"
#include "shared/PathParts.h"
#include "shared/TextConvert.h"
#include "skinhost/MainView.h"

#include <QCloseEvent>
#include <QDockWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <cstdlib>

#include <sys/stat.h>

namespace {

// This id lies between 32771 and 32799, the range OnCmdMsg hands straight to the active view, so a
// search needs a view to run.
constexpr unsigned kCmdSearch = 32781;
constexpr unsigned kCmdStatusBar = 59393;
constexpr unsigned kCmdExit = 57665;

struct PaneRow {
    int id;
    const char* title;
};
// The ids become the docks' object names, by which GetPane and the saved state find them. The row
// order is also the tab order when no saved layout places the panes.
constexpr PaneRow kPanes[] = {{103, "実行情報"}, {114, "ダウンロード"}, {115, "エクステンション"}};

const char* PaneTooltip(unsigned paneId)
{
    switch (paneId) {
    case 111: return "情報";
    case 108: return "監視フォルダチェック待ち";
    case 107: return "サムネイル作成待ち";
    case 109: return "コピー、移動待ち";
    case 110: return "ダウンロード待ち";
    case 106: return "プログレスバー";
    case 113: return "スクロール位置";
    default: return nullptr;
    }
}

std::string Trim(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t\r\n\v\f");
    // Text made of blanks alone has no first character to keep, and substr would throw on npos.
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n\v\f") - first + 1);
}

// Leading blanks and a sign, then digits; anything else gives 0. Wraps to 32 bits.
std::uint32_t ParseSignedDecimal(const std::string& text)
{
    // "-1" becomes 4294967295, which the progress record in OnCopyData would split into 65535 and
    // 65535.
    return static_cast<std::uint32_t>(std::strtoll(text.c_str(), nullptr, 10));
}

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

// Reads one system row; false when it is missing.
bool ReadSystemValue(CppSQLite3DB& db, const std::string& attr, std::string& value)
{
    // The attribute is escaped here, so callers pass it raw, unlike SaveLayout, which escapes the
    // skin itself. When the row is missing, `value` keeps what it held before.
    CppSQLite3Query query = db.ExecQuery("SELECT value FROM system WHERE attr='" + EscapeSqlQuotes(attr) + "'");
    if (query.Eof())
        return false;
    value = query.GetStringField("value");
    return true;
}

int ToInt(const std::string& text)
{
    // Text that does not start with a number gives 0, so a damaged row reads as 0 rather than as
    // an error.
    return static_cast<int>(std::strtol(text.c_str(), nullptr, 10));
}

}  // namespace

int DownloadPercent(std::int64_t done, std::int64_t total)
{
    // An unknown total or an empty download counts as 0 percent, which also keeps a zero total out
    // of the divisions below.
    if (total <= 0 || done <= 0)
        return 0;
    // More bytes than announced give more than 100: for 300 of 200 this is 1 * 100 + 100 * 100 /
    // 200 = 150.
    if (done >= total)
        return static_cast<int>(done / total * 100 + (done % total) * 100 / total);
    // The division rounds down, so 199 of 200 gives 99, and 100 is not reached before the last
    // byte.
    return static_cast<int>(done * 100 / total);
}

// The order of the steps matters. The icons are registered before the menu is built, because
// ActionFor gives an action its icon once, at creation. The bars exist before restoreState runs,
// because Qt matches saved positions to widgets by object name.
CMainFrame::CMainFrame(QWidget* parent) : QMainWindow(parent)
{
    setWindowTitle("Quazel");
    m_icons.RegisterFrameIcons();
    setWindowIcon(CIconRegistry::MakeIcon(128));
    move(10, 10);
    resize(830, 750);
    // Until a library is open the frame shows an empty client area.
    setCentralWidget(new QWidget(this));
    setDockNestingEnabled(true);
    setTabPosition(Qt::BottomDockWidgetArea, QTabWidget::South);

    menuBar()->setObjectName("128");
    menuBar()->setWindowTitle("メニュー");
    BuildMainMenu(*menuBar(), [this](unsigned command, const char* text) { return ActionFor(command, text); });
    // findChildren searches through the nested levels, so submenus refresh their entries on
    // opening as well. Menus added after this loop would not be refreshed.
    for (QMenu* menu : menuBar()->findChildren<QMenu*>())
        connect(menu, &QMenu::aboutToShow, this, [this, menu] { UpdateMenu(menu); });

    CreateBars();
    CreateStatusBar();
    CreateTray();

    // The docking layout of the last run; the panes made later take their places
    // from it by their ids.
    if (HasApp()) {
        std::vector<std::uint8_t> state;
        // Without a stored state the bars keep the arrangement CreateBars gave them.
        if (theApp().Profile().GetProfileBinary("Panes", "State", state))
            restoreState(QByteArray(reinterpret_cast<const char*>(state.data()), static_cast<int>(state.size())));
    }
}

CMainFrame::~CMainFrame()
{
    // The socket file goes first: from now on no other instance finds this one.
    m_pInstanceServer.reset();
    // The view holds a pointer back to this frame, which must be cleared before the frame is gone.
    if (m_pActiveView != nullptr)
        m_pActiveView->SetFrame(nullptr);
}

// The object names are part of the saved state and are what GetCommandBar searches for, so
// changing one loses that bar's stored position. The calls that add the bars also set the default
// arrangement: find and sort bar on the first line, tag bar on the second.
void CMainFrame::CreateBars()
{
    m_pFindBar = new CFindBar(this);
    m_pFindBar->setObjectName("405");
    m_pFindBar->setWindowTitle("検索バー");
    addToolBar(Qt::TopToolBarArea, m_pFindBar);

    m_pSortBar = new QToolBar("並びバー", this);
    m_pSortBar->setObjectName("404");
    m_pSortBar->addWidget(new COrderCaption(m_pSortBar));
    m_pOrderCombo = new COrderCombo(m_pSortBar);
    m_pSortBar->addWidget(m_pOrderCombo);
    m_pResultText = new CResultText(m_pSortBar);
    m_pSortBar->addWidget(m_pResultText);
    // Right of the find bar, on its line.
    addToolBar(Qt::TopToolBarArea, m_pSortBar);

    addToolBarBreak(Qt::TopToolBarArea);
    m_pTagBar = new QToolBar("タグバー", this);
    m_pTagBar->setObjectName("6000");
    m_pTagBar->addWidget(new QLabel("タグ：", m_pTagBar));
    addToolBar(Qt::TopToolBarArea, m_pTagBar);
}

// Fills the first free slot, so the order of the calls decides a pane's index, and there must
// still be a free slot. Panes 106 and 113 hold a progress bar and a button; the others get an
// optional icon and a text label. Only the label panes have an entry in m_statusTexts, which the
// text methods below use to tell the kinds apart.
void CMainFrame::AddStatusPane(unsigned paneId, int iconId, int width)
{
    const auto index = static_cast<std::size_t>(std::find(m_statusPanes.begin(), m_statusPanes.end(), nullptr) -
                                                m_statusPanes.begin());
    QWidget* pane = nullptr;
    if (paneId == 106) {
        m_wndProgress = new QProgressBar(statusBar());
        m_wndProgress->setTextVisible(false);
        m_wndProgress->setRange(0, 0);
        m_wndProgress->reset();
        pane = m_wndProgress;
    } else if (paneId == 113) {
        // A click asks for the POSITION menu.
        auto* button = new QToolButton(statusBar());
        button->setAutoRaise(true);
        // Here the pane's id is sent as a command. Ids such as 110 and 111 also name both a pane
        // and a command, but those panes send nothing.
        connect(button, &QToolButton::clicked, this, [this] { SendCommand(113); });
        pane = button;
    } else {
        pane = new QWidget(statusBar());
        auto* layout = new QHBoxLayout(pane);
        layout->setContentsMargins(2, 0, 2, 0);
        layout->setSpacing(2);
        if (iconId != 0) {
            m_icons.Register(static_cast<unsigned>(iconId), CIconRegistry::MakeIcon(iconId));
            auto* icon = new QLabel(pane);
            icon->setPixmap(m_icons.Get(static_cast<unsigned>(iconId)).pixmap(16, 16));
            layout->addWidget(icon);
        }
        m_statusTexts[index] = new QLabel(pane);
        layout->addWidget(m_statusTexts[index], 1);
    }
    pane->setObjectName(QString::number(paneId));
    if (const char* tip = PaneTooltip(paneId))
        pane->setToolTip(QString::fromUtf8(tip));
    // A width of 0 or less leaves the pane free to size itself.
    if (width > 0)
        pane->setFixedWidth(width);
    m_statusPanes[index] = pane;
}

// The call order gives pane 111 index 0, the progress bar index 5 and the position button index 6.
// Other code relies on these numbers: the POSITION menu opens at index 6, and status messages for
// index 0 are also written to the run log.
void CMainFrame::CreateStatusBar()
{
    statusBar()->setObjectName("59393");
    AddStatusPane(111, 0, 45);
    AddStatusPane(108, 201, 45);
    AddStatusPane(107, 203, 45);
    AddStatusPane(109, 200, 45);
    AddStatusPane(110, 202, 45);
    AddStatusPane(106, 0, 160);
    AddStatusPane(113, 0, 55);
    // Pane 0 takes the free width.
    m_statusPanes[0]->setObjectName("0");
    // Undoes the fixed width of 45 set by AddStatusPane; otherwise the stretch factor below could
    // not widen the pane.
    m_statusPanes[0]->setMinimumWidth(0);
    m_statusPanes[0]->setMaximumWidth(QWIDGETSIZE_MAX);
    statusBar()->addWidget(m_statusPanes[0], 1);
    for (std::size_t i = 1; i < m_statusPanes.size(); ++i)
        statusBar()->addWidget(m_statusPanes[i]);
}

void CMainFrame::CreateTray()
{
    m_trayIcon = new QSystemTrayIcon(CIconRegistry::MakeIcon(128), this);
    const std::string tip = "Quazel ver" + CQuazelApp::GetProductVersion() +
                            " β\n------------------\n左クリック：元のサイズに戻す\n右クリック：アプリケーションを閉じる";
    m_trayIcon->setToolTip(Q(tip));
    // The timer below looks its pictures up in the registry, so they have to be there before the
    // animation starts.
    for (int resource : {198, 197, 196, 195, 194})
        m_icons.Register(static_cast<unsigned>(resource), CIconRegistry::MakeIcon(resource));
    m_trayTimer = new QTimer(this);
    m_trayTimer->setInterval(500);
    connect(m_trayTimer, &QTimer::timeout, this, [this] {
        static const unsigned frames[] = {198, 197, 196, 195, 194};
        m_trayIcon->setIcon(m_icons.Get(frames[m_trayFrame]));
        // The index runs 0 to 4 and back to 0, so at 500 ms a picture one round takes 2.5 seconds.
        m_trayFrame = (m_trayFrame + 1) % 5;
    });
    // Shown only while the window is minimised to the tray; a desktop without a
    // tray host simply never shows it.
    m_trayIcon->hide();
}

void CMainFrame::SetTrayAnimating(bool on)
{
    // A repeated call with the same state does nothing; otherwise a second "on" would throw the
    // animation back to its first picture.
    if (on == m_bTrayAnimating)
        return;
    m_bTrayAnimating = on;
    if (on) {
        m_trayFrame = 0;
        m_trayTimer->start();
    } else {
        m_trayTimer->stop();
        // The timer may stop at any picture of the round, so the plain program icon is put back.
        m_trayIcon->setIcon(CIconRegistry::MakeIcon(128));
    }
}

// Makes one action per command and returns the same one on later calls, so menus that share a
// command share its enabled and checked state. The text and icon of the first call stay in force.
// An action starts disabled and waits for UpdateMenu to enable it.
QAction* CMainFrame::ActionFor(unsigned commandId, const char* text)
{
    auto it = m_actions.find(commandId);
    if (it != m_actions.end())
        return it->second;
    auto* action = new QAction(QString::fromUtf8(text), this);
    action->setObjectName(QString::number(commandId));
    action->setIcon(m_icons.Get(commandId));
    action->setEnabled(false);
    // The show-and-hide commands carry a check mark.
    if (commandId == 16 || commandId == 32806 || commandId == 32805 || commandId == 32807 ||
        commandId == kCmdStatusBar || commandId == 32831 || commandId == 32913 || commandId == 32961)
        action->setCheckable(true);
    connect(action, &QAction::triggered, this, [this, commandId] { OnCmdMsg(commandId); });
    m_actions[commandId] = action;
    // The bare text is kept because UpdateMenu rebuilds the label from it; adding a key to the
    // shown label would make it grow with each opening.
    m_actionTexts[commandId] = text;
    return action;
}

QAction* CMainFrame::GetCommandAction(unsigned commandId) const
{
    auto it = m_actions.find(commandId);
    return it != m_actions.end() ? it->second : nullptr;
}

// Runs just before a menu opens and brings its entries up to date. A command that nobody answers
// for is greyed even if `enabled` was left true.
void CMainFrame::UpdateMenu(QMenu* menu)
{
    for (QAction* action : menu->actions()) {
        bool numeric = false;
        // The command id is read back from the object name ActionFor gave the action. Entries
        // without a numeric name are left alone.
        const unsigned command = action->objectName().toUInt(&numeric);
        if (!numeric || action->isSeparator())
            continue;
        bool enabled = false;
        bool checked = false;
        const bool handled = OnUpdateCmdUI(command, enabled);
        action->setEnabled(handled && enabled);
        // This second query is for the check mark alone; it overwrites `enabled`, which has
        // already been used by then.
        if (action->isCheckable() && IsFrameCommand(command, enabled, checked))
            action->setChecked(checked);
        // The bound key is display text only: the key map runs the keys.
        const std::string key = g_keyMap != nullptr ? g_keyMap->GetKeyTextForCommand(command) : std::string();
        std::string text = m_actionTexts[command];
        if (!key.empty())
            text += "\t" + key;
        // Qt shows what follows the tab in the shortcut column, without installing a shortcut.
        action->setText(Q(text));
    }
}

CQuazelDoc* CMainFrame::GetActiveDocument() const
{
    // A document set on the frame itself comes before the application's active one. The result can
    // be null, and callers test for that.
    return m_pDocument != nullptr ? m_pDocument : GetAppActiveDocument();
}

// Detaches the previous view before attaching the new one, so no more than one view points at this
// frame through here. Passing the current view again skips the detaching, and null just detaches.
void CMainFrame::SetActiveView(CMainView* view)
{
    if (m_pActiveView != nullptr && m_pActiveView != view)
        m_pActiveView->SetFrame(nullptr);
    m_pActiveView = view;
    if (view == nullptr)
        return;
    view->SetFrame(this);
    view->SetKeyLookup([](std::uint32_t key, std::string& script, unsigned& command) {
        return g_keyMap != nullptr && g_keyMap->Find(key, script, command);
    });
}

void CMainFrame::UpdateTitle()
{
    const CQuazelDoc* doc = GetActiveDocument();
    const std::string title = doc != nullptr ? doc->GetTitle() : std::string();
    // A document titled "Films" gives "Films - Quazel"; a missing document or an empty title gives
    // "Quazel".
    setWindowTitle(Q(title.empty() ? std::string("Quazel") : title + " - Quazel"));
}

// Tells whether the frame itself handles a command, and with what state. Its cases must match
// those of OnFrameCommand: an id found only there would be offered to the view, document and
// application when a menu opens, and could appear greyed although it works. Both outputs are
// written even when the answer is false.
bool CMainFrame::IsFrameCommand(unsigned commandId, bool& enabled, bool& checked) const
{
    enabled = true;
    checked = false;
    switch (commandId) {
    // isHidden() reports whether the bar itself was hidden. isVisible() would also be false while
    // the whole window is not shown, and the check marks would then be wrong.
    case 16: checked = !menuBar()->isHidden(); return true;
    case 32806: checked = !m_pFindBar->isHidden(); return true;
    case 32805: checked = !m_pSortBar->isHidden(); return true;
    case 32807: checked = !m_pTagBar->isHidden(); return true;
    case kCmdStatusBar: checked = !statusBar()->isHidden(); return true;
    case 32831:
    case 32913:
    case 32961: {
        const QDockWidget* pane = GetPane(commandId == 32831 ? 103 : commandId == 32913 ? 114 : 115);
        // The docking panes are made later by CreateDockingPanes, so until then their commands are
        // recognised but disabled.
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
    case 32943:
    case 32944:
    case 32950:
    case 32953:
        return true;
    default:
        return false;
    }
}

// Carries out the commands the frame owns and returns true for them even when there was nothing to
// do, which stops OnCmdMsg from asking further targets.
bool CMainFrame::OnFrameCommand(unsigned commandId)
{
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
        // The search is posted rather than run here, so it starts after this command has returned
        // and finds the cleared text in place.
        PostCommand(kCmdSearch);
        return true;
    case 32877:
        if (CQuazelDoc* doc = GetActiveDocument()) {
            // Takes the first filter until none is left instead of iterating, because RemoveFilter
            // changes the list. The loop depends on each call really removing the entry it is
            // given.
            while (!doc->m_filters.empty())
                doc->RemoveFilter(doc->m_filters.front());
        }
        PostCommand(kCmdSearch);
        return true;
    case 110: ApplyStyle(""); return true;
    case 32831: TogglePane(103, false); return true;
    case 32913: TogglePane(114, false); return true;
    case 32961: TogglePane(115, true); return true;
    case 113: {
        QMenu menu(this);
        // Builds eleven entries from 0% to 100% that send commands 32926 to 32936; the entry 30%,
        // for example, sends 32929. The last one uses "e" as its access key, since the digits are
        // taken.
        for (unsigned i = 0; i <= 10; ++i) {
            const QString label = i < 10 ? QString("%1%(&%2)").arg(i * 10).arg(i) : QString("100%(&e)");
            QAction* item = menu.addAction(label);
            connect(item, &QAction::triggered, this, [this, i] { OnCmdMsg(32926 + i); });
        }
        QWidget* pane = m_statusPanes[6];
        // Subtracting the menu's height opens it upwards from the pane, which sits at the bottom
        // of the window. exec() blocks until the menu closes, so the menu can live on the stack.
        menu.exec(pane->mapToGlobal(QPoint(0, 0)) - QPoint(0, menu.sizeHint().height()));
        return true;
    }
    case 32852:
        RequestSearch(m_strMenuText, true, true);
        return true;
    case 32943: OnTextAdd(" ", ""); return true;
    case 32944: OnTextAdd(" or ", ""); return true;
    case 32950: OnTextAdd(" -", "-"); return true;
    case 32953: CopyTextToClipboard(m_strMenuText); return true;
    default: return false;
    }
}

// Joins the menu text to the present find text and searches for the result. With "cat" in the box
// and "dog" as menu text, the three callers give "cat dog", "cat or dog" and "cat -dog". If the
// box is blank the joiner is dropped and just the prefix remains, so the exclusion becomes "-dog".
void CMainFrame::OnTextAdd(const char* joiner, const char* emptyPrefix)
{
    const std::string find = GetFindText();
    const std::string text = Trim(find).empty() ? emptyPrefix + m_strMenuText : find + joiner + m_strMenuText;
    RequestSearch(text, true, true);
}

void CMainFrame::TogglePane(int paneId, bool keepAutoHidden)
{
    QDockWidget* pane = GetPane(paneId);
    if (pane == nullptr)
        return;
    (void)keepAutoHidden;   // Qt's panes do not collapse to the edge
    if (pane->isHidden()) {
        pane->show();
        // A pane may share its place with others as a tab; showing it alone would not bring its
        // tab to the front.
        pane->raise();
    } else {
        pane->close();
    }
}

// Offers a command to the frame, the active view, the document and at last the application,
// stopping at the first that takes it. True means it was taken.
bool CMainFrame::OnCmdMsg(unsigned commandId)
{
    // This range belongs to the view alone. It counts as handled even without a view, so such a
    // command never reaches the document or the application.
    if (commandId >= 32771 && commandId <= 32799) {
        if (m_pActiveView != nullptr)
            m_pActiveView->OnCommand(commandId);
        return true;
    }
    if (OnFrameCommand(commandId))
        return true;
    if (m_pActiveView != nullptr && m_pActiveView->OnCommand(commandId))
        return true;
    if (CQuazelDoc* doc = GetActiveDocument(); doc != nullptr && doc->OnCmdMsg(commandId))
        return true;
    if (commandId == kCmdExit) {
        close();
        return true;
    }
    // The flag true asks the application to run the command; OnUpdateCmdUI passes false to ask
    // merely whether it knows it. Without a handler the command counts as not handled.
    return m_appCommand && m_appCommand(commandId, true);
}

// Follows the same path as OnCmdMsg, so that an entry is enabled by the target that would run it.
// A target added to one method has to be added to the other at the same place. The return value
// says whether anyone knows the command, `enabled` whether it can be used now.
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
    // The exit command and those the application knows are always available, so the flag is set
    // before asking and taken back when nobody answers.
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
    // The command comes back through event() and OnPostedMessage, which keeps only the low 16 bits
    // of the id.
    PostMessage(this, WM_COMMAND, commandId, 0);
}

CFindBox* CMainFrame::GetFindBox() const
{
    return m_pFindBar->GetFindBox();
}

void CMainFrame::SetFindText(const std::string& text)
{
    GetFindBox()->SetFindText(text);
}

std::string CMainFrame::GetFindText() const
{
    return NormalizeFindText(GetFindBox()->GetText());
}

std::string CMainFrame::GetSortText() const
{
    return m_pOrderCombo->GetSortText();
}

bool CMainFrame::SelectSortText(const std::string& label)
{
    return m_pOrderCombo->SelectSortText(label);
}

// Puts the text in the find box first, because the search is posted and runs later. `history`
// records the text in the document, if there is one, and `search` posts the search command.
void CMainFrame::RequestSearch(const std::string& text, bool search, bool history)
{
    SetFindText(text);
    if (history) {
        if (CQuazelDoc* doc = GetActiveDocument())
            doc->AddSearchHistory(text);
    }
    if (search)
        PostCommand(kCmdSearch);
}

void CMainFrame::SetResultText(const std::string& text)
{
    m_pResultText->SetText(text);
}

void CMainFrame::SetStatusPaneText(int pane, const std::string& text)
{
    if (pane < 0 || pane >= static_cast<int>(m_statusPanes.size()))
        return;
    const auto index = static_cast<std::size_t>(pane);
    // Panes without a label are either the position button, handled below, or the progress bar,
    // for which the text is dropped.
    if (QLabel* label = m_statusTexts[index]) {
        label->setText(Q(text));
        // Paints at once instead of waiting for the event loop, so the text also appears while a
        // long operation keeps the loop busy.
        label->repaint();
    } else if (auto* button = qobject_cast<QToolButton*>(m_statusPanes[index])) {
        button->setText(Q(text));
        button->repaint();
    }
}

std::string CMainFrame::GetStatusPaneText(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_statusPanes.size()))
        return {};
    const auto i = static_cast<std::size_t>(index);
    if (const QLabel* label = m_statusTexts[i])
        return label->text().toStdString();
    if (const auto* button = qobject_cast<const QToolButton*>(m_statusPanes[i]))
        return button->text().toStdString();
    return {};
}

QWidget* CMainFrame::GetStatusPane(int index) const
{
    return index >= 0 && index < static_cast<int>(m_statusPanes.size()) ? m_statusPanes[static_cast<std::size_t>(index)]
                                                                          : nullptr;
}

void CMainFrame::SetProgress(int range, int position)
{
    // The maximum is cut to 16 bits, the same width in which progress records carry it. It is set
    // before the value, since Qt checks a value against the current range.
    m_wndProgress->setRange(0, range & 0xFFFF);
    m_wndProgress->setValue(position);
}

QToolBar* CMainFrame::GetCommandBar(int barId) const
{
    // Bars are looked up by object name among the frame's direct children, so a bar nested in
    // another widget is not found.
    return findChild<QToolBar*>(QString::number(barId), Qt::FindDirectChildrenOnly);
}

QDockWidget* CMainFrame::GetPane(int paneId) const
{
    return findChild<QDockWidget*>(QString::number(paneId), Qt::FindDirectChildrenOnly);
}

// Makes the missing docks and fills those that have no content yet. It can be called again:
// existing docks are reused, and a view is built once, as soon as a factory for its id is there.
void CMainFrame::CreateDockingPanes()
{
    QDockWidget* previous = nullptr;
    for (const PaneRow& row : kPanes) {
        QDockWidget* pane = GetPane(row.id);
        if (pane == nullptr) {
            pane = new QDockWidget(QString::fromUtf8(row.title), this);
            // The name must be set before restoreDockWidget, which uses it to find the dock's
            // place in the state the constructor loaded.
            pane->setObjectName(QString::number(row.id));
            pane->setWindowIcon(CIconRegistry::MakeIcon(221));
            // A layout loaded from the profile places the pane; otherwise it is
            // tabbed with the one before it at the bottom.
            if (!restoreDockWidget(pane)) {
                addDockWidget(Qt::BottomDockWidgetArea, pane);
                if (previous != nullptr)
                    tabifyDockWidget(previous, pane);
                else
                    pane->resize(800, 178);
            }
        }
        // Points at the member that holds this row's view, so the code below can test it and fill
        // it for whichever pane is in hand.
        QWidget** view = row.id == 103 ? &m_pLogView : row.id == 114 ? &m_pDownloadView : &m_pExtensionView;
        auto factory = m_paneFactories.find(row.id);
        if (*view == nullptr && factory != m_paneFactories.end() && factory->second) {
            *view = factory->second(*this);
            pane->setWidget(*view);
        }
        // Set for docks that existed already too, so a new dock is tabbed with its neighbour in
        // the table.
        previous = pane;
    }
}

bool CMainFrame::ApplyStyle(const std::string&)
{
    return false;
}

std::string CMainFrame::SkinName() const
{
    const CQuazelDoc* doc = GetActiveDocument();
    return doc != nullptr ? doc->m_strSkin : std::string();
}

// Writes the window's place, the bars and the current skin, style and sort order to the database.
// Place, status bar and tool bars are stored under the skin's name, the rest once for the whole
// library. The statements run one by one, so after an error the rows already written stay.
void CMainFrame::SaveLayout()
{
    if (!HasApp())
        return;
    CQuazelApp& app = theApp();
    // Escaped once here because the name goes straight into the SQL texts below.
    const std::string skin = EscapeSqlQuotes(SkinName());
    const CQuazelDoc* doc = GetActiveDocument();
    DatabaseLockGuard lock(app.m_dbLock);
    try {
        CppSQLite3DB& db = app.m_db;
        auto put = [&db, &skin](const char* key, const std::string& value) {
            db.ExecDML(std::string("INSERT OR REPLACE INTO system VALUES('") + key + ":" + skin + "', '" + value + "')");
        };
        // A minimised window has no useful rectangle, so its stored rows stay as they are. For a
        // maximised one just the zoom flag is written, which keeps the last normal rectangle for
        // restoring.
        if (!isMinimized()) {
            if (isMaximized()) {
                put("wndZoom", "1");
            } else {
                // The frame's rectangle: what LoadLayout puts back.
                const QRect r = frameGeometry();
                put("wndX", std::to_string(r.x()));
                put("wndY", std::to_string(r.y()));
                put("wndW", std::to_string(r.width()));
                put("wndH", std::to_string(r.height()));
                put("wndZoom", "0");
            }
        }
        put("statusbar", statusBar()->isHidden() ? "0" : "1");
        db.ExecDML("INSERT OR REPLACE INTO system VALUES('sort', '" + std::to_string(m_pOrderCombo->currentIndex()) +
                   "')");
        db.ExecDML("INSERT OR REPLACE INTO system VALUES('skin', '" + skin + "')");
        db.ExecDML("INSERT OR REPLACE INTO system VALUES('style', '" +
                   EscapeSqlQuotes(doc != nullptr ? doc->m_strStyle : std::string()) + "')");
        const std::string record = SaveToolBarLayout(*this);
        if (!record.empty()) {
            // The encoding holds no quote, but the value is quoted all the same.
            db.ExecDML("INSERT OR REPLACE INTO sysbin VALUES('cmdbar:" + skin + "', '" +
                       EscapeSqlQuotes(EncodeBlobText(record)) + "')");
        }
    } catch (const CppSQLite3Exception& e) {
        std::printf("%s\n", e.ErrorMessage().c_str());
        std::fflush(stdout);
    }
}

void CMainFrame::LoadLayout()
{
    if (!HasApp())
        return;
    CQuazelApp& app = theApp();
    const std::string skin = SkinName();
    // Starts from the present rectangle, so a missing row leaves that part of the window's place
    // unchanged.
    QRect rect = frameGeometry();
    bool zoom = false;
    {
        // The lock covers the reading alone; the block ends before the window is moved and
        // resized.
        DatabaseLockGuard lock(app.m_dbLock);
        try {
            CppSQLite3DB& db = app.m_db;
            std::string value;
            const int sort = ReadSystemValue(db, "sort", value) ? ToInt(value) : 0;
            // A stored index may lie beyond the present list of orders; it then falls back to the
            // first entry.
            m_pOrderCombo->setCurrentIndex(sort >= 0 && sort < m_pOrderCombo->count() ? sort : 0);
            if (ReadSystemValue(db, "statusbar:" + skin, value))
                statusBar()->setVisible(ToInt(value) != 0);
            // The five exact keys of this skin; a pattern would also match a skin
            // whose name ends in ":<skin>".
            int x = rect.x(), y = rect.y(), w = rect.width(), h = rect.height();
            if (ReadSystemValue(db, "wndX:" + skin, value))
                x = ToInt(value);
            if (ReadSystemValue(db, "wndY:" + skin, value))
                y = ToInt(value);
            if (ReadSystemValue(db, "wndW:" + skin, value))
                w = ToInt(value);
            if (ReadSystemValue(db, "wndH:" + skin, value))
                h = ToInt(value);
            if (ReadSystemValue(db, "wndZoom:" + skin, value))
                zoom = ToInt(value) != 0;
            rect = QRect(x, y, w, h);
        } catch (const CppSQLite3Exception& e) {
            std::printf("%s\n", e.ErrorMessage().c_str());
            std::fflush(stdout);
            // After a database error the window keeps its place, though the sort order or status
            // bar may already have been set.
            return;
        }
    }
    // The normal state first, so that the rectangle is the one a restore returns to.
    setWindowState(windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
    const QRect frame = frameGeometry();
    const QRect inner = geometry();
    move(rect.topLeft());
    // The stored size includes the window frame, while resize() takes the inner size, so the
    // border is subtracted. With a border 16 wide and 39 high, a stored 846 x 789 gives 830 x 750.
    // The lower limit of 1 catches rows that are too small.
    resize(std::max(1, rect.width() - (frame.width() - inner.width())),
           std::max(1, rect.height() - (frame.height() - inner.height())));
    if (zoom)
        setWindowState(windowState() | Qt::WindowMaximized);
}

// Restores the tool bars stored for the current skin. When nothing is stored, or the record cannot
// be read or decoded, the bars stay as they are.
void CMainFrame::ReloadCommandBars()
{
    if (!HasApp())
        return;
    CQuazelApp& app = theApp();
    std::string encoded;
    bool found = false;
    {
        DatabaseLockGuard lock(app.m_dbLock);
        try {
            // The skin's own record comes first, and the one without a skin name serves as the
            // fallback.
            for (const std::string& key : {"cmdbar:" + SkinName(), std::string("cmdbar")}) {
                CppSQLite3Query query =
                    app.m_db.ExecQuery("SELECT value FROM sysbin WHERE attr='" + EscapeSqlQuotes(key) + "'");
                if (!query.Eof()) {
                    encoded = query.GetStringField("value");
                    found = true;
                    break;
                }
            }
        } catch (const CppSQLite3Exception& e) {
            std::printf("%s\n", e.ErrorMessage().c_str());
            std::fflush(stdout);
            return;
        }
    }
    std::string record;
    std::string error;
    if (!found)
        return;
    if (!DecodeBlobText(encoded, record, error)) {
        g_streamOut.Warning("%s", error.c_str());
        return;
    }
    // Bytes of the old toolkit's state are not ours: the bars stay as they are.
    RestoreToolBarLayout(*this, record);
}

// Starts listening for other instances of the program. The server's handler answers a question
// about the open file with the document's title and brings the window forward on request; other
// records go to OnCopyData and get an empty reply.
bool CMainFrame::OpenInstanceChannel(const std::string& socketPath, std::string& error)
{
    auto server = std::make_unique<CInstanceServer>([this](std::uint32_t type, const std::string& data) {
        switch (type) {
        case kRecordWhichFile: {
            const CQuazelDoc* doc = GetActiveDocument();
            return doc != nullptr ? doc->GetTitle() : std::string();
        }
        case kRecordComeToFront:
            ComeToFront();
            return std::string();
        default:
            OnCopyData(type, data);
            return std::string();
        }
    });
    server->SetWarn([](const std::string& text) { g_streamOut.Warning("%s", text.c_str()); });
    // The server becomes the frame's own only after Listen has succeeded. On failure it is
    // dropped, `error` is left for the caller, and a server already in place stays.
    if (!server->Listen(socketPath, error))
        return false;
    m_pInstanceServer = std::move(server);
    return true;
}

void CMainFrame::ComeToFront()
{
    // raise() and activateWindow() do not bring back a minimised or hidden window, so it has to be
    // shown first.
    if (isMinimized() || isHidden())
        showNormal();
    raise();
    activateWindow();
}

// Acts on a record from another instance. The low 16 bits of the type choose the action, and for
// kind 20 the high 16 bits carry a number: type 0x00020014 sets argument 2. Unknown kinds are
// ignored, and the result is true in any case.
bool CMainFrame::OnCopyData(std::uint32_t type, const std::string& data)
{
    const std::string text = RecordText(data);
    switch (type & 0xFFFF) {
    case 1:
        g_streamOut.Error("%s", text.c_str());
        break;
    case 10:
        PostMessage(this, WM_QZ_PROGRESS, 0, 0);
        break;
    case 11: {
        // One number carries both values, the range in its low half and the position in its high
        // half: 3276900 is 50 * 65536 + 100, so position 50 of 100.
        const std::uint32_t n = ParseSignedDecimal(text);
        PostMessage(this, WM_QZ_PROGRESS, n & 0xFFFF, static_cast<std::intptr_t>((n >> 16) & 0xFFFF));
        break;
    }
    case 20:
        if (HasApp())
            theApp().SetArgument(type >> 16, text);
        break;
    case 21: {
        if (!HasApp())
            break;
        PathParts parts = PathParts::FromPath(text);
        // A file that exists is the user's own script; anything else may only
        // name a taglet, and keeps nothing but its name.
        struct stat st {};
        // Empty text, a relative path and a path that does not exist all lead to the taglet
        // folder, so a bare "tidy" is looked for there and gets the extension js below.
        if (text.empty() || text[0] != '/' || ::stat(text.c_str(), &st) != 0)
            AssignFolderPath(parts, theApp().m_strAppDir + "taglet");
        if (parts.extension.empty())
            parts.extension = "js";
        // Only a regular file is read: a FIFO or device would block the window.
        const std::optional<std::string> script = ReadWholeFile(parts.GetFullPath());
        if (!script)
            break;
        // The views receive the script's name and its text as a pair, under update code 4; without
        // a document the script is dropped.
        if (CQuazelDoc* doc = GetActiveDocument())
            doc->UpdateAllViews(4, std::make_pair(parts.name, *script));
        break;
    }
    case 30:
        RequestSearch(text, true, true);
        break;
    case 31:
        g_streamOut.Warning("ダウンロードURLの検索はまだできません。%s", text.c_str());
        break;
    default:
        break;
    }
    return true;
}

void CMainFrame::OnDownloadProgress(std::uint32_t itemKey, std::int64_t done, std::int64_t total)
{
    // Posts the percentage instead of touching the progress bar here, so the bar is updated from
    // OnPostedMessage.
    PostMessage(this, WM_QZ_DOWNLOAD_PROGRESS, static_cast<std::uintptr_t>(DownloadPercent(done, total)),
                static_cast<std::intptr_t>(itemKey));
}

bool CMainFrame::event(QEvent* event)
{
    // The type test is what makes the cast valid. Events of other types go on to QMainWindow,
    // which needs them for its normal work.
    if (event->type() == PostedMessage::Type()) {
        auto* message = static_cast<PostedMessage*>(event);
        OnPostedMessage(message->Message(), message->WParam(), message->LParam(), event);
        return true;
    }
    return QMainWindow::event(event);
}

void CMainFrame::OnPostedMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam, QEvent* event)
{
    auto* posted = static_cast<PostedMessage*>(event);
    switch (message) {
    case WM_COMMAND:
        OnCmdMsg(static_cast<unsigned>(wParam & 0xFFFF));
        break;
    case WM_CLOSE:
        close();
        break;
    case WM_QZ_STATUS_TEXT:
        // Takes the text over from the event, so it is freed at the end of this block. A message
        // without a text does nothing.
        if (std::unique_ptr<std::string> text = posted->TakePayload<std::string>()) {
            SetStatusPaneText(static_cast<int>(lParam), *text);
            // Index 0 is the wide information pane, whose messages are also kept in the run log.
            if (lParam == 0)
                g_streamOut.Output("%s", text->c_str());
        }
        break;
    case WM_QZ_PROGRESS:
        SetProgress(static_cast<int>(wParam & 0xFFFF), static_cast<int>(lParam));
        break;
    case WM_QZ_DOWNLOAD_PROGRESS:
        // Values that are negative when read as signed are skipped; the others are percentages,
        // hence the range of 100.
        if (static_cast<std::intptr_t>(wParam) >= 0)
            SetProgress(100, static_cast<int>(wParam));
        break;
    case WM_QZ_TRAY_BALLOON:
        // The tray icon is visible just while the window is minimised to the tray, so the balloon,
        // shown for 10 seconds, does not appear over an open window.
        if (wParam == 1 && m_trayIcon->isVisible())
            m_trayIcon->showMessage("Quazel", "新しいファイルが登録されました。", QSystemTrayIcon::Information, 10000);
        break;
    default:
        break;
    }
}

// Stores what the next start needs while the document and the widgets still exist: first the
// document's path, then the bar and pane state the constructor reads back. The close handler runs
// after that, and the event is accepted without a way to refuse.
void CMainFrame::closeEvent(QCloseEvent* event)
{
    if (HasApp()) {
        CQuazelApp& app = theApp();
        if (CQuazelDoc* doc = GetActiveDocument()) {
            app.WriteProfileString("System", "LastDoc", doc->GetPathName());
            // The document's worker is stopped before the close handler gets its turn.
            doc->StopWorker();
        }
        const QByteArray state = saveState();
        app.Profile().WriteProfileBinary(
            "Panes", "State",
            std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(state.constData()),
                                          static_cast<std::size_t>(state.size())));
    }
    if (m_closeHandler)
        m_closeHandler();
    event->accept();
}
