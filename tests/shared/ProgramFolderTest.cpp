/*
 * Checks where the program believes its folder is: next to the running executable, or wherever
 * QUAZEL_HOME points. Each test sets the variable through a scope object, so the value in the
 * caller's environment does not decide the result. An override is accepted only if it is absolute
 * and exists.
 */
#include "shared/ProgramFolder.h"

#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>

TEST(ProgramFolder, IsTheExecutablesFolderEndingInSlash)
{
    ScopedEnv env("QUAZEL_HOME", nullptr);
    std::string folder, exe;
    ASSERT_TRUE(GetProgramFolder(true, folder));
    ASSERT_TRUE(GetProgramFolder(false, exe));
    EXPECT_EQ(folder.back(), '/');
    EXPECT_EQ(exe.substr(0, folder.size()), folder);
    // No slash follows the folder part, so the folder is the executable's direct parent.
    EXPECT_EQ(exe.find('/', folder.size()), std::string::npos);
}

TEST(ProgramFolder, QuazelHomeOverridesTheFolder)
{
    TempDir dir;
    ScopedEnv env("QUAZEL_HOME", dir.path().c_str());
    std::string folder;
    ASSERT_TRUE(GetProgramFolder(true, folder));
    EXPECT_EQ(folder, dir.path() + "/");
    // An empty text means there is nothing to complain about.
    EXPECT_TRUE(CheckProgramFolderOverride().empty());
}

TEST(ProgramFolder, RefusesAMissingOrRelativeQuazelHome)
{
    for (const char* bad : {"/nonexistent/quazel-home", "relative/folder"}) {
        ScopedEnv env("QUAZEL_HOME", bad);
        // A refused override must leave the output alone and be named in the message.
        std::string folder = "unchanged";
        EXPECT_FALSE(GetProgramFolder(true, folder)) << bad;
        EXPECT_EQ(folder, "unchanged");
        EXPECT_NE(CheckProgramFolderOverride().find(bad), std::string::npos);
    }
}
