// Runs a program with arguments (no shell) for a test and collects what it
// printed on standard output and standard error, and how it ended.
#pragma once

#include <map>
#include <string>
#include <vector>

struct ChildResult {
    int exitCode = -1;   // -1 when the program did not end normally
    std::string out;
    std::string err;
};

// Starts the program with its standard input read from `inPath` and its
// output written to `outPath` and `errPath` (which may be the same file);
// `env` as for RunChild. The caller waits for the returned process.
int StartChild(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
               const std::string& inPath, const std::string& outPath, const std::string& errPath);

// `env` entries are set (or, with an empty value, removed) in the child only.
ChildResult RunChild(const std::vector<std::string>& argv,
                     const std::map<std::string, std::string>& env = {},
                     const std::string& input = {});
