#include "tests/support/FixtureFolder.h"

#include "shared/UniqueFd.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempProgramFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

std::string MadeFixtureFolder(const std::string& name, const std::vector<std::string>& maker)
{
    // Beside the program folder, as a plain path: tests compare paths the code
    // under test made absolute and plain with paths built from this one.
    const std::string beside = std::filesystem::path(BuiltProgramFolder() + "../").lexically_normal().string();
    const std::string folder = beside + name + "/";
    const UniqueFd lock(::open((beside + name + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    EXPECT_GE(lock.get(), 0);
    ::flock(lock.get(), LOCK_EX);
    if (::access((folder + ".complete").c_str(), F_OK) != 0) {
        std::vector<std::string> argv = maker;
        argv.push_back(folder);
        const ChildResult r = RunChild(argv);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        if (r.exitCode == 0) {
            const UniqueFd mark(::open((folder + ".complete").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
            EXPECT_GE(mark.get(), 0);
        }
    }
    // The lock goes with its descriptor.
    return folder;
}
