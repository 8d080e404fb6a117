#include "shared/ProgramFolder.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old, m_had = true;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (m_had)
            ::setenv(m_name, m_old.c_str(), 1);
        else
            ::unsetenv(m_name);
    }

private:
    const char* m_name;
    std::string m_old;
    bool m_had = false;
};

} // namespace

TEST(ProgramFolder, IsTheExecutablesFolderEndingInSlash)
{
    ScopedEnv env("QUAZEL_HOME", nullptr);
    std::string folder, exe;
    ASSERT_TRUE(GetProgramFolder(true, folder));
    ASSERT_TRUE(GetProgramFolder(false, exe));
    EXPECT_EQ(folder.back(), '/');
    EXPECT_EQ(exe.substr(0, folder.size()), folder);
    EXPECT_EQ(exe.find('/', folder.size()), std::string::npos);
}

TEST(ProgramFolder, QuazelHomeOverridesTheFolder)
{
    TempDir dir;
    ScopedEnv env("QUAZEL_HOME", dir.path().c_str());
    std::string folder;
    ASSERT_TRUE(GetProgramFolder(true, folder));
    EXPECT_EQ(folder, dir.path() + "/");
    EXPECT_TRUE(CheckProgramFolderOverride().empty());
}

TEST(ProgramFolder, RefusesAMissingOrRelativeQuazelHome)
{
    for (const char* bad : {"/nonexistent/quazel-home", "relative/folder"}) {
        ScopedEnv env("QUAZEL_HOME", bad);
        std::string folder = "unchanged";
        EXPECT_FALSE(GetProgramFolder(true, folder)) << bad;
        EXPECT_EQ(folder, "unchanged");
        EXPECT_NE(CheckProgramFolderOverride().find(bad), std::string::npos);
    }
}
