// The main window: menu bar, find bar (405), sort bar (404), tag bar (6000), the
// seven status panes, the three docking panes and the tray icon. It routes
// commands frame -> active view -> document -> application, receives the
// hand-over records of other instances (OnCopyData) and keeps the window and bar
// state per skin in the library (SaveLayout, LoadLayout). The shell makes one
// when the first library is open; the view asks it through IViewFrame.
#pragma once

#include "app/frame/IconRegistry.h"
#include "library/jobs/AmDownlaodNotify.h"
#include "skinhost/mainview/IViewFrame.h"

#include <QMainWindow>
#include <QPoint>
#include <QPointer>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CFindBar;
class CFindBox;
class CDnDTarget;
class CGetUrlThread;
class CInstanceServer;
class CMainView;
class CMouseGesture;
class COrderCombo;
class CQuazelDoc;
class CResultText;
class CTagBar;
class CTagBarBtn;
class CTagBarClickFilter;
class CTagBarPopup;
struct TagBarRow;
class QAction;
class QDragEnterEvent;
class QDragLeaveEvent;
class QDragMoveEvent;
class QDropEvent;
class QDockWidget;
class QLabel;
class QMenu;
class QProgressBar;
class QSystemTrayIcon;
class QTimer;
class QToolBar;

class CMainFrame : public QMainWindow, public IViewFrame, public CAmDownlaodNotify {
    Q_OBJECT
public:
    // The view of a docking pane, made when the pane first needs it.
    using PaneViewFactory = std::function<QWidget*(CMainFrame& frame)>;
    // The application's share of the command routing: with `run` it runs the
    // command; true when it has a handler for it.
    using AppCommand = std::function<bool(unsigned commandId, bool run)>;

    explicit CMainFrame(QWidget* parent = nullptr);
    ~CMainFrame() override;

    // The view commands go to; it is told about this frame and the key map.
    void SetActiveView(CMainView* view);
    CMainView* GetActiveView() const { return m_pActiveView; }
    // The document of the open library (null: the application's active one).
    void SetDocument(CQuazelDoc* doc) { m_pDocument = doc; }
    CQuazelDoc* GetActiveDocument() const;
    void SetAppCommand(AppCommand command) { m_appCommand = std::move(command); }
    // Run by the close before the window goes: the shell closes the document.
    void SetCloseHandler(std::function<void()> handler) { m_closeHandler = std::move(handler); }

    // "<name>.<ext> - Quazel" for the open library.
    void UpdateTitle();

    // IViewFrame
    void SendCommand(unsigned commandId) override;
    void PostCommand(unsigned commandId) override;
    void SetFindText(const std::string& text) override;
    std::string GetFindText() const override;
    std::string GetSortText() const override;
    bool SelectSortText(const std::string& label) override;
    void RequestSearch(const std::string& text, bool search, bool history) override;
    void SetResultText(const std::string& text) override;
    void SetStatusPaneText(int pane, const std::string& text) override;
    unsigned CommandForKeyId(int id) override;
    // While off, nothing dropped on the window is taken (a drag of the
    // program's own runs, or a dialog takes the drops).
    void EnableDrops(bool enable) override;
    // The "メディア(&M)" popup of the menu bar at the screen point.
    void TrackMovieMenu(int x, int y) override;
    // A drop the window may take: drops on, and not a drag of this program's own
    // (its files would be registered again).
    bool AcceptsDrop(const QDropEvent& event) const;

    // Routes a command; false when nobody handles it. Commands 32771-32799 go
    // to the active view only and are dropped without one.
    bool OnCmdMsg(unsigned commandId);
    // Whether a command has a handler now, and whether it is enabled.
    bool OnUpdateCmdUI(unsigned commandId, bool& enabled);

    // A hand-over record (kind in the low 16 bits, the text up to its first NUL).
    bool OnCopyData(std::uint32_t type, const std::string& data);
    // Starts the instance's socket; it is removed with the frame.
    bool OpenInstanceChannel(const std::string& socketPath, std::string& error);
    // Best effort: shown normally, raised and activated.
    void ComeToFront();

    // The window placement, status bar, sort order, skin, style and bar layout of
    // the current skin, into and out of the library.
    void SaveLayout();
    void LoadLayout();
    // The tag bar and its group bars from the library, then the tool-bar record
    // of the current skin (else the shared one).
    void ReloadCommandBars();
    // Applies the style sheet "Style/<name>" of the program folder to the whole
    // program, or the plain look for an empty name. A name ending in ".msstyles"
    // or ".cjstyles" stands for its title plus ".qss". On success System/StyleName
    // and the document's style become the name; a missing, unreadable, not UTF-8
    // or not ".qss" file changes nothing and gives false.
    bool ApplyStyle(const std::string& styleName);
    // Makes the panes 103, 114 and 115 (tabbed at the bottom) and their views.
    void CreateDockingPanes();
    void SetPaneViewFactory(int paneId, PaneViewFactory factory) { m_paneFactories[paneId] = std::move(factory); }

