// The application shell: start-up (InitInstance with its open loop), the exit
// (ExitInstance) and what the library asks of the shell (IShellHost) - the main
// frame, the main view, the other instances, the key map. main() makes one after
// the global objects and runs it.
#pragma once

#include "app/shell/QZCommandLineInfo.h"
#include "library/document/HelpPages.h"
#include "library/document/IShellHost.h"
#include "platform/InstanceLock.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CMainFrame;
class CMainView;
class CQuazelOut;
class CQuazelDoc;
class QWidget;

class CQuazelShell : public IShellHost {
public:
    // Makes the main view of a new frame; null leaves the frame's client area
    // empty (tests without a browser).
    using ViewFactory = std::function<CMainView*(CQuazelDoc& doc, QWidget* parent)>;
    // Starts a program apart from this one: argv[0] the program, then its
    // arguments; true when it started.
    using DetachedStarter = std::function<bool(const std::vector<std::string>& argv)>;
    // Whether the Shift key is held now.
    using ShiftQuery = std::function<bool()>;

    CQuazelShell();
    ~CQuazelShell() override;
    CQuazelShell(const CQuazelShell&) = delete;
    CQuazelShell& operator=(const CQuazelShell&) = delete;

    void SetViewFactory(ViewFactory factory) { m_viewFactory = std::move(factory); }
    // Tests put their own in place of QProcess::startDetached and the keyboard.
    void SetDetachedStarter(DetachedStarter starter) { m_startDetached = std::move(starter); }
    void SetShiftQuery(ShiftQuery query) { m_shiftHeld = std::move(query); }

    // The start-up: true when the program runs its event loop, false when it
    // ends at once (handed over, cancelled, failed).
    bool InitInstance(const std::vector<std::string>& args);
    // After the event loop: the frame goes (its socket with it), then the exit.
    void DestroyFrame();
    // Closes the database and removes a management file marked for removal.
    int ExitInstance();
    // The application's commands: about (57664), new (57600), open (57601),
    // options (32801), library settings (32809), key customisation (32900), the help pages (32818, 32817, 32937,
    // 32835) and the recent files (57616-57645). With `run` the command runs; without,
    // the answer is whether it is handled and enabled now. 57670 (help) is not handled.
    bool OnCmdMsg(unsigned commandId, bool run);

    // "共通設定": the [Option] settings and the association, written on OK; the
    // open document takes the new time-out and its views read PreLoad again.
    void OnOptions();
    // "この管理ファイルだけの設定": the open library's settings, stored on OK as one change.
    void OnLibrarySettings();
    void OnAppAbout();
    // "キーカスタマイズ": on OK the key map is the dialog's, saved to its own file,
    // and the document reads its navigation keys again. Needs an open library (the
    // map has no file before).
    void OnKeyCustomize();
    // Opens the page's address ([Help] in "Quazel.ini") in the browser.
    void OnHelp(HelpPage page);
    // Entry `commandId` - 57616 of the recent files: with Shift, a new instance is
    // started for it; otherwise it opens here. The entry goes only when its file can
    // no longer be read.
    void OnOpenRecentFile(unsigned commandId);
    void OnFileNew();
    void OnFileOpen();
    // The open of a management file while the window is up (File menu, recent
    // files, a page's switchDB): the document's open, then the window's part.
    bool OpenDocumentFile(const std::string& path);

    // The instance that shows the file ("name.ext", compared exactly), asked
    // through every socket of the runtime folder; its socket path, or "". This
    // instance answers for itself without a socket.
    std::string FindInstanceSocket(const std::string& fileName, bool activate);

    CMainFrame* GetFrame() const { return m_pFrame.get(); }
    // Whether the main window exists and has not been closed yet.
    bool IsFrameOpen() const { return m_pFrame != nullptr && !m_bFrameClosed; }
    CQuazelDoc* GetDoc() const { return m_pDoc.get(); }
    const std::string& GetRuntimeFolder() const { return m_strRuntimeFolder; }

    // IShellHost
    bool HasMainWindow() const override { return m_pFrame != nullptr; }
    QObject* GetMainFrame() override;
    QObject* GetActiveView() override;
    QObject* GetExtensionPaneView() override;
    bool FindInstanceWindow(const std::string& fileName, bool activate) override;
    void PostToMainWindow(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) override;
    void SaveLayout() override;
    void LoadLayout() override;
    void ReloadCommandBars() override;
    void ApplyStyle(const std::string& styleName) override;
    bool AskLibraryName(std::string& name) override;
    bool OpenDocumentFile(CQuazelDoc& doc, const std::string& path) override;
    void LoadKeyMap(const std::string& path) override;
    std::uint16_t FindKeyForCommand(unsigned commandId) override;
    void OnCopyData(std::uint32_t type, const std::string& data) override;
    void RegisterFileAssociation() override;
    void SetFindText(const std::string& text) override;
    bool AddTagBarItem(int group, const std::string& title, const std::string& contents) override;

private:
    // Runs until a library is open; false when the program is to end.
    bool OpenLoop(CQZCommandLineInfo::ShellCommand command, std::string file, bool firstRun);
    void CreateFrame();
    void OnFrameClose();
    bool HasLibrary() const;
    // What the window does after the document's new or open while it is up:
    // the new library's page, title and find box; after a failure that left the
    // open library, an empty page and the choice of another library (Cancel
    // closes the window, as it ends the start-up); else only the title.
    // Gives `opened`.
    bool AfterOpen(bool opened);
    // The view's initial update for the library that opened, and the title.
    void InitialUpdateFrame();

    CQZCommandLineInfo m_cmdInfo;
    std::string m_strRuntimeFolder;
    CInstanceLock m_instanceLock;
    ViewFactory m_viewFactory;
    DetachedStarter m_startDetached;
    ShiftQuery m_shiftHeld;
    std::unique_ptr<CQuazelDoc> m_pDoc;
    std::unique_ptr<CMainFrame> m_pFrame;
    CMainView* m_pView = nullptr;   // owned by the frame
    bool m_bFrameClosed = false;    // the window was closed: the library with it
    CQuazelOut* m_pLogSink = nullptr;   // the run log's sink, owned by g_streamOut
};
