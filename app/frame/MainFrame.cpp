/*
 * Builds the main window and joins its parts: menus, bars, status panes, tray, drops, gestures and
 * address lookups. Work from elsewhere arrives as posted messages, which event unwraps and
 * OnPostedMessage dispatches by number. Calls about the find text and the sort order go on to the
 * bar widgets, which hold that state. Object names carry the numeric ids by which bars and panes
 * are looked up and by which Qt stores the layout. On closing, closeEvent ends the lookups first,
 * then the document's worker, and saves the layout before it calls the close handler.
 */
#include "app/frame/MainFrame.h"

#include "app/findbar/FindBar.h"
#include "app/findbar/FindBox.h"
#include "app/findbar/OrderCaption.h"
#include "app/findbar/OrderCombo.h"
#include "app/findbar/ResultText.h"
#include "app/frame/BlobText.h"
#include "app/frame/DnDTarget.h"
#include "app/frame/GestureFilter.h"
#include "app/frame/MainMenu.h"
#include "app/frame/MouseGesture.h"
#include "app/frame/ToolBarLayout.h"
#include "app/keys/KeyCommandTable.h"
#include "app/keys/KeyMap.h"
#include "app/tagbar/TagBar.h"
#include "app/tagbar/TagBarBtn.h"
#include "app/tagbar/TagBarClickFilter.h"
#include "library/db/CppSQLite3Exception.h"
#include "library/document/QuazelApp.h"
#include "library/document/QuazelDoc.h"
#include "library/search/SearchQuery.h"
#include "platform/Clipboard.h"
#include "platform/CommandIds.h"
#include "platform/DatabaseLock.h"
#include "platform/InstanceChannel.h"
#include "platform/InstanceServer.h"
#include "platform/Messages.h"
#include "platform/PostMessage.h"
#include "platform/PostedMessage.h"
#include "platform/PromptService.h"
#include "shared/FileUtil.h"
#include "shared/PathParts.h"
#include "shared/StreamOut.h"
#include "shared/TextConvert.h"
#include "skinhost/mainview/MainView.h"
#include "skinhost/panes/DownloadView.h"
#include "skinhost/panes/GetUrlThread.h"

#include <QApplication>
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
#include <chrono>
#include <thread>
#include <cstdio>
#include <optional>
#include <cstdlib>

#include <sys/stat.h>

namespace {

// The texts are UTF-8 literals, which AddStatusPane converts with fromUtf8. An id without a text
// gives null, and the pane then gets no tooltip.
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

}  // namespace

CMainFrame::CMainFrame(QWidget* parent) : QMainWindow(parent)
{
    setWindowTitle("Quazel");
    // Comes before the menus and bars, which look their icons up in this store.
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
    // The search is recursive, so nested submenus are brought up to date before they show as well.
    for (QMenu* menu : menuBar()->findChildren<QMenu*>())
        connect(menu, &QMenu::aboutToShow, this, [this, menu] { UpdateMenu(menu); });

    CreateBars();
    CreateStatusBar();
    CreateTray();
    CreateDynamicMenus();
    // The target makes itself a child of the frame, which therefore deletes it.
    m_pDropTarget = new CDnDTarget(*this);
    setAcceptDrops(true);
    // Without an application object the frame is still built, but with no style and no saved
    // layout.
    if (HasApp())
        ApplyStyle(theApp().GetProfileString("System", "StyleName", "Revoriru.msstyles"));

    // The docking layout of the last run; the panes made later take their places
    // from it by their ids.
    if (HasApp()) {
        // restoreState matches bars by object name, so this must follow CreateBars.
        std::vector<std::uint8_t> state;
        if (theApp().Profile().GetProfileBinary("Panes", "State", state))
            restoreState(QByteArray(reinterpret_cast<const char*>(state.data()), static_cast<int>(state.size())));
    }
}

