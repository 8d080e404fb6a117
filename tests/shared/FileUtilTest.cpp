/*
 * Tests the file helpers on real files: text for sizes, times and numbers, file names, reading,
 * folder trees, copying and moving. Most tests work in a temporary folder and compare its full
 * list of entries afterwards, so leftover backups or partial copies show up. The AcrossFileSystems
 * fixture pairs a folder in /dev/shm with one in the working folder, because a rename cannot cross
 * file systems and the move has to copy instead.
 */
#include "shared/FileUtil.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Uses lstat, so a dangling link counts as there; with stat it would look as if it had been
// removed.
bool IsThere(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// A folder on another file system than the build folder: tmpfs in /dev/shm.
class ShmDir {
public:
    ShmDir()
    {
        // mkdtemp writes the real name over the X's, so the pattern must be a writable array. On
        // failure m_path stays empty, which makes the fixture skip its tests.
        char pattern[] = "/dev/shm/qztest-XXXXXX";
        if (::mkdtemp(pattern) != nullptr)
            m_path = pattern;
    }
    ~ShmDir()
    {
        // The form with an error code does not throw for a file system error, which a destructor
        // must not let out.
        std::error_code ec;
        if (!m_path.empty())
            fs::remove_all(m_path, ec);
    }
    // Two copies would both remove the same folder.
    ShmDir(const ShmDir&) = delete;
    ShmDir& operator=(const ShmDir&) = delete;
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

// st starts zeroed, so a path that cannot be looked up gives device 0.
dev_t DeviceOf(const std::string& path)
{
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_dev;
}

// A temporary folder inside the build folder (the tests' working folder), so
// that a move from /dev/shm crosses file systems.
class BuildDir {
public:
    BuildDir()
    {
        std::string pattern = fs::current_path().string() + "/qzfiles-XXXXXX";
        if (::mkdtemp(pattern.data()) != nullptr)
            m_path = pattern;
    }
    ~BuildDir()
    {
        std::error_code ec;
        if (!m_path.empty())
            fs::remove_all(m_path, ec);
    }
    BuildDir(const BuildDir&) = delete;
    BuildDir& operator=(const BuildDir&) = delete;
    std::string file(const std::string& name) const { return m_path + "/" + name; }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

// For the two folder classes above, which have no write method of their own. An ASSERT in here
// ends only this helper, not the test.
void WriteFile(const std::string& path, const std::string& content)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    std::fwrite(content.data(), 1, content.size(), f);
    std::fclose(f);
}

} // namespace

// ---- Formats --------------------------------------------------------------

TEST(Formats, ByteSizes)
{
    // The unit is chosen before rounding: 1048575 is below one MB and so shows as 1024.00KB. TB is
    // the largest unit, so INT64_MAX gives 2^63 / 2^40 = 8388608. Negative sizes are plain numbers
    // without a unit.
    const std::pair<std::int64_t, std::string> cases[] = {
        {0, "0"}, {1023, "1023"}, {1024, "1.00KB"}, {1536, "1.50KB"}, {1048575, "1024.00KB"},
        {1048576, "1.00MB"}, {1073741824, "1.00GB"}, {(std::int64_t(1) << 40) - 1, "1024.00GB"},
        {std::int64_t(1) << 40, "1.00TB"}, {std::int64_t(5) << 40, "5.00TB"},
        {-1, "-1"}, {-5000, "-5000"}, {-(std::int64_t(1) << 40), "-1099511627776"},
        {INT64_MAX, "8388608.00TB"},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(FormatByteSize(bytes), text) << bytes;
}

TEST(Formats, ByteSizesUseAPointUnderAGermanLocale)
{
    // Qt sets the C library's locale from the user's environment; the text
    // must not change with it.
    const std::string old = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "scripts/install-deps generates de_DE.UTF-8";
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.2f", 1.5);
    const std::string kb = FormatByteSize(1536);
    // 3 × 2^39 bytes are one and a half TB, so this text needs a decimal sign too.
    const std::string tb = FormatByteSize(std::int64_t(3) << 39);
    // The locale belongs to the whole process, so it is put back before anything is checked. old
    // is a copy because a later setlocale may overwrite the text returned earlier.
    std::setlocale(LC_ALL, old.c_str());
    EXPECT_STREQ(probe, "1,50");  // the locale is really in force
    EXPECT_EQ(kb, "1.50KB");
    EXPECT_EQ(tb, "1.50TB");
}

TEST(Formats, Durations)
{
    // Hours go on past 99 instead of turning into days. INT32_MAX is 596523 hours and 847 seconds,
    // that is 14:07. A negative length is shown as unknown.
    const std::pair<std::int32_t, std::string> cases[] = {
        {0, "00:00:00"}, {59, "00:00:59"}, {3600, "01:00:00"}, {3661, "01:01:01"},
        {360000, "100:00:00"}, {-1, "--:--:--"}, {-59, "--:--:--"},
        {-3661, "--:--:--"}, {INT32_MAX, "596523:14:07"}, {INT32_MIN, "--:--:--"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(FormatDuration(seconds), text) << seconds;
}

TEST(Formats, Base36)
{
    struct Case {
        std::uint32_t value;
        int width;
        std::string text;
    };
    // Short numbers are filled with zeros and long ones keep only their last digits: 1296 is "100"
    // in base 36, so two places show "00".
    const Case cases[] = {
        {35, 2, "0z"}, {36, 2, "10"}, {1296, 2, "00"}, {0, 3, "000"}, {UINT32_MAX, 7, "1z141z3"},
        {UINT32_MAX, 1, "3"}, {10, 1, "a"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatBase36(c.value, c.width), c.text) << c.value << "/" << c.width;
}

// ---- Names ----------------------------------------------------------------

TEST(FileNames, ValidityAndSafeNames)
{
    EXPECT_FALSE(IsValidFileName("a|b"));
    EXPECT_FALSE(IsValidFileName("a\\b"));
    EXPECT_FALSE(IsValidFileName("dir/b"));
    EXPECT_TRUE(IsValidFileName("動画 (1).mp4"));
    EXPECT_EQ(MakeSafeFileName("a:b?c"), "a_b_c");
    // Each of the nine forbidden characters becomes one underscore, while the bytes of the
    // Japanese character stay as they are.
    EXPECT_EQ(MakeSafeFileName("*?<>:/|\"\\表"), "_________表");
}

TEST(FileNames, TrimTrailingSlashes)
{
    // The root keeps its one slash, and a backslash at the end stays, whatever the function's name
    // suggests.
    const std::pair<std::string, std::string> cases[] = {
        {"/data///", "/data"}, {"/data", "/data"}, {"/", "/"}, {"//", "/"}, {"", ""}, {"a\\", "a\\"},
    };
    for (auto [in, out] : cases) {
        std::string text = in;
        TrimTrailingBackslashes(text);
        EXPECT_EQ(text, out) << in;
    }
}

TEST(FileNames, TempFileIsCreatedEmptyInTheTemporaryFolder)
{
    TempDir dir;
    const char* old = std::getenv("TMPDIR");
    // Copied because the pointer from getenv may no longer be valid after setenv.
    const std::string saved = old ? old : "";
    ::setenv("TMPDIR", (dir.path() + "/").c_str(), 1);
    std::string name;
    const bool made = MakeTempFileName(name);
    // Restored before the first assertion, so a failure cannot leave later tests with a removed
    // folder.
    old ? ::setenv("TMPDIR", saved.c_str(), 1) : ::unsetenv("TMPDIR");
    ASSERT_TRUE(made);
    // TMPDIR was set with a slash at its end; the name must still have just one before "~sm".
    EXPECT_EQ(name.substr(0, dir.path().size() + 4), dir.path() + "/~sm");
    EXPECT_TRUE(IsThere(name));
    EXPECT_EQ(ReadWholeFile(name), std::string());
}

// ---- Reading --------------------------------------------------------------

TEST(Files, ReadWholeFileReadsRegularFilesOnly)
{
    TempDir dir;
    // The length is given because the text holds a zero byte: three single bytes, two characters
    // of three bytes and the newline make 10.
    const std::string content("a\0b動画\n", 10);
    EXPECT_EQ(ReadWholeFile(dir.write("a.txt", content)), content);
    // An empty file gives an empty string, not nullopt, which is kept for failures.
    EXPECT_EQ(ReadWholeFile(dir.write("empty", "")), std::string());
    EXPECT_EQ(ReadWholeFile(dir.file("missing")), std::nullopt);
    EXPECT_EQ(ReadWholeFile(dir.path()), std::nullopt);
    EXPECT_EQ(ReadWholeFile("/dev/null"), std::nullopt);
    // A FIFO without a writer: returns at once instead of waiting.
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    EXPECT_EQ(ReadWholeFile(dir.file("fifo")), std::nullopt);
    // As a C string this name would end at the zero byte and open a.txt, which exists, so it must
    // be refused.
    EXPECT_EQ(ReadWholeFile(dir.file("a.txt") + std::string(1, '\0') + "x"), std::nullopt);
}

// ---- Folders --------------------------------------------------------------

TEST(Folders, CreateFolderTreeCreatesEveryMissingFolder)
{
    TempDir dir;
    ASSERT_TRUE(CreateFolderTree(dir.file("a")));
    // A slash at the end does no harm, and several levels are made in one call.
    EXPECT_TRUE(CreateFolderTree(dir.file("a/b/c/")));
    EXPECT_TRUE(fs::is_directory(dir.file("a/b/c")));
    EXPECT_FALSE(CreateFolderTree(dir.file("a/b/c")));  // nothing left to create
    dir.write("file", "x");
    // A regular file stands where a folder is needed.
    EXPECT_FALSE(CreateFolderTree(dir.file("file/sub")));
}

TEST(Folders, RemoveFolderTreeSparesWhatLinksPointTo)
{
    TempDir dir;
    dir.write("outside/keep.txt", "keep");
    dir.write("outside/inner/deep.txt", "deep");
    dir.write("tree/a.jpg", "a");
    dir.write("tree/sub/b.jpg", "b");
    // Links at the top and deeper in the tree, to a folder, to a file and to nothing: each must be
    // removed itself without being followed.
    fs::create_directory_symlink(dir.file("outside"), dir.file("tree/folderlink"));
    fs::create_directory_symlink(dir.file("outside"), dir.file("tree/sub/nested"));
    fs::create_symlink(dir.file("outside/keep.txt"), dir.file("tree/filelink"));
    fs::create_symlink(dir.file("nowhere"), dir.file("tree/dangling"));

    EXPECT_TRUE(RemoveFolderTree(dir.file("tree")));
    EXPECT_FALSE(IsThere(dir.file("tree")));
    EXPECT_EQ(ReadFileForTest(dir.file("outside/keep.txt")), "keep");
    EXPECT_EQ(ReadFileForTest(dir.file("outside/inner/deep.txt")), "deep");
}

TEST(Folders, RemoveFolderTreeOfALinkRemovesOnlyTheLink)
{
    TempDir dir;
    dir.write("outside/keep.txt", "keep");
    fs::create_directory_symlink(dir.file("outside"), dir.file("link"));
    // With the slash at its end the system would resolve the link to its target folder, so the
    // name must be handled without it.
    EXPECT_TRUE(RemoveFolderTree(dir.file("link/")));
    EXPECT_FALSE(IsThere(dir.file("link")));
    EXPECT_EQ(ReadFileForTest(dir.file("outside/keep.txt")), "keep");
    EXPECT_FALSE(RemoveFolderTree(dir.file("missing")));
    // A regular file is no folder tree: the call fails and the file stays.
    EXPECT_FALSE(RemoveFolderTree(dir.write("plain.txt", "x")));
    EXPECT_TRUE(IsThere(dir.file("plain.txt")));
}

TEST(Folders, DeleteFileRetry)
{
    TempDir dir;
    const std::string file = dir.write("a.mp4", "x");
    ::chmod(file.c_str(), 0444);
    // The file is read-only, but on Linux the right to delete a file comes from its folder.
    EXPECT_TRUE(DeleteFileRetry(file));
    EXPECT_FALSE(IsThere(file));
    EXPECT_TRUE(DeleteFileRetry(file));  // already gone counts as deleted
    fs::create_directory(dir.file("folder"));
    EXPECT_FALSE(DeleteFileRetry(dir.file("folder")));
    EXPECT_TRUE(IsThere(dir.file("folder")));
}

// ---- Copy and move ----------------------------------------------------------

TEST(Files, CopyFileRetryReplacesTheTargetAndKeepsTimeAndMode)
{
    TempDir dir;
    const std::string source = dir.write("src.mp4", std::string(300000, 'n'));
    const std::string target = dir.write("dst.mp4", "old");
    ::chmod(source.c_str(), 0640);
    // The first entry is the access time, the second the modification time, which the copy must
    // carry over.
    const struct timespec times[2] = {{1000000000, 0}, {1200000000, 500}};
    ASSERT_EQ(::utimensat(AT_FDCWD, source.c_str(), times, 0), 0);

    EXPECT_TRUE(CopyFileRetry(source, target));
    EXPECT_EQ(ReadFileForTest(target), std::string(300000, 'n'));
    EXPECT_EQ(ReadFileForTest(source), std::string(300000, 'n'));
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    // The mask drops the file type and keeps the permission bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_mtim.tv_sec, 1200000000);
    // Only the two files remain, so no temporary copy was left behind.
    EXPECT_EQ(FolderEntries(dir.path()), (std::set<std::string>{"dst.mp4", "src.mp4"}));
    EXPECT_TRUE(CopyFileRetry(source, dir.file("new.mp4")));
    EXPECT_EQ(ReadFileForTest(dir.file("new.mp4")), std::string(300000, 'n'));
}

TEST(Files, CopyFromAFifoOrFolderFailsAtOnceAndLeavesNothing)
{
    TempDir dir;
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    fs::create_directory(dir.file("folder"));
    dir.write("dst", "old");
    // Opening a FIFO without a writer would block, so the source's type has to be known before the
    // copy starts. The old target must outlive both failures.
    EXPECT_FALSE(CopyFileRetry(dir.file("fifo"), dir.file("dst")));
    EXPECT_FALSE(CopyFileRetry(dir.file("folder"), dir.file("dst")));
    EXPECT_EQ(ReadFileForTest(dir.file("dst")), "old");
    EXPECT_EQ(FolderEntries(dir.path()), (std::set<std::string>{"dst", "fifo", "folder"}));
}

TEST(Files, SafeCopyFromAMissingSourceKeepsTheOldTargetAndNoBackup)
{
    TempDir dir;
    const std::string target = dir.write("lib.qz", "old library");
    // The target may not be touched or moved aside for good before the source has proved usable.
    EXPECT_FALSE(SafeCopyFile(dir.file("missing.qz"), target));
    EXPECT_EQ(ReadFileForTest(target), "old library");
    EXPECT_EQ(FolderEntries(dir.path()), (std::set<std::string>{"lib.qz"}));
}

TEST(Files, SafeCopyReplacesAnExistingTarget)
{
    TempDir dir;
    const std::string source = dir.write("~lib.bak", "backup");
    const std::string target = dir.write("lib.qz", "broken");
    EXPECT_TRUE(SafeCopyFile(source, target));
    EXPECT_EQ(ReadFileForTest(target), "backup");
    // A copy keeps its source, here itself a file named like a backup, and adds no other.
    EXPECT_EQ(FolderEntries(dir.path()), (std::set<std::string>{"lib.qz", "~lib.bak"}));
}

TEST(Files, MoveNeverReplacesAnExistingFile)
{
    TempDir dir;
    const std::string source = dir.write("a.mp4", "source");
    const std::string target = dir.write("b.mp4", "target");
    // A taken name makes the move fail with both files unchanged; callers that want to replace a
    // file use SafeMoveFile.
    EXPECT_FALSE(MoveFileRetry(source, target, 2));
    EXPECT_EQ(ReadFileForTest(source), "source");
    EXPECT_EQ(ReadFileForTest(target), "target");
    EXPECT_FALSE(MoveFileRetry(dir.file("missing"), dir.file("c.mp4"), 2));
    EXPECT_TRUE(MoveFileRetry(source, dir.file("c.mp4"), 2));
    EXPECT_FALSE(IsThere(source));
    EXPECT_EQ(ReadFileForTest(dir.file("c.mp4")), "source");
    fs::create_directory(dir.file("folder"));
    // Folders can be moved as well as files.
    EXPECT_TRUE(MoveFileRetry(dir.file("folder"), dir.file("moved"), 1));
    EXPECT_TRUE(fs::is_directory(dir.file("moved")));
}

// Gives each test one folder on either side of a file system border. Without /dev/shm the tests
// are skipped; if both folders lie on the same device they fail, since a plain rename would then
// pass without the copying being tested.
class AcrossFileSystems : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (m_shm.path().empty())
            GTEST_SKIP() << "/dev/shm is not available";
        ASSERT_FALSE(m_build.path().empty());
        ASSERT_NE(DeviceOf(m_shm.path()), DeviceOf(m_build.path())) << "no second file system";
    }
    std::string Shm(const std::string& name) const { return m_shm.path() + "/" + name; }

    ShmDir m_shm;
    BuildDir m_build;
};

TEST_F(AcrossFileSystems, MoveCopiesChecksAndDeletesTheSource)
{
    const std::string source = Shm("clip.mp4");
    // The 7 extra bytes keep the size from being a multiple of any usual buffer size, so the last
    // piece copied is a short one.
    const std::string data(5 * 1024 * 1024 + 7, 'v');
    WriteFile(source, data);
    const struct timespec times[2] = {{1000000000, 0}, {1300000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, source.c_str(), times, 0), 0);

    EXPECT_TRUE(MoveFileRetry(source, m_build.file("clip.mp4"), 2));
    EXPECT_FALSE(IsThere(source));
    EXPECT_EQ(ReadFileForTest(m_build.file("clip.mp4")), data);
    struct stat st {};
    ASSERT_EQ(::stat(m_build.file("clip.mp4").c_str(), &st), 0);
    // A rename would keep the time by itself; here the copy has to set it.
    EXPECT_EQ(st.st_mtim.tv_sec, 1300000000);
    EXPECT_EQ(FolderEntries(m_build.path()), (std::set<std::string>{"clip.mp4"}));
}

TEST_F(AcrossFileSystems, MoveOntoAnExistingFileChangesNothing)
{
    WriteFile(Shm("a.mp4"), "source");
    WriteFile(m_build.file("a.mp4"), "target");
    // The rule of never replacing a file must hold for the copying way too, where no rename can
    // refuse.
    EXPECT_FALSE(MoveFileRetry(Shm("a.mp4"), m_build.file("a.mp4"), 2));
    EXPECT_EQ(ReadFileForTest(Shm("a.mp4")), "source");
    EXPECT_EQ(ReadFileForTest(m_build.file("a.mp4")), "target");
    EXPECT_EQ(FolderEntries(m_build.path()), (std::set<std::string>{"a.mp4"}));
}

TEST_F(AcrossFileSystems, SafeMoveReplacesTheTargetWithoutABackup)
{
    WriteFile(Shm("staging"), "new content");
    WriteFile(m_build.file("lib.qz"), "old content");
    // Unlike MoveFileRetry, this one replaces the target, and no copy of the old content may stay
    // beside it.
    EXPECT_TRUE(SafeMoveFile(Shm("staging"), m_build.file("lib.qz")));
    EXPECT_FALSE(IsThere(Shm("staging")));
    EXPECT_EQ(ReadFileForTest(m_build.file("lib.qz")), "new content");
    EXPECT_EQ(FolderEntries(m_build.path()), (std::set<std::string>{"lib.qz"}));
}

TEST(Files, SafeMoveReplacesOrFailsWithoutLeavingABackup)
{
    TempDir dir;
    dir.write("staging", "new");
    dir.write("dst.qzk", "old");
    EXPECT_TRUE(SafeMoveFile(dir.file("staging"), dir.file("dst.qzk")));
    EXPECT_EQ(ReadFileForTest(dir.file("dst.qzk")), "new");
    // The failed second move must leave the "new" content of the first one in place.
    EXPECT_FALSE(SafeMoveFile(dir.file("staging"), dir.file("dst.qzk")));  // source gone
    EXPECT_EQ(ReadFileForTest(dir.file("dst.qzk")), "new");
    // The target need not exist beforehand.
    EXPECT_TRUE(SafeMoveFile(dir.file("dst.qzk"), dir.file("fresh.qzk")));
    EXPECT_EQ(FolderEntries(dir.path()), (std::set<std::string>{"fresh.qzk"}));
}
