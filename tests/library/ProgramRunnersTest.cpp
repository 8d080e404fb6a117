/*
 * Runs real child processes, mostly /bin/sh one-liners, through the capturing, waiting and
 * detached runners and checks results, output, log lines and clean-up. The table cases go through
 * a helper that hands the runner a process slot while a second thread polls it for the child's
 * pid. That pid, or one a script wrote to a file, is then looked up under /proc to see whether the
 * child is gone. The fixtures set up a temporary program folder first, because bare program names
 * and the child's working directory depend on it.
 */
#include "library/jobs/ProcessSlot.h"
#include "library/jobs/ProgramRunners.h"
#include "tests/library/LogCapture.h"
#include "tests/support/TempDir.h"
#include "tests/support/TempProgramFolder.h"
#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

// A zombie still has its /proc entry, so false means that the process has ended and has been
// reaped.
bool ProcessExists(pid_t pid)
{
    struct stat st {};
    return ::stat(("/proc/" + std::to_string(pid)).c_str(), &st) == 0;
}

// Runs a runner on this thread while another one notes the pid the slot publishes.
struct Observed {
    bool result = false;
    std::string output;
    // Stays 0 when the watcher never caught the child, which can happen if it ends between two
    // polls; callers must then skip their check on it.
    pid_t published = 0;
    // Starts at -1 so that the expected 0 can come only from reading the slot.
    pid_t slotAfter = -1;
};

// The runner works on the calling thread. The watcher refers to local variables here, so it must
// be stopped and joined before they are read or go out of scope.
template <class Run>
Observed RunObserved(Run run)
{
    ProcessSlot slot;
    Observed seen;
    std::atomic<bool> done{false};
    std::atomic<pid_t> published{0};
    std::thread watcher([&] {
        while (!done.load()) {
            if (const pid_t pid = slot.Get(); pid != 0)
                published.store(pid);
            std::this_thread::yield();
        }
    });
    seen.result = run(slot, seen.output);
    done.store(true);
    watcher.join();
    seen.published = published.load();
    seen.slotAfter = slot.Get();
    return seen;
}

struct CaptureCase {
    std::string name;
    std::vector<std::string> command;  // program, then its arguments
    std::uint32_t timeoutMs;
    bool result;
    std::string output;
};

class RunConsoleCaptureCases : public ::testing::TestWithParam<CaptureCase> {
protected:
    TempProgramFolder m_folder;
};

TEST_P(RunConsoleCaptureCases, CapturesAsSpecified)
{
    const CaptureCase& c = GetParam();
    // The first word is the program, so a case must never have an empty command.
    const std::vector<std::string> args(c.command.begin() + 1, c.command.end());
    const Observed seen = RunObserved([&](ProcessSlot& slot, std::string& out) {
        return RunConsoleCapture(&slot, c.command.front(), args, c.timeoutMs, out);
    });
    EXPECT_EQ(seen.result, c.result);
    EXPECT_EQ(seen.output, c.output);
    EXPECT_EQ(seen.slotAfter, 0);
    if (seen.published != 0) {
        EXPECT_FALSE(ProcessExists(seen.published)) << "the child was not reaped";
    }
}

const std::string kHalfMillionA(500000, 'a');

// Standard error is captured into the same text as standard output. A failing exit, a time-out or
// too much output leaves the text empty, even where something had been read. 500000 bytes must
// pass and 17000000 must not; the sleep 100 after the latter means the result comes in time only
// if the runner ends the child. The printf case writes a zero byte after "ab", and the text stops
// there.
INSTANTIATE_TEST_SUITE_P(
    Programs, RunConsoleCaptureCases,
    ::testing::Values(
        CaptureCase{"MoreThanAPipeHolds", {"/bin/sh", "-c", "head -c 500000 /dev/zero | tr '\\0' a"}, 60000, true,
                    kHalfMillionA},
        CaptureCase{"FailureDropsOutput", {"/bin/sh", "-c", "echo x; exit 1"}, 60000, false, ""},
        CaptureCase{"TimeOutEndsTheChild", {"/bin/sleep", "100"}, 1000, false, ""},
        CaptureCase{"OutputAndErrorKeepTheirOrder",
                    {"/bin/sh", "-c", "for i in 1 2 3 4 5; do echo a; echo b >&2; done"}, 60000, true,
                    "a\nb\na\nb\na\nb\na\nb\na\nb\n"},
        CaptureCase{"MissingProgram", {"/nonexistent/program"}, 60000, false, ""},
        CaptureCase{"MissingProgramInProgramFolder", {"no-such-tool"}, 60000, false, ""},
        CaptureCase{"CutAtTheFirstZeroByte", {"/usr/bin/printf", "ab\\000cd"}, 60000, true, "ab"},
        CaptureCase{"NoLimit", {"/bin/sh", "-c", "echo ok"}, kInfiniteTimeout, true, "ok\n"},
        CaptureCase{"TooMuchOutputEndsTheChild",
                    {"/bin/sh", "-c", "head -c 17000000 /dev/zero | tr '\\0' a; sleep 100"}, 60000, false, ""}),
    [](const auto& info) { return info.param.name; });

