#include "library/document/QuazelDoc.h"

#include "library/db/CppSQLite3Exception.h"
#include "library/document/IShellHost.h"
#include "library/document/LibraryFolders.h"
#include "library/document/LibraryTrust.h"
#include "library/document/PagePaths.h"
#include "library/document/QuazelApp.h"
#include "library/jobs/BookmarkCheck.h"
#include "library/jobs/CopyMoveJob.h"
#include "library/jobs/RegistrationJob.h"
#include "library/jobs/LeftoverCheck.h"
#include "library/db/Schema.h"
#include "library/db/SchemaUpgrade.h"
#include "shared/FileStatus.h"
#include "shared/StreamOut.h"
#include "library/jobs/ThumbnailJobs.h"
#include "platform/CommandIds.h"
#include "platform/DatabaseLock.h"
#include "platform/MountTable.h"
#include "platform/PromptService.h"
#include "shared/FileUtil.h"
#include "shared/PathParts.h"
#include "shared/TextConvert.h"

#include <QObject>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The keys of the result list's next, previous and invert commands when the
// key map binds none.
constexpr uint16_t kVkDown = 0x28;
constexpr uint16_t kVkUp = 0x26;
constexpr uint16_t kVkSpace = 0x20;

constexpr int64_t kDriveRetestSeconds = 60;
constexpr std::chrono::milliseconds kNetworkProbeLimit{2000};

// The open for reading that must succeed before a management file is used: a
// regular file that this user may read. Never blocks on a FIFO.
bool CanOpenForReading(const std::string& path, std::string& reason)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        reason = std::strerror(errno);
        return false;
    }
    struct stat st {};
    const bool statOk = ::fstat(fd, &st) == 0;
    const int statError = errno;
    ::close(fd);
    if (!statOk) {
        reason = std::strerror(statError);
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        reason = std::strerror(EISDIR);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        reason = "通常のファイルではありません";
        return false;
    }
    return true;
}

std::string CurrentUserName()
{
    std::vector<char> buffer(16384);
    struct passwd entry {};
    struct passwd* result = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &result) != 0 || result == nullptr ||
        result->pw_name == nullptr)
        return {};
    return result->pw_name;
}

bool StartsWith(const std::string& text, const char* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

// A path under the folders where removable media are mounted.
bool IsUnderMediaFolder(const std::string& path)
{
    return StartsWith(path, "/media/") || StartsWith(path, "/run/media/");
}

// Reads one system row of the library; nothing when the row is missing. The
// attribute names are the program's own constants.
std::optional<std::string> ReadSystemText(CppSQLite3DB& db, const char* attr)
{
    CppSQLite3Query query = db.ExecQuery(std::string("SELECT value FROM system WHERE attr='") + attr + "'");
    if (query.Eof())
        return std::nullopt;
    return query.GetStringField("value");
}

std::optional<int> ReadSystemInt(CppSQLite3DB& db, const char* attr)
{
    CppSQLite3Query query = db.ExecQuery(std::string("SELECT value FROM system WHERE attr='") + attr + "'");
    if (query.Eof())
        return std::nullopt;
    return query.GetIntField("value", 0);
}

// Whether changes to the open management file can be saved: SQLite has it open
// for writing, and its folder takes the journal written beside it.
bool CanSaveChanges(const std::string& path)
{
    CQuazelApp& app = theApp();
    {
        DatabaseLockGuard lock(app.m_dbLock);
        if (app.m_db.IsReadOnly())
            return false;
    }
    const std::string folder = PathParts::FromPath(path).folder;
    return ::faccessat(AT_FDCWD, folder.empty() ? "/" : folder.c_str(), W_OK, AT_EACCESS) == 0;
}

struct WatchRow {
    std::string dir;
    bool scan = false;
    bool watch = false;
    bool subfolders = false;
};

} // namespace

