#include "app/shell/QuazelShell.h"

#include "app/frame/MainFrame.h"
#include "app/keys/KeyMap.h"
#include "app/shell/InstanceFinder.h"
#include "app/shell/ShellDialogs.h"
#include "app/shell/StartDecision.h"
#include "library/document/QuazelApp.h"
#include "library/document/QuazelDoc.h"
#include "library/document/QuazelOut.h"
#include "library/readings/RomajiTable.h"
#include "platform/FileChooser.h"
#include "platform/InstanceChannel.h"
#include "platform/PostMessage.h"
#include "platform/PromptService.h"
#include "platform/RuntimeFolder.h"
#include "platform/ShellFile.h"
#include "platform/UiThread.h"
#include "shared/FileStatus.h"
#include "shared/FileUtil.h"
#include "shared/PathParts.h"
#include "shared/StreamOut.h"
#include "skinhost/mainview/MainView.h"
#include "skinhost/panes/DownloadView.h"
#include "skinhost/panes/GetUrlThread.h"
#include "skinhost/panes/OutputView.h"
#include "skinhost/panes/SubView.h"

#include <QGuiApplication>
#include <QProcess>
#include <QStringList>

#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

CQuazelShell::CQuazelShell()
{
    m_viewFactory = [](CQuazelDoc& doc, QWidget* parent) { return new CMainView(doc, parent); };
    m_startDetached = [](const std::vector<std::string>& argv) {
        QStringList arguments;
        for (std::size_t i = 1; i < argv.size(); ++i)
            arguments << QString::fromStdString(argv[i]);
        return QProcess::startDetached(QString::fromStdString(argv.at(0)), arguments);
    };
    m_shiftHeld = [] { return (QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier) != 0; };
    theApp().SetShellHost(this);
}

CQuazelShell::~CQuazelShell()
{
    DestroyFrame();
    m_pDoc.reset();
    if (HasApp() && theApp().GetShellHost() == this)
        theApp().SetShellHost(nullptr);
}

bool CQuazelShell::InitInstance(const std::vector<std::string>& args)
{
    CQuazelApp& app = theApp();

    // Steps 4 and 5: the command line and the file to open.
    m_cmdInfo.ParseCommandLine(args);
    const StartDecision decision = DecideStartFile(m_cmdInfo, app.GetProfileInt("Option", "AutoOpen", 1),
                                                   app.GetProfileString("System", "LastDoc", ""),
                                                   app.GetRecentFiles());
    const PathParts parts = PathParts::FromPath(decision.file);

    // Step 7: the program-wide mark, in our private runtime folder.
    std::string error;
    m_strRuntimeFolder = ::GetRuntimeFolder(error);
    if (m_strRuntimeFolder.empty()) {
        // No box: the program ends as it always did without its mutex, but the
        // reason goes to the console.
        std::fprintf(stderr, "%s\n", error.c_str());
        return false;
    }
    bool existed = false;
    if (!m_instanceLock.Acquire(m_strRuntimeFolder, existed))
        return false;

    // Step 8: an instance that shows the file takes the command line over.
    if (existed && !parts.name.empty()) {
        const std::string target = FindInstanceSocket(parts.GetFileName(), !m_cmdInfo.m_bNoActivate);
        if (!target.empty()) {
            app.SendCommandLine(target, MakeHandOverRecords(m_cmdInfo));
            return false;
        }
    }

    // Step 10: the romaji table.
    const std::string roma = app.m_strAppDir + "roma.txt";
    if (LinkExists(roma))
        LoadRomajiTable(roma);
    else
        SaveRomajiTable(roma);

    // Step 11: the drive list is read now.
    app.RefreshMountTable();

    // Step 13: the hidden start.
    const bool hidden = app.GetProfileInt("Option", "AutoTray", 0) != 0 && app.GetProfileInt("Option", "MinTray", 0) != 0;

    // Steps 14 and 15: the document, and the run log goes to its pane from now on.
    m_pDoc = std::make_unique<CQuazelDoc>();
    auto sink = std::make_unique<CQuazelOut>();
    m_pLogSink = sink.get();
    g_streamOut.SetSink(std::move(sink));

    // Step 16.
    if (!OpenLoop(decision.command, decision.file, decision.firstRun))
        return false;

    // Steps 17 to 19.
    m_pFrame->LoadLayout();
    m_pFrame->ReloadCommandBars();
    if (app.GetProfileInt("Option", "AutoStyle", 0) != 0)
        m_pFrame->ApplyStyle(m_pDoc->m_strStyle);
    m_pFrame->CreateDockingPanes();
    if (hidden)
        m_pFrame->showMinimized();
    else
        m_pFrame->show();

    // Step 20.
    m_pDoc->StartWorker();

    // Step 21: from now on other instances find this one.
    const std::string socket = InstanceSocketPath(m_strRuntimeFolder, static_cast<long>(::getpid()));
    if (!m_pFrame->OpenInstanceChannel(socket, error))
        g_streamOut.Warning("%s", error.c_str());

    // Step 22: the program's own command line, as another instance would send it.
    app.SendCommandLine({}, MakeHandOverRecords(m_cmdInfo));
    return true;
}

