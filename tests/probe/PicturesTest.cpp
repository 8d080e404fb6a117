// The BMP, GIF and JPEG describers on pictures ffmpeg writes at test time,
// compared with ffprobe and exiftool, and on built headers for the header
// sizes, RLE, top-down pictures, JFIF segments and both Exif byte orders.
#include "probe/Pictures.h"

#include "tests/probe/MediaFixtures.h"
#include "tests/probe/ProbeTestSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempProgramFolder.h"
#include "tests/support/TempDir.h"

#include "tests/probe/ContainerTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

// The pixel data offset is 14 + infoSize because the file header takes 14 bytes. Width and height
// are stored as the bit patterns of their signed values, so a height of -480 becomes 0xFFFFFE20.
// The declared file size is 1000 whatever is built.
std::string Bmp(uint32_t infoSize, int32_t width, int32_t height, uint16_t bits, uint32_t compression)
{
    ByteBuilder b;
    b.Text("BM").LE32(1000).LE32(0).LE32(14 + infoSize);
    b.LE32(infoSize).LE32(static_cast<uint32_t>(width)).LE32(static_cast<uint32_t>(height)).LE16(1).LE16(bits).LE32(compression);
    return b.PadTo(120).Get();
}

// An Exif picture: SOI, APP1 with a TIFF block whose IFD0 points at an Exif
// IFD holding the given dimension entries (tag, type, value), then EOI.
struct Dim {
    uint16_t tag;
    uint16_t type;
    // For type 3 the low 16 bits are written, so a value above 65535 needs type 4.
    uint32_t value;
};

// The text in before lands between the APP1 segment and EOI, outside the TIFF block and not
// counted in the segment length.
std::string Exif(bool bigEndian, const std::vector<Dim>& dims, const std::string& before = {})
{
    ByteBuilder t;
    // The numbers of the TIFF block go through these two helpers, so one flag switches its byte
    // order. The JPEG segment length below stays big-endian in both cases.
    auto u16 = [&](uint16_t v) { bigEndian ? t.BE16(v) : t.LE16(v); };
    auto u32 = [&](uint32_t v) { bigEndian ? t.BE32(v) : t.LE32(v); };
    t.Text(bigEndian ? "MM" : "II");
    u16(42);
    u32(8);
    u16(1);  // IFD0: the Exif IFD pointer alone
    u16(0x8769);
    u16(4);
    u32(1);
    // Offset of the Exif IFD from the start of the TIFF block: 8 header bytes, 2 for the entry
    // count, 12 for the one entry and 4 for the next-IFD link make 26. Another entry in IFD0 would
    // move it by 12.
    u32(26);
    u32(0);
    u16(static_cast<uint16_t>(dims.size()));
    for (const Dim& d : dims) {
        u16(d.tag);
        u16(d.type);
        u32(1);
        // A short sits in the first two bytes of the four-byte value field in either byte order.
        // Writing 3000 as a 32-bit number would put it in the last two bytes of a big-endian
        // field, and a reader of a short would get 0.
        if (d.type == 3) {
            u16(static_cast<uint16_t>(d.value));
            u16(0);
        } else {
            u32(d.value);
        }
    }
    u32(0);
    const std::string tiff = t.Get();
    ByteBuilder b;
    // The segment length counts its own 2 bytes, "Exif" and the two zero bytes, 8 in all, plus the
    // TIFF block.
    b.Bytes({0xFF, 0xD8, 0xFF, 0xE1}).BE16(static_cast<uint16_t>(8 + tiff.size())).Text("Exif").Zeros(2);
    return b.Get() + tiff + before + "\xFF\xD9";
}

// The length covers itself and the body but not the two marker bytes: the 15-byte body from Sof is
// stored as 17.
std::string Segment(uint8_t marker, const std::string& body)
{
    return ByteBuilder().U8(0xFF).U8(marker).BE16(static_cast<uint16_t>(body.size() + 2)).Get() + body;
}

// A frame header stores height before width, the reverse of the parameters here. The nine zero
// bytes fill the three-byte records of the three components.
std::string Sof(uint16_t width, uint16_t height)
{
    return Segment(0xC0, ByteBuilder().U8(8).BE16(height).BE16(width).U8(3).Zeros(9).Get());
}

