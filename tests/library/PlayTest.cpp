// Playing movies: the player's argument list built from templates, the choice of
// program, the desktop's opener, the play count and score, what a start that
// failed tells, and the remembered player ids. Players and the opener are real
// child processes (small sh scripts that write their arguments to $OUT); the
// management file is a real SQLite file.
#include "library/document/DocumentView.h"
#include "library/search/FileUrl.h"
#include "library/play/PlayerCommand.h"
#include "library/play/PlayerProcesses.h"
#include "library/document/QuazelDoc.h"
#include "platform/Messages.h"
#include "platform/PlayerWindows.h"
#include "shared/TextConvert.h"

#include "tests/library/HintRecorder.h"
#include "tests/library/LibraryFixture.h"
#include "tests/library/LogCapture.h"
#include "tests/library/WorkerNotices.h"
#include "tests/support/WaitWithEvents.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QUrl>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Each argument, cut at the zero bytes the fake player writes after each.
std::vector<std::string> SplitAtZeros(const std::string& text)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    // An empty argument gives an empty part, since two zeros then stand side by side. Text after
    // the last zero is dropped: "a\0\0b" gives "a" and "".
    for (std::size_t zero = text.find('\0'); zero != std::string::npos; zero = text.find('\0', start)) {
        parts.push_back(text.substr(start, zero - start));
        start = zero + 1;
    }
    return parts;
}

// Gives each test one movie with view count 2 and score 5, a recording view and shell host, and a
// fake player in the program folder. The player reports through the file named by OUT, which it
// inherits from this process's environment.
class PlayTest : public LibraryFixture {
protected:
    void SetUp() override
    {
        m_db = m_tmp.file("lib.qz");
        // The blank, the # and the Japanese letters would show up any splitting, URL cutting or
        // re-encoding of the path on its way to the player.
        m_moviePath = m_tmp.write("a movie #1 動画.mp4", "data");
        MakeLibrary(m_db, "INSERT INTO movie (movie_id, movie_path, last_date, file_date, regist_date, score, "
                          "view_count) VALUES (1, '" + m_moviePath + "', '2000-01-01 00:00:00', "
                          "'2000-01-01 00:00:00', '2000-01-01 00:00:00', 5, 2);");
        ASSERT_TRUE(m_app->OpenDatabase(m_db));
        m_app->SetShellHost(&m_shell);
        MakeDoc();
        m_doc->AddView(&m_view);
        m_out = m_tmp.file("args.out");
        ::setenv("OUT", m_out.c_str(), 1);
        WritePlayer("player.sh");
    }
    void TearDown() override
    {
        // The view is a member of the fixture, so it is taken out of the document before either is
        // destroyed.
        m_doc->RemoveView(&m_view);
        // Players a test left running end here; nothing outlives the test.
        for (const std::uint32_t pid : g_playerPids) {
            ::kill(static_cast<pid_t>(pid), SIGKILL);
            ::waitpid(static_cast<pid_t>(pid), nullptr, 0);
        }
        // The list is global, so ids left in it would be seen by the next test.
        g_playerPids.clear();
        ::unsetenv("OUT");
    }

    // A program in the program folder that writes its arguments to $OUT, then
    // runs `then`.
    void WritePlayer(const std::string& name, const std::string& then = {})
    {
        const std::string path = AppDir() + name;
        // Opening $OUT creates the file before any argument is written, so its mere existence
        // proves nothing. The temporary stream closes at the end of this statement; a script still
        // open for writing could not be executed. The text in then runs last and so decides the
        // exit code.
        std::ofstream(path, std::ios::trunc) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$OUT\"\n"
                                             << then;
        ::chmod(path.c_str(), 0755);
    }

