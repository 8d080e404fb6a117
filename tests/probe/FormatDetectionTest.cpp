/*
 * Checks that file detection gives the expected format code, first from the head of a file, then
 * from its extension when no head test holds. Most cases write a built head into a temporary
 * folder and run it through Detect, which keeps only the code; cases that also need the file size
 * call DetectFileFormat on a record themselves. Code 1 stands for a file that was read but not
 * recognised, code 2 for one that could not be opened. Play lists are the exception, as their name
 * alone decides. ASF files get a header built object by object, and the fixtures at the end are
 * compared with ffprobe and mediainfo.
 */
#include "probe/FormatDetection.h"

#include "tests/probe/ContainerTestSupport.h"
#include "tests/probe/ProbeTestSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cctype>
#include <cstring>
#include <string>

namespace {

// Drops the rest of the record, so use it only where the code alone matters.
uint32_t Detect(const std::string& path)
{
    ProbeInfo info = RecordFor(path);
    DetectFileFormat(info);
    return info.format;
}

// The default of 256 bytes lies well above the 40 that detection needs and reaches past the second
// sync byte of a transport stream, at 188 or 196.
std::string Head(std::initializer_list<uint8_t> bytes, std::size_t size = 256)
{
    return ByteBuilder().Bytes(bytes).PadTo(size).Get();
}

// Takes every byte of the literal, embedded NULs included.
template <std::size_t N>
std::string TextHead(const char (&text)[N], std::size_t at = 0, std::size_t size = 256)
{
    return ByteBuilder().Zeros(at).Text(std::string_view(text, N - 1)).PadTo(size).Get();
}

// Four letters and 22 other bytes put the segment count at offset 26 and the segment length at 27.
// That length is always 30, whatever the packet; the padding supplies the remaining bytes.
std::string OggHead(std::string_view packet)
{
    // A page header of 27 bytes and one segment: the first packet starts at 28.
    return ByteBuilder().Text("OggS").Zeros(22).U8(1).U8(30).Text(packet).PadTo(256).Get();
}

template <std::size_t N>
std::string OggHead(const char (&packet)[N])
{
    // The explicit length keeps a NUL inside the packet, as in the FLAC mapping case, and leaves
    // out the one that ends the literal. The string_view argument selects the overload above, not
    // this one again.
    return OggHead(std::string_view(packet, N - 1));
}

// The name becomes part of the test name, so it has to be unique and made of letters and digits.
struct HeadCase {
    const char* name;
    std::string bytes;
    uint32_t code;
};

class DetectHead : public ::testing::TestWithParam<HeadCase> {};

} // namespace

TEST_P(DetectHead, GivesTheCodeOfTheFirstTestThatHolds)
{
    TempDir dir;
    // A neutral name, so that only the head decides.
    EXPECT_EQ(Detect(dir.write("file.bin", GetParam().bytes)), GetParam().code);
}

