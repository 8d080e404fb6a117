// The document's operations on single movie rows: removing a movie (and its
// sheets), finding and removing movies whose files are gone, scores and tags.
#include "library/document/QuazelDoc.h"

#include "library/db/CppSQLite3Exception.h"
#include "library/db/CppSQLite3Query.h"
#include "library/document/DialogService.h"
#include "library/document/IShellHost.h"
#include "library/document/QuazelApp.h"
#include "library/document/RemovalBatch.h"
#include "shared/StreamOut.h"
#include "library/search/ThumbnailPath.h"
#include "library/jobs/ProgressSteps.h"
#include "library/jobs/WorkerMessages.h"
#include "platform/CommandIds.h"
#include "platform/DatabaseLock.h"
#include "platform/Messages.h"
#include "shared/FileUtil.h"
#include "shared/PathParts.h"
#include "shared/TextConvert.h"

#include <algorithm>
#include <climits>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>

namespace {

constexpr std::string_view kBlanks = " \t";
constexpr std::string_view kLineEnds = "\r\n";

// The tags of a stored tag text or of a tag input: line ends of any kind
// separate them, empty pieces are skipped, blanks and tabs around each go. An
// input's tags also lose the "-" and "!" of the find text in front of them.
std::vector<std::string> SplitTags(std::string_view text, bool input)
{
    std::vector<std::string> tags;
    text = TrimChars(text, kLineEnds);
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != '\r' && text[i] != '\n')
            continue;
        std::string_view piece = TrimChars(text.substr(start, i - start), kBlanks);
        if (input) {
            piece.remove_prefix(std::min(piece.find_first_not_of("-!"), piece.size()));
            piece = TrimChars(piece, kBlanks);
        }
        if (!piece.empty())
            tags.emplace_back(piece);
        start = i + 1;
    }
    return tags;
}

bool Contains(const std::vector<std::string>& list, const std::string& item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

// The stored tag text of a movie; empty without a row.
std::string ReadTagText(CQuazelApp& app, int movieId)
{
    CppSQLite3Query query = app.m_db.ExecQuery("SELECT tag FROM movie WHERE movie_id = " + std::to_string(movieId));
    return query.Eof() ? std::string() : query.GetStringField("tag");
}

}  // namespace

int CQuazelDoc::GetMovieCount()
{
    CQuazelApp& app = theApp();
    DatabaseLockGuard lock(app.m_dbLock);
    // Commits of other connections change the file's data version, this
    // connection's own do not: those are counted in AddToMovieCount.
    const long long version = app.m_db.ExecQuery("PRAGMA data_version").GetInt64Field("data_version");
    if (m_movieCount < 0 || version != m_movieCountVersion) {
        m_movieCount = app.m_db.ExecQuery("SELECT COUNT(*) AS ct FROM movie").GetIntField("ct");
        m_movieCountVersion = version;
    }
    return m_movieCount;
}

void CQuazelDoc::AddToMovieCount(int delta)
{
    if (m_movieCount >= 0)
        m_movieCount = std::max(0, m_movieCount + delta);
}

void CQuazelDoc::RemoveMovie(int movieId, bool deleteThumbs)
{
    if (movieId <= 0)
        return;
    UpdateAllViews(kHintMovieRemoving, movieId);
    CQuazelApp& app = theApp();
    const std::string id = std::to_string(movieId);

    if (deleteThumbs) {
        std::string title;
        std::string hash;
        {
            DatabaseLockGuard lock(app.m_dbLock);
            try {
                CppSQLite3Query query = app.m_db.ExecQuery("SELECT * FROM movie WHERE movie_id = " + id);
                if (!query.Eof()) {
                    title = PathParts::FromPath(app.DecodeVolumePath(query.GetStringField("movie_path"))).name;
                    hash = query.GetStringField("hash");
                }
            } catch (const CppSQLite3Exception& e) {
                g_streamOut.Error("%s", e.ErrorMessage().c_str());
            }
        }
        // A row without a sheet name has no sheet to delete.
        const std::string fileName = MakeThumbnailFileName(title, hash);
        if (!title.empty() && !fileName.empty() && !m_strThumbFolder.empty()) {
            std::error_code ec;
            for (const auto& entry : std::filesystem::directory_iterator(m_strThumbFolder, ec)) {
                std::error_code typeError;
                if (!entry.is_directory(typeError))
                    continue;
                const std::string sheet = entry.path().string() + "/" + fileName;
                std::error_code existsError;
                // A sheet that is not there is no error, and is not waited for.
                if (std::filesystem::is_regular_file(sheet, existsError))
                    DeleteFileRetry(sheet);
            }
        }
    }

    DatabaseLockGuard lock(app.m_dbLock);
    try {
        AddToMovieCount(-app.m_db.ExecDML("DELETE FROM movie WHERE movie_id = " + id));
    } catch (const CppSQLite3Exception& e) {
        g_streamOut.Error("%s", e.ErrorMessage().c_str());
    }
}

