// The document's side of the watched folders: the watcher's notices, adding a
// folder to the watch list, and the two watch-list commands.
#include "library/document/QuazelDoc.h"

#include "library/db/CppSQLite3Exception.h"
#include "library/db/CppSQLite3Query.h"
#include "library/document/DialogService.h"
#include "library/document/QuazelApp.h"
#include "shared/FileStatus.h"
#include "shared/StreamOut.h"
#include "platform/DatabaseLock.h"
#include "shared/FileUtil.h"
#include "shared/PathParts.h"
#include "shared/TextConvert.h"

#include <cstring>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

#include <sys/stat.h>

namespace {

// The update hint that asks the views to show a movie again.
constexpr int kHintMovieChanged = 6;

// The stored sub flag of a watched folder, or nothing when it is not in the list.
// Runs inside the caller's database lock.
std::optional<bool> FindWatchRow(CppSQLite3DB& db, const std::string& folder)
{
    CppSQLite3Query query = db.ExecQuery("SELECT sub FROM watch WHERE dir = '" + EscapeSqlQuotes(folder) + "'");
    if (query.Eof())
        return std::nullopt;
    return query.GetIntField("sub", 0) != 0;
}

} // namespace

void CQuazelDoc::OnFileAdded(const std::string& path)
{
    // A new folder is scanned whole: files made in it before its watch existed.
    QueueRegistration(path, true);
}

void CQuazelDoc::OnFileRenamed(const std::string& oldPath, const std::string& newPath)
{
    CQuazelApp& app = theApp();
    int movieId = 0;
    {
        DatabaseLockGuard lock(app.m_dbLock);
        try {
            CppSQLite3Query query = app.m_db.ExecQuery("SELECT movie_id FROM movie WHERE movie_path = '" +
                                                       EscapeSqlQuotes(app.EncodeVolumePath(oldPath)) + "'");
            if (!query.Eof())
                movieId = query.GetIntField("movie_id", 0);
        } catch (const CppSQLite3Exception& e) {
            g_streamOut.Error("%s", e.ErrorMessage().c_str());
        }
    }
    const PathParts parts = PathParts::FromPath(newPath);
    // A rename renames in place. A file moved to another folder of the tree is
    // left to the registration job, which gives the row of a file of the same
    // name and content that is gone its new path.
    if (movieId > 0 && parts.folder == PathParts::FromPath(oldPath).folder) {
        if (RenameMovie(movieId, parts.name, parts.extension, false)) {
            UpdateAllViews(kHintMovieChanged, movieId);
            return;
        }
    }
    // An unregistered file, a renamed folder, a move, or a rename the row could not take.
    QueueRegistration(newPath, true);
}

void CQuazelDoc::OnReadError(unsigned long error, const std::string& folder)
{
    // The folder's row stays; the update check skips it while it is missing.
    g_streamOut.Warning("監視フォルダを監視できなくなりました。%s (%s)", folder.c_str(),
                        std::strerror(static_cast<int>(error)));
}

void CQuazelDoc::OnChangesLost(const std::string& folder)
{
    CQuazelApp& app = theApp();
    bool subfolders = true;
    {
        DatabaseLockGuard lock(app.m_dbLock);
        try {
            if (std::optional<bool> stored = FindWatchRow(app.m_db, folder))
                subfolders = *stored;
        } catch (const CppSQLite3Exception& e) {
            g_streamOut.Error("%s", e.ErrorMessage().c_str());
        }
    }
    // The registration job finds what is new in it; what is known stays as it is.
    QueueRegistration(folder, subfolders);
}

void CQuazelDoc::AddWatchFolder(const std::string& path, bool noAsk)
{
    if (!PathIsFolder(path))
        return;
    CQuazelApp& app = theApp();
    // Stored absolute, without a trailing "/", spelled as on disk.
    std::string folder = path;
    if (folder.front() != '/') {
        std::error_code error;
        const auto absolute = std::filesystem::absolute(folder, error);
        if (!error)
            folder = absolute.lexically_normal().string();
    }
    TrimTrailingBackslashes(folder);
    folder = app.GetRealCasePath(folder);

    MovieAddChoice choice;
    choice.folder = folder;
    std::optional<bool> stored;
    bool failed = false;
    {
        DatabaseLockGuard lock(app.m_dbLock);
        try {
            stored = FindWatchRow(app.m_db, folder);
        } catch (const CppSQLite3Exception& e) {
            g_streamOut.Error("%s", e.ErrorMessage().c_str());
            failed = true;
        }
    }
    bool startWatch = false;
    bool inserted = false;
    if (!stored && !failed) {
        // Asked with no lock held: nobody waits for the user.
        if (!noAsk && !DialogService::Current().RunMovieAdd(choice))
            return;
        DatabaseLockGuard lock(app.m_dbLock);
        try {
            // Another caller may have added it while the user was asked.
            stored = FindWatchRow(app.m_db, folder);
            if (!stored) {
                app.m_db.ExecDML("INSERT INTO watch VALUES('" + EscapeSqlQuotes(folder) + "', " +
                                 std::to_string(choice.scanAtStart ? 1 : 0) + ", " +
                                 std::to_string(choice.watch ? 1 : 0) + ", " +
                                 std::to_string(choice.subfolders ? 1 : 0) + ")");
                startWatch = choice.watch;
                inserted = true;
            }
        } catch (const CppSQLite3Exception& e) {
            g_streamOut.Error("%s", e.ErrorMessage().c_str());
        }
    }
    // The program wrote the watch list itself.
    if (inserted)
        RememberLibraryRows();
    const bool subfolders = stored ? *stored : choice.subfolders;
    // Started outside the database lock: starting a watch takes the watcher's lock.
    if (startWatch)
        m_dirWatcher->WatchDirectory(folder, this, subfolders);
    QueueRegistration(path, subfolders);
}

void CQuazelDoc::OnCheckWatchFolders()
{
    CQuazelApp& app = theApp();
    std::vector<std::pair<std::string, bool>> rows;
    {
        DatabaseLockGuard lock(app.m_dbLock);
        try {
            CppSQLite3Query query = app.m_db.ExecQuery("SELECT dir, sub FROM watch");
            for (; !query.Eof(); query.NextRow())
                rows.emplace_back(query.GetStringField("dir"), query.GetIntField("sub", 0) != 0);
        } catch (const CppSQLite3Exception& e) {
            g_streamOut.Error("%s", e.ErrorMessage().c_str());
        }
    }
    // Tested outside the lock: a folder on a slow mount must not hold the worker.
    // Folders of a library the user did not agree to stay unregistered.
    for (const auto& [dir, subfolders] : rows)
        if (IsFolderAllowed(dir) && PathIsFolder(dir))
            QueueRegistration(dir, subfolders);
}

void CQuazelDoc::OnEditWatchFolders()
{
    // The dialog writes the watch table itself; its changes count from the next
    // open. Written by the program, the rows are trusted from now on.
    if (DialogService::Current().RunWatchEdit())
        RememberLibraryRows();
}
