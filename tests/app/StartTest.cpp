/*
 * Runs the built program as a child process with a folder that does not exist and checks its exit
 * code and error text.
 */
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/TempProgramFolder.h"

#include <gtest/gtest.h>

TEST(Start, RefusesAMissingProgramFolder)
{
    TempDir home;
    const ChildResult r = RunChild({BuiltProgramFolder() + "quazel"}, {{"QUAZEL_HOME", home.file("missing")}});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find(home.file("missing")), std::string::npos) << r.err;
}