    // Waits for the player that was started last to end (without reaping it),
    // lets the document reap it, and returns what it was given.
    std::vector<std::string> WaitForPlayer()
    {
        if (g_playerPids.empty()) {
            ADD_FAILURE() << "no player was started";
            return {};
        }
        const auto pid = static_cast<pid_t>(g_playerPids.back());
        siginfo_t info{};
        // WNOWAIT leaves the ended child as a zombie, so that ReapEndedPlayers, and not this
        // helper, is what reaps it and takes its id off the list.
        EXPECT_EQ(::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT), 0);
        ReapEndedPlayers();
        EXPECT_TRUE(std::find(g_playerPids.begin(), g_playerPids.end(), static_cast<std::uint32_t>(pid))
                    == g_playerPids.end());
        return SplitAtZeros(ReadFileForTest(m_out));
    }

    // Columns come back joined by "|", so the untouched row reads "2|5|2000-01-01 00:00:00\n".
    // Tests compare the first four characters for count and score and the rest for the date.
    std::string Row() { return Sql(m_db, "select view_count, score, last_date from movie where movie_id=1"); }

    std::string m_db;
    std::string m_moviePath;
    std::string m_out;
    NoticeShellHost m_shell;
    HintRecorder m_view;
};

struct ArgumentCase {
    const char* name;
    std::string param;
    int start;
    std::string comment;
    std::vector<std::string> expected;  // "@" stands for the movie's path
};

class PlayArguments : public PlayTest, public ::testing::WithParamInterface<ArgumentCase> {};

TEST_P(PlayArguments, ReachThePlayerAsSeparateWords)
{
    const ArgumentCase& c = GetParam();
    // The comment comes from the movie's row, not from a parameter, so <cmt1> is filled by the
    // document's own lookup.
    Sql(m_db, "update movie set comment1 = '" + EscapeSqlQuotes(c.comment) + "' where movie_id = 1;");
    ASSERT_TRUE(m_doc->PlayMovie(1, AppDir() + "player.sh", c.param, c.start));
    std::vector<std::string> expected = c.expected;
    for (std::string& word : expected) {
        // The search goes on behind the inserted path, so an "@" within the path itself would not
        // be replaced again.
        for (std::size_t at = word.find('@'); at != std::string::npos; at = word.find('@', at + m_moviePath.size()))
            word.replace(at, 1, m_moviePath);
    }
    EXPECT_EQ(WaitForPlayer(), expected);
    // The hostile comment would create this file if any shell saw it. Both the program folder and
    // the current folder are checked, as the command could have run in either.
    EXPECT_FALSE(std::filesystem::exists(AppDir() + "pwned"));
    EXPECT_FALSE(std::filesystem::exists("pwned"));
}

INSTANTIATE_TEST_SUITE_P(
    Templates, PlayArguments,
    ::testing::Values(
        ArgumentCase{"Seek", "-seek <sec> <file>", 90, "", {"-seek", "90", "@"}},
        ArgumentCase{"Empty", "", 0, "", {"@"}},
        ArgumentCase{"TimeAndMs", "<time> <ms>", 3725, "", {"01:02:05", "3725000", "@"}},
        ArgumentCase{"FileInsideAWord", "x<file>y", 0, "", {"x@y"}},
        ArgumentCase{"HostileComment", "--title <cmt1> <file>", 0, "a \"b\" $(touch pwned)",
                     {"--title", "a \"b\" $(touch pwned)", "@"}},
        ArgumentCase{"CommentWithLineBreak", "<cmt1>", 0, "one\ntwo", {"one\ntwo", "@"}},
        ArgumentCase{"CommentNamingFile", "<cmt1>", 0, "<file>", {"<file>", "@"}},
        ArgumentCase{"EmptyCommentVanishes", "-t <cmt1> -s <sec>", 7, "", {"-t", "-s", "7", "@"}},
        ArgumentCase{"QuotedEmptyCommentStays", "-t '<cmt1>'", 0, "", {"-t", "", "@"}},
        ArgumentCase{"QuotedBlanks", "\"--sub=a b\" 'c d' e\\ f", 0, "", {"--sub=a b", "c d", "e f", "@"}}),
    [](const ::testing::TestParamInfo<ArgumentCase>& info) { return std::string(info.param.name); });

