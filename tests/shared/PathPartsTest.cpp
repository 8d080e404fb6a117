/*
 * Pins down how a path is split into folder, name and extension and joined again, how a relative
 * path resolves against a base, and which mount point a path lies under. The splitting and
 * resolving cases are tables of plain strings and touch no files. The mount cases mostly hand
 * GetDriveRoot a made-up mount table, so their results do not depend on the machine. Only the live
 * test asks about the real mounts.
 */
#include "shared/PathParts.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// joined is kept apart from in because joining does not always restore the input: "/data/dir/"
// comes back as "/data/dir".
struct SplitCase {
    std::string in, folder, name, extension, joined;
};

class PathPartsSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(PathPartsSplit, SplitsAndJoinsBack)
{
    const auto& c = GetParam();
    const PathParts p = PathParts::FromPath(c.in);
    EXPECT_EQ(p.folder, c.folder);
    EXPECT_EQ(p.name, c.name);
    EXPECT_EQ(p.extension, c.extension);
    EXPECT_EQ(p.GetFullPath(), c.joined);
}

// One trailing slash is dropped before the split, so "/data/dir/" has the name "dir", while
// "/data/dir//" keeps an empty name. The last dot of the final component starts the extension,
// which leaves ".hidden" with no name at all; a dot in a folder does not count. A backslash is an
// ordinary character.
INSTANTIATE_TEST_SUITE_P(Cases, PathPartsSplit, ::testing::Values(
    SplitCase{"/data/Movie.MP4", "/data", "Movie", "MP4", "/data/Movie.MP4"},
    SplitCase{"/data/dir/", "/data", "dir", "", "/data/dir"},
    SplitCase{"/data/dir//", "/data/dir", "", "", "/data/dir/"},
    SplitCase{"name", "", "name", "", "name"},
    SplitCase{"/movie.avi", "/", "movie", "avi", "/movie.avi"},
    SplitCase{"/", "/", "", "", "/"},
    SplitCase{"a.b.c", "", "a.b", "c", "a.b.c"},
    SplitCase{".hidden", "", "", "hidden", ".hidden"},
    SplitCase{"/my.dir/file", "/my.dir", "file", "", "/my.dir/file"},
    SplitCase{"/data/表", "/data", "表", "", "/data/表"},
    SplitCase{"/data/ソ.mkv", "/data", "ソ", "mkv", "/data/ソ.mkv"},
    SplitCase{"/data/a\\b.mkv", "/data", "a\\b", "mkv", "/data/a\\b.mkv"},
    SplitCase{"/a b/動画.Mkv", "/a b", "動画", "Mkv", "/a b/動画.Mkv"},
    SplitCase{"rel/clip.webm", "rel", "clip", "webm", "rel/clip.webm"}));

TEST(PathParts, DefaultIsEmpty)
{
    const PathParts p;
    EXPECT_TRUE(p.folder.empty() && p.name.empty() && p.extension.empty());
    EXPECT_EQ(p.GetFullPath(), "");
}

TEST(PathParts, ExtensionKeepsItsCaseAndComparesLowered)
{
    const PathParts p = PathParts::FromPath("/v/Clip.MP4");
    // The stored extension keeps its capitals, so joining gives back the real file name; lowering
    // happens only in the value returned for comparison.
    EXPECT_EQ(p.GetFileName(), "Clip.MP4");
    EXPECT_EQ(p.GetExtensionLower(), "mp4");
}

TEST(PathParts, SetFileNameKeepsTheExtensionWhenTheNameHasNone)
{
    PathParts p = PathParts::FromPath("/v/old.avi");
    // "new" has no dot, so "avi" stays. The next name brings its own extension and is split at its
    // last dot.
    p.SetFileName("new");
    EXPECT_EQ(p.GetFullPath(), "/v/new.avi");
    p.SetFileName("Other.Part.MKV");
    EXPECT_EQ(p.name, "Other.Part");
    EXPECT_EQ(p.extension, "MKV");
    // Each setter changes its own part only; the folder is still the one from the first path.
    p.SetExtension("js");
    p.SetName("startup");
    EXPECT_EQ(p.GetFullPath(), "/v/startup.js");
}

TEST(PathParts, AssignFolderPathDropsTrailingSlashesButKeepsTheRoot)
{
    // Slashes are stripped down to a single one at most for the root: "///" becomes "/", since an
    // empty folder would make the path relative.
    const std::pair<std::string, std::string> cases[] = {
        {"/data//", "/data"}, {"/data", "/data"}, {"/", "/"}, {"///", "/"}, {"rel/", "rel"}, {"", ""},
    };
    for (const auto& [in, folder] : cases) {
        // Starts with a folder already set, so the empty input must really clear "/x".
        PathParts p = PathParts::FromPath("/x/startup.js");
        AssignFolderPath(p, in);
        EXPECT_EQ(p.folder, folder) << in;
    }
}