bool CQuazelShell::OpenLoop(CQZCommandLineInfo::ShellCommand command, std::string file, bool firstRun)
{
    for (;;) {
        if (command == CQZCommandLineInfo::FileNew && !firstRun) {
            bool createNew = false;
            if (!CShellDialogs::Current().RunOpenSelect(createNew))
                return false;
            if (!createNew) {
                std::string chosen;
                if (!FileChooser::Current().ChooseOpenFile({{"Quazel管理ファイル", "*.qz"}}, chosen))
                    continue;
                command = CQZCommandLineInfo::FileOpen;
                file = chosen;
            }
        }
        const bool opened =
            command == CQZCommandLineInfo::FileNew ? m_pDoc->OnNewDocument() : m_pDoc->OnOpenDocument(file);
        if (opened) {
            // The first library makes the window, whose view starts on it; a
            // later one (the window was up without a library) restarts the view.
            if (m_pFrame == nullptr) {
                CreateFrame();
                m_pFrame->UpdateTitle();
            } else {
                InitialUpdateFrame();
            }
            return true;
        }
        if (firstRun)
            return false;
        command = CQZCommandLineInfo::FileNew;
        file.clear();
    }
}

void CQuazelShell::CreateFrame()
{
    m_pFrame = std::make_unique<CMainFrame>();
    m_pFrame->SetDocument(m_pDoc.get());
    m_pFrame->SetAppCommand([this](unsigned commandId, bool run) { return OnCmdMsg(commandId, run); });
    m_pFrame->SetCloseHandler([this] { OnFrameClose(); });
    if (theApp().GetProfileInt("Option", "UseGesture", 1) != 0)
        m_pFrame->AttachGestures();
    // The run-log pane becomes the run log's receiver; the download pane shows
    // the queue, and what is dropped on it goes to the frame's lookup.
    m_pFrame->SetPaneViewFactory(103, [this](CMainFrame& frame) {
        auto* view = new COutputView(m_pLogSink, &frame);
        view->OnInitialUpdate();
        return view;
    });
    m_pFrame->SetPaneViewFactory(114, [](CMainFrame& frame) {
        auto* view = new CDownloadView([&frame] { return frame.GetActiveDocument(); },
                                       [&frame](const std::string& text) { frame.OnTextDropped(text); }, &frame);
        const LookupEndpoints endpoints = LookupEndpoints::FromSettings();
        view->SetLookupAddresses(endpoints.formService, endpoints.jsonService);
        view->OnInitialUpdate();
        view->UpdateList();
        return view;
    });
    m_pDoc->SetDownloadNotify(m_pFrame.get());
    if (m_viewFactory) {
        m_pView = m_viewFactory(*m_pDoc, m_pFrame.get());
        if (m_pView != nullptr) {
            m_pFrame->setCentralWidget(m_pView);
            m_pFrame->SetActiveView(m_pView);
            m_pDoc->AddView(m_pView);
            m_pView->OnInitialUpdate();
            // The extension pane's page is made when the pane first shows.
            m_pFrame->SetPaneViewFactory(115, [this](CMainFrame&) -> QWidget* {
                auto* pane = new CSubView(*m_pDoc, m_pView);
                pane->OnInitialUpdate();
                return pane;
            });
        }
    }
}

