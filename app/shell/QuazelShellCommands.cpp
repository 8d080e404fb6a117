// The application's menu commands: new and open, the recent files, the help
// pages, the key customisation and the about box, with their enabled states;
// and what the window does after every new or open while it is up.
#include "app/shell/QuazelShell.h"

#include "app/frame/MainFrame.h"
#include "app/keys/DlgKeyCustomize.h"
#include "app/settings/AboutDlg.h"
#include "library/document/QuazelApp.h"
#include "library/document/QuazelDoc.h"
#include "platform/CommandIds.h"
#include "platform/FileChooser.h"
#include "platform/PromptService.h"
#include "skinhost/mainview/MainView.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QMetaObject>
#include <QUrl>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr unsigned kCmdAbout = 57664;
constexpr unsigned kCmdFileNew = 57600;
constexpr unsigned kCmdFileOpen = 57601;
constexpr unsigned kCmdOptions = 32801;
constexpr unsigned kCmdLibrarySettings = 32809;
constexpr unsigned kCmdKeyCustomize = 32900;
constexpr unsigned kCmdHelpOnline = 32818;
constexpr unsigned kCmdHelpSkinManual = 32817;
constexpr unsigned kCmdHelpCommandLine = 32937;
constexpr unsigned kCmdHelpTrouble = 32835;

// Whether the path still names a regular file this program may read.
bool IsReadableFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st {};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    return regular;
}

std::string HelpUrl(HelpPage page)
{
    return GetHelpPageUrl(theApp().Profile(), page);
}

}  // namespace

bool CQuazelShell::OnCmdMsg(unsigned commandId, bool run)
{
    if (commandId >= ID_FILE_MRU_FIRST && commandId <= ID_FILE_MRU_LAST) {
        if (commandId - ID_FILE_MRU_FIRST >= theApp().GetRecentFiles().size())
            return false;
        if (run)
            OnOpenRecentFile(commandId);
        return true;
    }
    auto help = [&](HelpPage page) {
        if (run)
            OnHelp(page);
        return true;
    };
    switch (commandId) {
    case kCmdAbout:
        if (run)
            OnAppAbout();
        return true;
    case kCmdFileNew:
        if (run)
            OnFileNew();
        return true;
    case kCmdFileOpen:
        if (run)
            OnFileOpen();
        return true;
    case kCmdOptions:
        if (run)
            OnOptions();
        return true;
    case kCmdLibrarySettings:
        if (!HasLibrary())
            return false;
        if (run)
            OnLibrarySettings();
        return true;
    case kCmdKeyCustomize:
        if (!HasLibrary())
            return false;
        if (run)
            OnKeyCustomize();
        return true;
    case kCmdHelpOnline: return help(HelpPage::Online);
    case kCmdHelpSkinManual: return help(HelpPage::SkinManual);
    case kCmdHelpCommandLine: return help(HelpPage::CommandLine);
    case kCmdHelpTrouble: return help(HelpPage::Trouble);
    default:
        // 57670, the platform's help key, among them.
        return false;
    }
}

bool CQuazelShell::HasLibrary() const
{
    return m_pDoc != nullptr && !m_pDoc->GetPathName().empty();
}

void CQuazelShell::InitialUpdateFrame()
{
    if (m_pFrame == nullptr)
        return;
    m_pFrame->UpdateTitle();
    if (m_pView != nullptr)
        m_pView->OnInitialUpdate();
}

bool CQuazelShell::AfterOpen(bool opened)
{
    if (m_pFrame == nullptr)
        return opened;
    if (opened) {
        InitialUpdateFrame();
        return true;
    }
    // Refused before the open library was left (the file is shown already,
    // cannot be read, or no name was given): that library stays as it was.
    if (HasLibrary()) {
        m_pFrame->UpdateTitle();
        return false;
    }
    // The open had left the library and failed afterwards: as when the program
    // starts with a file it cannot open, the choice of another library follows.
    if (m_pView != nullptr)
        m_pView->ShowNoLibrary();
    m_pFrame->UpdateTitle();
    if (!OpenLoop(CQZCommandLineInfo::FileNew, {}, false)) {
        // Cancelled: the program ends the usual way, once the caller has returned.
        CMainFrame* frame = m_pFrame.get();
        QMetaObject::invokeMethod(frame, [frame] { frame->close(); }, Qt::QueuedConnection);
    }
    return false;
}

bool CQuazelShell::OpenDocumentFile(const std::string& path)
{
    if (m_pDoc == nullptr)
        return false;
    return AfterOpen(m_pDoc->OnOpenDocument(path));
}

bool CQuazelShell::OpenDocumentFile(CQuazelDoc& doc, const std::string& path)
{
    if (&doc != m_pDoc.get())
        return doc.OnOpenDocument(path);
    return OpenDocumentFile(path);
}

void CQuazelShell::OnFileNew()
{
    if (m_pDoc == nullptr)
        return;
    AfterOpen(m_pDoc->OnNewDocument());
}

void CQuazelShell::OnFileOpen()
{
    if (m_pDoc == nullptr)
        return;
    std::string path;
    if (!FileChooser::Current().ChooseOpenFile({{"Quazel管理ファイル", "*.qz"}}, path))
        return;
    OpenDocumentFile(path);
}

void CQuazelShell::OnOpenRecentFile(unsigned commandId)
{
    CQuazelApp& app = theApp();
    const std::size_t index = commandId - ID_FILE_MRU_FIRST;
    if (commandId < ID_FILE_MRU_FIRST || index >= app.GetRecentFiles().size() || m_pDoc == nullptr)
        return;
    const std::string path = app.GetRecentFiles()[index];

    if (m_shiftHeld && m_shiftHeld()) {
        // A new instance; it hands the file back to one that shows it already.
        if (m_startDetached)
            m_startDetached({QCoreApplication::applicationFilePath().toStdString(), path});
        return;
    }
    const bool opened = OpenDocumentFile(path);
    // An open also "fails" when a window shows the library already, this one
    // included: only a file that is gone or unreadable leaves the list.
    if (!opened && !IsReadableFile(path))
        app.RemoveFromRecentFileList(path);
}

void CQuazelShell::OnHelp(HelpPage page)
{
    const std::string url = HelpUrl(page);
    if (url.empty()) {
        // No address is built in: the user learns where to set one.
        PromptService::Current().Ask(std::string("ヘルプページのアドレスが設定されていません。\nQuazel.ini の [Help] ")
                                         + HelpPageKey(page) + " にアドレスを設定してください。",
                                     "", PromptIcon::Information, PromptButtons::Ok);
        return;
    }
    QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
}

void CQuazelShell::OnKeyCustomize()
{
    if (!HasLibrary())
        return;
    CDlgKeyCustomize dialog(m_pFrame.get());
    if (dialog.exec() != QDialog::Accepted)
        return;
    m_pDoc->CacheNavigationKeys();
}

void CQuazelShell::OnAppAbout()
{
    CAboutDlg dialog(HelpUrl(HelpPage::Top), m_pFrame.get());
    dialog.exec();
}
