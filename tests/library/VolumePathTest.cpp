/*
 * Checks the turning of paths into the stored form "::LABEL/rest" and back. The fixture describes
 * made-up partitions and mounts, loads them as a mount table into a VolumeContext, and the tests
 * hand that context to EncodeVolumePath and DecodeVolumePath. The forced and ignored lists sit in
 * the context too, so a test can change them without loading the table again. GoogleTest builds a
 * new fixture for each test, so such a change does not reach the next one.
 */
#include "library/watch/VolumePath.h"

#include "tests/support/FakeMountSystem.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The two sides of the length limit: a label of 63 bytes is encoded and decoded, one of 64 is left
// alone in both directions.
const std::string kLabel63(63, 'L');
const std::string kLabel64(64, 'L');

// One machine with every kind of mount the encoding tells apart; the mount
// table, sysfs and by-label folder are all made up.
class VolumePathTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string root = fake.AddPartition("sda", "sda1", 8, 1, false, "system");
        const std::string data = fake.AddPartition("sda", "sda2", 8, 2, false, "DATA");
        const std::string usb = fake.AddPartition("sdb", "sdb1", 8, 17, true, "USB16");
        const std::string bare = fake.AddPartition("sdc", "sdc1", 8, 33, true);
        const std::string floppy = fake.AddPartition("fd", "fd0p1", 2, 1, true, "FLOPPY");
        // The doubled backslashes keep the escapes as plain text, four characters for each byte.
        // The encoding test expects the label as 動画, so loading the table has to undo them.
        const std::string movies = fake.AddPartition("sdd", "sdd1", 8, 49, true,
                                                     "\\xe5\\x8b\\x95\\xe7\\x94\\xbb");
        const std::string long63 = fake.AddPartition("sde", "sde1", 8, 65, true, kLabel63);
        const std::string long64 = fake.AddPartition("sdf", "sdf1", 8, 81, true, kLabel64);
        const std::string twin = fake.AddPartition("sdg", "sdg1", 8, 97, true, "TWIN");
        fake.AddMount("/", root, 8, 1);
        fake.AddMount("/data", data, 8, 2);
        fake.AddMount("/media/usb", usb, 8, 17, "vfat");
        fake.AddMount("/mnt/bare", bare, 8, 33, "vfat");
        fake.AddMount("/mnt/floppy", floppy, 2, 1, "vfat");
        fake.AddMount("/run/media/u/動画 置き場", movies, 8, 49, "exfat");
        fake.AddMount("/mnt/l63", long63, 8, 65, "vfat");
        fake.AddMount("/mnt/l64", long64, 8, 81, "vfat");
        // The same volume mounted twice: decoding takes the first.
        fake.AddMount("/media/twin-a", twin, 8, 97, "vfat");
        fake.AddMount("/media/twin-b", twin, 8, 97, "vfat");
        context.mounts = MountTable::Load(fake.Sources());
        context.ignoredMounts = {"/mnt/floppy"};
    }

    FakeMountSystem fake;
    VolumeContext context;
};

// One path with both directions of its conversion. The two are not exact opposites: "/media/usb"
// is stored as "::USB16/", which comes back as "/media/usb/" with a slash at the end, and that is
// why decoded can differ from path.
struct EncodeCase {
    std::string path;
    std::string encoded;   // the stored form; equal to path when unchanged
    std::string decoded = {};   // what the stored form decodes to; empty: path
};

} // namespace

TEST_F(VolumePathTest, EncodesOnlyLabelledCandidatesAndDecodesBack)
{
    const EncodeCase cases[] = {
        {"/media/usb/videos/a.mp4", "::USB16/videos/a.mp4"},
        {"/media/usb", "::USB16/", "/media/usb/"},
        {"/run/media/u/動画 置き場/旅行/b c.mkv", "::動画/旅行/b c.mkv"},
        {"/mnt/l63/x.avi", "::" + kLabel63 + "/x.avi"},
        // Unchanged: a fixed disk that is not forced, no label, an ignored mount,
        // a label too long to decode, and a neighbour that only shares a prefix.
        {"/data/x.avi", "/data/x.avi"},
        {"/etc/x.avi", "/etc/x.avi"},
        {"/mnt/bare/x.avi", "/mnt/bare/x.avi"},
        {"/mnt/floppy/x.avi", "/mnt/floppy/x.avi"},
        {"/mnt/l64/x.avi", "/mnt/l64/x.avi"},
        {"/media/usb2/x.avi", "/media/usb2/x.avi"},
        {"relative/x.avi", "relative/x.avi"},
        {"", ""},
    };
    // Both directions run for each row. Where the stored form equals the path, decoding is handed
    // a plain path and has to return it untouched.
    for (const EncodeCase& c : cases) {
        EXPECT_EQ(EncodeVolumePath(context, c.path), c.encoded) << c.path;
        EXPECT_EQ(DecodeVolumePath(context, c.encoded), c.decoded.empty() ? c.path : c.decoded) << c.encoded;
    }
}