CQuazelDoc::CQuazelDoc(std::unique_ptr<CDirectoryChangeWatcher> watcher, std::shared_ptr<IDriveProbe> probe)
    : m_dirWatcher(watcher ? std::move(watcher) : std::make_unique<CDirectoryChangeWatcher>()),
      m_probe(probe ? std::move(probe) : MakeSystemDriveProbe())
{
    ResetState();
    m_ime.Open();
    SetWorkerJob(WorkerJob::CheckThumbnails, [this] { return CheckThumbnails(*this); });
    SetWorkerJob(WorkerJob::RenderThumbnail, [this] { return RenderThumbnailJob(*this); });
    SetWorkerJob(WorkerJob::Registration, [this] { return ProcessRegistrationQueue(*this); });
    SetWorkerJob(WorkerJob::Download, [this] { return ProcessDownloadQueue(*this); });
    SetWorkerJob(WorkerJob::RemoveLeftovers, [this] { return RemoveLeftovers(*this); });
    SetWorkerJob(WorkerJob::CheckBookmarks, [this] { return CheckBookmarks(*this); });
    SetWorkerJob(WorkerJob::CopyMove, [this] { return ProcessCopyMoveQueue(*this); });
    theApp().SetDocument(this);
}

CQuazelDoc::~CQuazelDoc()
{
    // A worker that cannot be stopped still uses the document: it may not go.
    if (!StopWorker()) {
        g_streamOut.Error("%s", "ワーカースレッドが終了しないため、プログラムを終了します。");
        std::_Exit(EXIT_FAILURE);
    }
    m_dirWatcher->UnwatchAllDirectories();
    CQuazelApp& app = theApp();
    if (app.GetDocument() == this)
        app.SetDocument(nullptr);
}

void CQuazelDoc::AddView(IDocumentView* view)
{
    if (view != nullptr && std::find(m_views.begin(), m_views.end(), view) == m_views.end())
        m_views.push_back(view);
}

void CQuazelDoc::RemoveView(IDocumentView* view)
{
    std::erase(m_views, view);
}

void CQuazelDoc::UpdateAllViews(int hint, const HintObject& object)
{
    // A copy: a view may remove itself while it is told.
    const std::vector<IDocumentView*> views = m_views;
    for (IDocumentView* view : views)
        view->OnUpdate(hint, object);
}

bool CQuazelDoc::HasQueuedJobs()
{
    std::lock_guard lock(m_queueLock);
    return !m_thumbQueue.empty() || !m_registerQueue.empty() || !m_downloadQueue.empty() || !m_copyMoveQueue.empty();
}

void CQuazelDoc::ClearQueues()
{
    std::lock_guard lock(m_queueLock);
    m_thumbQueue.clear();
    m_registerQueue.clear();
    m_downloadQueue.clear();
    m_copyMoveQueue.clear();
    m_bCheckThumbnails = false;
    m_bCheckBookmarks = false;
    m_foundDuplicates.clear();
}

void CQuazelDoc::ResetState()
{
    ClearQueues();
    // Stopping the watches waits for the watcher thread, so it must not run under
    // the queue lock: a worker holding the database lock may be waiting for it.
    m_dirWatcher->UnwatchAllDirectories();
    {
        // Before the queue lock, which is never held while the database lock is taken.
        DatabaseLockGuard lock(theApp().m_dbLock);
        m_movieCount = -1;
    }

    std::lock_guard lock(m_queueLock);
    ResetSettings();
}