void CQuazelShell::OnFrameClose()
{
    m_bFrameClosed = true;
    // The document saves the layout while the frame still exists.
    if (m_pDoc != nullptr)
        m_pDoc->OnCloseDocument();
}

void CQuazelShell::DestroyFrame()
{
    if (m_pDoc != nullptr)
        m_pDoc->SetDownloadNotify(nullptr);
    if (m_pView != nullptr && m_pDoc != nullptr)
        m_pDoc->RemoveView(m_pView);
    m_pView = nullptr;
    m_pFrame.reset();
}

int CQuazelShell::ExitInstance()
{
    CQuazelApp& app = theApp();
    app.CloseDatabase();
    const std::string file = app.m_strDeleteFile;
    if (app.m_nDeleteMode == 1 || app.m_nDeleteMode == 2) {
        // "Deleted" was already shown: a file still there must be reported, and
        // a file that did not go to the trash is never deleted instead.
        const bool removed = app.m_nDeleteMode == 1 ? ShellDeleteFile(file) : DeleteFileRetry(file);
        if (!removed && LinkExists(file))
            ShowErrorMessage("%s", "削除に失敗しました");
    }
    return 0;
}

std::string CQuazelShell::FindInstanceSocket(const std::string& fileName, bool activate)
{
    // This instance answers for itself: its server runs on this very thread.
    if (m_pFrame != nullptr && m_pDoc != nullptr && m_pDoc->GetTitle() == fileName) {
        if (activate)
            m_pFrame->ComeToFront();
        return InstanceSocketPath(m_strRuntimeFolder, static_cast<long>(::getpid()));
    }
    return FindInstanceSocketIn(m_strRuntimeFolder, fileName, activate);
}

bool CQuazelShell::FindInstanceWindow(const std::string& fileName, bool activate)
{
    return !FindInstanceSocket(fileName, activate).empty();
}

QObject* CQuazelShell::GetMainFrame()
{
    return m_pFrame.get();
}

QObject* CQuazelShell::GetActiveView()
{
    return m_pView;
}

QObject* CQuazelShell::GetExtensionPaneView()
{
    // The frame's members belong to the user-interface thread, which writes them.
    if (!IsUiThread())
        return nullptr;
    return m_pFrame != nullptr ? m_pFrame->m_pExtensionView : nullptr;
}

void CQuazelShell::PostToMainWindow(unsigned message, std::uintptr_t wParam, std::intptr_t lParam)
{
    PostMessage(m_pFrame.get(), message, wParam, lParam);
}

bool CQuazelShell::AddTagBarItem(int group, const std::string& title, const std::string& contents)
{
    return m_pFrame != nullptr && m_pFrame->AddTagBarItem(group, title, contents);
}

void CQuazelShell::SetFindText(const std::string& text)
{
    if (m_pFrame != nullptr)
        m_pFrame->SetFindText(text);
}

void CQuazelShell::SaveLayout()
{
    if (m_pFrame != nullptr)
        m_pFrame->SaveLayout();
}

void CQuazelShell::LoadLayout()
{
    if (m_pFrame != nullptr)
        m_pFrame->LoadLayout();
}

void CQuazelShell::ReloadCommandBars()
{
    if (m_pFrame != nullptr)
        m_pFrame->ReloadCommandBars();
}

void CQuazelShell::ApplyStyle(const std::string& styleName)
{
    if (m_pFrame != nullptr)
        m_pFrame->ApplyStyle(styleName);
}

bool CQuazelShell::AskLibraryName(std::string& name)
{
    return CShellDialogs::Current().AskLibraryName(name);
}

void CQuazelShell::LoadKeyMap(const std::string& path)
{
    if (g_keyMap != nullptr)
        g_keyMap->Load(path);
    // The document asks for its key map once its new path is set: the title
    // follows a library opened while the window is up.
    if (m_pFrame != nullptr)
        m_pFrame->UpdateTitle();
}

std::uint16_t CQuazelShell::FindKeyForCommand(unsigned commandId)
{
    return g_keyMap != nullptr ? static_cast<std::uint16_t>(g_keyMap->FindKeyForCommand(commandId) & 0xFFFF) : 0;
}

void CQuazelShell::OnCopyData(std::uint32_t type, const std::string& data)
{
    if (m_pFrame != nullptr)
        m_pFrame->OnCopyData(type, data);
}