TEST(PlayerCommand, ReplacesEveryOccurrenceInOnePass)
{
    // With a start of 3, <sec><sec> gives "33". The second and third comments are themselves
    // "<sec>" and "<cmt2>"; they must stay as they are, which a repeated replace per placeholder
    // would not ensure.
    const std::vector<std::string> words =
        BuildPlayerArguments("<sec><sec> <cmt2><cmt3> <file>", "/m/a.mp4", 3, {"c1", "<sec>", "<cmt2>"});
    EXPECT_EQ(words, (std::vector<std::string>{"33", "<sec><cmt2>", "/m/a.mp4"}));
}

struct ChoiceCase {
    const char* name;
    int index;
    // Whether the document names a player of its own, which takes the place of program 0 but not
    // of the other numbers.
    bool libraryPlayer;
    std::vector<std::string> expected;
};

class PlayChoice : public PlayTest, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(PlayChoice, TakesTheProgramOfItsNumber)
{
    const ChoiceCase& c = GetParam();
    // The scripts all write to the same $OUT, so the first argument of each template (library,
    // zero or three) tells which entry was used.
    WritePlayer("zero.sh");
    WritePlayer("three.sh");
    if (c.libraryPlayer) {
        m_doc->m_strPlayerProgram = "player.sh";
        m_doc->m_strPlayerParam = "library <sec>";
    }
    ASSERT_TRUE(m_app->WriteProfileString("Option", "Program0", "zero.sh"));
    ASSERT_TRUE(m_app->WriteProfileString("Option", "Param0", "zero <sec>"));
    // Program 0 is set as a bare name and program 3 as a full path, so both ways of naming a
    // program are covered.
    ASSERT_TRUE(m_app->WriteProfileString("Option", "Program3", AppDir() + "three.sh"));
    ASSERT_TRUE(m_app->WriteProfileString("Option", "Param3", "three <file> <ms>"));
    ASSERT_TRUE(m_doc->PlayWithProgram(c.index, 1, 2));
    std::vector<std::string> expected = c.expected;
    std::replace(expected.begin(), expected.end(), std::string("@"), m_moviePath);
    EXPECT_EQ(WaitForPlayer(), expected);
}

INSTANTIATE_TEST_SUITE_P(Programs, PlayChoice,
                         ::testing::Values(ChoiceCase{"LibraryPlayer", 0, true, {"library", "2", "@"}},
                                           ChoiceCase{"ProgramZero", 0, false, {"zero", "2", "@"}},
                                           ChoiceCase{"ProgramThree", 3, true, {"three", "@", "2000"}}),
                         [](const ::testing::TestParamInfo<ChoiceCase>& info) { return std::string(info.param.name); });

struct StartCase {
    const char* name;
    std::string program;  // "": the desktop's opener; "@plain": a file that may not be run
    // Shell text appended to the fake xdg-open, so its exit code or signal becomes the opener's.
    std::string opener;   // what the opener does after writing its arguments
    bool counted;
    std::string reason;   // of the failure, as the run log and the status bar give it
};

class PlayStarts : public PlayTest, public ::testing::WithParamInterface<StartCase> {};