void CQuazelDoc::ResetSettings()
{
    m_strLibraryName.clear();
    m_strLibraryPath.clear();
    m_strThumbFolder.clear();
    m_strDownloadFolder.clear();
    m_strBookmarkFolder.clear();
    m_strSkin.clear();
    m_strSkinPage.clear();
    m_strPlayerProgram.clear();
    m_strPlayerParam.clear();
    m_strDefaultAvs.clear();
    m_thumbWidth = 0;
    m_thumbHeight = 150;
    m_thumbColumns = 0;
    m_thumbRows = 0;
    m_thumbQuality = 90;
    m_totalCount = 0;
    m_hitCount = 0;
    m_bRandomThum = false;
    m_bUseAvs = false;
    m_bAutoThum = true;
    m_bCheckExist = true;
    m_bIncrementalSearch = true;
    m_bSharedProfile = false;
    m_bLibraryTrusted = true;
    m_cutForDisplay.clear();
    m_strSessionTime = FormatLocalTime("%Y-%m-%d %H:%M:%S", std::time(nullptr));
}

void CQuazelDoc::TrimHistory()
{
    CQuazelApp& app = theApp();
    DatabaseLockGuard lock(app.m_dbLock);
    try {
        int keep = 30;
        {
            CppSQLite3Query query = app.m_db.ExecQuery("SELECT value FROM system WHERE attr='keepHistory'");
            if (!query.Eof())
                keep = query.GetIntField("value", 0);
        }
        if (keep >= 0) {
            app.m_db.ExecDML("DELETE FROM history WHERE find_id NOT IN (SELECT find_id FROM history "
                             "ORDER BY find_date DESC LIMIT " + std::to_string(keep) + ")");
        }
    } catch (const CppSQLite3Exception& e) {
        g_streamOut.Error("%s", e.ErrorMessage().c_str());
    }
}

void CQuazelDoc::LeaveLibrary()
{
    CQuazelApp& app = theApp();
    // Only a library that is open has a layout and a history to keep.
    if (app.HasMainWindow() && !m_strLibraryPath.empty()) {
        app.GetShellHost()->SaveLayout();
        TrimHistory();
    }
    UpdateAllViews(kHintLeavePage);
    ClearQueues();
    std::lock_guard lock(m_queueLock);
    m_bHoldJobs = true;
}

void CQuazelDoc::FailOpen()
{
    // The library that was left must not stay cached over a closed or foreign
    // database: the shell then offers to open or create another one.
    theApp().CloseDatabase();
    ResetState();
    std::lock_guard lock(m_queueLock);
    m_strTitle.clear();
    m_strPathName.clear();
}

void CQuazelDoc::SetPathName(const std::string& path)
{
    {
        // Thumbnail jobs take the title into their page key on other threads.
        std::lock_guard lock(m_queueLock);
        m_strPathName = path;
        m_strTitle = PathParts::FromPath(path).GetFileName();
    }
    theApp().AddToRecentFileList(path);
}

void CQuazelDoc::EnterLibrary(const std::string& name, const std::string& path, bool checkBookmarks, bool trusted)
{
    CQuazelApp& app = theApp();
    IShellHost* host = app.GetShellHost();

    ResetState();
    m_strLibraryName = name;
    m_strLibraryPath = path;
    m_bLibraryTrusted = trusted;
    LoadSettings();

    if (app.HasMainWindow()) {
        host->LoadLayout();
        host->ReloadCommandBars();
        if (app.GetProfileInt("Option", "AutoStyle", 0) != 0)
            host->ApplyStyle(m_strStyle);
    }

    SetPathName(m_strLibraryPath);

    if (host != nullptr) {
        const PathParts parts = PathParts::FromPath(path);
        const std::string ownKeyMap = parts.folder + "/" + parts.name + ".qzk";
        host->LoadKeyMap(PathIsFile(ownKeyMap) ? ownKeyMap : app.m_strAppDir + "keymap.qzk");
    }
    CacheNavigationKeys();

    {
        std::lock_guard lock(m_queueLock);
        m_bCheckBookmarks = checkBookmarks;
        // On the worker, which starts once the window and its run-log pane are
        // there: the user sees what was removed.
        m_bRemoveLeftovers = true;
    }

    CreateFolderTree(m_strDownloadFolder);
    AddWatchFolder(m_strDownloadFolder, true);
    CreateFolderTree(m_strBookmarkFolder);
    AddWatchFolder(m_strBookmarkFolder, true);
}

