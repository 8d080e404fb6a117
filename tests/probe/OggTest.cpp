/*
 * Tests the Ogg analyser in two ways: fixture files are probed and held against fixed values or
 * ffprobe's answers, and small streams are built byte by byte for exact edge cases. OggPage
 * supplies the page framing, while VorbisId, TheoraId and CommentBlock supply the payloads; a test
 * joins pages into one string and hands it to ProbeBytes. Lengths come from the granule position
 * of a late page divided by the stream's rate, so the length tests pick numbers whose quotient is
 * known. Two tests skip the pages and pass payloads straight to the parsers. The last suite probes
 * damaged copies of fixtures.
 */
#include "probe/Ogg.h"

#include "tests/probe/ContainerTestSupport.h"
#include "tests/probe/ProbeTestSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

// One Ogg page; the CRC is left 0, as the analyser does not check it.
std::string OggPage(uint32_t serial, uint64_t granule, uint8_t flags, const std::string& body)
{
    // The body is one packet cut into 255-byte segments, and a segment shorter than 255 closes it.
    // A body of 300 bytes gives the lacing values 255 and 45.
    std::string lacing;
    std::size_t left = body.size();
    while (left >= 255) {
        lacing += '\xFF';
        left -= 255;
    }
    // Written even when nothing is left: a body of exactly 255 bytes needs the values 255 and 0,
    // or the packet would count as continued on the next page.
    lacing += static_cast<char>(left);
    ByteBuilder b;
    // The fixed header takes 27 bytes, with the segment count in the last one, at offset 26. That
    // count is a single byte, so a body must not exceed 65,024 bytes (254 full segments and one of
    // 254), or it wraps.
    b.Text("OggS").U8(0).U8(flags).LE64(granule).LE32(serial).LE32(0).LE32(0).U8(static_cast<uint8_t>(lacing.size()));
    return b.Get() + lacing + body;
}

// Builds the 30-byte identification packet. The rates go in as maximum, nominal, minimum, and
// callers must keep that order because three swapped integers still compile.
std::string VorbisId(int channels, uint32_t rate, uint32_t max, uint32_t nominal, uint32_t min)
{
    ByteBuilder b;
    b.U8(1).Text("vorbis").LE32(0).U8(static_cast<uint8_t>(channels)).LE32(rate).LE32(max).LE32(nominal).LE32(min).U8(0xB8).U8(1);
    return b.Get();
}

// Each string is preceded by its 32-bit little-endian length, with no terminator. The packet type
// and "vorbis" mark are left out, so a caller that puts the block into a page has to add them, as
// VorbisFile does.
std::string CommentBlock(const std::string& vendor, const std::vector<std::string>& comments)
{
    ByteBuilder b;
    b.LE32(static_cast<uint32_t>(vendor.size())).Text(vendor).LE32(static_cast<uint32_t>(comments.size()));
    for (const std::string& c : comments)
        b.LE32(static_cast<uint32_t>(c.size())).Text(c);
    return b.Get();
}

std::string TheoraId(int major, int minor, int revision, uint32_t num, uint32_t den, int shift)
{
    ByteBuilder b;
    b.U8(0x80).Text("theora").U8(static_cast<uint8_t>(major)).U8(static_cast<uint8_t>(minor)).U8(static_cast<uint8_t>(revision));
    b.BE16(20).BE16(12);                             // frame size in macroblocks: 320x192
    b.Bytes({0x00, 0x01, 0x40, 0x00, 0x00, 0xB4});   // picture 320x180
    b.U8(0).U8(0).BE32(num).BE32(den);
    b.Bytes({0, 0, 1, 0, 0, 1}).U8(0).Bytes({0x01, 0x86, 0xA0});  // aspect 1:1, 100 kbit/s
    // The keyframe shift is a 5-bit field that straddles two bytes: its upper two bits end the
    // first and its lower three start the second. A shift of 6 gives 0x00 and 0xC0.
    b.U8(static_cast<uint8_t>(shift >> 3)).U8(static_cast<uint8_t>((shift & 7) << 5));
    return b.Get();
}

