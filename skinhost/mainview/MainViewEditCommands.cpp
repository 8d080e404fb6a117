// The edit commands of the script interface: tags, score and text fields of
// movies, media information, registration, copies and moves, and bookmarks.
// They call the document's operations or queue work for the worker and tell
// the page what changed.
#include "skinhost/mainview/MainView.h"

#include "library/db/CppSQLite3Exception.h"
#include "library/db/CppSQLite3Query.h"
#include "library/document/QuazelApp.h"
#include "library/document/QuazelDoc.h"
#include "platform/DatabaseLock.h"
#include "platform/PromptService.h"
#include "shared/FileUtil.h"
#include "shared/PathParts.h"
#include "shared/StreamOut.h"
#include "shared/TextConvert.h"
#include "skinhost/mainview/DatabaseError.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace {

// The columns a page may set with modifyField, compared exactly.
constexpr std::array<std::string_view, 12> kEditableFields = {
    "comment1", "comment2", "comment3", "title", "artist", "album",
    "grouping", "writer",   "genre",    "track", "camera", "create_time"};

}  // namespace

bool CMainView::RunEditCommand(ScriptCommand command, const ScriptArgs& args, ScriptReply& reply)
{
    (void)reply;
    switch (command) {
    case ScriptCommand::AddTag:
    case ScriptCommand::RemoveTag:
    case ScriptCommand::FlipTag:
        RunTagCommand(command, args.Int("mv"), args.Text("tag"));
        return true;
    case ScriptCommand::AddScore:
        AddScores(args.Int("mv"), args.Int("add"));
        return true;
    case ScriptCommand::ModifyField:
        ModifyField(args.Int("mv"), args.Text("field"), args.Text("value"));
        return true;
    case ScriptCommand::UpdateInfo:
        for (const MovieInfo& info : CommandMovies(args.Int("mv")))
            m_doc.RefreshMediaInfo(info.m_movieId);
        return true;
    case ScriptCommand::AddPath: {
        const std::string& path = args.Text("path");
        if (path.empty())
            return true;
        // A relative path lies below the program folder, never the current one.
        m_doc.QueueRegistration(path.front() == '/' ? path : theApp().m_strAppDir + path, args.Flag("sub"));
        return true;
    }
    case ScriptCommand::Copy:
    case ScriptCommand::Move: {
        // A side request may skip the question; the main skin page always asks.
        // While the user has not agreed to what the library names, a script may
        // have its destination from the library: one outside the library's own
        // folders is asked about whatever the request says.
        const std::string& folder = args.Text("dir");
        const bool ask = args.Flag("msg") || !m_doc.m_bSharedProfile || !m_doc.IsFolderAllowed(folder);
        CopyOrMove(folder, ask, command == ScriptCommand::Move);
        return true;
    }
    case ScriptCommand::DeleteBookmark:
        DeleteBookmark(args.Int("id"));
        return true;
    default:
        return false;
    }
}

std::vector<MovieInfo> CMainView::CommandMovies(int movieId)
{
    std::vector<MovieInfo> movies;
    if (movieId != 0) {
        MovieInfo info;
        if (m_doc.GetMovieInfo(info, movieId))
            movies.push_back(std::move(info));
        return movies;
    }
    for (const MovieInfo& info : LoadMovieInfos(false)) {
        if (info.m_movieId > 0)
            movies.push_back(info);
    }
    return movies;
}

void CMainView::RunTagCommand(ScriptCommand command, int movieId, const std::string& tag)
{
    for (const MovieInfo& before : CommandMovies(movieId)) {
        const int id = before.m_movieId;
        if (command == ScriptCommand::RemoveTag || (command == ScriptCommand::FlipTag && m_doc.HasTag(id, tag))) {
            m_doc.RemoveTag(id, tag);
            NotifyTagsChanged(id);
            continue;
        }
        // Adding a tag the movie has already succeeds without a change: the
        // stored text tells whether anything was added.
        m_doc.AddTag(id, tag);
        MovieInfo after;
        if (m_doc.GetMovieInfo(after, id) && after.m_strTag != before.m_strTag)
            RaiseChangeEvent(EventModifyTags(id, after.m_strTag));
    }
}

