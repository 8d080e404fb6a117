#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/TempProgramFolder.h"

#include <gtest/gtest.h>

TEST(Start, PrintsVersionAndProgramFolder)
{
    const std::string folder = BuiltProgramFolder();
    const ChildResult r = RunChild({folder + "quazel"}, {{"QUAZEL_HOME", ""}});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("Quazel "), std::string::npos);
    EXPECT_NE(r.out.find("\n" + folder + "\n"), std::string::npos) << r.out;
}

TEST(Start, HonoursQuazelHomeAndRefusesAMissingOne)
{
    TempDir home;
    ChildResult r = RunChild({BuiltProgramFolder() + "quazel"}, {{"QUAZEL_HOME", home.path()}});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("\n" + home.path() + "/\n"), std::string::npos) << r.out;

    r = RunChild({BuiltProgramFolder() + "quazel"}, {{"QUAZEL_HOME", home.file("missing")}});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find(home.file("missing")), std::string::npos) << r.err;
}