// Builds a stream whose expected length is lastGranule / rate, so 88200 at 44100 Hz is 2 seconds.
// An afterLast other than 0 appends one more page with that granule, which lets a test put a
// misleading page behind the real end.
std::string VorbisFile(uint32_t rate, uint64_t lastGranule, uint64_t afterLast = 0)
{
    std::string file = OggPage(7, 0, 2, VorbisId(2, rate, 0, 128000, 0));
    file += OggPage(7, 0, 0, "\x03vorbis" + CommentBlock("Lavf", {"TITLE=x"}));
    file += OggPage(7, lastGranule, 0, std::string(300, 'a'));
    if (afterLast != 0)
        file += OggPage(7, afterLast, 4, std::string(10, 'b'));
    return file;
}

// Searches for the page signature instead of walking page lengths, so an "OggS" inside a body is
// listed as well. Offset 26 from the signature is the segment count, the byte from which the rest
// of the page is measured.
std::vector<Boundary> OggBoundaries(const std::string& bytes)
{
    std::vector<Boundary> out;
    for (std::size_t at = bytes.find("OggS"); at != std::string::npos; at = bytes.find("OggS", at + 4))
        out.push_back({at, at + 26, 1, false});
    return out;
}

std::vector<FixtureRow> OggRows()
{
    const std::vector<FieldCompare> rate = {{"samplerate", "sample_rate", 0}, {"channel", "channels", 0}};
    // Each entry pairs our field name with ffprobe's. The frame rate gets a margin because our
    // field is text with two decimals.
    const std::vector<FieldCompare> picture = {{"width", "width", 0}, {"height", "height", 0}, {"framerate", "avg_frame_rate", 0.01}};
    return {
        {"ogg-theora.ogv", ProbeList::Video, 0, "video", 0, {{"key", "THEORA"}, {"codec", "Theora 3.2.1"}, {"aspect", "1:1"}}, picture, 0.05},
        {"ogg-theora.ogv", ProbeList::Audio, 0, "audio", 0, {{"key", "VORBIS"}}, rate, 0.05},
        {"ogg-ffmpeg.ogg", ProbeList::Audio, 0, "audio", 0, {{"bitratemode", "VBR"}, {"bitrate", "96000.00"}}, rate, 0.05},
        {"ogg-oggenc.ogg", ProbeList::Audio, 0, "audio", 0, {{"key", "VORBIS"}}, rate, 0.05},
        {"ogg-cbr.ogg", ProbeList::Audio, 0, "audio", 0, {{"bitratemode", "CBR"}, {"bitrate", "128000.00"}}, rate, 0.05},
        {"vorbis.ogg", ProbeList::Audio, 0, "audio", 0, {{"key", "VORBIS"}}, rate, 0.05},
        {"ogg-speexenc.spx", ProbeList::Audio, 0, "audio", 0, {{"key", "SPEEX"}, {"comptype", "Wide"}, {"bitrate", "0.00"}}, rate, 0.05},
        {"ogg-ffspeex.spx", ProbeList::Audio, 0, "audio", 0, {{"key", "SPEEX"}, {"comptype", "Wide"}}, rate, 0.05},
        {"ogm-video.ogm", ProbeList::Video, 0, "video", 0, {{"key", "VIDEO"}, {"framerate", "25.00"}, {"frame", "50"}},
         {{"width", "width", 0}, {"height", "height", 0}}, 0.1},
        {"ogm-video.ogm", ProbeList::Audio, 0, "audio", 0, {{"version", "1"}, {"layer", "III"}}, {{"samplerate", "sample_rate", 0}}, -1},
    };
}

class OggFixture : public ::testing::TestWithParam<FixtureRow> {};

TEST_P(OggFixture, AgreesWithFfprobe) { CheckFixtureRow(GetParam()); }

// The list number is part of the name because ogg-theora.ogv and ogm-video.ogm each appear once
// for video and once for audio, and gtest rejects duplicate names within a suite.
INSTANTIATE_TEST_SUITE_P(Rows, OggFixture, ::testing::ValuesIn(OggRows()), [](const auto& p) {
    return RowName(std::string(p.param.file) + "_" + std::to_string(static_cast<int>(p.param.list)));
});

TEST(OggTheora, PictureSizeAndFrameCountAgreeWithCountedFrames)
{
    const std::string path = FixturePath("ogg-theora.ogv");
    const ProbeInfo info = ProbeMachine(path);
    const Fields ours = VideoFields(info);
    EXPECT_EQ(Get(ours, "width"), "320");
    EXPECT_EQ(Get(ours, "height"), "180");
    // With -count_frames ffprobe decodes the stream and counts what comes out, so the 50 is
    // confirmed independently of the granule arithmetic. If ffprobe prints no number, std::stoi
    // throws and the test fails.
    const ChildResult r = RunChild({"/usr/bin/ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
                                    "-show_entries", "stream=nb_read_frames", "-of", "default=nw=1:nk=1", path});
    EXPECT_EQ(Get(ours, "frame"), "50");
    EXPECT_EQ(std::stoi(r.out), 50);
}