// The two top bits behind a pack start code choose the version: 0x21 has 00 and gives 13, 0x44 has
// 01 and gives 16, 0x84 has 10 and gives nothing. RIFF itself must be in capitals, but its form
// name may be in either case. An MPEG audio sync needs the three top bits of the second byte, so
// 0xE3 passes and 0x0F does not. Literals are split behind \x18 and \x7F because a hex escape
// would otherwise take the following F as one more digit.
INSTANTIATE_TEST_SUITE_P(Cases, DetectHead, ::testing::Values(
    HeadCase{"jfif", ByteBuilder().Bytes({0xFF, 0xD8, 0xFF, 0xE0, 0, 16}).Text("JFIF").PadTo(256).Get(), 52},
    HeadCase{"exif", ByteBuilder().Bytes({0xFF, 0xD8, 0xFF, 0xE1, 0, 16}).Text("exif").PadTo(256).Get(), 52},
    HeadCase{"jpegQuantisationFirst", Head({0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x43}), 52},
    HeadCase{"jpegAdobeFirst", ByteBuilder().Bytes({0xFF, 0xD8, 0xFF, 0xEE, 0, 14}).Text("Adobe").PadTo(256).Get(), 52},
    HeadCase{"bmp", TextHead("BM"), 51},
    HeadCase{"gif", TextHead("GIF89a"), 53},
    HeadCase{"riffAvi", TextHead("RIFF\x10\0\0\0AVI LIST"), 12},
    HeadCase{"riffAviLowerForm", TextHead("RIFF\x10\0\0\0avi LIST"), 12},
    HeadCase{"riffLowerIsNotRiff", TextHead("riff\x10\0\0\0WAVEfmt "), 1},
    HeadCase{"riffWave", TextHead("RIFF\x10\0\0\0WAVEfmt "), 101},
    HeadCase{"riffCdda", TextHead("RIFF\x10\0\0\0CDDAfmt "), 107},
    HeadCase{"riffRmp3", TextHead("RIFF\x10\0\0\0RMP3data"), 108},
    HeadCase{"riffCdxa", TextHead("RIFF\x10\0\0\0CDXAfmt "), 14},
    HeadCase{"riffRmid", TextHead("RIFF\x10\0\0\0RMIDdata"), 103},
    HeadCase{"riffOtherFormEndsDetection", ByteBuilder().Text(std::string_view("RIFF\x10\0\0\0WEBPVP8 ", 16)).PadTo(188).U8(0x47).PadTo(256).Get(), 1},
    HeadCase{"mpeg1Pack", Head({0x00, 0x00, 0x01, 0xBA, 0x21}), 13},
    HeadCase{"mpeg2Pack", Head({0x00, 0x00, 0x01, 0xBA, 0x44}), 16},
    HeadCase{"packTopBitsTen", Head({0x00, 0x00, 0x01, 0xBA, 0x84}), 1},
    HeadCase{"quickTime", TextHead("\0\0\0\x10moov"), 20},
    HeadCase{"mp4", TextHead("\0\0\0\x18" "ftypisom"), 21},
    HeadCase{"oggVorbis", OggHead("\x01vorbis"), 109},
    HeadCase{"oggSpeex", OggHead("Speex   "), 110},
    HeadCase{"oggFlacOld", OggHead("fLaC"), 111},
    HeadCase{"oggFlacMapping", OggHead("\x7F" "FLAC\x01\x00"), 111},
    HeadCase{"oggOther", OggHead("OpusHead"), 15},
    HeadCase{"realMedia", TextHead(".RMF"), 19},
    HeadCase{"realAudio", Head({0x2E, 0x72, 0x61, 0xFD}), 118},
    HeadCase{"matroska", Head({0x1A, 0x45, 0xDF, 0xA3}), 25},
    HeadCase{"flashVideo", TextHead("FLV\x01"), 26},
    HeadCase{"midi", TextHead("MThd"), 102},
    HeadCase{"au", TextHead(".snd"), 104},
    HeadCase{"aiff", TextHead("FORM\0\0\0\0AIFF"), 105},
    HeadCase{"aifc", TextHead("FORM\0\0\0\0AIFC"), 105},
    HeadCase{"adif", TextHead("ADIF"), 117},
    HeadCase{"adtsF1", Head({0xFF, 0xF1}), 117},
    HeadCase{"adtsF9", Head({0xFF, 0xF9}), 117},
    HeadCase{"mpegAudioFB", Head({0xFF, 0xFB, 0x90, 0x64}), 106},
    HeadCase{"mpegAudioE3", Head({0xFF, 0xE3}), 106},
    HeadCase{"notSync", Head({0xFF, 0x0F}), 1},
    HeadCase{"ac3", Head({0x0B, 0x77}), 113},
    HeadCase{"monkeys", TextHead("MAC "), 114},
    HeadCase{"musepack", TextHead("MP+"), 115},
    HeadCase{"flac", TextHead("fLaC"), 116},
    HeadCase{"tta", TextHead("TTA1"), 119},
    HeadCase{"wavpack", TextHead("wvpk"), 124},
    HeadCase{"optimFrog", TextHead("OFR "), 125},
    HeadCase{"optimFrogRiff", TextHead("*RIFF"), 125},
    HeadCase{"dts14le", Head({0xFF, 0x1F, 0x00, 0xE8, 0xF1, 0x07}), 120},
    HeadCase{"dts14be", Head({0x1F, 0xFF, 0xE8, 0x00, 0x07, 0xF1}), 121},
    HeadCase{"dts16le", Head({0xFE, 0x7F, 0x01, 0x80}), 122},
    HeadCase{"dts16be", Head({0x7F, 0xFE, 0x80, 0x01}), 123},
    HeadCase{"twinVq", TextHead("TWIN97012000"), 126},
    HeadCase{"transport188", ByteBuilder().U8(0x47).PadTo(188).U8(0x47).PadTo(256).Get(), 17},
    HeadCase{"transport192", ByteBuilder().Zeros(4).U8(0x47).PadTo(196).U8(0x47).PadTo(256).Get(), 17},
    HeadCase{"shockwaveAudio", TextHead("MACRZ", 36), 127},
    HeadCase{"nothing", TextHead("hello, world"), 1}),
    [](const auto& p) { return std::string(p.param.name); });

namespace {

struct NameCase {
    const char* name;
    uint32_t code;
};

class DetectName : public ::testing::TestWithParam<NameCase> {};

} // namespace

