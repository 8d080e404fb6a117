/*
 * Tests the MPEG audio probe on three levels: the four-byte header decoder and sync search on
 * bytes built in memory, the complete probe on built files, and the complete probe on media
 * fixtures compared with ffprobe and mediainfo. Header packs the bit fields, Frame pads a header
 * to its frame length, and Put writes a VBR header into such a frame, so the expected values
 * follow from known numbers. VbrRows and WalkRows feed parameterized suites, which write a file to
 * a temporary folder, probe it and compare named fields of its audio entry as text.
 */
#include "probe/MpegAudio.h"
#include "probe/ProbeReader.h"

#include "tests/probe/ContainerTestSupport.h"
#include "tests/probe/MediaFixtures.h"
#include "tests/probe/ProbeTestSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/TempProgramFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

// Bit rates in kbit/s by index 1 to 14, typed from ISO/IEC 11172-3 Table
// 3-B.2 and ISO/IEC 13818-3 Table B.1.
constexpr int kIsoMpeg1[3][14] = {
    {32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},  // Layer I
    {32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},     // Layer II
    {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},      // Layer III
};
// Two rows are enough here because Layers II and III share theirs. The column is the header's
// index minus 1, so index 8 in the shared row is 64 kbit/s.
constexpr int kIsoMpeg2[2][14] = {
    {32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},  // Layer I
    {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},       // Layers II and III
};
// Rows follow the group numbers used below (MPEG-1, MPEG-2, MPEG-2.5), columns the sampling-rate
// bits 0 to 2. Each group runs at half the rates of the one before. Bits 3 are reserved and have
// no column.
constexpr int kIsoRates[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};

// Version bits 3 (MPEG-1), 2 (MPEG-2), 0 (MPEG-2.5); layer bits 3 (I), 2 (II),
// 1 (III).
std::string Header(int versionBits, int layerBits, int rateIndex, int sampleIndex, int padding = 0, int mode = 0,
                   int extension = 0)
{
    std::string h(4, '\0');
    // The frame sync is eleven set bits: this byte and the top three of the next one, which 0xE0
    // supplies.
    h[0] = '\xFF';
    // The lowest bit, when set, says that no CRC follows the header. MPEG-1 Layer III gives 0xE0 |
    // 0x18 | 0x02 | 1 = 0xFB, the byte the literals in the sync and walk tests spell out.
    h[1] = static_cast<char>(0xE0 | (versionBits << 3) | (layerBits << 1) | 1);
    // Nothing is masked, so a value too large for its field would spill into its neighbour:
    // rateIndex must stay within 0 to 15 and sampleIndex within 0 to 3. Indexes 9 and 1 with
    // padding give 0x90 | 0x04 | 0x02 = 0x96.
    h[2] = static_cast<char>((rateIndex << 4) | (sampleIndex << 2) | (padding << 1));
    h[3] = static_cast<char>((mode << 6) | (extension << 4));
    return h;
}

// Overwrites bytes in place and moves nothing behind them; the string grows, filled with zeros,
// only when the bytes reach past its end. VBR headers go into frames this way, so a frame keeps
// its 417 or 208 bytes and the next one still starts where its length says.
void Put(std::string& s, std::size_t at, std::string_view bytes)
{
    if (s.size() < at + bytes.size())
        s.resize(at + bytes.size(), '\0');
    s.replace(at, bytes.size(), bytes);
}

// Entries hold numbers as text with two decimals, and the tests compare strings, so an expected
// value has to be rounded the same way: 154.672 must become "154.67".
std::string Fixed(double v)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", v);
    return text;
}

// A frame of `length` bytes: the header and zeros.
std::string Frame(const std::string& header, std::size_t length)
{
    // The length must be at least 4, as resize would otherwise cut into the header.
    std::string f = header;
    f.resize(length, '\0');
    return f;
}

