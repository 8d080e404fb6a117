#include "library/jobs/ThumbnailJobs.h"

#include "library/db/CppSQLite3Exception.h"
#include "library/document/QuazelApp.h"
#include "library/document/QuazelDoc.h"
#include "shared/FileStatus.h"
#include "shared/StreamOut.h"
#include "library/search/ThumbnailPath.h"
#include "library/jobs/ThumbnailRenderer.h"
#include "library/jobs/WorkerMessages.h"
#include "platform/DatabaseLock.h"
#include "platform/Messages.h"
#include "shared/FileUtil.h"
#include "shared/PathParts.h"
#include "shared/TextConvert.h"

#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {


struct CheckRow {
    int movieId = 0;
    std::string path;   // on disk
    std::string sheet;
};

// One page of the library with each movie's sheet path: the movies after
// `afterId` in movie_id order. Paging by key, not by offset, sees every row that
// stays in the library exactly once while rows are deleted between pages. The
// sheet is named by the file title as it is on disk, taken from the path (the
// stored name is lower case); registration and rendering name it the same way.
std::vector<CheckRow> ReadPage(const CQuazelDoc::JobSettings& settings, int afterId, int pageSize)
{
    std::vector<CheckRow> rows;
    CQuazelApp& app = theApp();
    DatabaseLockGuard lock(app.m_dbLock);
    try {
        CppSQLite3Query query = app.m_db.ExecQuery(
            "SELECT movie_id, movie_path, hash FROM movie WHERE movie_id > " + std::to_string(afterId) +
            " ORDER BY movie_id LIMIT " + std::to_string(pageSize));
        for (; !query.Eof(); query.NextRow()) {
            CheckRow row;
            row.movieId = query.GetIntField("movie_id");
            row.path = app.DecodeVolumePath(query.GetStringField("movie_path"));
            row.sheet = MakeThumbnailPath(settings, PathParts::FromPath(row.path).name, query.GetStringField("hash"));
            rows.push_back(std::move(row));
        }
    } catch (const CppSQLite3Exception& e) {
        g_streamOut.Error("%s", e.ErrorMessage().c_str());
        rows.clear();
    }
    return rows;
}

// The sheet key of the job's movie: the row's hash when it is one; otherwise the
// file's own hash, which then replaces the row's, so that the sheet made under
// it is found again. "" when the file cannot be read either.
std::string TakeSheetKey(const ThumbJob& job)
{
    CQuazelApp& app = theApp();
    std::optional<std::string> stored;  // nothing when the movie has no row
    {
        DatabaseLockGuard lock(app.m_dbLock);
        try {
            CppSQLite3Query query =
                app.m_db.ExecQuery("SELECT hash FROM movie WHERE movie_id = " + std::to_string(job.m_movieId));
            if (!query.Eof())
                stored = query.GetStringField("hash");
        } catch (const CppSQLite3Exception& e) {
            g_streamOut.Error("%s", e.ErrorMessage().c_str());
        }
    }
    if (stored && IsSheetKey(*stored))
        return *stored;
    const std::string hash = app.ComputeFileHash(job.m_strSourcePath, false);
    if (!stored || !IsSheetKey(hash))
        return IsSheetKey(hash) ? hash : std::string();
    DatabaseLockGuard lock(app.m_dbLock);
    try {
        if (app.m_db.ExecDML("UPDATE movie SET hash = '" + EscapeSqlQuotes(hash) + "' WHERE movie_id = " +
                             std::to_string(job.m_movieId) + " AND hash = '" + EscapeSqlQuotes(*stored) + "'") > 0)
            g_streamOut.Warning("ID %d のハッシュ値が正しくないため、ファイルから求め直しました。%s", job.m_movieId,
                                job.m_strSourcePath.c_str());
    } catch (const CppSQLite3Exception& e) {
        g_streamOut.Error("%s", e.ErrorMessage().c_str());
    }
    return hash;
}

// Takes the job out of the queue and tells whoever asked where its sheet is.
void FinishAndTell(CQuazelDoc& doc, const ThumbJob& job, const std::string& sheet)
{
    doc.FinishJob(doc.m_thumbQueue, job);
    auto done = std::make_unique<ThumbJob>(job);
    done->m_strResultPath = sheet;
    PostToRequester(job.m_pRequester, job.m_bRequesterGiven, WM_QZ_THUMB_DONE, 0, 0, MessagePayload(std::move(done)));
}

}  // namespace