// A play counts only once its program has started (the opener: once it said it
// opened the file); a start that failed is logged and shown with the file's name.
TEST_P(PlayStarts, CountWhatStartedAndReportWhatDidNot)
{
    const StartCase& c = GetParam();
    LogCapture log;
    // With automatic scoring on, a counted play takes the row from 2|5 to 3|6.
    m_doc->m_bAutoScore = true;
    // Placed in the program folder, where it is found in place of the desktop's real opener.
    WritePlayer("xdg-open", c.opener);
    const std::string plain = m_tmp.write("plain.sh", "#!/bin/sh\n");
    const std::string program = c.program == "@plain" ? plain : c.program;
    const bool started = m_doc->PlayMovie(1, program, "-seek <sec>", 30);

    const bool failed = !c.reason.empty();
    // The opener's outcome is known only after PlayMovie has returned, so the test runs events
    // until it shows. A failure appears in the log; a success logs nothing and is seen by the
    // changed row.
    ASSERT_TRUE(WaitWithEvents([&] { return failed ? !log.Texts(LOG_ERROR).empty() : Row().starts_with("3|6|"); }))
        << Row();
    DeliverPosted();
    // For the opener, true means only that it was launched, even if it fails later. A named player
    // that cannot be started gives false at once.
    EXPECT_EQ(started, program.empty() || !failed);
    if (program.empty()) {  // the opener is given the file alone, whatever the parameter text holds
        EXPECT_EQ(SplitAtZeros(ReadFileForTest(m_out)), std::vector<std::string>{m_moviePath});
    }
    const std::string row = Row();
    EXPECT_EQ(row.substr(0, 4), c.counted ? "3|6|" : "2|5|");
    // The date must have changed exactly when the play was counted.
    EXPECT_EQ(row.substr(4) == "2000-01-01 00:00:00\n", !c.counted);
    // An ASSERT, because hints[0] below must not be read from an empty list.
    ASSERT_EQ(m_view.Count(CQuazelDoc::kHintScoreRaised), c.counted ? 1 : 0);
    if (c.counted) {
        EXPECT_EQ(std::get<int>(m_view.hints[0].second), 1);
    }

    std::vector<std::string> notices;
    for (const NoticeRecorder::Notice& n : m_shell.frame.notices) {
        if (n.message == WM_QZ_STATUS_TEXT && n.wParam == kStatusTextNotice && n.lParam == 0)
            notices.push_back(n.text);
    }
    if (failed) {
        // The log names the movie by its full path, while the status bar gets just the file name
        // with the same reason.
        EXPECT_EQ(log.Texts(LOG_ERROR), std::vector<std::string>{"再生できませんでした: " + m_moviePath + " (" + c.reason + ")"});
        EXPECT_EQ(notices, std::vector<std::string>{"再生できませんでした: a movie #1 動画.mp4 (" + c.reason + ")"});
    } else {
        EXPECT_TRUE(log.Texts(LOG_ERROR).empty());
        EXPECT_TRUE(notices.empty());
    }
}

// Exit code 3 of xdg-open has its own message about a missing application; another code or a
// signal is reported by its number. MissingPlayer fails before any child runs.
INSTANTIATE_TEST_SUITE_P(
    Programs, PlayStarts,
    ::testing::Values(StartCase{"OpenerOpens", "", "", true, ""},
                      StartCase{"OpenerFindsNoApplication", "", "exit 3\n", false,
                                "このファイルを開くアプリケーションがありません"},
                      StartCase{"OpenerFails", "", "exit 4\n", false, "xdg-open が終了コード 4 で終わりました"},
                      StartCase{"OpenerKilled", "", "kill -9 $$\n", false, "xdg-open がシグナル 9 で終わりました"},
                      StartCase{"Player", "player.sh", "", true, ""},
                      StartCase{"MissingPlayer", "no-such-player", "", false,
                                "再生プログラムが見つからないか実行できません: no-such-player"}),
    [](const ::testing::TestParamInfo<StartCase>& info) { return std::string(info.param.name); });

TEST_F(PlayTest, AFileThatMayNotBeRunIsNoPlayer)
{
    LogCapture log;
    // Written without execute permission: the file exists, yet it cannot serve as a program.
    const std::string plain = m_tmp.write("plain.sh", "#!/bin/sh\n");
    EXPECT_FALSE(m_doc->PlayMovie(1, plain, "", 0));
    EXPECT_EQ(log.Texts(LOG_ERROR), std::vector<std::string>{"再生できませんでした: " + m_moviePath +
                                                             " (再生プログラムが見つからないか実行できません: " +
                                                             plain + ")"});
    EXPECT_TRUE(g_playerPids.empty());
    EXPECT_EQ(Row(), "2|5|2000-01-01 00:00:00\n");
}

