/*
 * Exercises WriteAll on raw descriptors and WriteFileAtomically on paths inside a temporary
 * folder. The atomic cases look at the target's content, its permission bits, and the full listing
 * of the folder, where a forgotten temporary file would show as an extra name. Both forms of the
 * atomic call are covered: one takes the finished content, the other a callback that writes to a
 * descriptor and reports success. A test that changes the umask does so through a scope object,
 * because the mask belongs to the whole process.
 */
#include "shared/FileWrite.h"

#include "shared/UniqueFd.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// Uses lstat, so a symbolic link reports its own bits and not its target's. A path that cannot be
// examined gives 0, which matches none of the modes expected below.
mode_t ModeOf(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Sets the process's umask for the scope of one test.
class UmaskScope {
public:
    // umask returns the mask it replaces, and that is the value the destructor puts back.
    explicit UmaskScope(mode_t mask) : m_old(::umask(mask)) {}
    ~UmaskScope() { ::umask(m_old); }
    UmaskScope(const UmaskScope&) = delete;
    UmaskScope& operator=(const UmaskScope&) = delete;

private:
    mode_t m_old;
};

// A pipe holds far less than this, so the writer sees short writes until the
// reader has taken everything.
TEST(WriteAll, WritesEverythingThroughShortWrites)
{
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    UniqueFd readEnd(ends[0]);
    UniqueFd writeEnd(ends[1]);
    // 3,145,745 bytes, not a multiple of the 4096-byte read buffer. The pattern repeats every 251
    // bytes, which does not divide 4096 either, so a lost or repeated block changes the content.
    std::string bytes(3 * 1024 * 1024 + 17, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7 % 251);

    std::string received;
    // Reading needs its own thread: once the pipe is full, the writer blocks until someone drains
    // it.
    std::thread reader([&] {
        char buffer[4096];
        // Zero means end of file and ends the loop. An interrupted read is tried again, and
        // another error gives up.
        for (ssize_t n; (n = ::read(readEnd.get(), buffer, sizeof buffer)) != 0;) {
            if (n > 0)
                received.append(buffer, static_cast<std::size_t>(n));
            else if (errno != EINTR)
                break;
        }
    });
    const bool written = WriteAll(writeEnd.get(), bytes);
    // Closes the last write end so that the reader sees end of file. If it stayed open, read would
    // wait for more and join would never return.
    writeEnd = UniqueFd();
    reader.join();
    EXPECT_TRUE(written);
    EXPECT_EQ(received, bytes);
}

TEST(WriteAll, FailsOnADescriptorThatCannotBeWritten)
{
    UniqueFd readOnly(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(readOnly);
    // Cleared first, so the EBADF below can only come from this write.
    errno = 0;
    EXPECT_FALSE(WriteAll(readOnly.get(), "abc"));
    EXPECT_EQ(errno, EBADF);
    // Nothing has to be written for empty input, so even this descriptor gives success.
    EXPECT_TRUE(WriteAll(readOnly.get(), ""));
}

TEST(WriteFileAtomically, CreatesANewFileWithThePermissionsOfAnyNewFile)
{
    TempDir dir;
    // A new file normally starts from 0666, and 0666 without the bits of 027 is 0640.
    const UmaskScope mask(027);
    ASSERT_TRUE(WriteFileAtomically(dir.file("new.ini"), "[a]\nb=1\n"));
    EXPECT_EQ(ReadFileForTest(dir.file("new.ini")), "[a]\nb=1\n");
    EXPECT_EQ(ModeOf(dir.file("new.ini")), 0640u);
    EXPECT_EQ(FolderEntries(dir.path()), (std::set<std::string>{"new.ini"}));
}

TEST(WriteFileAtomically, ReplacesAFileAndKeepsItsPermissions)
{
    TempDir dir;
    // The old content is longer than the new, so a file overwritten in place without truncation
    // would show a leftover tail.
    const std::string path = dir.write("keys.qzk", "old content that is longer");
    // chmod ignores the umask, and 0604 is not what a common umask such as 022 would give, so
    // finding it again shows that the mode was carried over.
    ASSERT_EQ(::chmod(path.c_str(), 0604), 0);
    ASSERT_TRUE(WriteFileAtomically(path, "new"));
    EXPECT_EQ(ReadFileForTest(path), "new");
    EXPECT_EQ(ModeOf(path), 0604u);
    EXPECT_EQ(FolderEntries(dir.path()), (std::set<std::string>{"keys.qzk"}));
}

TEST(WriteFileAtomically, ReplacesALinkInsteadOfWritingThroughIt)
{
    TempDir dir;
    const std::string target = dir.write("target", "kept");
    ASSERT_EQ(::symlink("target", dir.file("link").c_str()), 0);
    ASSERT_TRUE(WriteFileAtomically(dir.file("link"), "written"));
    EXPECT_EQ(ReadFileForTest(target), "kept");
    // lstat does not follow links, so a regular file here means that the link itself was replaced.
    struct stat st {};
    ASSERT_EQ(::lstat(dir.file("link").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(ReadFileForTest(dir.file("link")), "written");
}

TEST(WriteFileAtomically, WritesWhatTheWriterProducesPieceByPiece)
{
    TempDir dir;
    // The && chain stops at the first failed piece and hands that failure back as the callback's
    // result. The zero bytes in the middle check that content is not treated as a C string.
    ASSERT_TRUE(WriteFileAtomically(dir.file("sheet"), [](int fd) {
        return WriteAll(fd, "jpeg") && WriteAll(fd, std::string(12, '\0')) && WriteAll(fd, "trailer");
    }));
    EXPECT_EQ(ReadFileForTest(dir.file("sheet")), "jpeg" + std::string(12, '\0') + "trailer");
}

// Every way to fail leaves the target as it was and no temporary file.
TEST(WriteFileAtomically, FailureKeepsTheTargetAndLeavesNothingBehind)
{
    TempDir dir;
    const std::string path = dir.write("settings.ini", "old");
    const std::set<std::string> before = FolderEntries(dir.path());

    EXPECT_FALSE(WriteFileAtomically(path, [](int fd) {
        // Some bytes are already written when the callback reports failure, so neither they nor
        // their file may remain.
        WriteAll(fd, "half");
        return false;
    }));
    EXPECT_EQ(ReadFileForTest(path), "old");
    EXPECT_EQ(FolderEntries(dir.path()), before);

    // The rename fails: a folder stands at the target's name.
    ASSERT_EQ(::mkdir(dir.file("folder").c_str(), 0755), 0);
    EXPECT_FALSE(WriteFileAtomically(dir.file("folder"), "x"));
    EXPECT_EQ(FolderEntries(dir.path()), (std::set<std::string>{"folder", "settings.ini"}));

    EXPECT_FALSE(WriteFileAtomically(dir.file("missing/file"), "x"));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(WriteFileAtomically("", "x"));
    // Cut at its NUL, this path would name a file "nul", which the listing below would reveal.
    EXPECT_FALSE(WriteFileAtomically(dir.file("nul") + std::string(1, '\0') + "x", "x"));
    EXPECT_EQ(FolderEntries(dir.path()), (std::set<std::string>{"folder", "settings.ini"}));
}

}  // namespace
