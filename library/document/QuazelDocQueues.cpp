// The document's job queues: what producers on any thread put in, and the
// snapshot of the settings the jobs read. Every list operation runs under
// m_queueLock, which is never held while the database lock is taken.
#include "library/document/QuazelDoc.h"

#include "library/db/CppSQLite3Exception.h"
#include "library/document/IShellHost.h"
#include "library/document/QuazelApp.h"
#include "library/jobs/AmDownlaodNotify.h"
#include "shared/StreamOut.h"
#include "platform/DatabaseLock.h"
#include "platform/MountTable.h"
#include "platform/UiThread.h"
#include "shared/PathParts.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

namespace {

// Whether `path` is `folder` itself or lies below it (whole components).
bool IsAtOrBelow(std::string_view path, std::string_view folder)
{
    while (folder.size() > 1 && folder.back() == '/')
        folder.remove_suffix(1);
    if (folder.empty() || !path.starts_with(folder))
        return false;
    return path.size() == folder.size() || folder == "/" || path[folder.size()] == '/';
}

// ".Trash" or ".Trash-<digits>": the trash folders at the top of a mount.
bool IsTopTrashName(std::string_view name)
{
    if (name == ".Trash")
        return true;
    if (!name.starts_with(".Trash-") || name.size() == 7)
        return false;
    return std::all_of(name.begin() + 7, name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The user's own trash: $XDG_DATA_HOME/Trash, else ~/.local/share/Trash.
std::string HomeTrashFolder()
{
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data != nullptr && data[0] == '/')
        return std::string(data) + "/Trash";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/')
        return std::string(home) + "/.local/share/Trash";
    return {};
}

// The folder a sheet's fallback picture sits in: that of the page.
std::string FallbackImageFor(const std::string& pagePath)
{
    return PathParts::FromPath(pagePath).folder + "/error.jpg";
}

// Whether the path is in a trash folder: the user's own, or one at the top of the
// mount the path lies on. Paths compare exactly.
bool IsInTrashFolder(const std::string& path, const MountTable* mounts)
{
    if (const std::string home = HomeTrashFolder(); !home.empty() && IsAtOrBelow(path, home))
        return true;
    const MountEntry* mount = mounts != nullptr ? mounts->FindMount(path) : nullptr;
    if (mount == nullptr)
        return false;
    std::string_view below = path;
    below.remove_prefix(std::min(below.size(), mount->mountPoint == "/" ? std::size_t{0} : mount->mountPoint.size()));
    while (!below.empty() && below.front() == '/')
        below.remove_prefix(1);
    return IsTopTrashName(below.substr(0, below.find('/')));
}

}  // namespace

CQuazelDoc::JobSettings CQuazelDoc::GetJobSettings()
{
    std::lock_guard lock(m_queueLock);
    JobSettings s;
    s.thumbWidth = m_thumbWidth;
    s.thumbHeight = m_thumbHeight;
    s.thumbColumns = m_thumbColumns;
    s.thumbRows = m_thumbRows;
    s.thumbQuality = m_thumbQuality;
    s.randomThumbnails = m_bRandomThum;
    s.autoThumbnails = m_bAutoThum;
    s.useAvs = m_bUseAvs;
    s.checkConflict = m_bCheckConflict;
    s.title = m_strTitle;
    s.libraryPath = m_strPathName;
    s.libraryName = m_strLibraryName;
    s.skin = m_strSkin;
    s.skinPage = m_strSkinPage;
    s.extensionPage = m_strExtensionPage;
    s.thumbFolder = m_strThumbFolder;
    s.downloadFolder = m_strDownloadFolder;
    s.bookmarkFolder = m_strBookmarkFolder;
    s.defaultAvs = m_strDefaultAvs;
    return s;
}

void CQuazelDoc::QueueThumbnail(const std::string& sourcePath, int movieId, bool random, int width, int height,
                                int columns, int rows, const std::string& elementId, QObject* requester,
                                bool recreate)
{
    // The extension pane is a widget of the user-interface thread, so only that
    // thread asks the shell for it (before the lock: the shell is not called while
    // the queue lock is held). Without an extension pane a request without
    // requester counts as one of its requests, as it always has. A request from
    // another thread (the worker's registration and check) has no requester: it
    // goes behind the main view's requests like the pane's, with the skin page's
    // fallback, and the view that is active when the sheet is done gets it.
    QObject* extensionPane = nullptr;
    bool fromExtensionPane = requester == nullptr;
    bool paneFallback = false;
    if (IsUiThread()) {
        IShellHost* shell = theApp().GetShellHost();
        extensionPane = shell != nullptr ? shell->GetExtensionPaneView() : nullptr;
        fromExtensionPane = requester == extensionPane;
        paneFallback = fromExtensionPane;
    }

    std::lock_guard lock(m_queueLock);
    ThumbJob job;
    job.m_pRequester = requester;
    job.m_bRequesterGiven = requester != nullptr;
    job.m_strSourcePath = sourcePath;
    job.m_strElementId = elementId;
    job.m_strPageKey = m_strTitle + m_strSkin;
    job.m_strFallbackImage = FallbackImageFor(paneFallback ? m_strExtensionPage : m_strSkinPage);
    job.m_width = width != 0 ? width : m_thumbWidth;
    job.m_height = height != 0 ? height : m_thumbHeight;
    job.m_columns = columns != 0 ? columns : m_thumbColumns;
    job.m_rows = rows != 0 ? rows : m_thumbRows;
    job.m_movieId = movieId;
    job.m_bRandom = random || m_bRandomThum;
    job.m_bRecreate = recreate;
    job.m_serial = ++m_lastSerial;

    // Found by its key: queuing every movie of a large library stays linear.
    m_thumbQueue.EraseSame(job);

    if (fromExtensionPane) {
        // Behind the main view's requests, newest first among the pane's own.
        const auto firstOfPane = std::find_if(m_thumbQueue.begin(), m_thumbQueue.end(), [&](const ThumbJob& queued) {
            return queued.m_pRequester.data() == extensionPane;
        });
        m_thumbQueue.insert(firstOfPane, std::move(job));
    } else {
        m_thumbQueue.push_front(std::move(job));
    }
}

void CQuazelDoc::QueueRegistration(const std::string& path, bool includeSubfolders)
{
    // Files in a trash folder are never registered.
    if (IsInTrashFolder(path, theApp().GetMountTable().get()))
        return;
    std::lock_guard lock(m_queueLock);
    const auto same = std::find_if(m_registerQueue.begin(), m_registerQueue.end(),
                                   [&](const RegisterJob& job) { return job.m_strPath == path; });
    if (same != m_registerQueue.end())
        m_registerQueue.erase(same);
    m_registerQueue.push_back(RegisterJob{path, includeSubfolders, ++m_lastSerial});
}

void CQuazelDoc::QueueDownload(const std::string& pageUrl, const std::string& downloadUrl, const std::string& title,
                               const std::string& thumbUrl)
{
    std::lock_guard lock(m_queueLock);
    const auto same = std::find_if(m_downloadQueue.begin(), m_downloadQueue.end(),
                                   [&](const DownloadJob& job) { return job.m_strDownloadUrl == downloadUrl; });
    // The same file queued again keeps its serial: the download pane draws one
    // bar per serial, and a transfer already running reports under the old one.
    std::uint64_t serial = 0;
    if (same != m_downloadQueue.end()) {
        serial = same->m_serial;
        m_downloadQueue.erase(same);
    } else {
        serial = ++m_lastSerial;
    }
    m_downloadQueue.push_back(DownloadJob{pageUrl, downloadUrl, title, thumbUrl, serial});
}

void CQuazelDoc::QueueCopyMove(int movieId, const std::string& folder, bool move)
{
    std::lock_guard lock(m_queueLock);
    const auto same = std::find_if(m_copyMoveQueue.begin(), m_copyMoveQueue.end(),
                                   [&](const CopyMoveJob& job) { return job.m_movieId == movieId; });
    if (same != m_copyMoveQueue.end())
        m_copyMoveQueue.erase(same);
    m_copyMoveQueue.push_back(CopyMoveJob{folder, movieId, move, ++m_lastSerial});
}

bool CQuazelDoc::CanQueueThumbnails() const
{
    return m_bAutoThum && m_thumbColumns >= 1 && m_thumbRows >= 1;
}

void CQuazelDoc::RequestThumbnails(bool all)
{
    {
        std::lock_guard lock(m_queueLock);
        m_thumbQueue.clear();
        m_bCheckThumbnails = !all;
    }
    if (!all)
        return;
    CQuazelApp& app = theApp();
    DatabaseLockGuard lock(app.m_dbLock);
    try {
        CppSQLite3Query query = app.m_db.ExecQuery("SELECT movie_id, movie_name, movie_path, hash FROM movie");
        for (; !query.Eof(); query.NextRow()) {
            QueueThumbnail(app.DecodeVolumePath(query.GetStringField("movie_path")), query.GetIntField("movie_id"),
                           false, 0, 0, 0, 0, std::string(), nullptr, true);
        }
    } catch (const CppSQLite3Exception& e) {
        g_streamOut.Error("%s", e.ErrorMessage().c_str());
    }
}

void CQuazelDoc::SetDownloadNotify(CAmDownlaodNotify* notify)
{
    std::lock_guard lock(m_queueLock);
    m_pDownloadNotify = notify;
}

void CQuazelDoc::NotifyDownloadProgress(std::uint32_t itemKey, std::int64_t done, std::int64_t total)
{
    std::lock_guard lock(m_queueLock);
    if (m_pDownloadNotify != nullptr)
        m_pDownloadNotify->OnDownloadProgress(itemKey, done, total);
}

void CQuazelDoc::GetDownloadQueue(std::vector<DownloadJob>& out)
{
    out.clear();
    std::lock_guard lock(m_queueLock);
    out.assign(m_downloadQueue.begin(), m_downloadQueue.end());
}