    void SetProgress(int range, int position);
    COrderCombo* GetSortBox() const { return m_pOrderCombo; }
    CFindBox* GetFindBox() const;
    CResultText* GetResultText() const { return m_pResultText; }
    QToolBar* GetCommandBar(int barId) const;
    QDockWidget* GetPane(int paneId) const;
    QWidget* GetStatusPane(int index) const;
    std::string GetStatusPaneText(int index) const;
    QProgressBar* GetProgressBar() const { return m_wndProgress; }
    QSystemTrayIcon* GetTrayIcon() const { return m_trayIcon; }
    QAction* GetCommandAction(unsigned commandId) const;
    const CIconRegistry& Icons() const { return m_icons; }
    CIconRegistry& Icons() { return m_icons; }

    // Whether a tray host shows the icon; tests stand in a fake one.
    void SetTrayHostProbe(std::function<bool()> probe) { m_trayHostProbe = std::move(probe); }
    // The tray icon's clicks: a left click restores the window, the context
    // click closes the program.
    void OnTrayActivated(int reason);

    // Attaches the right-button gestures (Option/UseGesture): left and right
    // step through the search history, up maximises or restores, down clears
    // the search, right-then-down minimises, down-then-up does nothing.
    void AttachGestures();
    CMouseGesture* GetGesture() const { return m_pGesture.get(); }
    // A gesture's command (WM_QZ_GESTURE); 0 replays the right click.
    void OnGesture(int command);

    // The tray animation: the main view runs it while a job queue is not empty
    // or the rows of a new search are on their way.
    void SetTrayAnimating(bool on) override;
    bool IsTrayAnimating() const { return m_bTrayAnimating; }

    // Posts WM_QZ_DOWNLOAD_PROGRESS with the percent and the item; any thread.
    void OnDownloadProgress(std::uint32_t itemKey, std::int64_t done, std::int64_t total) override;
    // The one entry of the download lookup: a text dropped on the window or the
    // download pane, record 31 and "-d URL" all come here. A lookup thread of its
    // own looks the text up as a video page's address and queues its download.
    void OnTextDropped(const std::string& text);
    // Lookups still running (for tests).
    std::size_t RunningLookups();
    // Stops the lookups, answers the questions they wait on and joins them.
    void StopUrlThreads();

    // --- The tag bar (MainFrameTagBar.cpp) and the text menus (MainFrameTextMenu.cpp).
    // Adds an item at the end of group `group` (0: the tag bar itself) to the
    // library and to every bar and menu that shows the group. On failure the
    // user is told, nothing is added and the result is false.
    bool AddTagBarItem(int group, const std::string& title, const std::string& contents);
    // (title, bar id) of the tag bar, then of each group bar in the order the
    // last reload made them.
    std::vector<std::pair<std::string, int>> GetTagBars() const;
    // Shows a group's bar on a line of its own (the tear-off line of its menu).
    void ShowTagGroupBar(int barId);
    // Every tag button in the filter look (147), on the bars and in the group
    // menus, gets the plain look (133) back.
    void ResetTagFilterIcons();
    // Text menu `submenu` of menu 185 (app/frame/TextMenu.h) for `text` at the mouse
    // cursor; a text of only blanks and line breaks opens none.
    void ShowTextMenu(const std::string& text, int submenu) override;
    // Dropped local files, in the drop's order: a script file (".js") over a tag
    // bar becomes its button, a folder is watched (the user is asked how),
    // anything else is queued for registration with its subfolders. Paths of a
    // display width of 255 or more are refused with a message.
    void OnDropFiles(const std::vector<QString>& paths, const QPoint& globalPos);
    // The tag bar (6000-6999) at a point of the screen, 0 when none.
    int TagBarAt(const QPoint& globalPos) const;
    // Makes the drop target watch a widget's drag events (the view, the panes).
    void WatchDrops(QWidget& widget);
    // The TAGBAR text menu of a right-clicked tag button.
    void ShowTagButtonMenu(CTagBarBtn& button, const QPoint& globalPos);
    // The text menu that is open, else null.
    QMenu* GetTextMenu() const;
    // The filter that gives the tag bar's controls their middle and right clicks.
    QObject* TagClickFilter() const;