// The APP0 segment takes 18 bytes after the two of SOI, so the given segments start at offset 20.
std::string Jfif(uint8_t unit, const std::string& segments)
{
    return "\xFF\xD8" + Segment(0xE0, ByteBuilder().Text("JFIF").U8(0).Bytes({1, 2}).U8(unit).BE16(72).BE16(72).Bytes({0, 0}).Get()) +
           segments + "\xFF\xD9";
}

// With -s3 exiftool prints the bare value and with -n it leaves numbers unformatted. Stripping the
// line end lets callers compare the result directly.
std::string Exiftool(const std::string& path, const std::string& tag)
{
    const ChildResult r = RunChild({"/usr/bin/exiftool", "-s3", "-n", "-" + tag, path});
    std::string out = r.out;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

bool HaveExiftool() { return ::access("/usr/bin/exiftool", X_OK) == 0; }

TEST(PictureFixtures, FfmpegPicturesAgreeWithFfprobe)
{
    struct Row {
        const char* file;
        const char* prefix;
    };
    for (const Row& row : {Row{"picture.bmp", "Windows 24Bit "}, Row{"picture.gif", "GIF89a "}, Row{"picture.jpg", "JFIF 24Bit "}}) {
        const std::string path = FixturePath(row.file);
        const ProbeInfo info = ProbeMachine(path);
        ASSERT_STREQ(info.message, "") << row.file;
        ASSERT_EQ(info.videoCount, 1) << row.file;
        const Fields theirs = FfprobeStream(path, "video");
        const std::string size = Get(theirs, "width") + "x" + Get(theirs, "height");
        // Compared as a prefix because more text follows the size, such as RAW for a BMP or the
        // density unit for a JFIF picture.
        EXPECT_TRUE(std::string(info.video[0]).starts_with(row.prefix + size)) << info.video[0];
        EXPECT_STREQ(info.container, "");
        if (HaveExiftool()) {
            // Under -n exiftool separates the two numbers with a space, not an x.
            EXPECT_EQ(Exiftool(path, "ImageSize"), Get(theirs, "width") + " " + Get(theirs, "height")) << row.file;
        }
    }
    EXPECT_EQ(ProbeMachine(FixturePath("picture.bmp")).fileSize, FileBytes(FixturePath("picture.bmp")).size());
}

TEST(PictureBmp, HeaderSizesRleAndTopDown)
{
    struct Row {
        std::string bytes;
        const char* line;
    };
    // Compression 0 reads RAW, while 1 and also 3 read RLE. A bit count of 0 is reported as 32Bit.
    // A negative height marks a top-down picture and is shown without its sign; the last row's
    // magnitude, 2147483648, does not fit a signed 32-bit number, so negating it in that type
    // would overflow.
    const Row rows[] = {
        {Bmp(40, 640, 480, 24, 0), "Windows 24Bit 640x480 RAW"},
        {Bmp(40, 64, 32, 8, 1), "Windows 8Bit 64x32 RLE"},
        {Bmp(52, 10, 20, 16, 3), "Windows 16Bit 10x20 RLE"},
        {Bmp(56, 10, 20, 32, 3), "Windows 32Bit 10x20 RLE"},
        {Bmp(108, 300, 200, 24, 0), "Windows 24Bit 300x200 RAW"},
        {Bmp(124, 300, 200, 0, 0), "Windows 32Bit 300x200 RAW"},
        {Bmp(40, 640, -480, 24, 0), "Windows 24Bit 640x480 RAW"},
        {Bmp(40, 1, static_cast<int32_t>(0x80000000u), 24, 0), "Windows 24Bit 1x2147483648 RAW"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(DescribeBmp(View(row.bytes)), row.line);
        const ProbeInfo info = ProbeAs("a.bmp", row.bytes, 51);
        EXPECT_STREQ(info.video[0], row.line);
    }
    TempDir dir;
    // No format code is passed here, so detection has to arrive at 51 by itself.
    const ProbeInfo v5 = ProbeMachine(dir.write("v5.bmp", Bmp(124, 300, -200, 32, 3)));
    EXPECT_EQ(v5.format, 51u);
    EXPECT_STREQ(v5.video[0], "Windows 32Bit 300x200 RLE");
    // The header size alone decides here, as the other fields are the same in the three pictures.
    // A refused size sets the message and adds no video entry.
    for (uint32_t size : {12u, 64u, 0u}) {
        const ProbeInfo info = ProbeAs("a.bmp", Bmp(size, 1, 1, 24, 0), 51);
        EXPECT_STREQ(info.message, "[BMP] 不明なフォーマット") << size;
        EXPECT_EQ(info.videoCount, 0);
    }
}

TEST(PictureGif, VersionAndScreenSize)
{
    const ProbeInfo a = ProbeAs("a.gif", ByteBuilder().Text("GIF89a").LE16(320).LE16(200).Zeros(20).Get(), 53);
    EXPECT_STREQ(a.video[0], "GIF89a 320x200");
    // These ten bytes, six of signature and two for each dimension, are all the describer needs. A
    // height of 65535 would come out negative if it were read as signed.
    const ProbeInfo b = ProbeAs("b.gif", ByteBuilder().Text("GIF87a").LE16(1).LE16(65535).Get(), 53);
    EXPECT_STREQ(b.video[0], "GIF87a 1x65535");
    // The size detection stored stays.
    EXPECT_EQ(b.fileSize, 10u);
}

TEST(PictureJfif, UnitsThumbnailsAndMissingFrames)
{
    // An Exif segment carrying a thumbnail's frame marker comes first.
    const std::string thumbnail = Segment(0xE1, "Exif" + std::string(2, '\0') + "\xFF\xD8" + Sof(160, 120) + "\xFF\xD9");
    struct Row {
        std::string bytes;
        const char* line;
    };
    // In the comment-segment row the frame header starts at 20 + 6004 = 6024, beyond the first
    // 5120 bytes, and so counts as not found.
    const Row rows[] = {
        {Jfif(1, Sof(1024, 768)), "JFIF 24Bit 1024x768 inch"},
        {Jfif(2, Sof(10, 20)), "JFIF 24Bit 10x20 cm"},
        {Jfif(0, Sof(10, 20)), "JFIF 24Bit 10x20 normal"},
        {Jfif(1, thumbnail + Sof(1024, 768)), "JFIF 24Bit 1024x768 inch"},
        {Jfif(1, Segment(0xFE, std::string(6000, 'c')) + Sof(8, 8)), "[JPEG] マーカが見つかりません"},
        // A broken chain falls back to the first frame marker anywhere.
        {Jfif(1, "junk" + Sof(33, 44)), "JFIF 24Bit 33x44 inch"},
        {Jfif(1, "junk"), "[JPEG] マーカが見つかりません"},
    };
    for (const Row& row : rows) {
        // The describer gets at most 5120 bytes while the probe gets the whole file, and both must
        // give the same line.
        EXPECT_EQ(DescribeJfif(View(row.bytes.substr(0, 5120))), row.line);
        // A missing frame marker is reported in the video entry. A picture that is neither JFIF
        // nor Exif, as below, sets the message and leaves the list empty.
        EXPECT_STREQ(ProbeAs("a.jpg", row.bytes, 52).video[0], row.line);
    }
    const ProbeInfo other = ProbeAs("a.jpg", "\xFF\xD8\xFF\xDB" + std::string(40, 'q'), 52);
    EXPECT_STREQ(other.message, "[JPEG] JFIFかExif以外のJPEGです");
    EXPECT_EQ(other.videoCount, 0);
}

TEST(PictureExif, BothByteOrdersWithShortAndLong)
{
    struct Row {
        bool bigEndian;
        std::vector<Dim> dims;
        const char* line;
    };
    // Shorts and longs are mixed within a picture, so the type has to be read per entry; 70000
    // fits only a long. When both dimensions are missing, the X one is named.
    const Row rows[] = {
        {true, {{0xA002, 3, 3000}, {0xA003, 4, 2000}}, "Exif 24Bit 3000x2000"},
        {false, {{0xA002, 3, 3000}, {0xA003, 4, 2000}}, "Exif 24Bit 3000x2000"},
        {false, {{0xA002, 4, 70000}, {0xA003, 3, 600}}, "Exif 24Bit 70000x600"},
        {true, {{0xA003, 3, 600}}, "[Exif] PixelXDimensionが見つかりません"},
        {false, {{0xA002, 3, 600}}, "[Exif] PixelYDimensionが見つかりません"},
        {false, {}, "[Exif] PixelXDimensionが見つかりません"},
    };
    TempDir dir;
    int n = 0;
    for (const Row& row : rows) {
        const std::string bytes = Exif(row.bigEndian, row.dims);
        const std::string path = dir.write("e" + std::to_string(n++) + ".jpeg", bytes);
        // Detection itself tells a ".jpeg" Exif picture of either byte order.
        const ProbeInfo info = ProbeMachine(path);
        EXPECT_EQ(info.format, 52u);
        ASSERT_EQ(info.videoCount, 1);
        EXPECT_STREQ(info.video[0], row.line);
        // Rows that expect an error text start with "[Exif]" and have no size to compare. For the
        // others, substr(11) drops "Exif 24Bit " and leaves the size.
        if (HaveExiftool() && std::string(row.line).starts_with("Exif ")) {
            EXPECT_EQ(Exiftool(path, "ExifImageWidth") + "x" + Exiftool(path, "ExifImageHeight"),
                      std::string(row.line).substr(11));
        }
    }
    // The console prints exiftool's size for a little-endian Exif ".jpeg".
    const std::string little = dir.write("little.jpeg", Exif(false, {{0xA002, 4, 4000}, {0xA003, 3, 3000}}));
    const ChildResult r = RunChild({BuiltProgramFolder() + "vidsonde", little});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("<video>Exif 24Bit 4000x3000</video>"), std::string::npos) << r.out;
    if (HaveExiftool()) {
        EXPECT_EQ(Exiftool(little, "ExifImageWidth") + "x" + Exiftool(little, "ExifImageHeight"), "4000x3000");
    }
    // Stray A0 02 bytes outside the Exif IFD are not taken for the size.
    const std::string stray = Exif(false, {}, "\xA0\x02\x03\x00\x01\x00\x00\x00\x10\x00");
    EXPECT_EQ(DescribeExif(View(stray)), "[Exif] PixelXDimensionが見つかりません");
}

TEST(PictureRobustness, CutAndFlippedPicturesProbe)
{
    TempDir dir;
    // The Exif pictures are 70 bytes long and are cut at 0, 7 and so on up to 63, so the cuts fall
    // inside the TIFF header and both IFDs.
    const std::vector<std::pair<std::string, uint32_t>> files = {
        {FileBytes(FixturePath("picture.bmp")).substr(0, 200), 51}, {FileBytes(FixturePath("picture.jpg")), 52},
        {FileBytes(FixturePath("picture.gif")).substr(0, 200), 53}, {Exif(false, {{0xA002, 3, 1}, {0xA003, 3, 1}}), 52},
        {Exif(true, {{0xA002, 4, 1}, {0xA003, 4, 1}}), 52}};
    int n = 0;
    for (const auto& [bytes, code] : files)
        for (std::size_t cut = 0; cut < bytes.size() && cut < 400; cut += 7) {
            // The code is passed along because a cut or flipped signature may no longer be
            // detected. A cut of 0 probes an empty file.
            const ProbeInfo a = ProbeMachine(dir.write("c" + std::to_string(n++), bytes.substr(0, cut)), code);
            // The wording of the result is left open; what counts is that the probe returns and
            // lists at most one picture.
            EXPECT_LE(a.videoCount, 1);
            std::string flipped = bytes;
            flipped[cut] = static_cast<char>(flipped[cut] ^ 0xFF);
            const ProbeInfo b = ProbeMachine(dir.write("f" + std::to_string(n++), flipped), code);
            EXPECT_LE(b.videoCount, 1);
        }
}

} // namespace