TEST(OggTags, CommentPagesAreFoundByTheirPacketAndTheVendor)
{
    const ProbeInfo ffmpeg = ProbeMachine(FixturePath("ogg-ffmpeg.ogg"));
    // Asserted, not expected, because the next line reads entry 0.
    ASSERT_EQ(ffmpeg.extraCount, 1);
    EXPECT_STREQ(ffmpeg.extra[0], "VorbisComment");
    const ProbeInfo oggenc = ProbeMachine(FixturePath("ogg-oggenc.ogg"));
    ASSERT_EQ(oggenc.extraCount, 1);
    EXPECT_STREQ(oggenc.extra[0], "VorbisComment / Chapter(2)");
}

TEST(OggOgm, VideoAudioAndTwoTextStreams)
{
    const ProbeInfo info = ProbeMachine(FixturePath("ogm-video.ogm"));
    ASSERT_STREQ(info.message, "");
    EXPECT_EQ(info.videoCount, 1);
    EXPECT_EQ(info.audioCount, 1);
    ASSERT_GE(info.extraCount, 1);
    EXPECT_STREQ(info.extra[0], "Text(2)");
    // The DivX or XviD namer reads the first frame's user data.
    EXPECT_TRUE(Get(VideoFields(info), "codec").starts_with("XviD")) << info.video[0];
    EXPECT_NEAR(info.duration, 2.0, 0.05);
}

TEST(OggFlac, BothMappingsAreReportedAsUnsupported)
{
    const ProbeInfo fixture = ProbeMachine(FixturePath("oggflac.oga"));
    ASSERT_EQ(fixture.audioCount, 1);
    EXPECT_STREQ(fixture.audio[0], "[OGG] OggFlacは未対応です");
    const std::string oldMapping = OggPage(3, 0, 2, "fLaC" + std::string(30, '\0')) + OggPage(3, 4410, 4, std::string(40, 'x'));
    // The literal is split after \x7F because a hex escape takes in every hex digit that follows,
    // and the F of FLAC is one.
    const std::string newMapping = OggPage(3, 0, 2, "\x7F" "FLAC" + std::string(40, '\0')) + OggPage(3, 4410, 4, std::string(40, 'x'));
    for (const std::string& file : {oldMapping, newMapping}) {
        const ProbeInfo info = ProbeBytes("a.oga", file);
        ASSERT_EQ(info.audioCount, 1);
        EXPECT_STREQ(info.audio[0], "[OGG] OggFlacは未対応です");
    }
}

TEST(OggOpus, AStreamOfNoKnownKindAddsNoEntry)
{
    const ProbeInfo info = ProbeMachine(FixturePath("opus.opus"));
    EXPECT_STREQ(info.message, "");
    EXPECT_EQ(info.audioCount, 0);
    EXPECT_STREQ(info.container, "Ogg");
}

// One set of header rates with the mode and mean they must produce.
struct ModeRow {
    uint32_t max, nominal, min;
    const char* mode;
    double mean;
};

TEST(OggVorbis, BitRateModesAndMeanRates)
{
    const uint32_t ones = 0xFFFFFFFFu;
    // An all-ones rate counts as unset. With a maximum of 160000 and an unset minimum the mean is
    // (160000 + 0) / 2 = 80000, and the nominal 128000 plays no part; with 160000 and 96000 it is
    // 128000. A nominal rate alone gives QB when the others are 0 and VBR when they are all ones.
    const ModeRow rows[] = {
        {ones, ones, ones, "VBR", 0},          {0, 128000, 0, "QB", 128000},        {96000, 96000, 96000, "CBR", 96000},
        {ones, 112000, ones, "VBR", 112000},   {160000, 128000, ones, "ABR", 80000}, {160000, 0, 96000, "ABR", 128000},
        {0, 0, 0, "CBR", 0},
    };
    for (const ModeRow& r : rows) {
        VorbisIdHeader header;
        ParseVorbisIdHeader(View(VorbisId(2, 44100, r.max, r.nominal, r.min)), header);
        EXPECT_EQ(header.bitRateMode, r.mode) << r.max << " " << r.nominal << " " << r.min;
        EXPECT_DOUBLE_EQ(header.meanBitRate, r.mean);
        EXPECT_EQ(header.sampleRate, 44100u);
        EXPECT_EQ(header.channels, 2);
    }
    // Thirteen bytes keep the type, mark, version, channel count and the first byte of the rate.
    // 44100 is 0xAC44 stored low byte first, so 0x44 is what remains.
    VorbisIdHeader cut;
    ParseVorbisIdHeader(View(VorbisId(2, 44100, 1, 2, 3).substr(0, 13)), cut);
    EXPECT_EQ(cut.channels, 2);
    EXPECT_EQ(cut.sampleRate, 0x44u);  // the bytes past the packet read zero
}