void CQuazelDoc::RemoveMissingFiles()
{
    CQuazelApp& app = theApp();
    FileDeleteChoice choice;
    PostStatusText("checking : ファイルの存在をチェックしています...", 0);

    // The rows are read under the lock and tested after it is released: a drive
    // test may wait for a network mount, and nobody may wait for that.
    std::vector<std::pair<int, std::string>> rows;
    {
        DatabaseLockGuard lock(app.m_dbLock);
        try {
            CppSQLite3Query query = app.m_db.ExecQuery("SELECT movie_id, movie_path FROM movie ORDER BY movie_path");
            for (; !query.Eof(); query.NextRow())
                rows.emplace_back(query.GetIntField("movie_id"), query.GetStringField("movie_path"));
        } catch (const CppSQLite3Exception& e) {
            g_streamOut.Error("%s", e.ErrorMessage().c_str());
            rows.clear();
        }
    }
    {
        ProgressSteps progress(static_cast<int>(std::min<std::size_t>(rows.size(), INT_MAX)));
        for (const auto& [movieId, stored] : rows) {
            const std::string path = app.DecodeVolumePath(stored);
            if (!IsMovieAvailable(path, true)) {
                choice.texts.push_back(path);
                choice.movieIds.push_back(movieId);
            }
            progress.Step();
        }
    }
    PostStatusText("", 0);

    choice.deleteThumbs = app.GetProfileInt("FileDeleteDialog", "DeleteThum", 0) != 0;
    if (!DialogService::Current().RunFileDelete(choice))
        return;
    {
        const RemovalBatch batch;
        for (const int movieId : choice.movieIds)
            RemoveMovie(movieId, choice.deleteThumbs);
    }
    if (IShellHost* shell = app.GetShellHost(); shell != nullptr)
        shell->PostToMainWindow(WM_COMMAND, ID_SEARCH, 0);
}

void CQuazelDoc::AddScore(int movieId, int delta)
{
    if (movieId <= 0)
        return;
    CQuazelApp& app = theApp();
    DatabaseLockGuard lock(app.m_dbLock);
    try {
        app.m_db.ExecDML("UPDATE movie SET score = score + (" + std::to_string(delta)
                         + ") WHERE movie_id = " + std::to_string(movieId));
    } catch (const CppSQLite3Exception& e) {
        g_streamOut.Error("%s", e.ErrorMessage().c_str());
    }
}

bool CQuazelDoc::HasTag(int movieId, const std::string& rawTag)
{
    const std::string tag(TrimChars(rawTag, " \t\r\n"));
    if (movieId <= 0 || tag.empty())
        return false;
    CQuazelApp& app = theApp();
    DatabaseLockGuard lock(app.m_dbLock);
    try {
        return Contains(SplitTags(ReadTagText(app, movieId), false), tag);
    } catch (const CppSQLite3Exception& e) {
        g_streamOut.Error("%s", e.ErrorMessage().c_str());
        return false;
    }
}

bool CQuazelDoc::AddTag(int movieId, const std::string& input)
{
    const std::vector<std::string> tags = SplitTags(input, true);
    if (movieId <= 0 || tags.empty())
        return false;
    CQuazelApp& app = theApp();
    DatabaseLockGuard lock(app.m_dbLock);
    try {
        const std::string stored = ReadTagText(app, movieId);
        const std::vector<std::string> present = SplitTags(stored, false);
        // Each new tag once, even when the input names it twice: a doubled tag
        // would survive one removal.
        std::vector<std::string> added;
        for (const std::string& tag : tags) {
            if (!Contains(present, tag) && !Contains(added, tag))
                added.push_back(tag);
        }
        if (added.empty())
            return true;
        std::string text(TrimChars(stored, kLineEnds));
        for (const std::string& tag : added) {
            if (!text.empty())
                text += "\r\n";
            text += tag;
        }
        app.m_db.ExecDML("UPDATE movie SET tag = '\r\n" + EscapeSqlQuotes(text) + "\r\n' WHERE movie_id = "
                         + std::to_string(movieId));
        return true;
    } catch (const CppSQLite3Exception& e) {
        g_streamOut.Error("%s", e.ErrorMessage().c_str());
        return false;
    }
}

void CQuazelDoc::RemoveTag(int movieId, const std::string& input)
{
    const std::vector<std::string> tags = SplitTags(input, true);
    if (movieId <= 0 || tags.empty())
        return;
    CQuazelApp& app = theApp();
    const std::string id = std::to_string(movieId);
    DatabaseLockGuard lock(app.m_dbLock);
    try {
        for (const std::string& tag : tags) {
            app.m_db.ExecDML("UPDATE movie SET tag = REPLACE(tag, '\r\n" + EscapeSqlQuotes(tag)
                             + "\r\n', '\r\n') WHERE movie_id = " + id);
        }
        // The last tag gone leaves the empty text, not a lone line end.
        app.m_db.ExecDML("UPDATE movie SET tag = '' WHERE movie_id = " + id + " AND tag = '\r\n'");
    } catch (const CppSQLite3Exception& e) {
        g_streamOut.Error("%s", e.ErrorMessage().c_str());
    }
}
