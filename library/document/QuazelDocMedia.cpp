// What the document reads about its files: the registrable extensions of the
// open library and the media fields of one movie, shown by the property sheet
// and re-read on request together with the content hash.
#include "library/document/QuazelDoc.h"

#include "library/db/CppSQLite3Exception.h"
#include "library/jobs/MediaFields.h"
#include "library/document/QuazelApp.h"
#include "library/jobs/RegistrableExtensions.h"
#include "library/search/ThumbnailPath.h"
#include "shared/StreamOut.h"
#include "platform/DatabaseLock.h"
#include "shared/FileUtil.h"
#include "shared/PathParts.h"
#include "shared/TextConvert.h"
#include "shared/XmlDoc.h"

#include <optional>

namespace {

std::optional<std::string> ReadSystemValue(CppSQLite3DB& db, const char* attr)
{
    CppSQLite3Query query = db.ExecQuery(std::string("SELECT value FROM system WHERE attr='") + attr + "'");
    if (query.Eof())
        return std::nullopt;
    return query.GetStringField("value");
}

// The stored path of a movie, as a path on disk; empty when there is no such row.
struct StoredMovie {
    bool found = false;
    std::string path;
    std::string hash;
};

StoredMovie ReadStoredMovie(int movieId)
{
    StoredMovie movie;
    CQuazelApp& app = theApp();
    {
        DatabaseLockGuard lock(app.m_dbLock);
        try {
            CppSQLite3Query query =
                app.m_db.ExecQuery("SELECT movie_path, hash FROM movie WHERE movie_id = " + std::to_string(movieId));
            if (!query.Eof()) {
                movie.found = true;
                movie.path = query.GetStringField("movie_path");
                movie.hash = query.GetStringField("hash");
            }
        } catch (const CppSQLite3Exception& e) {
            g_streamOut.Error("%s", e.ErrorMessage().c_str());
        }
    }
    // Outside the lock: decoding looks at the mounts.
    if (!movie.path.empty())
        movie.path = app.DecodeVolumePath(movie.path);
    return movie;
}

}  // namespace

void CQuazelDoc::LoadExtensionFilter()
{
    std::optional<std::string> mediaType, extAdd, extDel;
    {
        CQuazelApp& app = theApp();
        DatabaseLockGuard lock(app.m_dbLock);
        try {
            mediaType = ReadSystemValue(app.m_db, "mediaType");
            extAdd = ReadSystemValue(app.m_db, "extAdd");
            extDel = ReadSystemValue(app.m_db, "extDel");
        } catch (const CppSQLite3Exception& e) {
            g_streamOut.Error("%s", e.ErrorMessage().c_str());
        }
    }
    std::vector<std::string> list = BuildExtensionList(mediaType, extAdd, extDel);
    std::lock_guard lock(m_queueLock);
    m_acceptedExtensions = std::move(list);
}

bool CQuazelDoc::IsExtensionAccepted(std::string_view extension)
{
    std::lock_guard lock(m_queueLock);
    return IsRegistrableExtension(m_acceptedExtensions, extension);
}

bool CQuazelDoc::GetMediaInfoById(CXmlDoc& out, int movieId)
{
    if (movieId <= 0)
        return false;
    const StoredMovie movie = ReadStoredMovie(movieId);
    if (movie.path.empty())
        return false;
    return GetMediaFields(nullptr, out, m_timeoutSeconds, movie.path);
}

bool CQuazelDoc::RefreshMediaInfo(int movieId)
{
    if (movieId <= 0)
        return false;
    const StoredMovie movie = ReadStoredMovie(movieId);
    if (!movie.found)
        return false;
    CXmlDoc block;
    if (!GetMediaInfoById(block, movieId))
        return false;
    std::vector<MediaField> fields;
    ReadMediaFields(block, movie.path, fields);

    CQuazelApp& app = theApp();
    const std::string hash = app.ComputeFileHash(movie.path, false);
    if (hash.empty()) {
        // The file went away after its fields were read: the stored hash and the
        // sheets named after it stay as they are.
        g_streamOut.Warning("ハッシュを計算できなかったため、ハッシュを更新しませんでした。%s", movie.path.c_str());
    }

    std::string assignments;
    if (!hash.empty())
        assignments = "hash='" + EscapeSqlQuotes(hash) + "'";
    for (const MediaField& field : fields) {
        if (!assignments.empty())
            assignments += ",";
        // Column names come from the fixed list only; values are quoted.
        assignments += std::string(field.column) + "='" + EscapeSqlQuotes(field.value) + "'";
    }
    if (!assignments.empty()) {
        DatabaseLockGuard lock(app.m_dbLock);
        try {
            // No row changed: the movie was removed meanwhile, and its sheets with it.
            if (app.m_db.ExecDML("UPDATE movie SET " + assignments + " WHERE movie_id=" + std::to_string(movieId)) <= 0)
                return false;
        } catch (const CppSQLite3Exception& e) {
            // The row keeps its old hash, so the sheets keep the names that go with it.
            g_streamOut.Error("%s", e.ErrorMessage().c_str());
            return false;
        }
    }

    // Sheets carry the content hash in their names.
    if (!hash.empty() && hash != movie.hash) {
        const std::string title = PathParts::FromPath(movie.path).name;
        RenameSheetInSizeFolders(GetJobSettings().thumbFolder, MakeThumbnailFileName(title, movie.hash),
                                 MakeThumbnailFileName(title, hash));
    }
    return true;
}
