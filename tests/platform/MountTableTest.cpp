/*
 * Checks how a mount table is built from mountinfo lines, sysfs data and disk labels, and how a
 * path is matched to the mount that holds it. The fixture describes an invented machine through
 * FakeMountSystem, loads it once in SetUp, and its tests then only read that table. The standalone
 * tests build smaller fakes for hidden mounts, malformed lines and absent sources, and one reads
 * the real table of the machine running the tests. The last two tests feed the escape decoders
 * directly, without a table.
 */
#include "platform/MountTable.h"

#include "tests/support/FakeMountSystem.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One machine: a fixed system disk, a labelled stick under /media, a stick the
// kernel calls removable mounted elsewhere, a fixed disk under /media with a
// blank in its mount point and label, and two network mounts.
class MountTableTest : public ::testing::Test {
protected:
    // Partitions are added before the mounts because AddPartition returns the source string that
    // AddMount needs. Load comes last, so the table sees the complete machine.
    void SetUp() override
    {
        const std::string sda1 = fake.AddPartition("sda", "sda1", 8, 1, false, "system");
        // The label is given in its escaped form, with \x20 for the blank; the table must hand it
        // back decoded as "My Disk".
        const std::string sda2 = fake.AddPartition("sda", "sda2", 8, 2, false, "My\\x20Disk");
        const std::string sda3 = fake.AddPartition("sda", "sda3", 8, 3, false);
        const std::string sdb1 = fake.AddPartition("sdb", "sdb1", 8, 17, true, "USB16");
        const std::string sdc1 = fake.AddPartition("sdc", "sdc1", 8, 33, true,
                                                   "\\xe5\\x8b\\x95\\xe7\\x94\\xbb");
        fake.AddMount("/", sda1, 8, 1);
        fake.AddMount("/data", sda3, 8, 3);
        fake.AddMount("/media/usb", sdb1, 8, 17, "vfat");
        fake.AddMount("/mnt/stick", sdc1, 8, 33, "exfat");
        fake.AddMount("/media/user/My Disk", sda2, 8, 2);
        fake.AddMount("/mnt/nas", "server:/export", 0, 50, "nfs4");
        fake.AddMount("/home/u/remote", "u@host:", 0, 51, "fuse.sshfs");
        table = MountTable::Load(fake.Sources());
    }

    // Finds a mount by its exact mount point, not by prefix as FindMount does. A missing one
    // records a failure and yields an empty entry, so the caller's comparisons can go on without a
    // null check.
    const MountEntry& At(const std::string& mountPoint)
    {
        for (const MountEntry& m : table->Mounts())
            if (m.mountPoint == mountPoint)
                return m;
        ADD_FAILURE() << "no mount at " << mountPoint;
        // Static because the function returns a reference, which must stay valid after the call.
        static const MountEntry none;
        return none;
    }

    FakeMountSystem fake;
    std::shared_ptr<const MountTable> table;
};

struct Classified {
    std::string mountPoint, fsType, label;
    bool removable, network;
};

} // namespace

TEST_F(MountTableTest, ClassifiesEveryMount)
{
    // The rows stand in the order of the AddMount calls in SetUp, since the loop compares by
    // index. "/media/user/My Disk" is removable although its partition was added as not removable:
    // its place under /media decides. "/mnt/stick" is the reverse case, where the partition's own
    // flag decides.
    const Classified expected[] = {
        {"/", "ext4", "system", false, false},
        {"/data", "ext4", "", false, false},
        {"/media/usb", "vfat", "USB16", true, false},
        {"/mnt/stick", "exfat", "動画", true, false},
        {"/media/user/My Disk", "ext4", "My Disk", true, false},
        {"/mnt/nas", "nfs4", "", false, true},
        {"/home/u/remote", "fuse.sshfs", "", false, true},
    };
    // Fatal on a mismatch, because the loop below indexes the table by the length of the expected
    // list.
    ASSERT_EQ(table->Mounts().size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const MountEntry& m = table->Mounts()[i];
        SCOPED_TRACE(expected[i].mountPoint);
        EXPECT_EQ(m.mountPoint, expected[i].mountPoint);
        EXPECT_EQ(m.fsType, expected[i].fsType);
        EXPECT_EQ(m.label, expected[i].label);
        EXPECT_EQ(m.removable, expected[i].removable);
        EXPECT_EQ(m.network, expected[i].network);
    }
    EXPECT_EQ(At("/mnt/nas").source, "server:/export");
    EXPECT_EQ(At("/media/usb").major, 8u);
    EXPECT_EQ(At("/media/usb").minor, 17u);
}