// A player that ended is reaped while the program waits for the user, not at
// the next play.
TEST_F(PlayTest, APlayerThatEndedIsReapedAtOnce)
{
    ASSERT_TRUE(m_doc->PlayMovie(1, "player.sh", "", 0));
    ASSERT_EQ(g_playerPids.size(), 1u);
    const std::string proc = "/proc/" + std::to_string(g_playerPids[0]);
    // A zombie keeps its /proc entry, so the entry disappears only when the child has been reaped.
    // Nothing here calls ReapEndedPlayers; handling events must be enough.
    EXPECT_TRUE(WaitWithEvents([&] { return !std::filesystem::exists(proc); }));
    EXPECT_TRUE(g_playerPids.empty());
}

TEST_F(PlayTest, WithoutAutomaticScoringOnlyTheCountAndDateChange)
{
    m_doc->m_bAutoScore = false;
    ASSERT_TRUE(m_doc->PlayMovie(1, "player.sh", "", 0));
    WaitForPlayer();
    const std::string after = Row();
    EXPECT_EQ(after.substr(0, 4), "3|5|");
    // The date moves on even though the score stays at 5.
    EXPECT_NE(after.substr(4), "2000-01-01 00:00:00\n");
    EXPECT_EQ(m_view.Count(CQuazelDoc::kHintScoreRaised), 0);
}

TEST_F(PlayTest, AMovieThatIsGoneOrAnIdBelowOneDoesNothing)
{
    m_doc->m_bAutoScore = true;
    // Movie 2 has no row, and ids 0 and -1 are below the valid range. Each must be turned down
    // before a process starts, a view is told or the row changes.
    EXPECT_FALSE(m_doc->PlayMovie(2, "player.sh", "", 0));
    EXPECT_FALSE(m_doc->PlayMovie(0, "player.sh", "", 0));
    EXPECT_FALSE(m_doc->PlayWithProgram(0, -1, 0));
    EXPECT_TRUE(g_playerPids.empty());
    EXPECT_TRUE(m_view.hints.empty());
    EXPECT_EQ(Row(), "2|5|2000-01-01 00:00:00\n");
}

TEST_F(PlayTest, PlayersAreRememberedUntilTheyHaveEnded)
{
    ASSERT_TRUE(m_doc->PlayMovie(1, "player.sh", "", 0));
    ASSERT_EQ(g_playerPids.size(), 1u);
    const std::uint32_t first = g_playerPids[0];
    siginfo_t info{};
    // Waits until the first player has ended but keeps it as a zombie, so its id is still taken
    // when the second play begins.
    ASSERT_EQ(::waitid(P_PID, first, &info, WEXITED | WNOWAIT), 0);
    // The next play reaps the first player, so its id can never name a stranger.
    ASSERT_TRUE(m_doc->PlayMovie(1, "player.sh", "", 0));
    ASSERT_EQ(g_playerPids.size(), 1u);
    EXPECT_NE(g_playerPids[0], first);
    // waitpid fails with -1 for a child that was already reaped; a 0 or the id itself would mean
    // it was still there.
    EXPECT_EQ(::waitpid(static_cast<pid_t>(first), nullptr, WNOHANG), -1);
    WaitForPlayer();
    EXPECT_TRUE(g_playerPids.empty());
}

TEST(PlayerWindows, IdsWithoutAMatchingWindowStay)
{
    std::vector<std::uint32_t> pids{11, 12};
    // The list is edited in place, and an id is to leave it only when a window of that process was
    // matched.
    CloseEarlierPlayerWindows(pids, "a");
    EXPECT_EQ(pids, (std::vector<std::uint32_t>{11, 12}));
}

}  // namespace

// ---- Earlier player windows (a real X server: run under xvfb-run with
// QT_QPA_PLATFORM=xcb; skipped elsewhere) ----

