#include "tests/support/ChildProcess.h"

#include "tests/support/TempDir.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fcntl.h>

int StartChild(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
               const std::string& inPath, const std::string& outPath, const std::string& errPath)
{
    const pid_t pid = ::fork();
    if (pid != 0)
        return pid;
    for (const auto& [k, v] : env) {
        if (v.empty())
            ::unsetenv(k.c_str());
        else
            ::setenv(k.c_str(), v.c_str(), 1);
    }
    const int in = ::open(inPath.c_str(), O_RDONLY);
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = errPath == outPath ? out : ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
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
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    result.out = ReadFileForTest(outPath);
    result.err = ReadFileForTest(errPath);
    return result;
}
