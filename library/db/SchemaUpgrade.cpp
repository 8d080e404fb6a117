#include "library/db/SchemaUpgrade.h"

#include "library/db/CppSQLite3Exception.h"
#include "library/db/Schema.h"
#include "library/db/SchemaUpgradeSteps.h"
#include "library/db/SqlTransaction.h"
#include "library/document/DialogService.h"
#include "library/document/IShellHost.h"
#include "library/document/LibraryFolders.h"
#include "library/document/LibraryTrust.h"
#include "library/document/QuazelApp.h"
#include "platform/DatabaseLock.h"
#include "platform/Messages.h"
#include "platform/PromptService.h"
#include "shared/FileUtil.h"
#include "shared/FileWrite.h"
#include "shared/PathParts.h"
#include "shared/StreamOut.h"
#include "shared/UniqueFd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <vector>

namespace {

constexpr const char* kUpgradeFailed = "管理ファイルの自動更新に失敗しました。";
constexpr const char* kBackupFailed = "コンバート用一時ファイルを作成できませんでした。";
constexpr const char* kRestoreFailed =
    "不正なコンバートからの復帰に失敗しました。\nQuazel終了後、~管理ファイル名.bakを管理ファイル名.qzに名前変更してください。";
// Backups of earlier opens that were never restored or removed are kept; after
// this many the open gives up rather than look further.
constexpr int kMaxBackups = 1000;

// The stored version, or nothing for a file that has none yet. A value that is
// not a number reads as 0, and so does a database error.
std::optional<int> ReadStoredVersion()
{
    CQuazelApp& app = theApp();
    DatabaseLockGuard lock(app.m_dbLock);
    try {
        if (app.m_db.ExecQuery("SELECT name FROM sqlite_master WHERE type='table' AND name='system'").Eof())
            return std::nullopt;
        CppSQLite3Query query = app.m_db.ExecQuery("SELECT value FROM system WHERE attr='version'");
        if (query.Eof())
            return std::nullopt;
        return query.GetIntField("value", 0);
    } catch (const CppSQLite3Exception& e) {
        g_streamOut.Error("%s", e.ErrorMessage().c_str());
        return 0;
    }
}

const char* RefusalMessage(int version)
{
    if (version <= 0)
        return "正しく処理できない管理ファイルです";
    return "この管理ファイルを開くためには最新バージョンのQuazelをお使いください。";
}

// The open is over: the database closes, and so does the program, once the open
// has returned (posted, so the close never destroys the document under the open).
void CloseAfterFailure()
{
    CQuazelApp& app = theApp();
    app.CloseDatabase();
    if (app.HasMainWindow())
        app.GetShellHost()->PostToMainWindow(WM_CLOSE, 0, 0);
}

// Copies the whole file into `out` and flushes it to the disk.
bool CopyAndFlush(const std::string& source, int out)
{
    UniqueFd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    struct stat st {};
    if (!in || ::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const ssize_t n = ::read(in.get(), buffer.data(), buffer.size());
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (!WriteAll(out, std::string_view(buffer.data(), static_cast<std::size_t>(n))))
            return false;
    }
    return ::fchmod(out, st.st_mode & 07777) == 0 && ::fsync(out) == 0;
}

// Copies the management file beside itself under the first free backup name,
// "~title.bak", "~title.2.bak", ..., and flushes it: an earlier backup is never
// replaced, as it may be the only good copy left. Nothing when it failed; then
// no new file is left behind.
std::optional<std::string> MakeBackup(const std::string& path)
{
    const PathParts parts = PathParts::FromPath(path);
    const std::string folder = parts.folder == "/" ? std::string() : parts.folder;
    std::string temp = folder + "/.~qzXXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    bool ok = CopyAndFlush(path, fd);
    ok = ::close(fd) == 0 && ok;
    if (ok) {
        for (int n = 1; n <= kMaxBackups; ++n) {
            const std::string name =
                folder + "/~" + parts.name + (n == 1 ? std::string() : "." + std::to_string(n)) + ".bak";
            struct stat st {};
            if (::lstat(name.c_str(), &st) == 0)
                continue;
            if (MoveFileRetry(temp, name, 0)) {
                UniqueFd dir(::open(folder.empty() ? "/" : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
                if (dir)
                    ::fsync(dir.get());
                return name;
            }
            // Taken meanwhile by another program: the next name; anything else fails.
            if (::lstat(name.c_str(), &st) != 0)
                break;
        }
    }
    ::unlink(temp.c_str());
    return std::nullopt;
}

// One step, with its version row, in one transaction: a step cut short leaves
// the file as the step found it. The progress window of the steps that rename
// sheets is shown before the database lock is taken.
bool RunStep(int version, const std::string& path)
{
    const std::string title = PathParts::FromPath(path).name;
    CQuazelApp& app = theApp();
    std::optional<std::string> error;
    std::unique_ptr<IProgressWindow> progress;
    std::string thumbFolder;
    if (StepRenamesSheets(version)) {
        int count = 0;
        {
            DatabaseLockGuard lock(app.m_dbLock);
            try {
                {
                    CppSQLite3Query query = app.m_db.ExecQuery("select count(*) as size from movie");
                    count = query.GetIntField("size");
                }
                CppSQLite3Query query = app.m_db.ExecQuery("SELECT value FROM system WHERE attr='thum'");
                thumbFolder = ResolveLibraryFolder(query.Eof() ? std::string() : query.GetStringField("value"),
                                                   "thum", title);
            } catch (const CppSQLite3Exception& e) {
                error = e.ErrorMessage();
            }
        }
        if (!error && !CLibraryTrust(path, app.m_strAppDir).IsOwnFolder(thumbFolder)) {
            g_streamOut.Warning("サムネイルフォルダが管理ファイルのフォルダの外にあるため、サムネイルの名前を変更しません。%s",
                                thumbFolder.c_str());
            thumbFolder.clear();
        }
        if (!error)
            progress = DialogService::Current().OpenProgress(kSheetProgressTitle, count);
    }
    if (!error) {
        DatabaseLockGuard lock(app.m_dbLock);
        try {
            SqlTransaction transaction(app.m_db);
            UpgradeContext context{app.m_db, thumbFolder, progress.get()};
            RunUpgradeStep(version, context);
            app.m_db.ExecDML("insert or replace into system values('version', '" + std::to_string(version + 1) +
                             "')");
            transaction.Commit();
        } catch (const CppSQLite3Exception& e) {
            error = e.ErrorMessage();
        }
    }
    progress.reset();
    if (error) {
        g_streamOut.Error("%s", error->c_str());
        ShowErrorMessage("%s", kUpgradeFailed);
        return false;
    }
    return true;
}

}  // namespace

bool UpgradeSchema(const std::string& path)
{
    int previous = 0;
    for (;;) {
        const int version = ReadStoredVersion().value_or(0);
        if (version == kSchemaVersion)
            return true;
        if (version <= 0 || version > kSchemaVersion) {
            ShowErrorMessage("%s", RefusalMessage(version));
            return false;
        }
        // Every step writes the next version; one that did not would run forever.
        if (version <= previous) {
            g_streamOut.Error("バージョン %d からの更新が終わりませんでした。", version);
            ShowErrorMessage("%s", kUpgradeFailed);
            return false;
        }
        previous = version;
        if (!RunStep(version, path))
            return false;
    }
}

bool CheckSchemaVersion(const std::string& path)
{
    const std::optional<int> version = ReadStoredVersion();
    if (!version || *version == kSchemaVersion)
        return true;

    // Nothing has been written: the file stays as it was.
    if (*version <= 0 || *version > kSchemaVersion) {
        ShowErrorMessage("%s", RefusalMessage(*version));
        CloseAfterFailure();
        return false;
    }

    // Taken before CreateSchema writes, so that a restore gives back the user's own bytes.
    const std::optional<std::string> backup = MakeBackup(path);
    if (!backup) {
        ShowErrorMessage("%s", kBackupFailed);
        return false;
    }
    CreateSchema();
    if (UpgradeSchema(path)) {
        if (!DeleteFileRetry(*backup))
            g_streamOut.Warning("更新前のバックアップ %s を削除できませんでした。", backup->c_str());
        return true;
    }

    CQuazelApp& app = theApp();
    app.CloseDatabase();
    if (!SafeMoveFile(*backup, path)) {
        g_streamOut.Error("バックアップ %s を %s に戻せませんでした。", backup->c_str(), path.c_str());
        ShowErrorMessage("%s", kRestoreFailed);
    }
    CloseAfterFailure();
    return false;
}