bool CQuazelDoc::OnOpenDocument(const std::string& requestedPath)
{
    CQuazelApp& app = theApp();
    IShellHost* host = app.GetShellHost();

    PathParts parts = PathParts::FromPath(requestedPath);
    if (host != nullptr && host->FindInstanceWindow(parts.GetFileName(), true))
        return false;

    // A name that is not there means the file of that name in the program folder.
    std::string path = requestedPath;
    if (!LinkExists(path)) {
        path = app.m_strAppDir + parts.GetFileName();
    } else if (path.front() != '/') {
        std::error_code error;
        const auto absolute = std::filesystem::absolute(path, error);
        if (!error)
            path = absolute.string();
    }
    parts = PathParts::FromPath(path);

    std::string reason;
    if (!CanOpenForReading(path, reason)) {
        const std::string detail = path + "\n" + reason;
        ShowErrorMessage("管理ファイルを開けませんでした。\n%s", detail.c_str());
        return false;
    }

    LeaveLibrary();

    if (!app.OpenDatabase(path)) {
        FailOpen();
        return false;
    }
    // The version is checked before anything is written, so a file this program
    // cannot use (a newer release's library among them) stays byte for byte.
    if (!CheckSchemaVersion(path)) {
        FailOpen();
        return false;
    }
    // A library that cannot be written opens as it is: nothing is tried that
    // would only fail, and the user learns once that changes will be lost.
    const bool writable = CanSaveChanges(path);
    if (writable)
        CreateSchema();

    // Asked before anything of the library is created, queued or watched.
    const bool trusted = AskLibraryConsent(path, parts.name);
    if (!writable) {
        PromptService::Current().Ask("この管理ファイルには書き込めないため、変更は保存されません。\n" + path, "",
                                     PromptIcon::Warning, PromptButtons::Ok);
    }
    EnterLibrary(parts.name, path, true, trusted);
    return true;
}

bool CQuazelDoc::OnNewDocument()
{
    CQuazelApp& app = theApp();
    IShellHost* host = app.GetShellHost();
    // Without a shell there is no dialog to ask for the name.
    if (host == nullptr)
        return false;

    const bool firstRun = app.GetProfileInt("System", "Initialized", 0) == 0;
    std::string name;
    if (firstRun) {
        const std::string user = CurrentUserName();
        if (!user.empty() && !LinkExists(app.m_strAppDir + user + ".qz"))
            name = user;
    }
    if (!host->AskLibraryName(name))
        return false;

    name = std::string(TrimChars(name, " \t"));
    // The dialog refuses these already; the name must never leave the program folder.
    if (name.empty()) {
        ShowErrorMessage("%s", "管理ファイルの名前を入れてください");
        return false;
    }
    if (!IsValidFileName(name) || name.find('\0') != std::string::npos) {
        ShowErrorMessage("%s", "ファイル名に使用できない文字が含まれています");
        return false;
    }
    const std::string path = app.m_strAppDir + name + ".qz";
    if (LinkExists(path)) {
        ShowErrorMessage("%s", "同じ名前の管理ファイルがすでに存在します");
        return false;
    }

    LeaveLibrary();

    if (!app.OpenDatabase(path)) {
        FailOpen();
        return false;
    }
    CreateSchema();

    // A library this program made is trusted from the start.
    EnterLibrary(name, path, false, true);
    RememberLibraryRows();

    if (firstRun) {
        const int answer = PromptService::Current().Ask(
            "拡張子が.qzのファイルをダブルクリックした時、そのファイルをQuazelで開きますか？\n"
            "この設定はツールメニューからいつでも変更できます。",
            "", PromptIcon::Question, PromptButtons::YesNo);
        if (answer == IDYES)
            host->RegisterFileAssociation();
        app.WriteProfileInt("System", "Initialized", 1);
    }
    return true;
}

