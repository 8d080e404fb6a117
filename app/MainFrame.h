// The main window: menu bar, find bar (405), sort bar (404), tag bar (6000), the
// seven status panes, the three docking panes and the tray icon. It routes
// commands frame -> active view -> document -> application, receives the
// hand-over records of other instances (OnCopyData) and keeps the window and bar
// state per skin in the library (SaveLayout, LoadLayout). The shell makes one
// when the first library is open; the view asks it through IViewFrame.
#pragma once

#include "app/AmDownlaodNotify.h"
#include "app/IconRegistry.h"
#include "skinhost/IViewFrame.h"

#include <QMainWindow>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CFindBar;
class CFindBox;
class CInstanceServer;
class CMainView;
class COrderCombo;
class CQuazelDoc;
class CResultText;
class QAction;
class QDockWidget;
class QLabel;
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
    // The tool-bar record of the current skin (else the shared one).
    void ReloadCommandBars();
    // Visual styles cannot load here: every style is refused.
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

    // The tray animation runs while any job queue is not empty.
    void SetTrayAnimating(bool on);
    bool IsTrayAnimating() const { return m_bTrayAnimating; }

    // Posts WM_QZ_DOWNLOAD_PROGRESS with the percent and the item; any thread.
    void OnDownloadProgress(std::uint32_t itemKey, std::int64_t done, std::int64_t total) override;

    // The text the text menus act on.
    std::string m_strMenuText;
    QWidget* m_pLogView = nullptr;        // not owned: the pane owns it
    QWidget* m_pDownloadView = nullptr;
    QWidget* m_pExtensionView = nullptr;

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void CreateBars();
    void CreateStatusBar();
    void CreateTray();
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
    void OnTextAdd(const char* joiner, const char* emptyPrefix);
    void OnPostedMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam, QEvent* event);
    std::string SkinName() const;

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
    QProgressBar* m_wndProgress = nullptr;
    QSystemTrayIcon* m_trayIcon = nullptr;
    QTimer* m_trayTimer = nullptr;
    int m_trayFrame = 0;
    bool m_bTrayAnimating = false;
    bool m_bClosed = false;
    std::map<unsigned, QAction*> m_actions;
    std::vector<QAction*> m_recentActions;   // the recent files and the separator after them
    std::map<unsigned, std::string> m_actionTexts;
    std::map<int, PaneViewFactory> m_paneFactories;
    std::unique_ptr<CInstanceServer> m_pInstanceServer;
};
