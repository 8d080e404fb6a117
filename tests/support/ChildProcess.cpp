/*
 * Starts a program with posix_spawn, its three standard streams tied to files, and polls for its
 * end against a deadline. RunChild does the whole round: it writes the input file, calls
 * StartChild, hands the pid to WaitChild, then reads the output files back. A caller of StartChild
 * must pass the pid to WaitChild itself, since that is where the child is reaped. Failures to
 * start or finish come back as negative values, which RunChild turns into exit codes.
 */
#include "tests/support/ChildProcess.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace {

// The environment of the child: this process's, with `env` applied.
std::vector<std::string> ChildEnvironment(const std::map<std::string, std::string>& env)
{
    std::vector<std::string> entries;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        // Every inherited entry that `env` names is dropped here, so the loop below can add a new
        // value without leaving a duplicate. With A=1 and B=1 inherited, an `env` of A="" and
        // B="2" leaves only B=2.
        if (env.find(name) == env.end())
            entries.push_back(text);
    }
    for (const auto& [name, value] : env) {
        if (!value.empty())
            entries.push_back(name + "=" + value);
    }
    return entries;
}

// The result borrows the strings' own buffers, so `texts` must outlive it and stay unchanged. The
// closing null is how exec-style calls find the end of the list.
std::vector<char*> Pointers(const std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    pointers.reserve(texts.size() + 1);
    for (const std::string& text : texts)
        pointers.push_back(const_cast<char*>(text.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

pid_t StartChild(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                 const std::string& inPath, const std::string& outPath, const std::string& errPath)
{
    if (argv.empty())
        return -1;
    // Kept in a named variable because `envp` only points into it until the spawn.
    const std::vector<std::string> environment = ChildEnvironment(env);
    std::vector<char*> args = Pointers(argv);
    std::vector<char*> envp = Pointers(environment);

    posix_spawn_file_actions_t actions;
    if (::posix_spawn_file_actions_init(&actions) != 0)
        return -1;
    bool ok = ::posix_spawn_file_actions_addopen(&actions, 0, inPath.c_str(), O_RDONLY, 0) == 0 &&
              ::posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600) == 0;
    // One shared descriptor keeps one file offset; opening the same file twice would let the two
    // streams overwrite each other.
    if (errPath == outPath)
        ok = ok && ::posix_spawn_file_actions_adddup2(&actions, 1, 2) == 0;
    else
        ok = ok && ::posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                                      0600) == 0;
    // A group of its own: a child that has to be killed takes what it started
    // (an X server, the program under test) with it instead of leaving them
    // running for the rest of the run.
    posix_spawnattr_t attributes;
    if (::posix_spawnattr_init(&attributes) != 0) {
        ::posix_spawn_file_actions_destroy(&actions);
        return -1;
    }
    // Group 0 means the child's own pid becomes the group id, which the kill of `-pid` in
    // WaitChild relies on.
    ok = ok && ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP) == 0 &&
         ::posix_spawnattr_setpgroup(&attributes, 0) == 0;
    pid_t pid = -1;
    // posix_spawn does not search PATH, so argv[0] has to be a path to the program.
    const int rc = ok ? ::posix_spawn(&pid, args[0], &actions, &attributes, args.data(), envp.data()) : -1;
    ::posix_spawnattr_destroy(&attributes);
    ::posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

int WaitChild(pid_t pid, std::chrono::milliseconds limit)
{
    // Zero and negative pids mean groups or any child to waitpid and kill, so they must not get
    // further.
    if (pid <= 0)
        return -1;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return status;
        if (done < 0 && errno != EINTR)
            return -1;
        // Checked after the poll, so a child that has already ended is reaped even with a limit of
        // zero.
        if (std::chrono::steady_clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Its group when it leads one (children of StartChild do), and itself.
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    // Blocks until the killed child is reaped, so no zombie is left; a signal merely restarts the
    // wait.
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    ADD_FAILURE() << "child " << pid << " did not end within " << limit.count() << " ms; it and its group were killed";
    return -1;
}

ChildResult RunChild(const std::vector<std::string>& argv,
                     const std::map<std::string, std::string>& env,
                     const std::string& input)
{
    // Output goes to files so that a chatty child can never block on a full pipe.
    TempDir dir;
    const std::string outPath = dir.file("out"), errPath = dir.file("err");
    const std::string inPath = dir.write("in", input);
    ChildResult result;
    const pid_t pid = StartChild(argv, env, inPath, outPath, errPath);
    if (pid < 0) {
        result.exitCode = 127;
        result.err = "cannot start " + (argv.empty() ? std::string() : argv[0]) + "\n";
        return result;
    }
    const int status = WaitChild(pid);
    // A child ended by a signal keeps the exit code -1. The raw status is encoded: on Linux, exit
    // code 3 arrives as 768.
    if (status >= 0 && WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    // Read after a timeout too, so what the child printed before it was killed is still returned.
    result.out = ReadFileForTest(outPath);
    result.err = ReadFileForTest(errPath);
    return result;
}

bool HasTool(const char* path)
{
    return ::access(path, X_OK) == 0;
}
