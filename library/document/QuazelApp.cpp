/*
 * Implements the application object that the free functions reach through one global pointer, set
 * in the constructor and cleared in the destructor. Database opening and closing run under
 * m_dbLock, while the mount snapshot has its own mutex because the watcher replaces it through a
 * callback. Path conversions combine the current snapshot with the two drive lists read at
 * construction. Settings, recent files and hand-over records are mostly passed on to the members
 * and services that handle them.
 */
#include "library/document/QuazelApp.h"

#include "library/db/CppSQLite3Exception.h"
#include "library/document/IShellHost.h"
#include "library/watch/VolumePath.h"
#include "platform/FileChooser.h"
#include "platform/PromptService.h"
#include "shared/FileHash.h"
#include "shared/FileUtil.h"
#include "shared/StreamOut.h"

#include <sqlite3.h>

#include <cassert>

namespace {

CQuazelApp* g_theApp = nullptr;

constexpr int kBusyTimeoutMs = 60000;
constexpr int kDefaultRecentFiles = 10;

// Why a management file could not be opened, in the program's words.
std::string OpenFailureReason(const CppSQLite3Exception& e)
{
    // Extended SQLite codes keep the primary code in the low byte, so 266 (a read error) becomes
    // 10, SQLITE_IOERR, and finds its case.
    switch (e.ErrorCode() & 0xFF) {
    case SQLITE_NOTADB:
        return "管理ファイル (SQLite のデータベース) ではありません。";
    case SQLITE_CORRUPT:
        return "ファイルが壊れています。";
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_READONLY:
        return "ファイルを開く権限がないか、作成できない場所です。";
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return "ほかのプログラムが使用中です。";
    case SQLITE_IOERR:
        return "ファイルを読み込めませんでした。";
    case SQLITE_FULL:
        return "ディスクがいっぱいです。";
    case SQLITE_NOMEM:
        return "メモリが足りません。";
    default:
        return "データベースとして読めませんでした。";
    }
}

} // namespace

CQuazelApp& theApp()
{
    assert(g_theApp != nullptr);
    return *g_theApp;
}

bool HasApp()
{
    return g_theApp != nullptr;
}

CQuazelDoc* GetAppActiveDocument()
{
    // The shell is asked first, so a document that is already registered stays hidden until the
    // main window exists.
    if (g_theApp == nullptr || !g_theApp->HasMainWindow())
        return nullptr;
    return g_theApp->GetDocument();
}

std::vector<std::string> SplitDriveList(const std::string& value)
{
    std::vector<std::string> roots;
    std::string token;
    // Ends the current token. Runs of blanks leave the token empty and so add no entry.
    auto flush = [&] {
        if (!token.empty())
            roots.push_back(std::move(token));
        token.clear();
    };
    for (size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == ' ' || c == '\t') {
            flush();
        } else if (value.compare(i, 4, "\\040") == 0) {
            token += ' ';
            // The loop's own increment skips the fourth character of the escape. "/mnt/a\040b /x"
            // becomes "/mnt/a b" and "/x".
            i += 3;
        } else {
            token += c;
        }
    }
    flush();
    return roots;
}

// Members are initialized in the order of their declaration: the folder, then the profile that
// needs it, then the recent list that reads its size from the profile. Reordering them in the
// class would read members not yet constructed.
CQuazelApp::CQuazelApp(std::string appDir, MountSources mounts)
    : m_strAppDir(std::move(appDir)),
      m_profile(m_strAppDir + "Quazel.ini"),
      m_recentFiles(m_profile, m_profile.GetProfileInt("Option", "MRU", kDefaultRecentFiles))
{
    assert(g_theApp == nullptr);
    g_theApp = this;
    m_db.SetBusyTimeout(kBusyTimeoutMs);
    m_ignoreDriveRoots = SplitDriveList(GetProfileString("Option", "IgnoreDrive", "A B"));
    m_forceDriveRoots = SplitDriveList(GetProfileString("Option", "ForceDrive", ""));
    // The callback reaches the watcher through m_mountWatcher, so that pointer has to be assigned
    // before the watcher starts. The first snapshot is stored directly, which lets path
    // conversions work from the start, and StartAsync comes last.
    m_mountWatcher = std::make_unique<MountWatcher>(std::move(mounts), [this] {
        SetMountTable(m_mountWatcher->Snapshot());
    });
    SetMountTable(m_mountWatcher->Snapshot());
    m_mountWatcher->StartAsync();
}

CQuazelApp::~CQuazelApp()
{
    // The watcher's callback uses this object, so the watcher is stopped before the rest is taken
    // down. The global pointer is cleared last, and HasApp already answers false while the members
    // are being destroyed.
    m_mountWatcher->StopAndWait();
    CloseDatabase();
    g_theApp = nullptr;
}