// Three versions, three layers, fourteen bit rates and three sampling rates make 378 headers, the
// full set without reserved or free-format values.
TEST(MpegAudioHeader, DecodesEveryVersionLayerBitRateAndRateIndex)
{
    struct Version {
        int bits;
        int version;
        int group;  // 0 MPEG-1, 1 MPEG-2, 2 MPEG-2.5
    };
    // The version field is an integer, so MPEG-2.5 is expected as 25.
    const Version versions[] = {{3, 1, 0}, {2, 2, 1}, {0, 25, 2}};
    for (const Version& v : versions)
        for (int layer = 1; layer <= 3; ++layer)
            for (int rateIndex = 1; rateIndex <= 14; ++rateIndex)
                for (int sampleIndex = 0; sampleIndex < 3; ++sampleIndex) {
                    MpegAudioInfo info;
                    const std::string h = Header(v.bits, 4 - layer, rateIndex, sampleIndex);
                    ASSERT_TRUE(DecodeMpegAudioHeader(View(h), info));
                    // MPEG-2.5, defined for Layer III, reads every layer from that column.
                    const int expected = v.group == 0 ? kIsoMpeg1[layer - 1][rateIndex - 1]
                                                      : kIsoMpeg2[layer == 1 && v.group == 1 ? 0 : 1][rateIndex - 1];
                    EXPECT_EQ(info.version, v.version);
                    EXPECT_EQ(info.layer, layer);
                    // The decoder reports kbit/s, as the tables do, while the probe's "bitrate"
                    // field is in bit/s: 128 here is "128000.00" there.
                    EXPECT_EQ(info.bitRate, expected) << v.version << " " << layer << " " << rateIndex;
                    EXPECT_EQ(info.sampleRate, kIsoRates[v.group][sampleIndex]);
                }
}

TEST(MpegAudioHeader, RejectsReservedAndFreeFormatHeaders)
{
    struct Case {
        std::string header;
        // The version is stored before layer, bit rate and sampling rate are checked, so a failure
        // in one of those leaves 1 behind. Without a sync, or with the reserved version, the field
        // keeps its initial 0.
        int16_t versionAfter;
    };
    const Case cases[] = {
        {Header(1, 1, 9, 0), 0},  // reserved version
        {Header(3, 0, 9, 0), 1},  // reserved layer
        {Header(3, 1, 0, 0), 1},  // free format
        {Header(3, 1, 15, 0), 1},
        {Header(3, 1, 9, 3), 1},  // reserved sampling rate
        {"ID3\x03", 0},           // where the sync search may stop
        {"id3\x03", 0},
    };
    for (const Case& c : cases) {
        // A fresh object for each case is needed because a failed decode keeps what it had already
        // stored; a reused one would carry the version of the case before.
        MpegAudioInfo info;
        EXPECT_FALSE(DecodeMpegAudioHeader(View(c.header), info));
        EXPECT_EQ(info.version, c.versionAfter);  // fields before the failing one stay
    }
    MpegAudioInfo shortHeader;
    EXPECT_FALSE(DecodeMpegAudioHeader(ByteView(), shortHeader));
}

TEST(MpegAudioHeader, NamesChannelModesAndModeExtensions)
{
    struct Case {
        int layerBits;
        int mode;
        int extension;
        const char* channel;
        const char* extensionText;
    };
    const Case cases[] = {
        {2, 1, 0, "JointStereo", "4-31"}, {2, 1, 1, "JointStereo", "8-31"}, {3, 1, 2, "JointStereo", "12-31"},
        {2, 1, 3, "JointStereo", "16-31"}, {1, 1, 0, "JointStereo", ""},    {1, 1, 1, "JointStereo", "I"},
        {1, 1, 2, "JointStereo", "MS"},    {1, 1, 3, "JointStereo", "I+MS"}, {1, 0, 3, "Stereo", ""},
        {1, 2, 1, "DualChannel", ""},      {1, 3, 2, "Mono", ""},
    };
    for (const Case& c : cases) {
        MpegAudioInfo info;
        ASSERT_TRUE(DecodeMpegAudioHeader(View(Header(3, c.layerBits, 9, 0, 0, c.mode, c.extension)), info));
        EXPECT_EQ(info.channelMode, c.channel);
        EXPECT_EQ(info.modeExtension, c.extensionText);
    }
}

TEST(MpegAudioHeader, FrameLengthFollowsSamplesBitRateRateAndPadding)
{
    struct Case {
        std::string header;
        int length;
    };
    const Case cases[] = {
        {Header(3, 1, 9, 0), 417},        // MPEG-1 Layer III 128 kbit/s 44100 Hz
        {Header(3, 1, 9, 0, 1), 418},     // with padding
        {Header(3, 1, 9, 1), 384},        // 48000 Hz
        {Header(3, 3, 1, 1, 1), 36},      // Layer I 32 kbit/s 48000 Hz, 4 padding bytes
        {Header(2, 1, 8, 0), 208},        // MPEG-2 Layer III 64 kbit/s 22050 Hz
        {Header(0, 2, 1, 2), 144},        // MPEG-2.5 Layer II 8 kbit/s 8000 Hz
    };
    for (const Case& c : cases) {
        MpegAudioInfo info;
        ASSERT_TRUE(DecodeMpegAudioHeader(View(c.header), info));
        EXPECT_EQ(MpegAudioFrameLength(info), c.length);
    }
}

