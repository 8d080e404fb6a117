// The program, skin and library commands of the script interface: playing
// movies and bookmarks, built-in key commands and key maps, switching skin,
// extension and library, the per-skin values, and names and folders of the
// running program. Whatever would replace or block the waiting page (playing,
// a built-in command, a skin or library switch) runs after the reply.
#include "skinhost/mainview/MainView.h"

#include "library/db/CppSQLite3Exception.h"
#include "library/db/CppSQLite3Query.h"
#include "library/document/IShellHost.h"
#include "library/document/QuazelApp.h"
#include "library/document/QuazelDoc.h"
#include "library/jobs/ProgramRunners.h"
#include "library/search/RegexMatch.h"
#include "platform/DatabaseLock.h"
#include "platform/FrameTime.h"
#include "platform/PromptService.h"
#include "shared/FileUtil.h"
#include "shared/PathParts.h"
#include "shared/ProgramFolder.h"
#include "shared/StreamOut.h"
#include "skinhost/bridge/ResultNotation.h"
#include "skinhost/mainview/DatabaseError.h"
#include "skinhost/mainview/IViewFrame.h"

#include <sys/stat.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

// The frame number in a bookmark's name: "[(" frame ")" ... "]" at its end.
constexpr const char* kBookmarkFramePattern = "/\\[\\((.*?)\\).*?\\]$/ks";
// The frame rate in a video description.
constexpr const char* kFrameRatePattern = "/([0-9\\.]*)fps/ks";