void CQuazelDoc::OnCloseDocument()
{
    CQuazelApp& app = theApp();
    if (app.HasMainWindow() && !m_strLibraryPath.empty()) {
        app.GetShellHost()->SaveLayout();
        TrimHistory();
    }
    UpdateAllViews(kHintLeavePage);
    ResetState();
    std::lock_guard lock(m_queueLock);
    m_strTitle.clear();
    m_strPathName.clear();
}

void CQuazelDoc::LoadSettings()
{
    CQuazelApp& app = theApp();
    m_dirWatcher->UnwatchAllDirectories();

    std::vector<WatchRow> watchRows;
    // Without the user's consent the library's rows name no player, and folders
    // outside its own are replaced by its default ones (folders) or left out
    // (the watch list).
    const CLibraryTrust trust(m_strLibraryPath, app.m_strAppDir);
    auto folder = [&](CppSQLite3DB& db, const char* kind) {
        const std::string resolved = ResolveLibraryFolder(ReadSystemText(db, kind).value_or(""), kind, m_strLibraryName);
        if (m_bLibraryTrusted || trust.IsOwnFolder(resolved))
            return resolved;
        return ResolveLibraryFolder("", kind, m_strLibraryName);
    };
    // The worker and the producers of jobs read these on their threads: each is
    // written under the queue lock, after its value was read.
    auto set = [this](auto& member, auto value) {
        std::lock_guard queueLock(m_queueLock);
        member = std::move(value);
    };
    {
        DatabaseLockGuard lock(app.m_dbLock);
        CppSQLite3DB& db = app.m_db;
        try {
            // Each value is taken, and its rule applied, before the next is read:
            // after a database error the rest keep the values of the reset.
            set(m_bRandomThum, ReadSystemInt(db, "randomThum").value_or(0) != 0);
            set(m_bAutoThum, ReadSystemInt(db, "autoThum").value_or(1) != 0);
            set(m_thumbQuality, ReadSystemInt(db, "thumQuality").value_or(90));
            set(m_bUseAvs, ReadSystemInt(db, "useAvs").value_or(0) != 0);
            set(m_strDefaultAvs, ReadSystemText(db, "defaultAvs").value_or(""));
            m_bCheckExist = ReadSystemInt(db, "checkExist").value_or(1) != 0;
            m_bIncrementalSearch = ReadSystemInt(db, "incrementalSearch").value_or(1) != 0;
            set(m_strThumbFolder, folder(db, "thum"));
            set(m_strDownloadFolder, folder(db, "download"));
            set(m_strBookmarkFolder, folder(db, "bookmark"));

            std::optional<std::string> program = ReadSystemText(db, "playerPrg");
            if (program && !m_bLibraryTrusted)
                program.reset();
            if (program) {
                m_strPlayerProgram = *program;
                m_strPlayerParam = ReadSystemText(db, "playerParam").value_or("");
            } else {
                m_strPlayerProgram.clear();
                m_strPlayerParam.clear();
            }

            std::string skin = ReadSystemText(db, "skin").value_or("");
            std::string skinPage = MakeSkinPagePath(skin);
            if (skinPage.empty() || !PathIsFile(skinPage)) {
                skin = "DefaultBig";
                skinPage = MakeSkinPagePath(skin);
            }
            set(m_strSkin, skin);
            set(m_strSkinPage, skinPage);

            if (std::optional<std::string> style = ReadSystemText(db, "style"))
                m_strStyle = *style;
            else
                m_strStyle = app.GetProfileString("System", "StyleName", "Revoriru.msstyles");

            CppSQLite3Query query = db.ExecQuery("SELECT * FROM watch");
            for (; !query.Eof(); query.NextRow()) {
                WatchRow row{query.GetStringField("dir"), query.GetIntField("auto") != 0,
                             query.GetIntField("watch") != 0, query.GetIntField("sub") != 0};
                if (m_bLibraryTrusted || trust.IsOwnFolder(row.dir))
                    watchRows.push_back(std::move(row));
            }
        } catch (const CppSQLite3Exception& e) {
            g_streamOut.Error("%s", e.ErrorMessage().c_str());
        }
    }

    // Queued and watched once the database lock is released: starting a watch
    // waits for the watcher thread.
    for (const WatchRow& row : watchRows) {
        if (row.scan && PathIsFolder(row.dir))
            QueueRegistration(row.dir, row.subfolders);
        if (row.watch && PathIsFolder(row.dir))
            m_dirWatcher->WatchDirectory(row.dir, this, row.subfolders);
    }

    set(m_bCheckConflict, app.GetProfileInt("Option", "CheckConflict", 1) != 0);
    m_bAutoScore = app.GetProfileInt("Option", "AutoScore", 1) != 0;
    m_timeoutSeconds = app.GetPositiveProfileInt("Option", "Timeout", 60);

    LoadExtensionFilter();
}