// A prefix counts only if it ends at a folder boundary. "/media/usb2/x" begins with the characters
// of "/media/usb", but the next one is "2" and not a slash, so the path falls back to "/".
TEST_F(MountTableTest, FindsTheLongestWholeFolderPrefix)
{
    const struct {
        const char* path;
        const char* mountPoint;   // null: no mount
    } cases[] = {
        {"/media/usb/videos/a.mp4", "/media/usb"},
        {"/media/usb", "/media/usb"},
        {"/media/usb/", "/media/usb"},
        {"/media/usb2/x", "/"},
        {"/media/user/My Disk/a b.mkv", "/media/user/My Disk"},
        {"/media/user/My Diskette", "/"},
        {"/data", "/data"},
        {"/database", "/"},
        {"/", "/"},
        {"relative/path", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        const MountEntry* m = table->FindMount(c.path);
        // Relative and empty paths must find nothing, even though "/" is mounted and would
        // otherwise be the fallback.
        if (c.mountPoint == nullptr) {
            EXPECT_EQ(m, nullptr) << c.path;
        } else {
            ASSERT_NE(m, nullptr) << c.path;
            EXPECT_EQ(m->mountPoint, c.mountPoint) << c.path;
        }
    }
}

// Both sticks match "/media/usb/a" with a prefix of the same length, so length alone cannot
// choose; the tie must go to the entry added last.
TEST(MountTable, ALaterMountOnTheSamePointHidesTheEarlierOne)
{
    FakeMountSystem fake;
    fake.AddMount("/", "/dev/root", 8, 1);
    fake.AddMount("/media/usb", "/dev/first", 8, 17, "vfat");
    fake.AddMount("/media/usb", "/dev/second", 8, 33, "exfat");
    const auto table = MountTable::Load(fake.Sources());
    const MountEntry* m = table->FindMount("/media/usb/a");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->source, "/dev/second");
}

TEST(MountTable, SkipsMalformedLinesAndKeepsTheRest)
{
    FakeMountSystem fake;
    fake.AddRawLine("");
    fake.AddRawLine("garbage");
    // Lacks the lone "-" that separates the optional fields from the file system type. The lines
    // after it break one thing each: a device number that is not numeric, a mount point that is
    // not absolute, and nothing after the separator.
    fake.AddRawLine("21 1 8:1 / /no-separator rw shared:1 ext4 /dev/sda1 rw");
    fake.AddRawLine("22 1 8:x / /bad-device rw - ext4 /dev/sda1 rw");
    fake.AddRawLine("23 1 8:1 / relative rw - ext4 /dev/sda1 rw");
    fake.AddRawLine("24 1 8:1 / /no-source rw -");
    // Two optional fields stand before the "-", so the parser has to search for the separator and
    // cannot count on a fixed position.
    fake.AddRawLine("25 1 8:1 / /good rw shared:1 master:2 - ext4 /dev/sda1 rw");
    // A valid line whose mount point must lose its closing slash and be stored as "/trailing".
    fake.AddRawLine("26 1 8:2 / /trailing/ rw - ext4 /dev/sda2 rw");
    const auto table = MountTable::Load(fake.Sources());
    ASSERT_EQ(table->Mounts().size(), 2u);
    EXPECT_EQ(table->Mounts()[0].mountPoint, "/good");
    EXPECT_EQ(table->Mounts()[0].source, "/dev/sda1");
    EXPECT_EQ(table->Mounts()[1].mountPoint, "/trailing");
}

TEST(MountTable, MissingSourcesGiveFewerFactsNotFailures)
{
    MountSources nowhere;
    nowhere.mountInfo = "/nonexistent/mountinfo";
    EXPECT_TRUE(MountTable::Load(nowhere)->Mounts().empty());

    FakeMountSystem fake;
    fake.AddMount("/media/usb", "/dev/sdz1", 8, 97, "vfat");
    fake.AddMount("/mnt/x", "/dev/sdz2", 8, 98, "vfat");
    MountSources sources = fake.Sources();
    // With sysfs and the label folder gone, the mounts still load. What remains is the path rule:
    // the stick under /media counts as removable, the one under /mnt does not, and labels are
    // empty.
    sources.sysfsRoot = "/nonexistent/sys";
    sources.byLabelFolder = "/nonexistent/by-label";
    const auto table = MountTable::Load(sources);
    ASSERT_EQ(table->Mounts().size(), 2u);
    EXPECT_TRUE(table->Mounts()[0].removable);   // under /media
    EXPECT_FALSE(table->Mounts()[1].removable);
    EXPECT_EQ(table->Mounts()[0].label, "");
}

// Load without arguments reads the real system, so the test relies only on what a running machine
// surely has, a mount at "/".
TEST(MountTable, ReadsThisMachinesTable)
{
    const auto table = MountTable::Load();
    ASSERT_FALSE(table->Mounts().empty());
    const MountEntry* root = table->FindMount("/");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->mountPoint, "/");
}

// An escape is a backslash and three octal digits that fit in one byte. \040 is 32, a blank, while
// \777 would be 511 and stays as written, as do cut-off escapes and digits such as 8. Escapes are
// undone byte by byte, so three of them in a row can form one UTF-8 character.
TEST(DecodeMountInfoField, UndoesOctalEscapesOnly)
{
    const std::pair<const char*, const char*> cases[] = {
        {"/media/My\\040Disk", "/media/My Disk"},
        {"a\\011b\\012c\\134d", "a\tb\nc\\d"},
        {"\\342\\202\\254", "€"},
        {"cut\\04", "cut\\04"},
        {"not\\08x", "not\\08x"},
        {"big\\777", "big\\777"},
        {"end\\", "end\\"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(DecodeMountInfoField(in), out) << in;
}

// Here an escape is \x and two hex digits. Incomplete or invalid ones pass through unchanged, and
// \x2f becomes a real slash, so a decoded label must not be used as a file name.
TEST(DecodeLabelName, UndoesHexEscapesOnly)
{
    const std::pair<const char*, const char*> cases[] = {
        {"My\\x20Disk", "My Disk"},
        {"\\xe5\\x8b\\x95\\xe7\\x94\\xbb", "動画"},
        {"A\\x2fB", "A/B"},
        {"bad\\xZZ", "bad\\xZZ"},
        {"cut\\x4", "cut\\x4"},
        {"plain", "plain"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(DecodeLabelName(in), out) << in;
}