void CMainView::AddScores(int movieId, int delta)
{
    CQuazelApp& app = theApp();
    for (const MovieInfo& info : CommandMovies(movieId)) {
        m_doc.AddScore(info.m_movieId, delta);
        int score = 0;
        {
            DatabaseLockGuard lock(app.m_dbLock);
            try {
                CppSQLite3Query q = app.m_db.ExecQuery("SELECT score FROM movie WHERE movie_id = "
                                                       + std::to_string(info.m_movieId));
                if (!q.Eof())
                    score = q.GetIntField("score");
            } catch (const CppSQLite3Exception& e) {
                ReportDatabaseError(e);
            }
        }
        RaiseChangeEvent(EventModifyScore(info.m_movieId, score));
    }
}

void CMainView::ModifyField(int movieId, const std::string& field, const std::string& value)
{
    // The column comes from the fixed list, never from the page's text.
    const auto column = std::find(kEditableFields.begin(), kEditableFields.end(), field);
    if (column == kEditableFields.end())
        return;
    const std::vector<MovieInfo> movies = CommandMovies(movieId);
    if (movies.empty())
        return;
    CQuazelApp& app = theApp();
    for (const MovieInfo& info : movies) {
        DatabaseLockGuard lock(app.m_dbLock);
        try {
            app.m_db.ExecDML("UPDATE movie SET " + std::string(*column) + " = '" + EscapeSqlQuotes(value)
                             + "' WHERE movie_id = " + std::to_string(info.m_movieId));
        } catch (const CppSQLite3Exception& e) {
            ReportDatabaseError(e);
        }
    }
    RaiseChangeEvent(EventModifyField(movieId));
}

void CMainView::CopyOrMove(const std::string& folder, bool ask, bool move)
{
    if (ask) {
        const std::string text = "選択中のすべてのファイルを\n" + folder
                                 + (move ? "　　\n\nに移動しますか？\n" : "　　\n\nにコピーしますか？\n");
        if (PromptService::Current().Ask(text, move ? "ファイル移動" : "ファイルコピー", PromptIcon::Question,
                                         PromptButtons::YesNo)
            != IDYES)
            return;
    }
    for (const MovieInfo& info : std::vector<MovieInfo>(LoadMovieInfos(true))) {
        if (info.m_movieId > 0)
            m_doc.QueueCopyMove(info.m_movieId, folder, move);
    }
}

void CMainView::DeleteBookmark(int bookmarkId)
{
    CQuazelApp& app = theApp();
    std::string stored;
    {
        DatabaseLockGuard lock(app.m_dbLock);
        try {
            CppSQLite3Query q = app.m_db.ExecQuery("SELECT movie_path FROM bookmark WHERE movie_id = "
                                                   + std::to_string(bookmarkId));
            if (!q.Eof())
                stored = q.GetStringField("movie_path");
        } catch (const CppSQLite3Exception& e) {
            ReportDatabaseError(e);
            return;
        }
    }
    if (stored.empty())
        return;
    if (PromptService::Current().Ask("ブックマーク【" + PathParts::FromPath(stored).name + "】を削除します。\nよろしいですか？",
                                     "", PromptIcon::Question, PromptButtons::YesNo)
        != IDYES)
        return;
    // The row goes in any case; its picture only when it lies inside the bookmark folder.
    if (const std::string picture = m_doc.MakeBookmarkPath(stored); !picture.empty())
        DeleteFileRetry(picture);
    else
        g_streamOut.Warning("ブックマークの画像がブックマークフォルダの外を指すので削除しません: %s", stored.c_str());
    DatabaseLockGuard lock(app.m_dbLock);
    try {
        app.m_db.ExecDML("DELETE FROM bookmark WHERE movie_id = " + std::to_string(bookmarkId));
    } catch (const CppSQLite3Exception& e) {
        ReportDatabaseError(e);
    }
}