int ClampToInt(double value)
{
    if (!(value > std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    if (!(value < std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return static_cast<int>(value);
}

// The frame rate a description states; nothing without one, or for a rate
// that is not a finite number above 0 (".fps").
std::optional<double> DescribedFrameRate(const std::string& video)
{
    RegexContext context(video);
    std::string text;
    if (!RegexMatch(context, kFrameRatePattern, text))
        return std::nullopt;
    double rate = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), rate);
    (void)end;
    if (error != std::errc() || !std::isfinite(rate) || rate <= 0)
        return std::nullopt;
    return rate;
}

bool IsRegularFile(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

bool CMainView::RunProgramCommand(ScriptCommand command, const ScriptArgs& args, ScriptReply& reply)
{
    CQuazelApp& app = theApp();
    std::string& result = reply.Result();
    const std::weak_ptr<int> alive = m_alive;
    switch (command) {
    case ScriptCommand::Exec: {
        const int movieId = args.Int("mv") != 0 ? args.Int("mv") : m_focusId;
        const int player = args.Int("player");
        const int start = args.Int("start");
        // The page is asked (__qzexec) once it has its answer.
        reply.Defer([this, alive, movieId, player, start] {
            if (!alive.expired())
                ExecMovie(movieId, player, start);
        });
        return true;
    }
    case ScriptCommand::ExecBookmark:
        ExecBookmark(args.Int("id"), args.Int("player"), reply);
        return true;
    case ScriptCommand::AppCmd: {
        const unsigned commandId = m_pFrame != nullptr ? m_pFrame->CommandForKeyId(args.Int("id")) : 0;
        if (commandId != 0) {
            reply.Defer([this, alive, commandId] {
                if (!alive.expired() && m_pFrame != nullptr)
                    m_pFrame->SendCommand(commandId);
            });
        }
        return true;
    }
    case ScriptCommand::SwitchKey:
        SwitchKeyMap(args.Text("name"));
        return true;
    case ScriptCommand::SwitchDB:
        SwitchDatabase(args.Text("name"), args.Flag("new"), reply);
        return true;
    case ScriptCommand::ChangeSkin: {
        // The page that asked is replaced: after its answer.
        const std::string name = args.Text("name");
        reply.Defer([this, alive, name] {
            if (!alive.expired())
                m_doc.ChangeSkin(name);
        });
        return true;
    }
    case ScriptCommand::ChangeExtension:
        m_doc.ChangeExtension(args.Text("name"));
        return true;
    case ScriptCommand::WriteProfile:
        m_doc.SetProfileValue(args.Text("key"), args.Text("value"));
        return true;
    case ScriptCommand::GetProfile:
        result = m_doc.GetProfileValue(args.Text("key"), args.Text("def"));
        return true;
    case ScriptCommand::GetDBName:
        result = m_doc.GetPathName();
        return true;
    case ScriptCommand::GetAppDir:
        result = app.m_strAppDir;
        TrimTrailingBackslashes(result);
        return true;
    case ScriptCommand::GetThumDir:
        result = m_doc.m_strThumbFolder;
        return true;
    case ScriptCommand::GetSkinName:
        result = m_doc.m_strSkin;
        return true;
    case ScriptCommand::GetExtensionName:
        result = m_doc.m_strExtension;
        return true;
    case ScriptCommand::GetArgv: {
        const int id = args.Int("id");
        if (id >= 1 && id <= static_cast<int>(app.m_strArgs.size()))
            result = app.m_strArgs[static_cast<std::size_t>(id - 1)];
        return true;
    }
    case ScriptCommand::GetWatchList: {
        std::vector<std::string> records;
        DatabaseLockGuard lock(app.m_dbLock);
        try {
            for (CppSQLite3Query q = app.m_db.ExecQuery("SELECT * FROM watch"); !q.Eof(); q.NextRow()) {
                records.push_back(MakeResultRecord({{"dir", q.GetStringField("dir")},
                                                    {"auto", std::to_string(q.GetIntField("auto"))},
                                                    {"watch", std::to_string(q.GetIntField("watch"))}}));
            }
        } catch (const CppSQLite3Exception& e) {
            ReportDatabaseError(e);
        }
        result = MakeResultList(records);
        return true;
    }
    default:
        return false;
    }
}

void CMainView::ExecBookmark(int bookmarkId, int programIndex, ScriptReply& reply)
{
    CQuazelApp& app = theApp();
    int movieId = 0;
    std::string path, video, name;
    {
        // The movie whose name begins the bookmark's: its name is a literal
        // prefix (its % and _ are no wildcards), and the longest name wins.
        DatabaseLockGuard lock(app.m_dbLock);
        try {
            CppSQLite3Query q = app.m_db.ExecQuery(
                "SELECT m.movie_id, m.movie_path, m.video, c.movie_id AS bookmark_id, c.movie_name "
                "FROM movie AS m, bookmark AS c WHERE c.movie_id = " + std::to_string(bookmarkId)
                + " AND c.movie_name LIKE replace(replace(replace(m.movie_name, '\\', '\\\\'), '%', '\\%'), "
                  "'_', '\\_') || '%' ESCAPE '\\' ORDER BY length(m.movie_name) DESC, m.movie_id LIMIT 1");
            if (!q.Eof()) {
                movieId = q.GetIntField("movie_id");
                path = app.DecodeVolumePath(q.GetStringField("movie_path"));
                video = q.GetStringField("video");
                name = q.GetStringField("movie_name");
            }
        } catch (const CppSQLite3Exception& e) {
            ReportDatabaseError(e);
            return;
        }
    }
    if (movieId == 0) {
        ShowErrorMessage("%s", "ブックマークと同名の再生可能ファイルが登録されていません");
        return;
    }

    std::int64_t frame = 0;
    RegexContext nameContext(name);
    std::string frameText;
    if (RegexMatch(nameContext, kBookmarkFramePattern, frameText))
        frame = std::strtoll(frameText.c_str(), nullptr, 10);

    int startSeconds = 0;
    if (const std::optional<double> rate = DescribedFrameRate(video)) {
        startSeconds = ClampToInt(std::trunc(static_cast<double>(frame) / *rate));
    } else {
        // The file's own rate; a time it cannot give plays from the start.
        const std::int32_t ms = GetFrameTimeMs(path, frame);
        startSeconds = ms < 0 ? 0 : ms / 1000;
    }

    const std::weak_ptr<int> alive = m_alive;
    reply.Defer([this, alive, movieId, programIndex, startSeconds] {
        if (!alive.expired())
            ExecMovie(movieId, programIndex, startSeconds);
    });
    DatabaseLockGuard lock(app.m_dbLock);
    try {
        app.m_db.ExecDML("UPDATE bookmark SET last_date = CURRENT_TIMESTAMP, view_count = view_count + 1 "
                         "WHERE movie_id = " + std::to_string(bookmarkId));
    } catch (const CppSQLite3Exception& e) {
        ReportDatabaseError(e);
    }
}

void CMainView::SwitchKeyMap(const std::string& name)
{
    // A plain file name only: the key map is created when missing, so a path
    // would write outside the program folder.
    if (!IsPathComponent(name) || !IsValidFileName(name)) {
        g_streamOut.Warning("キーマップの名前が正しくありません: %s", name.c_str());
        return;
    }
    if (IShellHost* shell = theApp().GetShellHost())
        shell->LoadKeyMap(theApp().m_strAppDir + name + ".qzk");
}

void CMainView::SwitchDatabase(const std::string& name, bool newInstance, ScriptReply& reply)
{
    CQuazelApp& app = theApp();
    PathParts parts = PathParts::FromPath(name);
    // Relative folders lie below the program folder, never the current one.
    std::string programFolder = app.m_strAppDir;
    TrimTrailingBackslashes(programFolder);
    if (parts.folder.empty())
        parts.folder = programFolder;
    else if (parts.folder.front() != '/')
        parts.folder = programFolder + "/" + parts.folder;
    if (parts.extension.empty())
        parts.extension = "qz";
    const std::string path = parts.GetFullPath();
    if (!IsRegularFile(path)) {
        ShowErrorMessage("指定した管理ファイルを開けませんでした。\n%s", path.c_str());
        return;
    }
    if (newInstance) {
        // Another instance, given the path as one argument; it hands the file on
        // to an instance that shows it already.
        std::string program = m_strInstanceProgram;
        if (program.empty() && !GetProgramFolder(false, program))
            return;
        if (!StartDetachedProgram(program, {path}))
            g_streamOut.Warning("プログラムを起動できません: %s", program.c_str());
        return;
    }
    // The page that asked is left by the open: after its answer. The open goes
    // through the application, which shows the new library's page afterwards.
    const std::weak_ptr<int> alive = m_alive;
    reply.Defer([this, alive, path] {
        if (alive.expired())
            return;
        if (IShellHost* shell = theApp().GetShellHost())
            shell->OpenDocumentFile(m_doc, path);
        else
            m_doc.OnOpenDocument(path);
    });
}