bool CQuazelApp::OpenDatabase(const std::string& path)
{
    std::string error;
    {
        DatabaseLockGuard lock(m_dbLock);
        try {
            m_db.Close();
            m_db.Open(path);
            // Opening alone does not make SQLite read the file. This first query does, so a file
            // of another kind throws here and not at some later command.
            m_db.ExecQuery("SELECT count(*) AS n FROM sqlite_master");
            return true;
        } catch (const CppSQLite3Exception& e) {
            m_db.Close();
            // The database's own words go to the run log, for whoever looks further.
            g_streamOut.Error("%s: %s", path.c_str(), e.ErrorMessage().c_str());
            // The text is put together inside the block, where the exception still exists, and
            // shown after the block has released the lock.
            error = "管理ファイルを開けませんでした。\n" + path + "\n" + OpenFailureReason(e);
        }
    }
    // Only now: nobody may wait for the user while holding the database lock.
    PromptService::Current().Ask(error, "", PromptIcon::Error, PromptButtons::Ok);
    return false;
}

void CQuazelApp::CloseDatabase()
{
    DatabaseLockGuard lock(m_dbLock);
    m_db.Close();
}

std::string CQuazelApp::GetTempFolder() const
{
    const std::string folder = m_strAppDir + "temp";
    CreateFolderTree(folder);
    return folder;
}

std::string CQuazelApp::GetProfileString(const std::string& section, const std::string& key,
                                         const std::string& defaultValue) const
{
    return m_profile.GetProfileString(section, key, defaultValue);
}

int CQuazelApp::GetProfileInt(const std::string& section, const std::string& key, int defaultValue) const
{
    return m_profile.GetProfileInt(section, key, defaultValue);
}

int CQuazelApp::GetPositiveProfileInt(const std::string& section, const std::string& key, int defaultValue) const
{
    const int value = m_profile.GetProfileInt(section, key, defaultValue);
    // The default itself is not checked, so a caller passing one below 1 gets it back.
    return value < 1 ? defaultValue : value;
}

bool CQuazelApp::WriteProfileString(const std::string& section, const std::string& key, const std::string& value)
{
    return m_profile.WriteProfileString(section, key, value);
}

bool CQuazelApp::WriteProfileInt(const std::string& section, const std::string& key, int value)
{
    return m_profile.WriteProfileInt(section, key, value);
}

bool CQuazelApp::BrowseForFolder(std::string& folder, const std::string& title)
{
    // `chosen` goes in as the start folder and comes back as the choice. Working on a copy keeps
    // the caller's `folder` untouched on Cancel.
    std::string chosen = GetProfileString("System", "LastFolder", "");
    if (!FileChooser::Current().ChooseFolder(title.empty() ? "フォルダを選択してください" : title, chosen))
        return false;
    folder = chosen;
    // Only the next start place is lost when the file cannot be written.
    WriteProfileString("System", "LastFolder", folder);
    return true;
}

void CQuazelApp::AddToRecentFileList(const std::string& path)
{
    m_recentFiles.Add(path);
}

bool CQuazelApp::RemoveFromRecentFileList(const std::string& path)
{
    return m_recentFiles.Remove(path);
}

std::shared_ptr<const MountTable> CQuazelApp::GetMountTable() const
{
    // The lock covers only the copying of the pointer. A caller keeps its table alive and
    // unchanged even when SetMountTable puts a new one in place meanwhile.
    std::lock_guard lock(m_drivesLock);
    return m_szDrives;
}

void CQuazelApp::SetMountTable(std::shared_ptr<const MountTable> table)
{
    std::lock_guard lock(m_drivesLock);
    m_szDrives = std::move(table);
}

void CQuazelApp::RefreshMountTable()
{
    m_mountWatcher->Refresh();
}

std::string CQuazelApp::EncodeVolumePath(const std::string& path) const
{
    // The leading :: picks the free function; without it the member of the same name would be
    // found. The snapshot is taken once per call, so one conversion works with a single mount
    // table.
    return ::EncodeVolumePath(VolumeContext{GetMountTable(), m_ignoreDriveRoots, m_forceDriveRoots}, path);
}

std::string CQuazelApp::DecodeVolumePath(const std::string& storedPath) const
{
    return ::DecodeVolumePath(VolumeContext{GetMountTable(), m_ignoreDriveRoots, m_forceDriveRoots}, storedPath);
}

std::string CQuazelApp::GetRealCasePath(const std::string& path) const
{
    return ::GetRealCasePath(path);
}

std::string CQuazelApp::ComputeFileHash(const std::string& path, bool wait, const std::function<bool()>& stop) const
{
    return ::ComputeFileHash(path, wait, stop);
}

void CQuazelApp::SetArgument(unsigned index, const std::string& text)
{
    if (index < m_strArgs.size())
        m_strArgs[index] = text;
}

void CQuazelApp::SendCommandLine(const std::string& targetSocket, const std::vector<HandOverRecord>& records)
{
    if (targetSocket.empty()) {
        for (const HandOverRecord& record : records) {
            // The host is looked up again for each record, so one that is removed during delivery
            // simply misses the rest.
            if (m_pShellHost != nullptr)
                m_pShellHost->OnCopyData(record.type, record.text + '\0');
        }
        return;
    }
    CInstanceConnection connection;
    if (connection.Connect(targetSocket) != CInstanceConnection::Result::Ok)
        return;
    for (const HandOverRecord& record : records) {
        // The text goes with its NUL, as the receiver has always read it.
        if (!connection.Send(record.type, record.text + '\0'))
            return;
    }
}

bool CQuazelApp::HasMainWindow() const
{
    return m_pShellHost != nullptr && m_pShellHost->HasMainWindow();
}