TEST_P(DetectName, TheExtensionDecidesWhenNoHeadTestHolds)
{
    TempDir dir;
    // Sixty-four zero bytes are long enough to be examined and match no head test, so the name is
    // all that is left.
    EXPECT_EQ(Detect(dir.write(GetParam().name, std::string(64, '\0'))), GetParam().code) << GetParam().name;
}

// Letter case is ignored. Some extensions match by their beginning, others only in full: mpgx
// still counts as mpg, while tsx is not ts. Matroska is known by its head alone, so mkv with an
// empty head stays 1.
INSTANTIATE_TEST_SUITE_P(Cases, DetectName, ::testing::Values(
    NameCase{"a.mpeg", 13}, NameCase{"a.M1V", 13}, NameCase{"a.mpg", 13}, NameCase{"a.mpgx", 13},
    NameCase{"a.m2v", 16}, NameCase{"a.VOB", 16}, NameCase{"a.m2t", 17}, NameCase{"a.ts", 17},
    NameCase{"a.tsx", 1}, NameCase{"a.rmp", 101}, NameCase{"a.mp3", 106}, NameCase{"a.mp2", 106},
    NameCase{"a.mpga", 106}, NameCase{"a.mpa", 106}, NameCase{"a.ac3", 113}, NameCase{"a.aac", 117},
    NameCase{"a.mov", 20}, NameCase{"a.qt", 20}, NameCase{"a.3gp", 21}, NameCase{"a.3g2", 21},
    NameCase{"a.amc", 21}, NameCase{"a.mp4", 21}, NameCase{"a.M4A", 21}, NameCase{"a.m4v", 21},
    NameCase{"a.mkv", 1}, NameCase{"noextension", 1}));

TEST(DetectFileFormat, PlayListsByNameWithoutOpening)
{
    const struct { const char* name; uint32_t code; } cases[] = {
        {"x.vdlst", 301}, {"x.pls", 302}, {"x.LST", 303}, {"x.zpl", 304}, {"x.bsl", 305}, {"x.M3U", 306}, {"x.m3u8", 306},
    };
    for (const auto& c : cases) {
        // The folder does not exist, so a code other than 2 and a size of 0 show that the name was
        // enough.
        ProbeInfo info = RecordFor(std::string("/no/such/folder/") + c.name);
        DetectFileFormat(info);
        EXPECT_EQ(info.format, c.code) << c.name;
        EXPECT_EQ(info.fileSize, 0u);
    }
}

TEST(DetectFileFormat, ShortFilesAndMissingFiles)
{
    TempDir dir;
    // One byte below the limit of 40. Even the extension is not asked then, but the size is still
    // recorded.
    ProbeInfo short39 = RecordFor(dir.write("a.mp3", std::string(39, '\0')));
    DetectFileFormat(short39);
    EXPECT_EQ(short39.format, 1u);
    EXPECT_EQ(short39.fileSize, 39u);
    ProbeInfo zeros40 = RecordFor(dir.write("b.mp3", std::string(40, '\0')));
    DetectFileFormat(zeros40);
    EXPECT_EQ(zeros40.format, 106u);
    EXPECT_EQ(zeros40.fileSize, 40u);
    EXPECT_EQ(Detect(dir.file("missing.mp3")), 2u);
    // A folder is answered like a missing file.
    EXPECT_EQ(Detect(dir.path()), 2u);
    // A path field without a NUL names nothing.
    ProbeInfo unterminated{};
    // Fills the whole field, so there is no terminator; a reader that trusted one would run on
    // into the rest of the record.
    std::memset(unterminated.path, 'a', sizeof unterminated.path);
    DetectFileFormat(unterminated);
    EXPECT_EQ(unterminated.format, 2u);
}

TEST(DetectFileFormat, LooksBehindOneId3v2Tag)
{
    TempDir dir;
    // The name says nothing here, so 106 can only come from the frame sync behind the tag.
    const std::string mp3 = Id3v2Tag(300) + ByteBuilder().Bytes({0xFF, 0xFB, 0x90, 0x64}).PadTo(400).Get();
    EXPECT_EQ(Detect(dir.write("song.bin", mp3)), 106u);
    // A second tag is not skipped: its "ID3" letters decide nothing, the name does.
    const std::string twoTags = Id3v2Tag(50) + Id3v2Tag(50) + ByteBuilder().Bytes({0xFF, 0xFB}).PadTo(400).Get();
    EXPECT_EQ(Detect(dir.write("two.bin", twoTags)), 1u);
    // The same bytes under another name give 106, which shows that the head tests fell through to
    // the extension.
    EXPECT_EQ(Detect(dir.write("two.mp3", twoTags)), 106u);
}