void CQuazelDoc::CacheNavigationKeys()
{
    IShellHost* host = theApp().GetShellHost();
    auto keyFor = [host](unsigned command, uint16_t fallback) -> uint16_t {
        const uint16_t key = host != nullptr ? host->FindKeyForCommand(command) : 0;
        return key != 0 ? key : fallback;
    };
    m_keyNextItem = keyFor(ID_NEXT_ITEM, kVkDown);
    m_keyPrevItem = keyFor(ID_PREV_ITEM, kVkUp);
    m_keyInvertSelection = keyFor(ID_INVERT_SELECTION, kVkSpace);
}

std::string CQuazelDoc::MakeBookmarkPath(const std::string& name) const
{
    return MakeBookmarkPath(m_strBookmarkFolder, name);
}

std::string CQuazelDoc::MakeBookmarkPath(const std::string& folder, const std::string& name)
{
    return IsPathBelowFolder(name) ? folder + "/" + name : std::string();
}

bool CQuazelDoc::TestDrive(const std::string& mountPoint)
{
    const std::shared_ptr<const MountTable> table = theApp().GetMountTable();
    if (!table)
        return false;
    const auto& mounts = table->Mounts();
    const auto mount = std::find_if(mounts.begin(), mounts.end(),
                                    [&](const MountEntry& m) { return m.mountPoint == mountPoint; });
    if (mount == mounts.end())
        return false;
    if (!mount->network)
        return m_probe->IsFolderReadable(mountPoint);
    // A hung network mount must not hang the caller: the probe gets two seconds.
    std::shared_ptr<IDriveProbe> probe = m_probe;
    return RunWithTimeLimit([probe, mountPoint] { return probe->IsFolderReadable(mountPoint); },
                            kNetworkProbeLimit)
        .value_or(false);
}

bool CQuazelDoc::IsDriveReady(const std::string& mountPoint)
{
    const int64_t now = m_probe->NowSeconds();
    {
        std::lock_guard lock(m_queueLock);
        for (const DriveEntry& entry : m_driveCache) {
            if (entry.root == mountPoint && now - entry.testedAt < kDriveRetestSeconds)
                return entry.ready;
        }
    }
    // Tested outside every lock: a slow mount must not stop the worker's queues.
    const bool ready = TestDrive(mountPoint);
    std::lock_guard lock(m_queueLock);
    const auto entry = std::find_if(m_driveCache.begin(), m_driveCache.end(),
                                    [&](const DriveEntry& e) { return e.root == mountPoint; });
    if (entry != m_driveCache.end()) {
        entry->testedAt = now;
        entry->ready = ready;
    } else {
        m_driveCache.push_back(DriveEntry{mountPoint, now, ready});
    }
    return ready;
}