namespace {

class PlayerWindowTest : public PlayTest {
protected:
    void SetUp() override
    {
        // The skip returns before the base SetUp, so neither the document nor the view
        // registration exists in that case.
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X server (xvfb-run with QT_QPA_PLATFORM=xcb)";
        PlayTest::SetUp();
    }
    void TearDown() override
    {
        // TearDown runs even after a skipped SetUp; without a document the base TearDown would
        // call through an empty pointer.
        if (m_doc)
            PlayTest::TearDown();
        ::unsetenv("QZ_PLAYER_TITLE");
    }

    // Plays movie 1 with the window player and waits until its window is shown.
    std::uint32_t PlayAndWaitForWindow(const std::string& out)
    {
        ::setenv("OUT", out.c_str(), 1);
        if (!m_doc->PlayMovie(1, QZ_TEST_WINDOW_PLAYER, "", 0) || g_playerPids.empty()) {
            ADD_FAILURE() << "the player did not start";
            return 0;
        }
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // A non-empty output file is taken as the sign that the window is up. Each play therefore
        // needs a file name of its own, or the earlier player's output would end the wait at once.
        while (!std::filesystem::exists(out) || std::filesystem::file_size(out) == 0) {
            if (std::chrono::steady_clock::now() > limit) {
                ADD_FAILURE() << "the player's window never showed";
                // The id is still returned after this failure, so the caller can go on and
                // TearDown can end the player.
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return g_playerPids.back();
    }

    // Whether the process ends within `seconds`; it is not reaped.
    static bool EndsWithin(std::uint32_t pid, int seconds)
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < limit) {
            siginfo_t info{};
            // With WNOHANG, waitid also returns 0 when the child is still running and then leaves
            // si_pid at 0. That is why info is cleared in each round and the id is compared as
            // well.
            if (::waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == static_cast<pid_t>(pid))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
};

TEST_F(PlayerWindowTest, PlayingTheSameMovieAgainClosesTheEarlierPlayer)
{
    const std::uint32_t first = PlayAndWaitForWindow(m_tmp.file("first.out"));
    const std::uint32_t second = PlayAndWaitForWindow(m_tmp.file("second.out"));
    EXPECT_NE(first, second);
    // The first id leaves the list as soon as its window is asked to close, without waiting for
    // the process to end.
    EXPECT_EQ(g_playerPids, (std::vector<std::uint32_t>{second}));
    EXPECT_TRUE(EndsWithin(first, 5));
    // The document no longer tracks this player, so the test reaps it here. Getting its id back
    // also shows that nobody had reaped it before.
    EXPECT_EQ(::waitpid(static_cast<pid_t>(first), nullptr, 0), static_cast<pid_t>(first));
    EXPECT_EQ(SplitAtZeros(ReadFileForTest(m_tmp.file("first.out"))), (std::vector<std::string>{m_moviePath}));
}

TEST_F(PlayerWindowTest, APlayerShowingSomethingElseStaysOpenAndRemembered)
{
    ::setenv("QZ_PLAYER_TITLE", "another film", 1);
    // The child copies the environment when it starts, so the title set above reaches the first
    // player only; it is unset before the second starts.
    const std::uint32_t first = PlayAndWaitForWindow(m_tmp.file("first.out"));
    ::unsetenv("QZ_PLAYER_TITLE");
    const std::uint32_t second = PlayAndWaitForWindow(m_tmp.file("second.out"));
    EXPECT_EQ(g_playerPids, (std::vector<std::uint32_t>{first, second}));
    siginfo_t info{};
    ASSERT_EQ(::waitid(P_PID, first, &info, WEXITED | WNOHANG | WNOWAIT), 0);
    // The zeroed si_pid is what tells a running child from an ended one, as waitid succeeds for
    // both.
    EXPECT_EQ(info.si_pid, 0);  // still running
}

}  // namespace