struct CommentRow {
    const char* name;
    std::string block;
    bool comment, cue, chapters;
    uint32_t chapterCount;
};

TEST(OggComments, ScanRows)
{
    std::string cut = CommentBlock("Xiph", {"CHAPTER07=1", "CHAPTER09=2"});
    // Dropping 6 bytes leaves "CHAPT" of the second comment while its length still says 11. That
    // entry must be ignored, so the count stays at 7 from the first.
    cut.resize(cut.size() - 6);
    // The chapter count is the number read from the key, not a tally: CHAPTER07 alone gives 7, a
    // key without digits gives 0, and a number too large for 32 bits stops at the maximum. The
    // vendor-too-long row passes its size of 8 explicitly because the literal contains zero bytes.
    const CommentRow rows[] = {
        {"none", CommentBlock("Xiph", {}), false, false, false, 0},
        {"chapters", CommentBlock("Xiph", {"CHAPTER01=00:00:00.000", "CHAPTER01NAME=One", "CHAPTER02=00:01:00.000"}), true, false, true, 2},
        {"cuesheet", CommentBlock("Xiph", {"CUESHEET=FILE x", "TITLE=y"}), true, true, false, 0},
        {"cue-track", CommentBlock("Xiph", {"cue_track01_title=a"}), true, true, false, 0},
        {"no-number", CommentBlock("Xiph", {"CHAPTER=a"}), true, false, true, 0},
        {"huge-number", CommentBlock("Xiph", {"CHAPTER99999999999999=a"}), true, false, true, std::numeric_limits<uint32_t>::max()},
        {"cut-block", cut, true, false, true, 7},
        {"vendor-too-long", std::string("\xFF\xFF\0\0Xiph", 8), false, false, false, 0},
        {"length-past-end", CommentBlock("Xiph", {"CHAPTER03=a"}).substr(0, 12) + "\x10\0\0\0CHAPTER03=a", true, false, false, 0},
    };
    for (const CommentRow& r : rows) {
        TagInfo tags;
        ScanVorbisComments(View(r.block), tags);
        EXPECT_EQ(tags.hasVorbisComment, r.comment) << r.name;
        EXPECT_EQ(tags.hasCueSheet, r.cue) << r.name;
        EXPECT_EQ(tags.hasChapters, r.chapters) << r.name;
        EXPECT_EQ(tags.chapterCount, r.chapterCount) << r.name;
    }
}

TEST(OggLength, ZeroRatesLeaveTheLengthUnknown)
{
    const ProbeInfo vorbis = ProbeBytes("a.ogg", VorbisFile(0, 44100));
    EXPECT_STREQ(vorbis.message, "");
    EXPECT_EQ(vorbis.audioCount, 1);
    EXPECT_EQ(vorbis.duration, -1.0);

    // The granule's upper part is keyframe 49, so the stream has an end; it is the zero frame-rate
    // numerator that leaves no length to compute.
    std::string theora = OggPage(5, 0, 2, TheoraId(3, 2, 1, 0, 1, 6)) + OggPage(5, uint64_t{49} << 6, 4, std::string(20, 'v'));
    const ProbeInfo zeroNumerator = ProbeBytes("a.ogv", theora);
    EXPECT_EQ(zeroNumerator.videoCount, 1);
    EXPECT_EQ(Get(VideoFields(zeroNumerator), "framerate"), "0.00");
    EXPECT_EQ(zeroNumerator.duration, -1.0);
}

TEST(OggLength, TheAllOnesGranuleIsNeverAStreamsEnd)
{
    const ProbeInfo info = ProbeBytes("a.ogg", VorbisFile(44100, 88200, kOggNoGranule));
    EXPECT_DOUBLE_EQ(info.duration, 2.0);
}