TEST(DetectFileFormat, ExtensionSearchRunsIntoTheFolder)
{
    TempDir dir;
    // The last dot of the path belongs to this folder. Neither its mp4 nor the text behind that
    // dot may be taken for the extension of a file that has none.
    ASSERT_EQ(::mkdir(dir.file("v1.mp4.d").c_str(), 0700), 0);
    EXPECT_EQ(Detect(dir.write("v1.mp4.d/noext", std::string(64, '\0'))), 1u);
}

namespace {

constexpr const char* kHeaderObject = "75B22630-668E-11CF-A6D9-00AA0062CE6C";
constexpr const char* kFileProperties = "8CABDCA1-A947-11CF-8EE4-00C00C205365";
constexpr const char* kStreamProperties = "B7DC0791-A9B7-11CF-8EE6-00C00C205365";
// This id and the next are not objects: they fill the type field inside a stream properties object
// and tell audio from video.
constexpr const char* kAudioMedia = "F8699E40-5B4D-11CF-A8FD-00805F5C442B";
constexpr const char* kVideoMedia = "BC19EFC0-5B4D-11CF-A8FD-00805F5C442B";
constexpr const char* kDataObject = "75B22636-668E-11CF-A6D9-00AA0062CE6C";

// A brokenSize of 24 means no extra object. Any other value adds one, behind the streams, that
// claims this size whatever it really holds.
std::string AsfFile(bool fileProperties, bool audio, bool video, uint64_t brokenSize = 24)
{
    // Built before the header because the header's size field depends on the finished length.
    ByteBuilder body;
    if (fileProperties)
        body.Guid(kFileProperties).LE64(24 + 80).Zeros(80);
    auto stream = [&](const char* type) {
        // Object sizes include their own 24 bytes of id and size: 24 + 16 for the type + 40 zeros
        // = 80.
        body.Guid(kStreamProperties).LE64(24 + 16 + 40).Guid(type).Zeros(40);
    };
    if (audio)
        stream(kAudioMedia);
    if (video)
        stream(kVideoMedia);
    if (brokenSize != 24)
        body.Guid("01234567-89AB-CDEF-0123-456789ABCDEF").LE64(brokenSize).Zeros(32);
    ByteBuilder file;
    // The header object has six more bytes of its own, a 32-bit count and two single bytes, so its
    // size is 30 plus the body. The count stays 3 in every case, even when fewer objects follow.
    file.Guid(kHeaderObject).LE64(30 + body.Size()).LE32(3).Bytes({1, 2});
    file.Text(body.Get());
    file.Guid(kDataObject).LE64(50).Zeros(26);
    return file.Get();
}

} // namespace

TEST(DetectAsfStreams, WalksTheHeaderObjects)
{
    TempDir dir;
    // Video makes it 18 and audio alone 112. Without the file properties object the answer is 1,
    // even with both streams present.
    EXPECT_EQ(Detect(dir.write("av.asf", AsfFile(true, true, true))), 18u);
    EXPECT_EQ(Detect(dir.write("a.asf", AsfFile(true, true, false))), 112u);
    EXPECT_EQ(Detect(dir.write("none.asf", AsfFile(false, true, true))), 1u);
    // An object claiming size 0 would move the walk back forever: it ends the walk.
    EXPECT_EQ(Detect(dir.write("zero.asf", AsfFile(true, true, false, 0))), 112u);
    // Added to a position, this size would wrap around. The walk has to end there, and with no
    // stream found before it the code is 1.
    EXPECT_EQ(Detect(dir.write("huge.asf", AsfFile(true, false, false, ~uint64_t{0}))), 1u);
}

class DetectRealFixture : public ::testing::TestWithParam<RealFixture> {};

TEST_P(DetectRealFixture, DetectionAgreesWithFfprobeAndMediainfo)
{
    const RealFixture& f = GetParam();
    const std::string path = FixturePath(f.name);
    ProbeInfo info = RecordFor(path);
    DetectFileFormat(info);
    EXPECT_EQ(info.format, f.code);
    EXPECT_EQ(info.fileSize, FfprobeSize(path));
    EXPECT_EQ(FfprobeFormatName(path), f.ffprobe);
    // A null name means that the row has no mediainfo answer to compare.
    if (f.mediainfo != nullptr) {
        EXPECT_EQ(MediainfoFormat(path), f.mediainfo);
    }
}

// The two iterators come from separate calls, so RealFixtures must hand out the same container
// each time; iterators of two copies would not form a range.
INSTANTIATE_TEST_SUITE_P(Fixtures, DetectRealFixture, ::testing::ValuesIn(RealFixtures().begin(), RealFixtures().end()),
                         [](const auto& p) { return RowName(p.param.name); });