TEST_F(VolumePathTest, ForcedFixedMountIsEncoded)
{
    // "/data/" is listed with a slash although the mount point is "/data": the comparison must not
    // depend on it.
    context.forcedMounts = {"/data/", "/"};
    EXPECT_EQ(EncodeVolumePath(context, "/data/x.avi"), "::DATA/x.avi");
    EXPECT_EQ(DecodeVolumePath(context, "::DATA/x.avi"), "/data/x.avi");
    // With "/" as the mount point, the slash after the label is also the first character of the
    // path: "::system" and "/etc/x.avi" are joined without losing it or doubling it.
    EXPECT_EQ(EncodeVolumePath(context, "/etc/x.avi"), "::system/etc/x.avi");
    EXPECT_EQ(DecodeVolumePath(context, "::SYSTEM/etc/x.avi"), "/etc/x.avi");
}

TEST_F(VolumePathTest, IgnoredMountIsNeverSearched)
{
    EXPECT_EQ(DecodeVolumePath(context, "::FLOPPY/x.avi"), "::FLOPPY/x.avi");
    // The same text decodes once the list is empty, which shows that the volume was in the table
    // and that the list alone held it back.
    context.ignoredMounts.clear();
    EXPECT_EQ(DecodeVolumePath(context, "::FLOPPY/x.avi"), "/mnt/floppy/x.avi");
}

TEST_F(VolumePathTest, DecodingComparesLabelsWithoutAsciiCase)
{
    EXPECT_EQ(DecodeVolumePath(context, "::usb16/a.mp4"), "/media/usb/a.mp4");
    // GetRealCasePath first makes "::USB16/Clip.AVI" of the text. The file name keeps its case
    // through both steps.
    EXPECT_EQ(DecodeVolumePath(context, GetRealCasePath("::usb16/Clip.AVI")), "/media/usb/Clip.AVI");
}

TEST_F(VolumePathTest, FirstMountWithTheLabelWins)
{
    // Both mounts give the same stored text, so the mount point a path came from is lost: twin-b
    // goes in and twin-a comes out.
    EXPECT_EQ(EncodeVolumePath(context, "/media/twin-b/x"), "::TWIN/x");
    EXPECT_EQ(DecodeVolumePath(context, "::TWIN/x"), "/media/twin-a/x");
}

TEST_F(VolumePathTest, TextsThatNameNoPresentVolumeStayUnchanged)
{
    const char* const texts[] = {
        "::CAMERA/video/a.avi",   // not mounted
        "::USB16",                // no "/"
        "::/a.avi",               // no label
        "/media/usb/a.avi",       // a plain path
        ":USB16/a.avi",
        "",
    };
    for (const char* text : texts)
        EXPECT_EQ(DecodeVolumePath(context, text), text);
    // This label is mounted, at /mnt/l64, so the text stays unchanged because of its length and
    // not because the volume is absent.
    const std::string tooLong = "::" + kLabel64 + "/x.avi";
    EXPECT_EQ(DecodeVolumePath(context, tooLong), tooLong);
}

TEST_F(VolumePathTest, WithoutAMountTableNothingChanges)
{
    const VolumeContext none;
    EXPECT_EQ(EncodeVolumePath(none, "/media/usb/a"), "/media/usb/a");
    EXPECT_EQ(DecodeVolumePath(none, "::USB16/a"), "::USB16/a");
}

TEST(VolumePath, NetworkMountsAreNeverCandidates)
{
    // The entry has a label, is marked removable and is also forced below, so the network flag is
    // the one thing left that can rule it out.
    MountEntry nas;
    nas.mountPoint = "/media/nas";
    nas.fsType = "cifs";
    nas.label = "NAS";
    nas.removable = true;   // under /media
    nas.network = true;
    VolumeContext context;
    context.mounts = std::make_shared<const MountTable>(std::vector<MountEntry>{nas});
    context.forcedMounts = {"/media/nas"};
    EXPECT_EQ(EncodeVolumePath(context, "/media/nas/a.avi"), "/media/nas/a.avi");
    EXPECT_EQ(DecodeVolumePath(context, "::NAS/a.avi"), "::NAS/a.avi");
}

// A "/" inside a label would end it early in the stored form.
TEST(VolumePath, LabelWithASlashIsNotEncoded)
{
    FakeMountSystem fake;
    const std::string dev = fake.AddPartition("sdb", "sdb1", 8, 17, true, "A\\x2fB");
    fake.AddMount("/", "/dev/root", 8, 1);
    fake.AddMount("/media/ab", dev, 8, 17, "vfat");
    VolumeContext context;
    context.mounts = MountTable::Load(fake.Sources());
    // Makes sure the escape was turned into a real slash; without this the next check could pass
    // merely because no label was found. Encoded, the path would read "::A/B/x", which decodes as
    // label "A" and path "B/x".
    ASSERT_EQ(context.mounts->FindMount("/media/ab/x")->label, "A/B");
    EXPECT_EQ(EncodeVolumePath(context, "/media/ab/x"), "/media/ab/x");
}

TEST(GetRealCasePath, CapitalisesOnlyAVolumeLabel)
{
    // Capitals go up to the first "/" after the "::", or to the end when there is none, as in
    // "::nolabelend". Texts without the "::" keep their case.
    const std::pair<const char*, const char*> cases[] = {
        {"::camera/video/Clip.avi", "::CAMERA/video/Clip.avi"},
        {"::動画abc/x.Mp4", "::動画ABC/x.Mp4"},
        {"::nolabelend", "::NOLABELEND"},
        {"/media/usb/clip.AVI", "/media/usb/clip.AVI"},
        {"/home/u/Movie.mkv", "/home/u/Movie.mkv"},
        {"relative/a.avi", "relative/a.avi"},
        {"", ""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(GetRealCasePath(in), out) << in;
}