TEST(MpegAudioSync, FindsHeadersAndId3InsideTheBytesGiven)
{
    struct Case {
        std::string bytes;
        int64_t start;
        int64_t found;
    };
    const std::string good = Header(3, 1, 9, 0);
    // In the row of four 0xFF bytes the search must also pass offsets 1 to 3: the bytes there
    // still look like a sync, but the third byte of each window has 0xF in its high half, which is
    // bit-rate index 15 again. A start of -5 behaves like 0.
    const Case cases[] = {
        {std::string(3, '\0') + good + "xx", 0, 3},
        {Header(3, 1, 9, 3) + good + "xx", 0, 4},  // rate index 3 is skipped
        {"\xFF\xFF\xFF\xFF" + good + "xx", 0, 4},  // bit-rate index 15 is skipped
        {"ab" + std::string("id3") + "xxxxx", 0, 2},
        {good + "xx", 1, -1},
        {good + "x", -5, 0},
        {good, 0, -1},  // a header needs a byte behind it
        {"\xFF\xFB", 0, -1},
        {"", 0, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindMpegAudioSync(View(c.bytes), c.start), c.found) << c.bytes.size();
}

// A row checks just the fields it lists, so a field left out of `expected` may hold any value
// without failing the test. The name becomes part of the test's name.
struct VbrRow {
    const char* name;
    std::string file;
    Fields expected;
};

// MPEG-1 Layer III, 128 kbit/s, 44100 Hz: 417-byte frames.
std::string Mpeg1Frames(int count, int mode = 1)
{
    std::string s;
    for (int i = 0; i < count; ++i)
        s += Frame(Header(3, 1, 9, 0, 0, mode), 417);
    return s;
}

// The version text must fit nine bytes, since byte 9 is written over whatever lies there. That
// byte has the revision in its high half and the rate method in its low half: 0x14 is revision 1,
// method 4. Bits 2 to 4 of byte 24 hold the stereo mode, so 0x0C gives 3 (JointStereo), 0x04 gives
// 1 (Stereo) and 0 is Mono.
std::string LameTag(std::string_view version, uint8_t revisionAndMethod, uint8_t bitRate, uint8_t misc)
{
    std::string tag(36, '\0');
    Put(tag, 0, version);
    tag[9] = static_cast<char>(revisionAndMethod);
    tag[20] = static_cast<char>(bitRate);
    tag[24] = static_cast<char>(misc);
    return tag;
}

// A Xing or Info header lies behind the frame header and the side information, which takes 32
// bytes in MPEG-1 stereo, 17 in MPEG-1 mono and MPEG-2 stereo, and 9 in MPEG-2 mono; hence the
// offsets 36, 21 and 13. Its flags say which fields follow: 1 the frame count, 2 the byte count, 4
// a 100-byte seek table, 8 a 4-byte quality. The fields are packed, so a wrong flag shifts the
// encoder text behind them.
std::vector<VbrRow> VbrRows()
{
    std::vector<VbrRow> rows;
    const std::string body = Mpeg1Frames(30);
    // The expected mean in kbit/s divides by one frame less than the header counts. For 50000
    // bytes and 100 frames: 50000 × 8 × 44100 ÷ (99 × 1152 × 1000) = 154.67.
    const auto mean = [](double bytes, int frames, double rate, int samples) {
        return Fixed(bytes * 8 * rate / ((frames - 1) * samples * 1000.0));
    };
    {
        std::string f = Frame(Header(3, 1, 9, 0, 0, 1), 417);
        Put(f, 36, "Xing" + BE32(0x3) + BE32(100) + BE32(50000) + "GOGO3.0 encoder");
        rows.push_back({"xing-stereo", f + body,
                        {{"key", "XING"}, {"vbrformat", "Xing"}, {"frame", "100"}, {"bitratemode", "VBR"},
                         {"encname", "GOGO3.0 encoder"}, {"bitratek", mean(50000, 100, 44100, 1152)}}});
    }
    {
        std::string f = Frame(Header(3, 1, 9, 0, 0, 3), 417);
        Put(f, 21, "Xing" + BE32(0x3) + BE32(80) + BE32(30000));
        rows.push_back({"xing-mono", f + Mpeg1Frames(30, 3),
                        {{"key", "XING"}, {"frame", "80"}, {"channel", "Mono"}, {"encname", ""},
                         {"bitratek", mean(30000, 80, 44100, 1152)}}});
    }
    {
        // MPEG-2 Layer III, 64 kbit/s, 22050 Hz: 208-byte frames.
        std::string f = Frame(Header(2, 1, 8, 0, 0, 0), 208);
        // 41600 bytes are 200 frames of 208, yet the expected mean is 64.02 and not 64.00, because
        // 199 frames divide it.
        Put(f, 21, "Info" + BE32(0x7) + BE32(200) + BE32(41600) + std::string(100, '\x01'));
        std::string rest;
        for (int i = 0; i < 20; ++i)
            rest += Frame(Header(2, 1, 8, 0, 0, 0), 208);
        rows.push_back({"info-mpeg2-stereo", f + rest,
                        {{"key", "XING"}, {"vbrformat", "LAME-Info"}, {"frame", "200"}, {"version", "2"},
                         {"bitratek", mean(41600, 200, 22050, 576)}}});
    }
    {
        std::string f = Frame(Header(2, 1, 8, 0, 0, 3), 208);
        // The flags announce a frame count alone. The file holds two frames, so 416 bytes spread
        // over 49 frame times give an expected 2.60 kbit/s.
        Put(f, 13, "Xing" + BE32(0x1) + BE32(50));
        rows.push_back({"xing-mpeg2-mono-frames-only", f + Frame(Header(2, 1, 8, 0, 0, 3), 208),
                        // Without a byte count the stream's own bytes give the mean.
                        {{"key", "XING"}, {"frame", "50"}, {"bitratek", mean(416, 50, 22050, 576)}}});
    }
    {
        std::string f = Frame(Header(3, 1, 9, 0, 0, 1), 417);
        // The 104 zeros stand in the place of the seek table and the quality. 12927 bytes are 31
        // frames of 417; the mean formula would make 131.96 of them, so the expected 128.00 shows
        // that a constant-rate tag is not averaged.
        Put(f, 36, "Info" + BE32(0xF) + BE32(31) + BE32(12927) + std::string(104, '\0') +
                       LameTag("LAME3.100", 0x01, 128, 0x0C));
        rows.push_back({"lame-3.100-cbr", f + body,
                        {{"key", "LAME"}, {"bitratemode", "CBR"}, {"bitratek", "128.00"}, {"lame-version", "LAME3.100"},
                         {"lame-vbrmode", "CBR"}, {"lame-bitratek", "128"}, {"lame-bitrate", "128000"},
                         {"lame-channel", "JointStereo"}, {"vbrformat", "LAME-Info"}}});
    }
    {
        std::string f = Frame(Header(3, 1, 9, 0, 0, 1), 417);
        // The frame header says joint stereo while the tag says stereo, so "lame-channel" can only
        // come from the tag.
        Put(f, 36, "Xing" + BE32(0x3) + BE32(31) + BE32(9000) + LameTag("LAME3.99r", 0x14, 32, 0x04));
        rows.push_back({"lame-3.99r-vbr", f + body,
                        {{"key", "LAME"}, {"bitratemode", "VBR"}, {"lame-version", "LAME3.99r"},
                         {"lame-vbrmode", "VBR-NEW/MTRH"}, {"lame-bitratek", "32"}, {"lame-channel", "Stereo"},
                         {"bitratek", mean(9000, 31, 44100, 1152)}}});
    }
    {
        std::string f = Frame(Header(3, 1, 9, 0, 0, 1), 417);
        Put(f, 36, "Xing" + BE32(0x3) + BE32(31) + BE32(9000) + LameTag("LAME3.90.", 0x02, 96, 0x00));
        rows.push_back({"lame-3.90-abr", f + body,
                        {{"key", "LAME"}, {"lame-vbrmode", "ABR"}, {"lame-bitratek", "96"}, {"lame-bitrate", "96000"},
                         {"lame-channel", "Mono"}}});
    }
    {
        std::string f = Frame(Header(3, 1, 9, 0, 0, 1), 417);
        // The expected encoder name covers 20 bytes: 15 of text, two control characters that are
        // dropped, and three of the four x. Unlike the 3.90 tag above, this version leaves the key
        // at XING.
        Put(f, 36, "Xing" + BE32(0x3) + BE32(31) + BE32(9000) + "LAME3.88 (beta)\x01\x02xxxx");
        rows.push_back({"lame-3.88", f + body, {{"key", "XING"}, {"encname", "LAME3.88 (beta)xxx"}}});
    }
    {
        std::string f = Frame(Header(3, 1, 9, 0, 0, 1), 417);
        // VBRI stores version, delay and quality first, then the byte count before the frame
        // count, the reverse of Xing.
        Put(f, 36, "VBRI" + BE16(1) + BE16(0) + BE16(75) + BE32(64000) + BE32(150));
        rows.push_back({"vbri", f + body,
                        {{"key", "VBRI"}, {"vbrformat", "VBRI"}, {"vbri-qr", "75"}, {"frame", "150"},
                         {"bitratemode", "VBR"}, {"bitratek", mean(64000, 150, 44100, 1152)}}});
    }
    rows.push_back({"cbr", Mpeg1Frames(10),
                    {{"key", "CBR1"}, {"frame", "10"}, {"bitratemode", "CBR"}, {"channel", "JointStereo"}}});
    {
        // Layer I, 384 kbit/s at 48000 Hz: 384-byte frames.
        std::string frames;
        for (int i = 0; i < 12; ++i)
            frames += Frame(Header(3, 3, 12, 1, 0, 2), 384);
        rows.push_back({"layer-1", frames,
                        {{"key", "CBR1"}, {"layer", "I"}, {"frame", "12"}, {"bitrate", "384000.00"}, {"channel", "DualChannel"}}});
    }
    // 104 bytes are less than the 417 of the first frame, which changes the key from CBR1 to CBR2.
    rows.push_back({"shorter-than-a-frame", Header(3, 1, 9, 0) + std::string(100, '\0'), {{"key", "CBR2"}, {"bitratemode", "CBR"}}});
    // The count comes from the size, not from frames found: 385 + 384 + 2000 = 2769 bytes over a
    // first frame of 385 give 7, although just two headers are present.
    rows.push_back({"padded-48k", Frame(Header(3, 1, 9, 1, 1, 0), 385) + Frame(Header(3, 1, 9, 1, 0, 0), 384) + std::string(2000, '\0'),
                    {{"key", "CBR1"}, {"samplerate", "48000"}, {"sampleratek", "48.00"}, {"frame", "7"}}});
    return rows;
}

class MpegAudioVbr : public ::testing::TestWithParam<VbrRow> {};

TEST_P(MpegAudioVbr, DescribesTheVbrHeader)
{
    TempDir dir;
    const ProbeInfo info = ProbeMachine(dir.write("a.mp3", GetParam().file));
    ASSERT_STREQ(info.message, "");
    ASSERT_EQ(info.audioCount, 1);
    const Fields fields = AudioFields(info);
    for (const auto& [name, value] : GetParam().expected)
        EXPECT_EQ(Get(fields, name), value) << name << " in " << info.audio[0];
}

INSTANTIATE_TEST_SUITE_P(Rows, MpegAudioVbr, ::testing::ValuesIn(VbrRows()),
                         [](const auto& p) { return RowName(p.param.name); });

// The warnings come before the tag's own entry, with the number of tags and the number of junk
// bytes in parentheses. Tags and junk must be left out of the audio size, or the frame count would
// exceed 20.
TEST(MpegAudioProbe, WarnsOfSeveralId3v2TagsAndJunkAndDescribesTheAudioBehind)
{
    TempDir dir;
    const std::string path = dir.write("a.mp3", Id3v2Tag(20) + Id3v2Tag(30) + std::string(10, '\x11') + Mpeg1Frames(20));
    const ProbeInfo info = ProbeMachine(path);
    ASSERT_STREQ(info.message, "");
    ASSERT_EQ(info.extraCount, 3);
    EXPECT_STREQ(info.extra[0], "ID3v2タグが複数存在します(2)");
    EXPECT_STREQ(info.extra[1], "無効なデータが存在します(10)");
    EXPECT_STREQ(info.extra[2], "ID3v2");
    const Fields fields = AudioFields(info);
    EXPECT_EQ(Get(fields, "key"), "CBR1");
    EXPECT_EQ(Get(fields, "frame"), "20");
    // 20 × 417 × 8 ÷ 128000 is 0.521 s; the tolerance also admits the 0.522 s that 20 × 1152
    // samples last.
    EXPECT_NEAR(info.duration, 20 * 417 * 8 / 128000.0, 0.05);
}

// The two messages separate a search that found no header at all from one that stopped at bytes
// the decoder then refused.
TEST(MpegAudioProbe, ReportsMissingAndBrokenHeaders)
{
    struct Case {
        std::string bytes;
        const char* message;
    };
    const Case cases[] = {
        {std::string(3000, '\0'), "[MP3] シーケンスヘッダが見つかりません"},
        {Header(3, 1, 0, 0) + std::string(3000, '\0'), "[MP3] 不正なシーケンスヘッダです"},  // free format
        // A search that stops at a text "ID3" behind the tags fails in the decoder.
        {Id3v2Tag(10) + "xxxxx" + "ID3" + std::string(3000, '\0'), "[MP3] 不正なシーケンスヘッダです"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        const ProbeInfo info = ProbeMachine(dir.write("a.mp3", c.bytes), 106);
        EXPECT_STREQ(info.message, c.message);
        EXPECT_EQ(info.audioCount, 0);
    }
}

TEST(MpegAudioProbe, TagsLargerThanTheStreamGiveNoNegativeLength)
{
    // An APE footer claiming more bytes than the file holds.
    std::string ape = "APETAGEX" + std::string(4, '\0') + std::string("\xFF\xFF\x00\x00", 4) + std::string(16, '\0');
    // The footer's little-endian size is 65535, while the file has 4 + 200 + 32 = 236 bytes.
    // Taking the tag off the size unchecked would go below zero; the test accepts an unknown
    // length (-1) or one that is not negative.
    TempDir dir;
    const ProbeInfo info = ProbeMachine(dir.write("a.mp3", Header(3, 1, 9, 0) + std::string(200, '\0') + ape));
    ASSERT_EQ(info.audioCount, 1);
    EXPECT_TRUE(info.duration == -1.0 || info.duration >= 0.0);
}

// MPEG-1 Layer III frames at 44.1 kHz of the given bit-rate indexes in turn,
// each of its full length (144 × bit rate ÷ rate bytes) with zeros behind the
// header.
std::string VariableFrames(int count, std::initializer_list<int> rateIndexes, int* bytes = nullptr)
{
    std::string s;
    const std::vector<int> indexes(rateIndexes);
    for (int i = 0; i < count; ++i) {
        // The indexes are used in rotation, so the list must not be empty: the modulo would divide
        // by zero.
        const int index = indexes[static_cast<std::size_t>(i) % indexes.size()];
        // Integer division drops the fraction, as real frame lengths do: index 9 gives 417 bytes
        // and index 11 gives 626. The table has columns for indexes 1 to 14 only.
        s += Frame(Header(3, 1, index, 0, 0, 1), static_cast<std::size_t>(144 * kIsoMpeg1[2][index - 1] * 1000 / 44100));
    }
    if (bytes != nullptr)
        *bytes = static_cast<int>(s.size());
    return s;
}

// The mode decides what a row checks: "VBR" rows compare length and mean rate, "CBR" rows the
// fixed rate. A frame count of 0 leaves the count unchecked.
struct WalkRow {
    const char* name;
    std::string file;
    const char* mode;
    int frames;
    int audioBytes;  // of the frames counted, for the mean rate; 0: not checked
};

std::vector<WalkRow> WalkRows()
{
    int bytes = 0;
    const std::string varying = VariableFrames(400, {9, 11, 10, 13}, &bytes);  // about 210 KB: several read blocks
    int half = 0;
    const std::string first = VariableFrames(50, {9, 10}, &half);
    const std::string id3v1 = ByteBuilder().Text("TAG").Text("Title").PadTo(128).Get();
    // An APE tag with its header: the size counts the items and the footer.
    const std::string apeHeader = ByteBuilder().Text("APETAGEX").LE32(2000).LE32(40).LE32(0).LE32(0xA0000000).Zeros(8).Get();
    const std::string apeFooter = ByteBuilder().Text("APETAGEX").LE32(2000).LE32(40).LE32(0).LE32(0x80000000).Zeros(8).Get();
    const std::string ape = apeHeader + std::string(8, 'a') + apeFooter;
    std::string truncated = first;
    truncated += Header(3, 1, 9, 0) + std::string(100, '\0');  // a last frame cut short
    int same = 0;
    const std::string constant = VariableFrames(100, {9}, &same);
    // A gap of about 1000 bytes is crossed, one of 70000 ends the walk and keeps the 50 frames
    // before it. In the last row the rate changes after 70 equal frames, too late for the survey,
    // so the stream still counts as constant.
    return {
        {"counted-to-the-end", varying, "VBR", 400, bytes},
        {"ends-at-id3v1", varying + id3v1, "VBR", 400, bytes},
        {"ends-at-ape-and-id3v1", varying + ape + id3v1, "VBR", 400, bytes},
        {"garbage-between-frames-is-stepped-over", first + std::string(1000, '\x11') + first, "VBR", 100, 0},
        // A header inside the garbage that no frame follows is no frame.
        {"false-sync-in-garbage", first + std::string(10, '\x11') + "\xFF\xFB\x90\x00" + std::string(986, '\x11') + first, "VBR", 100, 0},
        {"garbage-beyond-the-bound-ends-the-walk", first + std::string(70000, '\x11') + first, "VBR", 50, half},
        {"a-cut-last-frame-is-not-counted", truncated, "VBR", 50, half},
        // A constant rate keeps the frame count of the size over the first frame.
        {"constant-rate", constant, "CBR", 100, 0},
        {"differing-only-after-the-survey", VariableFrames(70, {9}) + VariableFrames(30, {11}), "CBR", 0, 0},
    };
}

class MpegAudioWalk : public ::testing::TestWithParam<WalkRow> {};

TEST_P(MpegAudioWalk, CountsFramesOfDifferingRatesWithoutAVbrHeader)
{
    const WalkRow& row = GetParam();
    TempDir dir;
    const ProbeInfo info = ProbeMachine(dir.write("a.mp3", row.file), 106);
    ASSERT_STREQ(info.message, "");
    const Fields fields = AudioFields(info);
    // The key says that no VBR header was found and stays CBR1 even for varying rates;
    // "bitratemode" alone tells those apart.
    EXPECT_EQ(Get(fields, "key"), "CBR1");
    EXPECT_EQ(Get(fields, "bitratemode"), row.mode);
    if (row.frames != 0) {
        EXPECT_EQ(Get(fields, "frame"), std::to_string(row.frames));
    }
    if (std::string(row.mode) == "VBR") {
        // The length follows from the frames counted, 400 × 1152 ÷ 44100 = 10.449 s, which is why
        // the tolerance can be so small. The mean rate below divides by all frames, unlike the one
        // in VbrRows.
        const double seconds = row.frames * 1152 / 44100.0;
        EXPECT_NEAR(info.duration, seconds, 1e-9);
        if (row.audioBytes != 0) {
            EXPECT_EQ(Get(fields, "bitrate"), Fixed(row.audioBytes * 8.0 / seconds));
        }
    } else {
        // Both constant rows begin with index 9, so the first frame's 128 kbit/s is expected.
        EXPECT_EQ(Get(fields, "bitrate"), "128000.00");
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, MpegAudioWalk, ::testing::ValuesIn(WalkRows()), [](const auto& p) { return RowName(p.param.name); });

TEST(MpegAudioWalk, OnlyTheFileAnalyserWalks)
{
    // In a WAVE file the payload probe describes the first frame alone.
    const std::string frames = VariableFrames(100, {9, 11});
    const std::string fmt = ByteBuilder().LE16(0x55).LE16(2).LE32(44100).LE32(16000).LE16(1).LE16(0).Get();
    // The RIFF size counts the word "WAVE" and both chunks with their 8-byte heads, but not its
    // own 8 bytes.
    const std::string wave = ByteBuilder().Text("RIFF").LE32(static_cast<uint32_t>(4 + 8 + fmt.size() + 8 + frames.size())).Text("WAVE")
                                 .Text("fmt ").LE32(static_cast<uint32_t>(fmt.size())).Get() + fmt +
                             ByteBuilder().Text("data").LE32(static_cast<uint32_t>(frames.size())).Get() + frames;
    TempDir dir;
    const Fields fields = AudioFields(ProbeMachine(dir.write("a.wav", wave)));
    EXPECT_EQ(Get(fields, "layer"), "III");
    EXPECT_EQ(Get(fields, "bitrate"), "128000.00");
}

struct Mp3Fixture {
    const char* name;
    const char* key;
    const char* vbrFormat;
    const char* mode;  // the rate mode expected, when it differs from mediainfo's
};

class MpegAudioFixture : public ::testing::TestWithParam<Mp3Fixture> {};

// Ties the probe to two independent tools. Fields of the file's structure must match exactly,
// whereas length and varying bit rates may differ by 1 percent, as the tools average differently.
TEST_P(MpegAudioFixture, AgreesWithFfprobeAndMediainfo)
{
    const Mp3Fixture& row = GetParam();
    const std::string path = MediaFixture(row.name);
    const ProbeInfo info = ProbeMachine(path);
    ASSERT_STREQ(info.message, "");
    ASSERT_EQ(info.audioCount, 1);
    const Fields ours = AudioFields(info);
    const Fields ff = FfprobeStream(path, "audio");
    const Fields mi = MediainfoTrack(path, "Audio");

    EXPECT_EQ(Get(ours, "key"), row.key);
    EXPECT_EQ(Get(ours, "vbrformat"), row.vbrFormat);
    EXPECT_EQ(Get(ours, "samplerate"), Get(ff, "sample_rate"));
    // Our field names a mode and ffprobe gives a number, so both sides are reduced to "is it mono"
    // before they are compared.
    EXPECT_EQ(Get(ours, "channel") == "Mono", Get(ff, "channels") == "1") << Get(ours, "channel");
    const std::string mode = row.mode ? row.mode : Get(mi, "BitRate_Mode");
    EXPECT_EQ(Get(ours, "bitratemode"), mode);
    if (mode == "CBR") {
        EXPECT_EQ(Number(ours, "bitrate"), Number(ff, "bit_rate"));
    } else {
        EXPECT_NEAR(Number(ours, "bitrate"), Number(ff, "bit_rate"), Number(ff, "bit_rate") * 0.01);
    }
    EXPECT_EQ(Get(ours, "frame"), Get(mi, "FrameCount"));
    if (Get(ours, "key") == "LAME") {
        EXPECT_EQ(Get(ours, "lame-version"), Get(mi, "Encoded_Library"));
    }
    if (!Get(ours, "encname").empty()) {
        EXPECT_EQ(Get(ours, "encname"), Get(ff, "tags.encoder"));
    }
    const std::string extension = Get(mi, "Format_Settings_ModeExtension");
    // The extension is joined to the channel name with a slash; mediainfo's wording is translated
    // first, and anything other than its two single names is taken as both.
    if (!extension.empty()) {
        const std::string expected = extension == "MS Stereo" ? "MS" : extension == "Intensity Stereo" ? "I" : "I+MS";
        EXPECT_EQ(Get(ours, "channel"), "JointStereo/" + expected);
    }
    EXPECT_NEAR(info.duration, Number(FfprobeFormat(path), "duration"), Number(FfprobeFormat(path), "duration") * 0.01);
}

INSTANTIATE_TEST_SUITE_P(Files, MpegAudioFixture,
                         ::testing::Values(Mp3Fixture{"lame-cbr.mp3", "LAME", "LAME-Info", nullptr},
                                           Mp3Fixture{"lame-v4.mp3", "LAME", "Xing", nullptr},
                                           Mp3Fixture{"lame-abr.mp3", "LAME", "Xing", nullptr},
                                           Mp3Fixture{"lame-mono.mp3", "LAME", "LAME-Info", nullptr},
                                           Mp3Fixture{"lame-22k.mp3", "LAME", "LAME-Info", nullptr},
                                           Mp3Fixture{"lame-8k.mp3", "CBR1", "", nullptr},
                                           // An "Info" header without a LAME tag counts as a VBR header.
                                           Mp3Fixture{"ffmpeg-id3.mp3", "XING", "LAME-Info", "VBR"},
                                           Mp3Fixture{"joint.mp2", "CBR1", "", nullptr},
                                           Mp3Fixture{"layer2-48k.mp2", "CBR1", "", nullptr}),
                         [](const auto& p) { return RowName(p.param.name); });

// When both tag kinds are present they share one entry, so the count is 1 and not 2.
TEST(MpegAudioFixture, Id3TagsOfFfmpegAreListed)
{
    const ProbeInfo info = ProbeMachine(MediaFixture("ffmpeg-id3.mp3"));
    ASSERT_EQ(info.extraCount, 1);
    EXPECT_STREQ(info.extra[0], "ID3v1 / ID3v2");
}

TEST(MpegAudioConsole, LameVbrFileShowsItsTagAndFfprobesLength)
{
    const std::string path = MediaFixture("lame-v4.mp3");
    const ChildResult r = RunChild({BuiltProgramFolder() + "vidsonde", path});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("LAME3.100"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("(VBR)"), std::string::npos) << r.out;
    // The program prints whole seconds, so ffprobe's length is rounded down before the search.
    const auto seconds = static_cast<long>(std::floor(Number(FfprobeFormat(path), "duration")));
    EXPECT_NE(r.out.find("<movie_length>" + std::to_string(seconds) + "</movie_length>"), std::string::npos) << r.out;
}

} // namespace