class ProgramRunners : public ::testing::Test {
protected:
    TempProgramFolder m_folder;
};

TEST_F(ProgramRunners, DoesNotWaitForABackgroundChildThatKeepsThePipe)
{
    TempDir dir;
    const std::string pidFile = dir.file("pid");
    std::string out;
    // The background sleep inherits the pipe, so reading until end of file would take 100 seconds;
    // the runner has to stop once sh itself has ended. In sh -c, the word after the script is $0,
    // which makes pidFile $1.
    ASSERT_TRUE(RunConsoleCapture(nullptr, "/bin/sh", {"-c", "sleep 100 & echo $! > \"$1\"; echo done", "sh", pidFile},
                                  60000, out));
    EXPECT_EQ(out, "done\n");
    const pid_t background = static_cast<pid_t>(std::stoi(ReadFileForTest(pidFile)));
    EXPECT_TRUE(ProcessExists(background));
    ::kill(background, SIGKILL);
}

TEST_F(ProgramRunners, ArgumentsReachTheChildUnchanged)
{
    // Holds quotes, command substitutions, printf directives, a line break and shell operators. It
    // goes once straight to a program and once through sh as "$1", where only the runner could
    // have broken it.
    const std::string tricky = "a \"b\" 'c' $(touch pwned) `touch pwned2` %s %n\n-x \\ ;|&";
    std::string out;
    ASSERT_TRUE(RunConsoleCapture(nullptr, "/usr/bin/printf", {"%s", tricky}, 60000, out));
    EXPECT_EQ(out, tricky);
    ASSERT_TRUE(RunConsoleCapture(nullptr, "/bin/sh", {"-c", "printf %s \"$1\"", "sh", tricky}, 60000, out));
    EXPECT_EQ(out, tricky);
    for (const std::string& folder : {m_folder.path(), std::filesystem::current_path().string() + "/"}) {
        EXPECT_FALSE(std::filesystem::exists(folder + "pwned"));
        EXPECT_FALSE(std::filesystem::exists(folder + "pwned2"));
    }
}

TEST_F(ProgramRunners, ChildRunsInTheProgramFolderWithoutInput)
{
    std::string out;
    // cat returns at once only if standard input is empty or closed; a child that inherited a
    // terminal would hang here until the time-out.
    ASSERT_TRUE(RunConsoleCapture(nullptr, "/bin/sh", {"-c", "pwd; cat; echo end"}, 60000, out));
    std::string folder = m_folder.path();
    // The folder path ends in a slash, which pwd does not print; canonical also resolves links, as
    // the child's pwd may.
    folder.pop_back();
    EXPECT_EQ(out, std::filesystem::canonical(folder).string() + "\nend\n");
}

