// Runs a program with arguments (no shell) for a test and collects what it
// printed on standard output and standard error, and how it ended.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

// Whether the program at `path` is installed and can be run.
bool HasTool(const char* path);

struct ChildResult {
    int exitCode = -1;   // -1 when the program did not end normally (or in time)
    std::string out;
    std::string err;
};

// The longest a test waits for a child it runs: far below the test runner's limit,
// so that a child that hangs fails its test instead of stopping the whole run.
inline constexpr std::chrono::seconds kChildWaitLimit{120};

// The sqlite3 shell's "-cmd" that lets it wait for a library the program is
// writing at that moment, as the program's own connection does, instead of
// failing at once with "database is locked".
inline constexpr const char* kSqliteBusyTimeout = ".timeout 60000";

// Starts the program with its standard input read from `inPath` and its
// output written to `outPath` and `errPath` (which may be the same file);
// `env` as for RunChild. The caller waits for the returned process (WaitChild);
// -1 when it could not be started. The child leads a process group of its own.
// The test process has threads, so the child is made with posix_spawn: nothing
// runs between the fork and the program that could wait for a lock another
// thread held at that moment.
pid_t StartChild(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                 const std::string& inPath, const std::string& outPath, const std::string& errPath);

// Waits for the child at most `limit`; a child still running then is killed
// with its process group, reaped and reported as a test failure. The wait
// status, or -1 when the child did not end in time (or `pid` is not a child).
int WaitChild(pid_t pid, std::chrono::milliseconds limit = kChildWaitLimit);

// `env` entries are set (or, with an empty value, removed) in the child only.
// A program that cannot be started gives exit code 127, as a shell reports it.
ChildResult RunChild(const std::vector<std::string>& argv,
                     const std::map<std::string, std::string>& env = {},
                     const std::string& input = {});