TEST(PathParts, ExistsForFilesAndFolders)
{
    TempDir dir;
    const std::string file = dir.write("sub/a.mp4", "x");
    EXPECT_TRUE(PathParts::FromPath(file).Exists());
    EXPECT_TRUE(PathParts::FromPath(dir.file("sub")).Exists());
    // The trailing slash is dropped in the split, so this asks about the same folder as the line
    // above.
    EXPECT_TRUE(PathParts::FromPath(dir.file("sub/")).Exists());
    EXPECT_FALSE(PathParts::FromPath(dir.file("sub/b.mp4")).Exists());
}

struct ResolveCase {
    std::string base, relative;
    bool ok;
    std::string out;
};

class ResolveRelative : public ::testing::TestWithParam<ResolveCase> {};

TEST_P(ResolveRelative, ResolvesAgainstTheBaseFolder)
{
    const auto& c = GetParam();
    // A marker value: a refused path must leave the output as it was.
    std::string out = "untouched";
    EXPECT_EQ(ResolveRelativePath(c.base, out, c.relative), c.ok);
    EXPECT_EQ(out, c.ok ? c.out : "untouched");
}

// What follows the last slash of the base is dropped, so "/opt/q/quazel" resolves from "/opt/q/".
// Two ".." steps reach the root and give "/x/"; a third has nowhere to go and fails. A bare
// ".hidden" and a path ending in ".." are refused too. An absolute path replaces the base, an
// empty one gives the base folder, and a trailing slash is kept.
INSTANTIATE_TEST_SUITE_P(Cases, ResolveRelative, ::testing::Values(
    ResolveCase{"/opt/q/quazel", "./thum/", true, "/opt/q/thum/"},
    ResolveCase{"/opt/q/quazel", "../data/", true, "/opt/data/"},
    ResolveCase{"/opt/q/quazel", "./a/../b", true, "/opt/q/b"},
    ResolveCase{"/opt/q/quazel", ".hidden", false, ""},
    ResolveCase{"/opt/q/quazel", "./thum/..", false, ""},
    ResolveCase{"/opt/q/quazel", "../../../x/", false, ""},
    ResolveCase{"/opt/q/quazel", "../../x/", true, "/x/"},
    ResolveCase{"/opt/q/quazel", "./Thum/Sheet.JPG", true, "/opt/q/Thum/Sheet.JPG"},
    ResolveCase{"/opt/q/quazel", "./a\\b/", true, "/opt/q/a\\b/"},
    ResolveCase{"/opt/q/quazel", "/srv/thum/", true, "/srv/thum/"},
    ResolveCase{"/opt/q/", "./x", true, "/opt/q/x"},
    ResolveCase{"/opt/q/quazel", "", true, "/opt/q/"},
    ResolveCase{"quazel", "./thum/", true, "thum/"}));

class DriveRoot : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Laid out like Linux's mountinfo, where the fifth field is the mount point and a space is
        // written as the octal escape \040. The third line therefore names "/media/usb 2". The
        // broken line stands before the last entry, so a parser that stops there would miss
        // "/mnt/net".
        m_mountInfo = m_dir.write("mountinfo",
            "22 1 8:1 / / rw,relatime - ext4 /dev/sda1 rw\n"
            "30 22 8:17 / /media/usb rw - vfat /dev/sdb1 rw\n"
            "31 22 8:33 / /media/usb\\0402 rw - vfat /dev/sdc1 rw\n"
            "broken line\n"
            "32 22 0:40 / /mnt/net rw - nfs host:/x rw\n");
    }
    std::string Root(const std::string& path) { return GetDriveRoot(path, m_mountInfo.c_str()); }

    TempDir m_dir;
    std::string m_mountInfo;
};

TEST_F(DriveRoot, IsTheLongestWholeFolderMountPrefix)
{
    EXPECT_EQ(Root("/media/usb/video/a.mp4"), "/media/usb");
    EXPECT_EQ(Root("/media/usb"), "/media/usb");
    // "/media/usb" matches the first characters but not a whole folder name, so only the root
    // mount is left.
    EXPECT_EQ(Root("/media/usb2/x.mp4"), "/");
    EXPECT_EQ(Root("/media/usb 2/x.mp4"), "/media/usb 2");
    EXPECT_EQ(Root("/mnt/net/a"), "/mnt/net");
    EXPECT_EQ(Root("/home/user/a.mp4"), "/");
}

TEST_F(DriveRoot, VolumePathsAndRelativePaths)
{
    // A path starting with "::" gives that prefix as its root, without a match in the table.
    EXPECT_EQ(Root("::USB16/videos/a.mp4"), "::");
    EXPECT_EQ(Root("videos/a.mp4"), "");
    EXPECT_EQ(Root(""), "");
    // A mount table that cannot be opened gives an empty root, not "/".
    EXPECT_EQ(GetDriveRoot("/a", m_dir.file("missing").c_str()), "");
}

TEST(DriveRootLive, FindsTheMountOfProc)
{
    // Needs a Linux system with proc mounted at its usual place, since no table is passed here.
    EXPECT_EQ(GetDriveRoot("/proc/self/status"), "/proc");
    EXPECT_EQ(GetDriveRoot("/"), "/");
}

} // namespace