CMainFrame::~CMainFrame()
{
    // The look goes with the window that chose it.
    if (m_bStyleApplied)
        qApp->setStyleSheet(QString());
    // The socket file goes first: from now on no other instance finds this one.
    m_pInstanceServer.reset();
    // The gesture filter's map holds plain pointers, so no entry for this window's recogniser may
    // stay behind.
    if (m_pGesture != nullptr)
        DetachGesture(*m_pGesture);
    // Covers a window destroyed without a close; with an empty list it returns after one pass.
    StopUrlThreads();
    // A view that lives longer than the frame must not keep a pointer to it.
    if (m_pActiveView != nullptr)
        m_pActiveView->SetFrame(nullptr);
}

// The order of the addToolBar calls is the order on screen when no saved layout applies: find and
// sort bar on one line, then the break, then the tag bar. The names 405 and 404 are the ids
// GetCommandBar searches for, and changing them would also cut the bars off from a saved layout.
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
    m_pTagClickFilter = new CTagBarClickFilter(this);
    m_pTagBar = new CTagBar(6000, "タグバー", this);
    m_pTagBar->installEventFilter(m_pTagClickFilter);
    // addWidget returns the action that stands for the label; on a tool bar it is this action, not
    // the label, that has to be shown or hidden.
    m_pTagLabel = m_pTagBar->addWidget(new QLabel("タグ：", m_pTagBar));
    addToolBar(Qt::TopToolBarArea, m_pTagBar);
}

void CMainFrame::AddStatusPane(unsigned paneId, int iconId, int width)
{
    // The first free slot takes the pane, so the calls in CreateStatusBar fix the indexes: 111
    // gets 0, 108 gets 1 and 113 gets 6. A free slot must exist, as a full array would give an
    // index past its end.
    const auto index = static_cast<std::size_t>(std::find(m_statusPanes.begin(), m_statusPanes.end(), nullptr) -
                                                m_statusPanes.begin());
    QWidget* pane = nullptr;
    if (paneId == 106) {
        m_wndProgress = new QProgressBar(statusBar());
        m_wndProgress->setTextVisible(false);
        // Empty until a job reports progress (a range of 0 would be Qt's busy animation).
        m_wndProgress->setRange(0, 100);
        m_wndProgress->setValue(0);
        pane = m_wndProgress;
    } else if (paneId == 113) {
        // A click asks for the POSITION menu.
        auto* button = new QToolButton(statusBar());
        button->setAutoRaise(true);
        // The pane's id doubles as the command number.
        connect(button, &QToolButton::clicked, this, [this] { SendCommand(113); });
        pane = button;
    } else {
        pane = new QWidget(statusBar());
        auto* layout = new QHBoxLayout(pane);
        layout->setContentsMargins(2, 0, 2, 0);
        layout->setSpacing(2);
        if (iconId != 0) {
            m_icons.Register(static_cast<unsigned>(iconId), CIconRegistry::PaneIcon(iconId));
            auto* icon = new QLabel(pane);
            icon->setPixmap(m_icons.Get(static_cast<unsigned>(iconId)).pixmap(16, 16));
            layout->addWidget(icon);
        }
        // Only panes of this kind get a text label. The progress bar and the position button have
        // none, which is how SetStatusPaneText tells them apart.
        m_statusTexts[index] = new QLabel(pane);
        layout->addWidget(m_statusTexts[index], 1);
    }
    pane->setObjectName(QString::number(paneId));
    if (const char* tip = PaneTooltip(paneId))
        pane->setToolTip(QString::fromUtf8(tip));
    if (width > 0)
        pane->setFixedWidth(width);
    m_statusPanes[index] = pane;
}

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
    // AddStatusPane fixed the width at 45 by setting both limits, so both are opened again;
    // otherwise the stretch factor given to addWidget would have no effect.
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
    m_trayIcon->setToolTip(QString::fromStdString(tip));
    // The timer takes its pictures from the store, so they are registered before it can run.
    for (int resource : {198, 197, 196, 195, 194})
        m_icons.Register(static_cast<unsigned>(resource), CIconRegistry::MakeIcon(resource));
    m_trayTimer = new QTimer(this);
    m_trayTimer->setInterval(500);
    // One picture per tick: with 500 ms and five pictures a full round takes 2.5 seconds.
    connect(m_trayTimer, &QTimer::timeout, this, [this] {
        static const unsigned frames[] = {198, 197, 196, 195, 194};
        m_trayIcon->setIcon(m_icons.Get(frames[m_trayFrame]));
        m_trayFrame = (m_trayFrame + 1) % 5;
    });
    connect(m_trayIcon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) { OnTrayActivated(static_cast<int>(reason)); });
    // Kept as a function rather than a stored answer, since a tray host can come or go while the
    // program runs.
    m_trayHostProbe = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    // Shown only while the window is minimised to the tray; a desktop without a
    // tray host simply never shows it.
    m_trayIcon->hide();
}