    // The text the text menus act on.
    std::string m_strMenuText;
    // The tag button last clicked; cleared by every reload of the tag bar.
    QPointer<CTagBarBtn> m_pMenuTagButton;
    QWidget* m_pLogView = nullptr;        // not owned: the pane owns it
    QWidget* m_pDownloadView = nullptr;
    QWidget* m_pExtensionView = nullptr;

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // With Option/MinTray a minimised window hides behind the tray icon, but
    // only while a tray host can show the icon.
    void changeEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void CreateBars();
    void CreateStatusBar();
    void CreateTray();
    // The skin, extension, style and program menus in place of their placeholders.
    void CreateDynamicMenus();
    void AddStatusPane(unsigned paneId, int iconId, int width);
    QAction* ActionFor(unsigned commandId, const char* text);
    // Shows the bound key beside each item as the popup opens, and its state.
    void UpdateMenu(QMenu* menu);
    // The menu that ends the program lists the recent files before its exit item:
    // 57616 + n reads "&<n+1> <path>", newest first.
    void UpdateRecentFiles(QMenu* menu);
    bool OnFrameCommand(unsigned commandId);
    bool IsFrameCommand(unsigned commandId, bool& enabled, bool& checked) const;
    void TogglePane(int paneId, bool keepAutoHidden);
    // Makes the pane's view through its factory when it has none yet.
    void AttachPaneView(int paneId);
    // The text menu's commands on m_strMenuText.
    void OnTextSearch();
    void OnTextAdd(const char* joiner, const char* emptyPrefix);
    void OnTextAddAnd();
    void OnTextAddOr();
    void OnTextAddNot();
    // "https://www.google.com/search?q=<encoded>&num=50" in the user's browser.
    void OnTextWebSearch();
    void OnTextCopy();
    void OnPostedMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam, QEvent* event);
    std::string SkinName() const;
    // The tag bar's part of ReloadCommandBars: bar 6000 and the group bars anew.
    void ReloadTagBar();
    void LoadTagBarItems(CTagBarPopup& popup);
    // Appends the control of a row to a bar or menu of bar `barId`; with
    // `contentsOnly` the kind follows the contents alone (a new item).
    QAction* AddTagBarControl(QWidget& container, int barId, const TagBarRow& row, bool contentsOnly);
    bool IsTagBarCommand(unsigned commandId, bool& enabled) const;
    bool OnTagBarCommand(unsigned commandId);
    void OnTagSearch();
    void OnTagFilter();
    void OnTagDelete();
    void OnTagEdit();
    void OnTagBarEdit();
    // A command's menu text as the frame's state has it now.
    std::string MenuItemText(unsigned commandId) const;
    QMenu* PopupTextMenu(int submenu, const std::string& header, const QPoint& globalPos);

    CIconRegistry m_icons;
    CMainView* m_pActiveView = nullptr;
    CQuazelDoc* m_pDocument = nullptr;
    AppCommand m_appCommand;
    std::function<void()> m_closeHandler;

    QToolBar* m_pSortBar = nullptr;
    QToolBar* m_pTagBar = nullptr;
    CFindBar* m_pFindBar = nullptr;
    COrderCombo* m_pOrderCombo = nullptr;
    CResultText* m_pResultText = nullptr;
    std::array<QWidget*, 7> m_statusPanes{};
    std::array<QLabel*, 7> m_statusTexts{};
    bool m_bStatusNotice = false;   // pane 0 shows a notice the worker's idle passes keep
    QProgressBar* m_wndProgress = nullptr;
    QSystemTrayIcon* m_trayIcon = nullptr;
    QTimer* m_trayTimer = nullptr;
    int m_trayFrame = 0;
    bool m_bTrayAnimating = false;
    std::function<bool()> m_trayHostProbe;
    bool m_bStyleApplied = false;
    CDnDTarget* m_pDropTarget = nullptr;
    std::unique_ptr<CMouseGesture> m_pGesture;
    bool m_bClosed = false;
    std::map<unsigned, QAction*> m_actions;
    std::vector<QAction*> m_recentActions;   // the recent files and the separator after them
    std::map<unsigned, std::string> m_actionTexts;
    std::map<int, PaneViewFactory> m_paneFactories;
    std::unique_ptr<CInstanceServer> m_pInstanceServer;
    QAction* m_pTagLabel = nullptr;   // "タグ：", first on bar 6000 through every reload
    CTagBarClickFilter* m_pTagClickFilter = nullptr;
    std::vector<QPointer<CTagBar>> m_tagGroupBars;
    std::vector<int> m_reportedTagGroups;   // bad group rows already reported in this reload
    QPointer<QMenu> m_pTextMenu;
    std::vector<std::unique_ptr<CGetUrlThread>> m_urlThreads;
    bool m_dropsEnabled = true;
};
