// The folders a library's deletion must leave: the root, the home folder, the
// program folder and whatever holds them, as written or through links; folders
// inside them, and neighbours whose names merely begin alike, may go.
#include "library/document/ProtectedFolders.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

TEST(ProtectedFoldersTest, TheRootTheHomeAndTheProgramFolderAndWhatHoldsThemAreKept)
{
    TempDir tmp;
    const std::string home = tmp.file("home");
    const std::string program = tmp.file("opt/quazel/");
    for (const std::string& folder : {home + "/thum", program + "thum/lib", tmp.file("home2")})
        fs::create_directories(folder);
    fs::create_directory_symlink(home, tmp.file("link"));
    ScopedEnv homeEnv("HOME", home.c_str());

    const std::vector<std::string> kept = GetProtectedFolders(program);
    EXPECT_EQ(kept, (std::vector<std::string>{"/", home, program}));

    struct Case {
        std::string folder;
        bool refused;
    };
    const Case cases[] = {
        {"/", true},
        {"//", true},
        {home, true},
        {home + "/", true},
        {tmp.path(), true},
        {home + "/thum/..", true},
        {tmp.file("link"), true},
        {program, true},
        {tmp.file("opt/quazel"), true},
        {tmp.file("opt"), true},
        {program + "thum/lib", false},
        {program + "thum", false},
        {home + "/thum", false},
        {tmp.file("home2"), false},
        {tmp.file("missing/folder"), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WouldDeleteProtectedFolder(c.folder, kept), c.refused) << c.folder;
}

TEST(ProtectedFoldersTest, WithoutHomeTheUsersEntryNamesIt)
{
    ScopedEnv homeEnv("HOME", nullptr);
    const std::vector<std::string> kept = GetProtectedFolders({});
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0], "/");
    EXPECT_FALSE(kept[1].empty());
}

}  // namespace