void CMainFrame::SetTrayAnimating(bool on)
{
    // A repeated call must not throw a running animation back to its first picture.
    if (on == m_bTrayAnimating)
        return;
    m_bTrayAnimating = on;
    if (on) {
        m_trayFrame = 0;
        m_trayTimer->start();
    } else {
        m_trayTimer->stop();
        // The timer may stop at any picture of the round, so the program's own icon is put back.
        m_trayIcon->setIcon(CIconRegistry::MakeIcon(128));
    }
}

CQuazelDoc* CMainFrame::GetActiveDocument() const
{
    // The frame's own document wins over the application's. The result can still be null.
    return m_pDocument != nullptr ? m_pDocument : GetAppActiveDocument();
}

void CMainFrame::SetActiveView(CMainView* view)
{
    // The previous view lets go of the frame, unless the same view is being set again.
    if (m_pActiveView != nullptr && m_pActiveView != view)
        m_pActiveView->SetFrame(nullptr);
    m_pActiveView = view;
    if (view == nullptr)
        return;
    view->SetFrame(this);
    WatchDrops(*view);
    // The lookup reads g_keyMap at the time of the key press, so a key map made or replaced later
    // works without setting this again. With no map, no key is found.
    view->SetKeyLookup([](std::uint32_t key, std::string& script, unsigned& command) {
        return g_keyMap != nullptr && g_keyMap->Find(key, script, command);
    });
}