bool CQuazelDoc::IsMovieAvailable(const std::string& path, bool force)
{
    if (!force && !m_bCheckExist)
        return true;
    // Still in volume form: its volume is not mounted, so the medium is absent.
    if (StartsWith(path, "::"))
        return true;

    const std::shared_ptr<const MountTable> table = theApp().GetMountTable();
    const MountEntry* mount = table ? table->FindMount(path) : nullptr;
    // A medium that is not mounted leaves its mount folder on the file system below.
    if (IsUnderMediaFolder(path) && (mount == nullptr || !IsUnderMediaFolder(mount->mountPoint)))
        return true;
    if (mount != nullptr && (mount->removable || mount->network) && !IsDriveReady(mount->mountPoint))
        return true;

    if (mount != nullptr && mount->network) {
        std::shared_ptr<IDriveProbe> probe = m_probe;
        // A file the network does not answer for counts as present, like its drive.
        return RunWithTimeLimit([probe, path] { return probe->CanReadAttributes(path); }, kNetworkProbeLimit)
            .value_or(true);
    }
    return m_probe->CanReadAttributes(path);
}

bool CQuazelDoc::AskLibraryConsent(const std::string& path, const std::string& name)
{
    CQuazelApp& app = theApp();
    LibraryRows rows;
    {
        DatabaseLockGuard lock(app.m_dbLock);
        try {
            rows = CLibraryTrust::ReadRows(app.m_db);
        } catch (const CppSQLite3Exception& e) {
            // Rows that cannot be read cannot be trusted either.
            g_streamOut.Error("%s", e.ErrorMessage().c_str());
            return false;
        }
    }
    const std::string digest = CLibraryTrust::Digest(rows);
    if (app.GetProfileString("Trusted", path, "") == digest)
        return true;
    const std::vector<std::string> outside = CLibraryTrust(path, app.m_strAppDir).ListOutside(rows, name);
    if (outside.empty())
        return true;

    std::string list;
    for (const std::string& line : outside)
        list += line + "\n";
    // Asked with no lock held, before the library's folders are made or watched.
    const int answer = PromptService::Current().Ask(
        "この管理ファイルは、次のプログラム、フォルダとスクリプトを使うように設定されています。\n\n" + list +
            "\n信頼できる管理ファイルであれば「はい」を選んでください。\n"
            "「いいえ」を選ぶと、開いている間はこれらのプログラムとスクリプトを実行せず、これらのフォルダの作成、監視、"
            "登録、書き込みと削除もしません。",
        "", PromptIcon::Warning, PromptButtons::YesNo);
    if (answer != IDYES) {
        g_streamOut.Warning("管理ファイルに書かれたプログラム、フォルダとスクリプトは、使用が許可されなかったため使いません。%s",
                            path.c_str());
        return false;
    }
    if (!app.WriteProfileString("Trusted", path, digest))
        g_streamOut.Warning("管理ファイルの許可を設定ファイルに記録できませんでした。%s", path.c_str());
    return true;
}

void CQuazelDoc::RememberLibraryRows()
{
    if (!m_bLibraryTrusted || m_strLibraryPath.empty())
        return;
    CQuazelApp& app = theApp();
    std::string digest;
    {
        DatabaseLockGuard lock(app.m_dbLock);
        try {
            digest = CLibraryTrust::Digest(CLibraryTrust::ReadRows(app.m_db));
        } catch (const CppSQLite3Exception& e) {
            g_streamOut.Error("%s", e.ErrorMessage().c_str());
            return;
        }
    }
    if (!app.WriteProfileString("Trusted", m_strLibraryPath, digest))
        g_streamOut.Warning("管理ファイルの許可を設定ファイルに記録できませんでした。%s", m_strLibraryPath.c_str());
}

bool CQuazelDoc::IsFolderAllowed(const std::string& folder) const
{
    return m_bLibraryTrusted || CLibraryTrust(m_strLibraryPath, theApp().m_strAppDir).IsOwnFolder(folder);
}