TEST(OggTheora, FramesCountFromOneFromBitstream321On)
{
    struct Row {
        int minor, revision;
        uint64_t granule;
        const char* frames;
        double length;
    };
    // 50 frames at 25 fps with a keyframe shift of 6.
    const Row rows[] = {{2, 1, (uint64_t{48} << 6) | 2, "50", 2.0}, {2, 0, (uint64_t{48} << 6) | 1, "50", 1.96}, {1, 9, uint64_t{49} << 6, "50", 1.96}};
    for (const Row& r : rows) {
        const std::string file = OggPage(5, 0, 2, TheoraId(3, r.minor, r.revision, 25, 1, 6)) + OggPage(5, r.granule, 4, std::string(20, 'v'));
        const ProbeInfo info = ProbeBytes("a.ogv", file);
        const Fields video = VideoFields(info);
        EXPECT_EQ(Get(video, "frame"), r.frames) << r.minor << "." << r.revision;
        EXPECT_EQ(Get(video, "width"), "320");
        EXPECT_EQ(Get(video, "height"), "180");
        EXPECT_EQ(Get(video, "bitrate"), "100000.00");
        EXPECT_NEAR(info.duration, r.length, 1e-9);
    }
}

TEST(OggLength, TheFirstStreamThatReachesTheTailGivesTheLength)
{
    // Stream 1 ends early; stream 2 fills more than the 1,024,000-byte window.
    std::string file = OggPage(1, 0, 2, VorbisId(2, 44100, 0, 1, 0)) + OggPage(2, 0, 2, VorbisId(1, 22050, 0, 1, 0));
    // One second of audio that ends within the first few hundred bytes, far in front of the tail
    // window. Taking the length from this stream would give 1.0.
    file += OggPage(1, 44100, 4, std::string(100, 'a'));
    uint64_t granule = 0;
    // Each page is 4043 bytes, so the loop stops after 273 pages at granule 273000, about 12.38
    // seconds. None of these pages carries the end-of-stream flag 4, so the end must be found by
    // granule.
    while (file.size() < 1100000) {
        granule += 1000;
        file += OggPage(2, granule, 0, std::string(4000, 'b'));
    }
    const ProbeInfo info = ProbeBytes("a.ogg", file);
    EXPECT_EQ(info.audioCount, 2);
    EXPECT_NEAR(info.duration, static_cast<double>(granule) / 22050, 1e-9);
}

TEST(OggLength, TheLastPageIsFoundAmongThousandsOfCandidates)
{
    std::string file = OggPage(9, 0, 2, VorbisId(1, 8000, 0, 1, 0));
    // The file's last four bytes are a false signature with no header behind it, so the search has
    // to step back to the page that contains it. That page's granule is 24000, which is 3 seconds
    // at 8000 Hz.
    for (uint64_t g = 1; g <= 3000; ++g)
        file += OggPage(9, g * 8, 0, "OggS");  // each body holds another candidate
    const ProbeInfo info = ProbeBytes("a.ogg", file);
    EXPECT_DOUBLE_EQ(info.duration, 3.0);
}

TEST(OggFailures, MessagesForFilesWithoutStreamsOrEnds)
{
    EXPECT_STREQ(ProbeBytes("a.ogg", std::string(100, '\0'), 15).message, "[OGG] ストリームが1つも見つかりません");
    // The stream is recognised from its first page, but both granules are 0, so this fails later
    // than the case above and with a different message.
    const std::string noEnd = OggPage(1, 0, 2, VorbisId(2, 44100, 0, 1, 0)) + OggPage(1, 0, 0, std::string(50, 'a'));
    EXPECT_STREQ(ProbeBytes("a.ogg", noEnd).message, "[OGG] 末尾を検出できたストリームが1つもありません");
}

class OggCopies : public ::testing::TestWithParam<const char*> {};

TEST_P(OggCopies, CutAndPatchedCopiesProbeInTime)
{
    const std::string bytes = ReadFileForTest(FixturePath(GetParam()));
    // An empty read would leave nothing to cut or patch, and the test would pass without probing.
    ASSERT_FALSE(bytes.empty());
    ProbeCutAndPatchedCopies("copy.ogg", bytes, OggBoundaries(bytes));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, OggCopies,
                         ::testing::Values("ogg-theora.ogv", "ogg-oggenc.ogg", "ogg-speexenc.spx", "ogm-video.ogm", "oggflac.oga"),
                         [](const auto& p) { return RowName(p.param); });

} // namespace