void CMainFrame::UpdateTitle()
{
    const CQuazelDoc* doc = GetActiveDocument();
    const std::string title = doc != nullptr ? doc->GetTitle() : std::string();
    // A document called "abc" gives "abc - Quazel"; a missing document or an empty title leaves
    // the bare program name.
    setWindowTitle(QString::fromStdString(title.empty() ? std::string("Quazel") : title + " - Quazel"));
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

// The two flags are independent: with both false the call just fills the find box. The box is
// filled first because the posted search command carries no text of its own.
void CMainFrame::RequestSearch(const std::string& text, bool search, bool history)
{
    SetFindText(text);
    if (history) {
        if (CQuazelDoc* doc = GetActiveDocument())
            doc->AddSearchHistory(text);
    }
    if (search)
        PostCommand(ID_SEARCH);
}

void CMainFrame::SetResultText(const std::string& text)
{
    m_pResultText->SetText(text);
}

unsigned CMainFrame::CommandForKeyId(int id)
{
    return GetCommandForKeyId(id);
}

// The index is the pane's place on the bar, not its id. Text labels and the position button take
// the text; for the progress pane, or an index out of range, nothing happens.
void CMainFrame::SetStatusPaneText(int pane, const std::string& text)
{
    if (pane < 0 || pane >= static_cast<int>(m_statusPanes.size()))
        return;
    const auto index = static_cast<std::size_t>(pane);
    if (QLabel* label = m_statusTexts[index]) {
        label->setText(QString::fromStdString(text));
        // repaint draws at once instead of waiting for the event loop, so the text appears even
        // when this thread stays busy afterwards.
        label->repaint();
    } else if (auto* button = qobject_cast<QToolButton*>(m_statusPanes[index])) {
        button->setText(QString::fromStdString(text));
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
    // The progress pane has neither label nor button, so it reads as empty, just like an index out
    // of range.
    return {};
}

QWidget* CMainFrame::GetStatusPane(int index) const
{
    return index >= 0 && index < static_cast<int>(m_statusPanes.size()) ? m_statusPanes[static_cast<std::size_t>(index)]
                                                                          : nullptr;
}

void CMainFrame::SetProgress(int range, int position)
{
    // A range of 0 shows an empty bar, not Qt's busy animation.
    const int maximum = range & 0xFFFF;
    // Only the low 16 bits of the range count: 0x10064 gives a maximum of 100, and 0x10000 counts
    // as 0. In that case the bar runs from 0 to 1 and stands at 0.
    m_wndProgress->setRange(0, maximum > 0 ? maximum : 1);
    m_wndProgress->setValue(maximum > 0 ? position : 0);
}

QToolBar* CMainFrame::GetCommandBar(int barId) const
{
    return findChild<QToolBar*>(QString::number(barId), Qt::FindDirectChildrenOnly);
}

QDockWidget* CMainFrame::GetPane(int paneId) const
{
    // A floating dock remains a direct child of the frame and is found too. The result is null as
    // long as no such pane has been made.
    return findChild<QDockWidget*>(QString::number(paneId), Qt::FindDirectChildrenOnly);
}

void CMainFrame::OnDownloadProgress(std::uint32_t itemKey, std::int64_t done, std::int64_t total)
{
    // Posts the percentage instead of touching the bar here; OnPostedMessage updates the bar and
    // the download pane when the message is delivered.
    PostMessage(this, WM_QZ_DOWNLOAD_PROGRESS, static_cast<std::uintptr_t>(DownloadPercent(done, total)),
                static_cast<std::intptr_t>(itemKey));
}

bool CMainFrame::event(QEvent* event)
{
    if (event->type() == PostedMessage::Type()) {
        auto* message = static_cast<PostedMessage*>(event);
        // The event goes along with the numbers because it owns the payload, which a case may take
        // out of it.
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
        // The command id is the low word of wParam, as in the Win32 message of that name.
        OnCmdMsg(static_cast<unsigned>(wParam & 0xFFFF));
        break;
    case WM_CLOSE:
        // Leads to closeEvent, so a posted close shuts down in the same way as one by the user.
        close();
        break;
    case WM_QZ_STATUS_TEXT:
        // The text moves out of the event and is freed at the end of this block. A message without
        // a payload changes nothing.
        if (std::unique_ptr<std::string> text = posted->TakePayload<std::string>()) {
            if (lParam == 0) {
                // A notice stays until there is something else to say: the
                // worker empties the pane on every idle pass.
                if (text->empty() && m_bStatusNotice)
                    break;
                // A non-empty status text resets the flag a notice has set, and from then on an
                // empty text clears the pane again.
                m_bStatusNotice = wParam == kStatusTextNotice;
            }
            SetStatusPaneText(static_cast<int>(lParam), *text);
            // Ordinary texts of pane 0 are also written to the output stream. The text goes in as
            // an argument, since as the format itself a percent sign in it would be misread.
            if (lParam == 0 && wParam != kStatusTextNotice)
                g_streamOut.Output("%s", text->c_str());
        }
        break;
    case WM_QZ_PROGRESS:
        SetProgress(static_cast<int>(wParam & 0xFFFF), static_cast<int>(lParam));
        break;
    case WM_QZ_DOWNLOAD_PROGRESS: {
        // Casting back to signed recovers a negative percentage: a posted -1 is -1 again. The bar
        // then stays as it was, while the download pane is still told.
        const auto percent = static_cast<std::intptr_t>(wParam);
        if (percent >= 0)
            SetProgress(100, static_cast<int>(percent));
        // qobject_cast gives null for a null pointer as well, so without the download pane just
        // the bar moves.
        if (auto* view = qobject_cast<CDownloadView*>(m_pDownloadView)) {
            // A key of 0 stands for no single item, so the list is updated as a whole.
            if (lParam != 0)
                view->SetProgress(static_cast<int>(percent), static_cast<std::uint32_t>(lParam));
            else
                view->UpdateList();
        }
        break;
    }
    case WM_QZ_GESTURE:
        OnGesture(static_cast<int>(wParam));
        break;
    case WM_QZ_TRAY_BALLOON:
        // No balloon appears while the tray icon is hidden. The last argument is the display time
        // in milliseconds.
        if (wParam == 1 && m_trayIcon->isVisible())
            m_trayIcon->showMessage("Quazel", "新しいファイルが登録されました。", QSystemTrayIcon::Information, 10000);
        break;
    default:
        break;
    }
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    // A second close (a signal after the window went) finds the library closed
    // and must not overwrite the last library with nothing.
    if (m_bClosed) {
        event->accept();
        return;
    }
    // Set before the work, so that a further close arriving during the steps below ends at the
    // test above.
    m_bClosed = true;
    // Nothing may queue into the document or wait for the window after this.
    StopUrlThreads();
    if (HasApp()) {
        CQuazelApp& app = theApp();
        if (CQuazelDoc* doc = GetActiveDocument()) {
            // The path is stored only while there is a document to ask, so closing without one
            // leaves the last entry in place.
            app.WriteProfileString("System", "LastDoc", doc->GetPathName());
            doc->StopWorker();
        }
        // Qt writes the bars and docks under their object names; the constructor reads the same
        // entry back at the next start.
        const QByteArray state = saveState();
        app.Profile().WriteProfileBinary(
            "Panes", "State",
            std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(state.constData()),
                                          static_cast<std::size_t>(state.size())));
    }
    // Comes last, because the steps above still use the document and the profile.
    if (m_closeHandler)
        m_closeHandler();
    event->accept();
}

void CMainFrame::OnTextDropped(const std::string& text)
{
    if (text.empty())
        return;
    // Lookups that have ended are let go.
    std::erase_if(m_urlThreads, [](const std::unique_ptr<CGetUrlThread>& thread) { return thread->IsDone(); });
    // The lookup is given the document that is active at the time of the drop, which may be null.
    auto thread = std::make_unique<CGetUrlThread>(GetActiveDocument(), text, LookupEndpoints::FromSettings());
    thread->Start();
    // The list owns the lookup until IsDone reports its end, and StopUrlThreads needs it there to
    // stop it and wait for it.
    m_urlThreads.push_back(std::move(thread));
}

// Drops the finished lookups first, so a call also changes the list and the count covers those
// still at work.
std::size_t CMainFrame::RunningLookups()
{
    std::erase_if(m_urlThreads, [](const std::unique_ptr<CGetUrlThread>& thread) { return thread->IsDone(); });
    return m_urlThreads.size();
}

void CMainFrame::StopUrlThreads()
{
    // The lookups are told to stop before the waiting begins, so they wind down side by side and
    // not one after another.
    for (const auto& thread : m_urlThreads)
        thread->Stop();
    // A stopped lookup ends its transfer at once; one that is asking waits for
    // this thread, which answers for it instead.
    for (;;) {
        // Repeated in each round, because a lookup may ask its question after the previous one.
        // Left unanswered it would wait for this thread while this thread waits for it. The loop
        // has no time limit.
        PromptService::Current().AnswerPendingQuestions();
        if (std::all_of(m_urlThreads.begin(), m_urlThreads.end(),
                        [](const std::unique_ptr<CGetUrlThread>& thread) { return thread->IsDone(); }))
            break;
        // The pause keeps the wait from occupying a processor core.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The thread objects may go only now that each of them has reported its end.
    m_urlThreads.clear();
}
