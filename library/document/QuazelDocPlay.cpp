// Playing movies with outside programs: the library's player, a numbered program
// of the settings, one the user picked, or the desktop's default application.
// Every play counts as a view; players are remembered so the next play of the
// same movie can close the earlier window.
#include "library/document/QuazelDoc.h"

#include "library/db/CppSQLite3Exception.h"
#include "library/db/CppSQLite3Query.h"
#include "library/play/PlayerCommand.h"
#include "library/play/PlayerProcesses.h"
#include "library/jobs/ProgramRunners.h"
#include "library/document/QuazelApp.h"
#include "shared/StreamOut.h"
#include "platform/DatabaseLock.h"
#include "platform/OpenUrl.h"
#include "platform/PlayerWindows.h"
#include "shared/PathParts.h"

#include <array>

bool CQuazelDoc::PlayWithProgram(int programIndex, int movieId, int startSeconds)
{
    if (movieId <= 0)
        return false;
    if (programIndex == 0 && !m_strPlayerProgram.empty())
        return PlayMovie(movieId, m_strPlayerProgram, m_strPlayerParam, startSeconds);
    CQuazelApp& app = theApp();
    const std::string index = std::to_string(programIndex);
    const std::string program = app.GetProfileString("Option", "Program" + index, "");
    const std::string param = app.GetProfileString("Option", "Param" + index, "");
    return PlayMovie(movieId, program, param, startSeconds);
}

bool CQuazelDoc::PlayMovie(int movieId, const std::string& program, const std::string& param, int startSeconds)
{
    if (movieId <= 0)
        return false;
    CQuazelApp& app = theApp();
    std::string path;
    std::array<std::string, 3> comments;
    {
        DatabaseLockGuard lock(app.m_dbLock);
        try {
            const std::string id = std::to_string(movieId);
            const int changed = app.m_db.ExecDML(
                "UPDATE movie SET last_date = CURRENT_TIMESTAMP, view_count = view_count + 1"
                + std::string(m_bAutoScore ? ", score = score + 1" : "") + " WHERE movie_id = " + id);
            // Sent under the lock: the views raise the score event without waiting for a page.
            if (m_bAutoScore && changed > 0)
                UpdateAllViews(kHintScoreRaised, movieId);
            CppSQLite3Query query =
                app.m_db.ExecQuery("SELECT movie_path, comment1, comment2, comment3 FROM movie WHERE movie_id = " + id);
            if (!query.Eof()) {
                path = app.DecodeVolumePath(query.GetStringField("movie_path"));
                comments = {query.GetStringField("comment1"), query.GetStringField("comment2"),
                            query.GetStringField("comment3")};
            }
        } catch (const CppSQLite3Exception& e) {
            g_streamOut.Error("%s", e.ErrorMessage().c_str());
            return false;
        }
    }
    if (path.empty())
        return false;
    path = app.GetRealCasePath(path);

    if (program.empty()) {
        // Whatever the parameter text holds, the desktop picks the application.
        return OpenLocalFile(path);
    }

    ReapEndedPlayers();
    if (!g_playerPids.empty())
        CloseEarlierPlayerWindows(g_playerPids, PathParts::FromPath(path).name);

    const std::string located = LocatePlayer(program);
    if (located.empty()) {
        g_streamOut.Warning("再生プログラムが見つからないか実行できません: %s", program.c_str());
        return false;
    }
    const pid_t pid = StartProgram(located, BuildPlayerArguments(param, path, startSeconds, comments));
    if (pid < 0) {
        g_streamOut.Warning("再生プログラムを起動できません: %s", located.c_str());
        return false;
    }
    g_playerPids.push_back(static_cast<std::uint32_t>(pid));
    return true;
}