TEST_F(ProgramRunners, NameWithoutFolderRunsFromTheProgramFolder)
{
    const std::string tool = m_folder.path() + "fake-tool";
    std::FILE* f = std::fopen(tool.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("#!/bin/sh\necho \"tool $1\"\n", f);
    // Closed before the run, since a file still open for writing cannot be executed.
    std::fclose(f);
    ::chmod(tool.c_str(), 0755);
    std::string out;
    ASSERT_TRUE(RunConsoleCapture(nullptr, "fake-tool", {"-rf"}, 60000, out));
    EXPECT_EQ(out, "tool -rf\n");
}

TEST_F(ProgramRunners, RunAndWaitReportsTheExitCode)
{
    struct Case {
        std::vector<std::string> args;
        std::uint32_t timeoutMs;
        bool result;
    };
    // Exit code 0 alone gives true: text on either stream does not matter, and a time-out counts
    // as a failure.
    for (const Case& c : {Case{{"-c", "exit 0"}, 60000, true}, Case{{"-c", "exit 3"}, 60000, false},
                          Case{{"-c", "echo chatter; echo more >&2"}, kInfiniteTimeout, true},
                          Case{{"-c", "sleep 100"}, 1000, false}}) {
        const Observed seen = RunObserved(
            [&](ProcessSlot& slot, std::string&) { return RunAndWait(&slot, "/bin/sh", c.args, c.timeoutMs); });
        EXPECT_EQ(seen.result, c.result) << c.args[1];
        EXPECT_EQ(seen.slotAfter, 0);
        if (seen.published != 0) {
            EXPECT_FALSE(ProcessExists(seen.published));
        }
    }
}

TEST_F(ProgramRunners, AFailedChildsFirstLinesOfStandardErrorGoToTheRunLog)
{
    struct Case {
        const char* name;
        bool capture;  // RunConsoleCapture, else RunAndWait
        std::vector<std::string> args;
        std::uint32_t timeoutMs;
        std::vector<std::string> warnings;
    };
    TempDir dir;
    // Has no execute bit and is handed to /bin/sh as its first argument, yet the log line must
    // carry the script's name instead of "sh".
    const std::string script = dir.write("hook.sh", "echo 'from the hook' >&2; exit 1\n");
    // Lines are trimmed and blank ones skipped, and at most five are logged. In the control
    // character case the escape byte becomes a blank, and the Shift_JIS bytes come out as テスト. A
    // time-out adds its own message ahead of the child's lines.
    const std::vector<Case> cases = {
        {"FailureWithLines", false, {"-c", "echo out; printf 'first\\n\\n  second \\n' >&2; exit 2"}, 60000,
         {"sh: first", "sh: second"}},
        {"SuccessSaysNothing", false, {"-c", "echo chatter >&2"}, 60000, {}},
        {"FailureWithoutText", false, {"-c", "exit 4"}, 60000, {}},
        {"OnlyTheFirstFiveLines", false, {"-c", "for i in 1 2 3 4 5 6 7; do echo line$i >&2; done; exit 1"}, 60000,
         {"sh: line1", "sh: line2", "sh: line3", "sh: line4", "sh: line5"}},
        {"ControlCharactersAndLegacyText", false, {"-c", "printf 'a\\033[2Jb \\203\\145\\203\\130\\203\\147' >&2; exit 1"},
         60000, {"sh: a [2Jb テスト"}},
        {"ScriptRunByTheShellIsNamed", false, {script}, 60000, {"hook.sh: from the hook"}},
        {"TimeOut", false, {"-c", "echo waiting >&2; exec sleep 100"}, 1000,
         {"sh が 1 秒以内に終わらなかったため、終了させました。", "sh: waiting"}},
        // The caller of a capture reads standard error with the output and reports
        // the failure; only an end the runner forced is logged.
        {"CaptureFailure", true, {"-c", "echo partial; echo broken >&2; exit 3"}, 60000, {}},
        {"CaptureTimeOut", true, {"-c", "echo partial; exec sleep 100"}, 1000,
         {"sh が 1 秒以内に終わらなかったため、終了させました。"}},
        {"CaptureTooLarge", true, {"-c", "head -c 17000000 /dev/zero | tr '\\0' a; sleep 100"}, 60000,
         {"sh の出力が多すぎるため、終了させました。"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case, so warnings of one case cannot count for the next.
        LogCapture log;
        std::string out;
        if (c.capture)
            RunConsoleCapture(nullptr, "/bin/sh", c.args, c.timeoutMs, out);
        else
            RunAndWait(nullptr, "/bin/sh", c.args, c.timeoutMs);
        EXPECT_EQ(log.Texts(LOG_WARNING), c.warnings);
        EXPECT_TRUE(log.Texts(LOG_ERROR).empty());
    }
}

TEST_F(ProgramRunners, TimeOutEndsTheWholeGroup)
{
    TempDir dir;
    const std::string pidFile = dir.file("pid");
    // The grandchild ignores SIGTERM, so only the SIGKILL a second later ends it.
    EXPECT_FALSE(RunAndWait(nullptr, "/bin/sh",
                            {"-c", "sh -c 'trap \"\" TERM; echo $$ > \"$1\"; while :; do sleep 1; done' sh \"$1\" & wait",
                             "sh", pidFile},
                            1500));
    const std::string text = ReadFileForTest(pidFile);
    ASSERT_FALSE(text.empty());
    const pid_t grandchild = static_cast<pid_t>(std::stoi(text));
    // It is no longer our child, so it may take a moment for init to reap it.
    for (int i = 0; i < 500 && ProcessExists(grandchild); ++i) {
        std::string state = ReadFileForTest("/proc/" + std::to_string(grandchild) + "/stat");
        // In /proc/<pid>/stat the state letter follows the command name in parentheses, so ") Z"
        // marks a zombie.
        if (state.find(") Z") != std::string::npos)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const std::string state = ReadFileForTest("/proc/" + std::to_string(grandchild) + "/stat");
    // An empty text means the entry is gone. A zombie also passes, because it has ended and its
    // reaping is not the runner's work.
    EXPECT_TRUE(state.empty() || state.find(") Z") != std::string::npos) << state;
}

TEST_F(ProgramRunners, EndProgramStopsTheRunningChild)
{
    ProcessSlot slot;
    // Starts as true so that the false expected below can come only from the runner.
    std::atomic<bool> result{true};
    std::thread worker([&] { result = RunAndWait(&slot, "/bin/sleep", {"100"}, kInfiniteTimeout); });
    pid_t pid = 0;
    if (!WaitFor([&] { return (pid = slot.Get()) != 0; })) {
        // A thread must be joined before it is destroyed, or the program terminates, and FAIL
        // returns from the test.
        worker.join();
        FAIL() << "the child never started";
    }
    LogCapture log;
    EXPECT_TRUE(slot.EndProgram());
    worker.join();
    EXPECT_FALSE(result.load());
    // A stop is no failure of the program's.
    EXPECT_TRUE(log.Lines().empty());
    EXPECT_EQ(slot.Get(), 0);
    EXPECT_FALSE(ProcessExists(pid));
    // The slot is empty again, so there is nothing to end and the answer is false.
    EXPECT_FALSE(slot.EndProgram());
}

TEST_F(ProgramRunners, ChildOfAnIdleThreadRunsWithTheNormalPolicy)
{
    std::string out;
    int threadPolicy = -1;
    bool ok = false;
    std::thread idle([&] {
        sched_param param{};
        // A child inherits its parent thread's scheduling policy, so without a reset by the runner
        // chrt would report SCHED_IDLE. This ASSERT leaves only the lambda; ok then stays false
        // and fails the test below.
        ASSERT_EQ(::pthread_setschedparam(::pthread_self(), SCHED_IDLE, &param), 0);
        int policy = -1;
        ::pthread_getschedparam(::pthread_self(), &policy, &param);
        threadPolicy = policy;
        ok = RunConsoleCapture(nullptr, "/bin/sh", {"-c", "chrt -p $$"}, 60000, out);
    });
    idle.join();
    EXPECT_EQ(threadPolicy, SCHED_IDLE);
    ASSERT_TRUE(ok);
    EXPECT_NE(out.find("SCHED_OTHER"), std::string::npos) << out;
}

TEST_F(ProgramRunners, ADetachedProgramIsReapedOnceItEnds)
{
    TempDir dir;
    const std::string pidFile = dir.file("pid");
    // The pid goes to a .part file that is then renamed, so the loop below finds either no file or
    // a complete number.
    ASSERT_TRUE(StartDetachedProgram("/bin/sh", {"-c", "echo $$ > \"$1.part\"; mv \"$1.part\" \"$1\"", "sh", pidFile}));
    pid_t pid = 0;
    // Waits at most 2000 times 10 ms, about 20 seconds, as nothing reports when a detached program
    // has run.
    for (int i = 0; i < 2000 && pid == 0; ++i) {
        if (std::FILE* f = std::fopen(pidFile.c_str(), "r")) {
            if (std::fscanf(f, "%d", &pid) != 1)
                pid = 0;
            std::fclose(f);
        }
        if (pid == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_GT(pid, 0);
    // A child nobody reaps would stay as a zombie under /proc.
    for (int i = 0; i < 2000 && ProcessExists(pid); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(ProcessExists(pid));
    EXPECT_FALSE(StartDetachedProgram(dir.file("missing"), {}));
}

}  // namespace
