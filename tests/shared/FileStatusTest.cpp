/*
 * Checks the small helpers around stat and lstat in pairs: the ones for paths follow a symbolic
 * link, the ones for links look at the link itself. One set of entries is made afresh for every
 * case, and a table states the four answers for each name. Two more tests cover the returned stat
 * data and the errno left by a failure.
 */
#include "shared/FileStatus.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace {

// The four answers come in the order in which the table below lists them.
struct StatusCase {
    std::string name;
    bool pathExists, linkExists, pathIsFolder, pathIsFile;
};

class FileStatusOf : public ::testing::TestWithParam<StatusCase> {
protected:
    void SetUp() override
    {
        m_dir.write("file", "abc");
        ASSERT_EQ(::mkdir(m_dir.file("folder").c_str(), 0755), 0);
        // The targets are relative, so they are resolved from the folder that holds the link,
        // wherever that is.
        ASSERT_EQ(::symlink("file", m_dir.file("link-to-file").c_str()), 0);
        ASSERT_EQ(::symlink("folder", m_dir.file("link-to-folder").c_str()), 0);
        ASSERT_EQ(::symlink("missing", m_dir.file("dangling-link").c_str()), 0);
    }
    TempDir m_dir;
};

TEST_P(FileStatusOf, FollowsLinksOnlyWhereTheNameSaysSo)
{
    const StatusCase& c = GetParam();
    const std::string path = m_dir.file(c.name);
    EXPECT_EQ(PathExists(path), c.pathExists);
    EXPECT_EQ(LinkExists(path), c.linkExists);
    EXPECT_EQ(PathIsFolder(path), c.pathIsFolder);
    EXPECT_EQ(PathIsFile(path), c.pathIsFile);
    // The optional must be filled exactly when the matching yes-or-no helper says yes.
    EXPECT_EQ(StatPath(path).has_value(), c.pathExists);
    EXPECT_EQ(StatLink(path).has_value(), c.linkExists);
}

// The dangling link is the one row where the path and link answers differ.
INSTANTIATE_TEST_SUITE_P(Cases, FileStatusOf, ::testing::Values(
    StatusCase{"file", true, true, false, true},
    StatusCase{"folder", true, true, true, false},
    StatusCase{"link-to-file", true, true, false, true},
    StatusCase{"link-to-folder", true, true, true, false},
    StatusCase{"dangling-link", false, true, false, false},
    StatusCase{"missing", false, false, false, false},
    StatusCase{"file/below-a-file", false, false, false, false}));

TEST(FileStatus, StatLinkSeesTheLinkAndStatPathItsTarget)
{
    TempDir dir;
    dir.write("file", "12345");
    ASSERT_EQ(::symlink("file", dir.file("link").c_str()), 0);
    const auto link = StatLink(dir.file("link"));
    const auto target = StatPath(dir.file("link"));
    ASSERT_TRUE(link && target);
    EXPECT_TRUE(S_ISLNK(link->st_mode));
    EXPECT_TRUE(S_ISREG(target->st_mode));
    // 5 is the length of the target's content; the link's own size would be 4, the length of
    // "file".
    EXPECT_EQ(target->st_size, 5);
}

TEST(FileStatus, FailureLeavesTheReasonInErrno)
{
    TempDir dir;
    dir.write("file", "");
    // Cleared first, so that the code found below must come from the call under test.
    errno = 0;
    EXPECT_FALSE(StatPath(dir.file("missing")));
    EXPECT_EQ(errno, ENOENT);
    // Going below a regular file gives ENOTDIR, not ENOENT, so a caller can tell the two failures
    // apart.
    EXPECT_FALSE(StatLink(dir.file("file/below")));
    EXPECT_EQ(errno, ENOTDIR);
}

}  // namespace
