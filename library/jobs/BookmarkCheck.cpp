/*
 * Walks the bookmark table in pages and deletes the rows whose picture is gone. CheckBookmarks
 * takes the request under the queue lock and lets CanWalk judge the folder first. The database
 * lock is held to read a page and again for each DELETE, but not while the file system is asked,
 * so a slow drive does not block other users of the database. The hold flag is checked before each
 * page and each row, and leaving the walk posts progress (0, 0).
 */
#include "library/jobs/BookmarkCheck.h"

#include "library/db/CppSQLite3Exception.h"
#include "library/document/QuazelApp.h"
#include "library/document/QuazelDoc.h"
#include "library/jobs/WorkerMessages.h"
#include "platform/DatabaseLock.h"
#include "platform/MountTable.h"
#include "shared/StreamOut.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kPageRows = 100;

// Whether the folder can be trusted to say which pictures are gone: a folder this
// program may read, on a drive that is there.
bool CanWalk(CQuazelDoc& doc, const std::string& folder)
{
    struct stat st {};
    if (folder.empty() || ::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
        ::access(folder.c_str(), R_OK | X_OK) != 0)
        return false;
    const std::shared_ptr<const MountTable> mounts = theApp().GetMountTable();
    const MountEntry* mount = mounts ? mounts->FindMount(folder) : nullptr;
    return mount == nullptr || doc.IsDriveReady(mount->mountPoint);
}

bool IsGone(const std::string& path)
{
    struct stat st {};
    // ENOENT alone counts as gone; a refused permission or an I/O error says nothing about the
    // picture. stat follows links, so a link whose target is missing is gone too.
    return ::stat(path.c_str(), &st) != 0 && errno == ENOENT;
}

}  // namespace

bool CheckBookmarks(CQuazelDoc& doc)
{
    // Checked before the request is taken, so that a held worker leaves it in place for a later
    // call.
    if (doc.IsWorkerHeld())
        return false;
    std::string folder;
    {
        std::lock_guard lock(doc.m_queueLock);
        if (!doc.m_bCheckBookmarks)
            return false;
        // Cleared before the folder is judged: a refused folder or an interrupted walk is not
        // tried again until a new request is set.
        doc.m_bCheckBookmarks = false;
        folder = doc.m_strBookmarkFolder;
    }
    PostStatusText("checking bookmark", 0);
    if (!CanWalk(doc, folder)) {
        g_streamOut.Warning("ブックマークのフォルダを読めないため、チェックしませんでした。%s", folder.c_str());
        return false;
    }

    CQuazelApp& app = theApp();
    std::int64_t total = 0;
    {
        DatabaseLockGuard lock(app.m_dbLock);
        try {
            CppSQLite3Query query = app.m_db.ExecQuery("SELECT COUNT(movie_id) AS ct FROM bookmark");
            // The count serves the progress display alone; if it fails, total stays 0 and the walk
            // goes on showing 0 percent.
            total = query.GetInt64Field("ct");
        } catch (const CppSQLite3Exception& e) {
            g_streamOut.Error("%s", e.ErrorMessage().c_str());
        }
    }

    std::int64_t offset = 0;
    for (;;) {
        if (doc.IsWorkerHeld()) {
            PostProgress(0, 0);
            return false;
        }
        // The page is copied out of the query, so the lock can be released before the pictures are
        // looked at.
        std::vector<std::pair<int, std::string>> page;
        {
            DatabaseLockGuard lock(app.m_dbLock);
            try {
                // In id order, so that the rows kept before the offset stay before it.
                CppSQLite3Query query =
                    app.m_db.ExecQuery("SELECT movie_id, movie_path FROM bookmark ORDER BY movie_id LIMIT " +
                                       std::to_string(offset) + ", " + std::to_string(kPageRows));
                for (; !query.Eof(); query.NextRow())
                    page.emplace_back(query.GetIntField("movie_id"),
                                      CQuazelDoc::MakeBookmarkPath(folder, query.GetStringField("movie_path")));
            } catch (const CppSQLite3Exception& e) {
                g_streamOut.Error("%s", e.ErrorMessage().c_str());
            }
        }
        if (page.empty()) {
            PostProgress(0, 0);
            return true;
        }
        std::int64_t deleted = 0;
        for (const auto& [movieId, path] : page) {
            if (doc.IsWorkerHeld()) {
                PostProgress(0, 0);
                return false;
            }
            // A row that names no picture below the folder has none there.
            if (!path.empty() && !IsGone(path))
                continue;
            DatabaseLockGuard lock(app.m_dbLock);
            try {
                app.m_db.ExecDML("DELETE FROM bookmark WHERE movie_id = " + std::to_string(movieId));
                // Counted after the DELETE succeeded; a row whose DELETE failed is still in the
                // table and has to be stepped over like a kept one.
                ++deleted;
            } catch (const CppSQLite3Exception& e) {
                g_streamOut.Error("%s", e.ErrorMessage().c_str());
            }
        }
        // Deleted rows move the following ones forward. If 30 of the first 100 go, the 70 kept
        // rows fill positions 0 to 69 and the next page starts at 70; starting at 100 would skip
        // 30 rows.
        offset += static_cast<std::int64_t>(page.size()) - deleted;
        // The offset counts kept rows, so with 200 rows and 40 of the first 100 deleted this shows
        // 60 * 100 / 200 = 30.
        PostProgress(100, total > 0 ? static_cast<int>(offset * 100 / total) : 0);
    }
}