bool CheckThumbnails(CQuazelDoc& doc, int pageSize, const std::function<void()>& afterPage)
{
    if (doc.IsWorkerHeld())
        return false;
    {
        std::lock_guard lock(doc.m_queueLock);
        if (!doc.m_bCheckThumbnails)
            return false;
        doc.m_bCheckThumbnails = false;
    }
    pageSize = std::max(1, pageSize);
    PostStatusText("checking thumbnail", 0);
    int total = 0;
    {
        CQuazelApp& app = theApp();
        DatabaseLockGuard lock(app.m_dbLock);
        try {
            CppSQLite3Query query = app.m_db.ExecQuery("SELECT COUNT(movie_id) AS ct FROM movie");
            if (!query.Eof())
                total = query.GetIntField("ct");
        } catch (const CppSQLite3Exception& e) {
            g_streamOut.Error("%s", e.ErrorMessage().c_str());
        }
    }

    long handled = 0;
    for (int lastId = std::numeric_limits<int>::min();;) {
        if (doc.IsWorkerHeld()) {
            PostProgress(0, 0);
            return false;
        }
        const std::vector<CheckRow> rows = ReadPage(doc.GetJobSettings(), lastId, pageSize);
        if (rows.empty()) {
            PostProgress(0, 0);
            return true;
        }
        for (const CheckRow& row : rows) {
            if (doc.IsWorkerHeld()) {
                PostProgress(0, 0);
                return false;
            }
            if (!PathExists(row.sheet))
                doc.QueueThumbnail(row.path, row.movieId, false, 0, 0, 0, 0, std::string(), nullptr);
        }
        lastId = rows.back().movieId;
        // The share handled so far; rows deleted meanwhile may make it full early.
        handled += static_cast<long>(rows.size());
        const int percent = total > 0 ? static_cast<int>(std::min<long>(100, handled * 100 / total)) : 0;
        PostProgress(100, percent);
        if (afterPage)
            afterPage();
    }
}

bool RenderThumbnailJob(CQuazelDoc& doc)
{
    if (doc.IsWorkerHeld())
        return false;
    const std::optional<ThumbJob> taken = doc.PeekJob(doc.m_thumbQueue);
    if (!taken)
        return false;
    const ThumbJob& job = *taken;
    size_t queued = 0;
    {
        std::lock_guard lock(doc.m_queueLock);
        queued = doc.m_thumbQueue.size();
    }

    CQuazelApp& app = theApp();
    const CQuazelDoc::JobSettings settings = doc.GetJobSettings();
    const PathParts source = PathParts::FromPath(job.m_strSourcePath);
    const std::string sheet = MakeThumbnailPath(settings, source.name, TakeSheetKey(job), job.m_width,
                                                job.m_height, job.m_columns, job.m_rows);
    // Without a sheet name the movie gets no sheet, and nobody is told of one.
    if (sheet.empty()) {
        if (doc.m_thumbFailures.Remember(job.m_strSourcePath))
            g_streamOut.Warning("サムネイルの名前に使うハッシュ値がないため、サムネイルを作りませんでした。%s",
                                job.m_strSourcePath.c_str());
        doc.FinishJob(doc.m_thumbQueue, job);
        return true;
    }
    // A sheet made meanwhile (or asked for twice) is not made again unless the
    // job asks for a new one; whoever asked still hears where it is.
    if (!job.m_bRecreate && PathExists(sheet)) {
        FinishAndTell(doc, job, sheet);
        return true;
    }
    CreateFolderTree(PathParts::FromPath(sheet).folder);
    // A file whose sheet could not be made is not tried again, and its failure
    // not logged again, until it changes or the user asks for a new sheet.
    if (!job.m_bRecreate && doc.m_thumbFailures.FailedUnchanged(job.m_strSourcePath)) {
        ThumbnailRenderer::CopyFallback(job.m_strFallbackImage, sheet);
        FinishAndTell(doc, job, sheet);
        return true;
    }
    PostStatusText("rendering(" + std::to_string(queued) + ") : " + source.GetFileName(), 0);

    ThumbnailRenderSettings renderSettings;
    renderSettings.programFolder = app.m_strAppDir;
    renderSettings.tempFolder = doc.m_jobTempFolder.Get(app.GetTempFolder());
    renderSettings.libraryTitle = settings.libraryName;
    renderSettings.defaultAvs = settings.defaultAvs;
    renderSettings.useAvs = settings.useAvs;
    renderSettings.quality = settings.thumbQuality;
    renderSettings.timeoutMs = static_cast<uint32_t>(std::max(0, doc.m_timeoutSeconds.load())) * 1000u;
    ThumbnailRenderer renderer(std::move(renderSettings), &doc.m_hHelperProcess,
                               [&doc] { return doc.m_bStopWorker.load(); });
    // Stopped while a program ran: the item stays queued and nothing is posted.
    const ThumbnailRequest request{job.m_strSourcePath, job.m_strFallbackImage, job.m_width, job.m_height,
                                   job.m_columns, job.m_rows, job.m_bRandom};
    if (!renderer.Render(request, sheet))
        return false;
    if (PathExists(sheet))
        doc.m_thumbFailures.Forget(job.m_strSourcePath);
    else if (doc.m_thumbFailures.Remember(job.m_strSourcePath))
        g_streamOut.Warning("サムネイルを作成できませんでした: %s", job.m_strSourcePath.c_str());

    FinishAndTell(doc, job, sheet);
    return true;
}
