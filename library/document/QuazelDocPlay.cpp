// Playing movies with outside programs: the library's player, a numbered program
// of the settings, one the user picked, or the desktop's default application.
// A play counts as a view once its program has started; players are remembered
// so the next play of the same movie can close the earlier window, and every
// started program is reaped as soon as it ends.
#include "library/document/QuazelDoc.h"

#include "library/db/CppSQLite3Exception.h"
#include "library/db/CppSQLite3Query.h"
#include "library/play/PlayerCommand.h"
#include "library/play/PlayerProcesses.h"
#include "library/jobs/ProgramRunners.h"
#include "library/jobs/WorkerMessages.h"
#include "library/document/QuazelApp.h"
#include "shared/StreamOut.h"
#include "platform/ChildExitWatch.h"
#include "platform/DatabaseLock.h"
#include "platform/PlayerWindows.h"
#include "shared/PathParts.h"

#include <QObject>

#include <sys/wait.h>

#include <array>
#include <cerrno>
#include <thread>

namespace {

// The desktop's opener: it hands the file to the application the desktop gives
// its type and says by its exit code whether there was one.
constexpr char kDesktopOpener[] = "xdg-open";

// Why the opener did not open the file, from how it ended.
std::string OpenerFailure(const ChildEnd& end)
{
    const std::string opener = kDesktopOpener;
    if (end.signal != 0)
        return opener + " がシグナル " + std::to_string(end.signal) + " で終わりました";
    switch (end.exitCode) {
    case 2:
        return "ファイルがありません";
    case 3:
        return "このファイルを開くアプリケーションがありません";
    default:
        return opener + " が終了コード " + std::to_string(end.exitCode) + " で終わりました";
    }
}

}  // namespace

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
            CppSQLite3Query query = app.m_db.ExecQuery("SELECT movie_path, comment1, comment2, comment3 FROM movie "
                                                       "WHERE movie_id = " + std::to_string(movieId));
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
    if (!m_playWatches)
        m_playWatches = std::make_unique<QObject>();

    if (program.empty()) {
        // Whatever the parameter text holds, the desktop picks the application.
        return OpenWithDesktop(movieId, path);
    }

    ReapEndedPlayers();
    if (!g_playerPids.empty())
        CloseEarlierPlayerWindows(g_playerPids, PathParts::FromPath(path).name);

    const std::string located = LocatePlayer(program);
    if (located.empty()) {
        ReportPlayFailure(path, "再生プログラムが見つからないか実行できません: " + program);
        return false;
    }
    const pid_t pid = StartProgram(located, BuildPlayerArguments(param, path, startSeconds, comments));
    if (pid < 0) {
        ReportPlayFailure(path, "再生プログラムを起動できません: " + located);
        return false;
    }
    g_playerPids.push_back(static_cast<std::uint32_t>(pid));
    WatchPlayer(pid, m_playWatches.get());
    CountPlay(movieId);
    return true;
}

bool CQuazelDoc::OpenWithDesktop(int movieId, const std::string& path)
{
    const std::string opener = LocatePlayer(kDesktopOpener);
    if (opener.empty()) {
        ReportPlayFailure(path, std::string(kDesktopOpener) + " が見つかりません");
        return false;
    }
    const pid_t pid = StartProgram(opener, {path});
    if (pid < 0) {
        ReportPlayFailure(path, std::string(kDesktopOpener) + " を起動できません");
        return false;
    }
    // The opener tells whether the desktop had an application for the file only
    // when it ends; the play counts then, for the library that asked.
    const std::string library = m_strPathName;
    const auto ended = [this, movieId, path, library](const ChildEnd& end) {
        if (end.exitCode != 0)
            ReportPlayFailure(path, OpenerFailure(end));
        else if (m_strPathName == library)
            CountPlay(movieId);
    };
    const bool watched = ChildExitWatch::Watch(pid, m_playWatches.get(), ended);
    if (!watched) {
        // Nothing tells how it ends: it counts as started, and a thread reaps it.
        std::thread([pid] {
            while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }).detach();
        CountPlay(movieId);
    }
    return true;
}

void CQuazelDoc::CountPlay(int movieId)
{
    CQuazelApp& app = theApp();
    DatabaseLockGuard lock(app.m_dbLock);
    try {
        const int changed = app.m_db.ExecDML(
            "UPDATE movie SET last_date = CURRENT_TIMESTAMP, view_count = view_count + 1"
            + std::string(m_bAutoScore ? ", score = score + 1" : "") + " WHERE movie_id = " + std::to_string(movieId));
        // Sent under the lock: the views raise the score event without waiting for a page.
        if (m_bAutoScore && changed > 0)
            UpdateAllViews(kHintScoreRaised, movieId);
    } catch (const CppSQLite3Exception& e) {
        g_streamOut.Error("%s", e.ErrorMessage().c_str());
    }
}

void CQuazelDoc::ReportPlayFailure(const std::string& path, const std::string& reason)
{
    g_streamOut.Error("再生できませんでした: %s (%s)", path.c_str(), reason.c_str());
    PostStatusNotice("再生できませんでした: " + PathParts::FromPath(path).GetFileName() + " (" + reason + ")");
}
