/*
 * Checks that ShellDeleteFile moves a file or a whole folder into the trash below XDG_DATA_HOME,
 * and returns false for a path that does not exist. Each test gets its own temp folder as home, so
 * it starts with an empty trash.
 */
#include "platform/ShellFile.h"

#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

namespace fs = std::filesystem;

namespace {

// The user's trash lives in the test folder: home and data folder both point
// there, so the file to delete is on the trash's own file system.
class ShellDelete : public ::testing::Test {
protected:
    // Stays the first member: the two overrides below build their values from it, and they are
    // destroyed before it.
    TempDir m_dir;
    ScopedEnv m_home {"HOME", m_dir.file("home")};
    ScopedEnv m_data {"XDG_DATA_HOME", m_dir.file("home/.local/share")};

    std::string Trash(const std::string& path) const { return m_dir.file("home/.local/share/Trash/" + path); }
};

TEST_F(ShellDelete, MovesAFileToTheTrashWithItsInfo)
{
    fs::create_directories(m_dir.file("home/.local/share"));
    const std::string file = m_dir.write("videos/動画 1.mp4", "movie");

    ASSERT_TRUE(ShellDeleteFile(file));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(ReadFileForTest(Trash("files/動画 1.mp4")), "movie");
    const std::string info = ReadFileForTest(Trash("info/動画 1.mp4.trashinfo"));
    EXPECT_NE(info.find("[Trash Info]"), std::string::npos) << info;
    EXPECT_NE(info.find("DeletionDate="), std::string::npos) << info;
}

TEST_F(ShellDelete, MovesAFolderAndRefusesAMissingPath)
{
    fs::create_directories(m_dir.file("home/.local/share"));
    m_dir.write("thum/160/a.jpg", "jpg");

    ASSERT_TRUE(ShellDeleteFile(m_dir.file("thum"), nullptr));
    EXPECT_FALSE(fs::exists(m_dir.file("thum")));
    EXPECT_EQ(ReadFileForTest(Trash("files/thum/160/a.jpg")), "jpg");
    EXPECT_FALSE(ShellDeleteFile(m_dir.file("missing.mp4")));
}

TEST_F(ShellDelete, CreatesAMissingDataFolderInsteadOfTrashingIntoTheWorkingFolder)
{
    const std::string file = m_dir.write("work/a.mp4", "movie");
    const fs::path before = fs::current_path();
    // A trash built on a relative path would land here, as work/files and work/info. The old
    // folder comes back before ASSERT_TRUE, which leaves the test at once when it fails.
    fs::current_path(m_dir.file("work"));
    const bool moved = ShellDeleteFile(file);
    fs::current_path(before);

    ASSERT_TRUE(moved);
    EXPECT_EQ(ReadFileForTest(Trash("files/a.mp4")), "movie");
    EXPECT_FALSE(fs::exists(m_dir.file("work/files")));
    EXPECT_FALSE(fs::exists(m_dir.file("work/info")));
    // The new data folder is closed to group and others: exactly mode 0700.
    EXPECT_EQ(fs::status(m_dir.file("home/.local/share")).permissions() & fs::perms::all, fs::perms::owner_all);
}

} // namespace
