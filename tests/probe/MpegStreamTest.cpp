/*
 * Tests the MPEG program and transport stream probes, from single functions up to complete files.
 * Small builders write pack headers, group time codes, sequence headers, PES packets and transport
 * packets bit by bit; tests hand these to the length, header and packet-size functions directly or
 * join them into files for ProbeMachine. Fixture suites compare the probe with ffprobe, which
 * lists streams in its own order, so they are sorted or looked up by PID first. A length of -1
 * means unknown throughout, and an empty message means that the probe succeeded.
 */
#include "probe/MpegStream.h"

#include "tests/probe/MediaFixtures.h"
#include "tests/support/TempDir.h"

#include "tests/probe/ContainerTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

// The explicit length is needed: the prefix starts with zero bytes, and a plain literal would give
// an empty string.
const std::string kStart("\0\0\x01", 3);

// A pack header with the system clock reference `scr` (90 kHz).
std::string Mpeg1Pack(uint64_t scr)
{
    // The 33-bit clock is split into 3, 15 and 15 bits with a marker bit behind each part, so
    // 90000 is stored as 0, 2 and 24464 (2 × 32768 + 24464). The shifts leave higher bits in place
    // and rely on Bits keeping the lowest ones. The fields add up to 64 bits, which makes a pack
    // of 12 bytes.
    return kStart + "\xBA" +
           BitsToBytes("0010" + Bits(scr >> 30, 3) + "1" + Bits(scr >> 15, 15) + "1" + Bits(scr, 15) + "1" "1" +
                       Bits(1000, 22) + "1");
}

std::string Mpeg2Pack(uint64_t scr)
{
    // MPEG-2 starts with "01" instead of "0010" and adds a 9-bit clock extension, here 0, and a
    // stuffing length, also 0. These are 80 bits, so the pack has 14 bytes, the number the built
    // streams below subtract from their size.
    return kStart + "\xBA" +
           BitsToBytes("01" + Bits(scr >> 30, 3) + "1" + Bits(scr >> 15, 15) + "1" + Bits(scr, 15) + "1" + Bits(0, 9) + "1" +
                       Bits(1000, 22) + "11" "11111" "000");
}

std::string Gop(int hours, int minutes, int seconds, int pictures)
{
    // The marker bit between minutes and seconds belongs to the time code. The last seven bits are
    // two flags and padding that fill the fourth byte.
    return kStart + "\xB8" +
           BitsToBytes("0" + Bits(static_cast<uint64_t>(hours), 5) + Bits(static_cast<uint64_t>(minutes), 6) + "1" +
                       Bits(static_cast<uint64_t>(seconds), 6) + Bits(static_cast<uint64_t>(pictures), 6) + "00" "00000");
}

// A sequence header: size, aspect code, frame-rate code and bit rate in units
// of 400 bit/s.
std::string SequenceHeader(int width, int height, int aspect, int rate, uint32_t bitRate)
{
    // The "1" behind the bit rate is a marker, and the final two zeros say that no quantiser
    // matrix follows. The 64 bits make 12 bytes with the start code.
    return kStart + "\xB3" +
           BitsToBytes(Bits(static_cast<uint64_t>(width), 12) + Bits(static_cast<uint64_t>(height), 12) +
                       Bits(static_cast<uint64_t>(aspect), 4) + Bits(static_cast<uint64_t>(rate), 4) + Bits(bitRate, 18) +
                       "1" + Bits(20, 10) + "0" "0" "0");
}

// --- length functions ------------------------------------------------------

TEST(MpegLength, PackClocksOfBothSystemVersions)
{
    struct Case {
        std::string head;
        std::string tail;
        double seconds;
    };
    // The filler contains no zero byte, so it can never complete a start code by accident.
    const std::string pad(40, '\x55');
    // The largest value of the 33-bit clock; a parser that kept only 32 bits would lose its top
    // bit.
    const uint64_t big = (uint64_t{1} << 33) - 1;
    // The length is the last clock minus the first, divided by 90000: 61 × 90000 - 90000 gives 60
    // s. A clock missing on one side, equal clocks and a falling clock all give -1. In the cut row
    // both clocks read 0, which counts as no difference.
    const Case cases[] = {
        {Mpeg1Pack(90000) + pad, pad + Mpeg1Pack(90000 * 61) + pad, 60.0},
        {Mpeg2Pack(0) + pad, pad + Mpeg2Pack(900000) + pad, 10.0},
        {Mpeg2Pack(big - 90000) + pad, pad + Mpeg2Pack(big) + pad, 1.0},  // all 33 bits
        {Mpeg1Pack(45000) + pad, pad + Mpeg2Pack(90000) + pad, 0.5},
        {Mpeg1Pack(90000) + pad, pad + Mpeg1Pack(90000) + pad, -1.0},    // no difference
        {Mpeg1Pack(180000) + pad, pad + Mpeg1Pack(90000) + pad, -1.0},   // backwards
        {pad, pad + Mpeg1Pack(90000) + pad, -1.0},
        {Mpeg1Pack(0) + pad, pad, -1.0},
        // The last pack's clock is cut by the window's end: its bytes read 0.
        {Mpeg1Pack(0) + pad, pad + Mpeg1Pack(90000).substr(0, 6), -1.0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(PackClockDuration(View(c.head), View(c.tail)), c.seconds);
    // The last pack is sought from 4 bytes into the tail.
    EXPECT_EQ(PackClockDuration(View(Mpeg1Pack(0)), View(Mpeg1Pack(90000))), -1.0);
}

TEST(MpegLength, GroupTimeCodes)
{
    struct Case {
        std::string first;
        std::string last;
        double frameRate;
        double seconds;
    };
    // Time codes are compared as seconds plus pictures divided by the frame rate. In the second
    // row 2:00:00 minus 1:02:03 is 3477 s, and five pictures fewer at 25 per second take off 0.2,
    // which leaves 3476.8. Equal or falling codes give -1, as with the pack clocks.
    const Case cases[] = {
        {Gop(0, 0, 0, 0), Gop(0, 1, 0, 15), 30.0, 60.5},
        {Gop(1, 2, 3, 10), Gop(2, 0, 0, 5), 25.0, 3600 - 120 - 3 + (5 - 10) / 25.0},
        {Gop(0, 0, 5, 0), Gop(0, 0, 5, 12), 24.0, 0.5},
        {Gop(0, 0, 5, 0), Gop(0, 0, 7, 12), 0.0, 2.0},  // no picture part without a rate
        {Gop(0, 0, 5, 3), Gop(0, 0, 5, 3), 25.0, -1.0},
        {Gop(0, 1, 0, 0), Gop(0, 0, 59, 0), 25.0, -1.0},
    };
    const std::string pad(20, '\x55');
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(GopTimecodeDuration(View(c.first + pad), View(pad + c.last + pad), c.frameRate), c.seconds);
    EXPECT_EQ(GopTimecodeDuration(View(pad), View(pad + Gop(0, 0, 1, 0)), 25.0), -1.0);
}

// The size is in bytes and the rate in bit/s: 1000000 × 8 ÷ 800000 = 10 s. A rate of 0 means the
// length is unknown, while a size of 0 is a known length of 0.
TEST(MpegLength, SizeAndBitRate)
{
    EXPECT_DOUBLE_EQ(SizeBitRateDuration(1000000, 800000.0), 10.0);
    EXPECT_EQ(SizeBitRateDuration(1000000, 0.0), -1.0);
    EXPECT_EQ(SizeBitRateDuration(0, 800000.0), 0.0);
}

TEST(MpegVideo, SequenceHeaderFieldsAndTheirTexts)
{
    struct Case {
        int aspect;
        int rate;
        uint32_t bitRate;
        const char* aspectText;
        const char* frameRate;
        const char* key;
        const char* bitRateText;
    };
    // Bit rates count in units of 400 bit/s, so 2000 reads 800000.00. All 18 bits set (0x3FFFF) is
    // no number but the mark for a variable rate, which gives "VBR" and the key VIDEO2. A
    // frame-rate code outside the table, such as 9, reads 0.00.
    const Case cases[] = {
        {1, 1, 2000, "1:1", "23.98", "VIDEO1", "800000.00"},  {2, 2, 2000, "4:3", "24.00", "VIDEO1", "800000.00"},
        {3, 3, 1, "16:9 625line", "25.00", "VIDEO1", "400.00"}, {6, 4, 0, "16:9 525line", "29.97", "VIDEO1", "0.00"},
        {8, 5, 0x3FFFF, "4:3 625line CCIR601", "30.00", "VIDEO2", "VBR"},
        {12, 6, 0x3FFFF, "4:3 525line CCIR601", "50.00", "VIDEO2", "VBR"},
        {0, 7, 5, "forbidden", "59.94", "VIDEO1", "2000.00"},   {15, 8, 5, "reserved", "60.00", "VIDEO1", "2000.00"},
        {14, 9, 5, "1.2015", "0.00", "VIDEO1", "2000.00"},
    };
    UseMachineTemplates();
    for (const Case& c : cases) {
        MpegVideoInfo info;
        const std::string header = SequenceHeader(720, 576, c.aspect, c.rate, c.bitRate);
        // The three bytes in front show that the result is the position of the start code, not of
        // the fields behind it.
        EXPECT_EQ(FindSequenceHeader(View("xyz" + header)), 3);
        // The parser expects the bytes after the start code, so its four bytes are skipped.
        ParseSequenceHeader(info, View(header).subspan(4));
        const Fields fields = EntryFields(WriteMpegVideoEntry(info));
        EXPECT_EQ(Get(fields, "width"), "720");
        EXPECT_EQ(Get(fields, "height"), "576");
        EXPECT_EQ(Get(fields, "aspect"), c.aspectText);
        EXPECT_EQ(Get(fields, "framerate"), c.frameRate);
        EXPECT_EQ(Get(fields, "key"), c.key);
        EXPECT_EQ(Get(fields, "bitrate"), c.bitRateText);
    }
    // Four bytes of start code are enough to be found, even with no fields behind them; the prefix
    // alone is not.
    EXPECT_EQ(FindSequenceHeader(View(kStart + "\xB3")), 0);
    EXPECT_EQ(FindSequenceHeader(View(kStart)), -1);
}

TEST(MpegVideo, AnMpeg2SequenceTakesTheMpeg2AspectTable)
{
    // The sequence extension (start code B5, identifier 1) follows the header
    // and its optional matrices; without it the header is MPEG-1's.
    const std::string extension = kStart + std::string("\xB5\x14\x8A\x00\x01\x00", 6);
    const std::string gop = kStart + std::string("\xB8\x00\x08\x00\x40", 5);
    struct Case {
        int aspect;
        std::string behind;
        const char* text;
    };
    // Code 3 is the telling one: the same header reads "16:9" with the extension and "16:9
    // 625line" without it, whether another start code, another extension or nothing at all
    // follows.
    const Case cases[] = {
        {1, extension, "1:1"},
        {2, extension, "4:3"},
        {3, extension, "16:9"},
        {4, extension, "2.21:1"},
        {6, extension, "reserved"},
        {0, extension, "forbidden"},
        {3, gop, "16:9 625line"},
        {3, kStart + std::string("\xB5\x24\x00\x00\x00", 5), "16:9 625line"},  // not the sequence extension
        {3, "", "16:9 625line"},
    };
    UseMachineTemplates();
    for (const Case& c : cases) {
        MpegVideoInfo info;
        const std::string header = SequenceHeader(1920, 1080, c.aspect, 4, 0x3FFFF) + c.behind;
        ParseSequenceHeader(info, View(header).subspan(4));
        EXPECT_EQ(info.aspect, c.text) << c.aspect;
        EXPECT_EQ(info.frameRate, 29.97);
    }

    // An intra matrix (64 values behind its load flag) lies between the
    // header and its extension.
    std::string matrix;
    // The values 8 to 71 are never zero, so the matrix cannot imitate a start code.
    for (int i = 0; i < 64; ++i)
        matrix += Bits(static_cast<uint64_t>(8 + i), 8);
    // The matrix begins at bit 63, one bit short of a byte boundary, and the closing flag
    // completes the last byte. The extension's start code thus lies 72 bytes behind the header's
    // own instead of 8, and a parser that ignored the load flag would look for it in the wrong
    // place.
    const std::string loaded = kStart + "\xB3" +
                               BitsToBytes(Bits(1920, 12) + Bits(1080, 12) + Bits(3, 4) + Bits(4, 4) + Bits(0x3FFFF, 18) + "1" +
                                           Bits(20, 10) + "0" "1" + matrix + "0");
    MpegVideoInfo info;
    ParseSequenceHeader(info, View(loaded + extension).subspan(4));
    EXPECT_EQ(info.aspect, "16:9");
    EXPECT_EQ(info.width, 1920);
    EXPECT_TRUE(IsMpeg2Sequence(View(loaded + extension).subspan(4)));
    // With the matrix loaded but a group header behind it, the sequence must still count as
    // MPEG-1.
    EXPECT_FALSE(IsMpeg2Sequence(View(loaded + gop).subspan(4)));
}

// A size is accepted when two sync bytes 0x47 stand one packet apart inside the window. The offset
// is that of the packet, not of the sync byte.
TEST(MpegTransport, PacketSizeDetection)
{
    struct Case {
        std::string bytes;
        int size;
        int64_t offset;
    };
    std::string at0(400, '\0');
    at0[0] = at0[188] = 0x47;
    std::string at5(400, '\0');
    at5[5] = at5[193] = 0x47;
    // A 192-byte packet has four bytes in front of its sync byte, so syncs at 4 and 196 mean
    // packets from offset 0.
    std::string m2ts(400, '\0');
    m2ts[4] = m2ts[196] = 0x47;
    // 189 bytes are the smallest window with two syncs 188 apart, at its first and last byte.
    std::string short189(189, '\0');
    short189[0] = short189[188] = 0x47;
    std::string edge(196, '\0');
    edge[4] = 0x47;  // the next sync would stand just past the window
    const Case cases[] = {
        {at0, 188, 0}, {at5, 188, 5}, {m2ts, 192, 0}, {std::string(400, '\0'), 0, -1}, {short189, 0, -1}, {edge, 0, -1}, {"", 0, -1},
    };
    for (const Case& c : cases) {
        const TsPacketStart found = DetectTsPacketSize(View(c.bytes));
        EXPECT_EQ(found.size, c.size);
        EXPECT_EQ(found.offset, c.offset);
    }
}

// --- program streams -------------------------------------------------------

struct ProgramFixture {
    const char* name;
    const char* container;
    std::vector<const char*> audioCodecs;  // ffprobe's names, in our order
};

class ProgramFiles : public ::testing::TestWithParam<ProgramFixture> {};

// Checks container, video fields, each audio stream and the length against ffprobe. The audio
// codec names are compared with ffprobe's alone: they confirm that the sorted list has the order
// the row expects, before our rates are matched by position.
TEST_P(ProgramFiles, AgreeWithFfprobe)
{
    const ProgramFixture& row = GetParam();
    const std::string path = MediaFixture(row.name);
    const ProbeInfo info = ProbeMachine(path);
    ASSERT_STREQ(info.message, "");
    EXPECT_STREQ(info.container, row.container);
    ASSERT_EQ(info.videoCount, 1);
    const Fields video = VideoFields(info);
    const Fields ffVideo = FfprobeStream(path, "video");
    EXPECT_EQ(Get(video, "width"), Get(ffVideo, "width"));
    EXPECT_EQ(Get(video, "height"), Get(ffVideo, "height"));
    const std::string rate = Get(ffVideo, "r_frame_rate");
    // ffprobe writes the rate as a fraction such as 30000/1001. The entry is rounded to two
    // decimals, so 1 percent is allowed.
    const double fps = std::stod(rate.substr(0, rate.find('/'))) / std::stod(rate.substr(rate.find('/') + 1));
    EXPECT_NEAR(Number(video, "framerate"), fps, fps * 0.01);
    if (Get(video, "key") == "VIDEO2") {
        EXPECT_EQ(Get(video, "bitrate"), "VBR");
        // 104857200 is 0x3FFFF × 400, the variable-rate mark read as a number. It must not be
        // compared with our "VBR".
        EXPECT_TRUE(Get(ffVideo, "bit_rate") == "104857200" || Get(ffVideo, "bit_rate").empty()) << Get(ffVideo, "bit_rate");
    } else {
        EXPECT_EQ(Number(video, "bitrate"), Number(ffVideo, "bit_rate"));
    }
    // In an MPEG-1 style table 1:1 describes the shape of a pixel, whereas 4:3 and 16:9 describe
    // the picture, so they are held against different ffprobe fields. Cutting at the space removes
    // additions such as "625line".
    const std::string aspect = Get(video, "aspect");
    if (aspect == "1:1") {
        EXPECT_EQ(Get(ffVideo, "sample_aspect_ratio"), "1:1");
    } else {
        EXPECT_EQ(aspect.substr(0, aspect.find(' ')), Get(ffVideo, "display_aspect_ratio"));
    }

    // Our audio entries: MPEG audio first, then the private sub-streams by id.
    std::vector<Fields> ffAudio;
    for (const Fields& f : FfprobeStreams(path))
        if (Get(f, "codec_type") == "audio")
            ffAudio.push_back(f);
    std::sort(ffAudio.begin(), ffAudio.end(), [](const Fields& a, const Fields& b) {
        // MPEG audio has ids from 0x1C0, private sub-streams smaller ones. Sorting by id alone
        // would put the private ones first, so the rank comes before the id in the pair.
        const auto rank = [](const Fields& f) {
            const unsigned long id = std::stoul(Get(f, "id"), nullptr, 16);
            return std::pair<int, unsigned long>(id >= 0x1C0 ? 0 : 1, id);
        };
        return rank(a) < rank(b);
    });
    ASSERT_EQ(info.audioCount, static_cast<int>(row.audioCodecs.size()));
    ASSERT_EQ(ffAudio.size(), row.audioCodecs.size());
    for (std::size_t i = 0; i < row.audioCodecs.size(); ++i) {
        const Fields audio = AudioFields(info, static_cast<int>(i));
        EXPECT_EQ(Get(ffAudio[i], "codec_name"), row.audioCodecs[i]);
        EXPECT_EQ(Get(audio, "samplerate"), Get(ffAudio[i], "sample_rate")) << i;
        EXPECT_EQ(Number(audio, "bitrate"), Number(ffAudio[i], "bit_rate")) << i;
    }
    const double seconds = Number(FfprobeFormat(path), "duration");
    EXPECT_NEAR(info.duration, seconds, seconds * 0.01);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ProgramFiles,
    ::testing::Values(ProgramFixture{"ps-mpeg1.mpg", "MPEG1", {"mp2"}}, ProgramFixture{"ps-two-audio.mpg", "MPEG1", {"mp2", "mp2"}},
                      ProgramFixture{"ps-vbr.mpg", "MPEG1", {"mp2"}}, ProgramFixture{"ps-vcd.mpg", "MPEG1", {"mp2"}},
                      ProgramFixture{"dvd-mp2.vob", "MPEG2", {"mp2"}}, ProgramFixture{"dvd-ac3.vob", "MPEG2", {"ac3"}},
                      ProgramFixture{"dvd-dts.vob", "MPEG2", {"dts"}}, ProgramFixture{"dvd-lpcm.vob", "MPEG2", {"pcm_dvd"}},
                      ProgramFixture{"dvd-ac3-dts.vob", "MPEG2", {"ac3", "dts"}},
                      ProgramFixture{"dvd-all.vob", "MPEG2", {"mp2", "ac3", "dts", "pcm_dvd"}}),
    [](const auto& p) { return RowName(p.param.name); });

// AC-3 sub-streams are numbered below DTS ones, hence entry 0 and entry 1. The two fields checked
// tell the codecs apart.
TEST(ProgramFiles, ADvdWithAc3AndDtsListsBoth)
{
    const ProbeInfo info = ProbeMachine(MediaFixture("dvd-ac3-dts.vob"));
    ASSERT_EQ(info.audioCount, 2);
    EXPECT_EQ(Get(AudioFields(info, 0), "servicetype"), "CM");
    EXPECT_EQ(Get(AudioFields(info, 1), "endian"), "16BitBE");
}

// `code` is handed to the probe as its second argument. A row with a message expects failure, and
// its audio and duration are then not looked at.
struct BuiltStream {
    const char* name;
    std::string file;
    uint32_t code;
    const char* message;
    std::vector<Fields> audio;
    double duration;
};

std::string Mpeg1AudioPacket()
{
    // Packet length, STD buffer, a PTS, then a Layer II frame header.
    std::string payload = std::string("\x40\x20", 2) + std::string("\x21\x00\x01\x00\x01", 5) + "\xFF\xFD\x94\x00";
    // The zeros also supply the last byte of the frame header, because the literal above ends at
    // its own zero byte. 0xFD is MPEG-1 Layer II, and 0x94 holds bit-rate index 9 and sampling
    // index 1: 160 kbit/s at 48000 Hz.
    payload.resize(500, '\0');
    // The length counts what follows its two bytes, high byte first: 500 is written as 0x01 0xF4.
    return kStart + "\xC0" + std::string{static_cast<char>(payload.size() >> 8), static_cast<char>(payload.size() & 0xFF)} +
           payload;
}

// A private stream 1 packet (MPEG-2 header with a PTS) carrying sub-stream
// `sub` and `data` behind its three header bytes.
std::string PrivatePacket(uint8_t sub, const std::string& data)
{
    // 0x80 announces a PTS and 0x05 the five bytes it takes. The sub-stream number must come
    // directly after them, as it is the first byte of the payload proper.
    const std::string payload = std::string("\x81\x80\x05\x21\x00\x01\x00\x01", 8) + static_cast<char>(sub) +
                                std::string("\x01\x00\x04", 3) + data;
    return kStart + "\xBD" + std::string{static_cast<char>(payload.size() >> 8), static_cast<char>(payload.size() & 0xFF)} +
           payload;
}

std::vector<BuiltStream> BuiltStreams()
{
    const std::string sequence = SequenceHeader(352, 288, 1, 3, 2000);  // 800 kbit/s
    // With neither packs nor groups there is no clock to read, so the length has to come from size
    // and bit rates: 100000 × 8 ÷ 960000 = 0.833 s.
    std::string noPacks = sequence + std::string(100, '\0') + Mpeg1AudioPacket();
    noPacks.resize(100000, '\0');
    // LPCM: emphasis byte, then 16 bits, 48000 Hz, two channels.
    std::string lpcm = Mpeg2Pack(0) + sequence + PrivatePacket(0xA0, std::string("\x00\x01\x80", 3) + std::string(100, '\0'));
    lpcm.resize(5000, '\0');
    // The second byte of the LPCM data packs sample size, rate and channels. 0x55 is 01 01 0 101:
    // 20 bits, 96000 Hz, 5 + 1 channels, so 20 × 96000 × 6 = 11520000 bit/s. 0xC1 has the size
    // code 3, which yields 0 bits. Sub-stream 0xA1 is written first, yet the entries are expected
    // in order of their ids.
    std::string twoLpcm = Mpeg2Pack(0) + sequence + PrivatePacket(0xA1, std::string("\x00\x55\x80", 3) + std::string(100, '\0')) +
                          PrivatePacket(0xA0, std::string("\x00\xC1\x80", 3) + std::string(100, '\0'));
    twoLpcm.resize(5000, '\0');
    // The expected lengths of the two LPCM rows leave out the 14 bytes of the pack header and
    // divide by the sum of video and audio rates. A stream of 0 bits adds nothing to that sum.
    return {
        {"without-pack-or-gop-headers", noPacks, 13, "",
         {{{"key", "CBR2"}, {"layer", "II"}, {"samplerate", "48000"}, {"bitrate", "160000.00"}}},
         100000 * 8 / (800000.0 + 160000.0)},
        {"lpcm-16-bit-48k-stereo", lpcm, 16, "",
         {{{"codec", "LinearPCM"}, {"bitdepth", "16"}, {"samplerate", "48000"}, {"channel", "2"}, {"bitrate", "1536000.00"}}},
         (5000 - 14) * 8 / (800000.0 + 1536000.0)},
        // 20 bits 96000 Hz 6 channels in 0xA1; a quantisation code 3 reads 0 bits.
        {"lpcm-codes", twoLpcm, 16, "",
         {{{"bitdepth", "0"}, {"samplerate", "48000"}, {"channel", "2"}}, {{"bitdepth", "20"}, {"samplerate", "96000"}, {"channel", "6"}, {"bitrate", "11520000.00"}}},
         (5000 - 14) * 8 / (800000.0 + 11520000.0)},
        {"no-sequence-header", std::string(3000, '\x55'), 13, "[MPEG1] シーケンスヘッダが見つかりません", {}, 0},
        {"no-sequence-header-2", std::string(3000, '\x55'), 16, "[MPEG2] シーケンスヘッダが見つかりません", {}, 0},
    };
}

class ProgramBuilt : public ::testing::TestWithParam<BuiltStream> {};

TEST_P(ProgramBuilt, DescribesBuiltStreams)
{
    const BuiltStream& row = GetParam();
    TempDir dir;
    const ProbeInfo info = ProbeMachine(dir.write("a.mpg", row.file), row.code);
    EXPECT_STREQ(info.message, row.message);
    // After a failure there are no entries to read, so the test ends once it has seen that no
    // video was listed.
    if (*row.message != '\0') {
        EXPECT_EQ(info.videoCount, 0);
        return;
    }
    ASSERT_EQ(info.videoCount, 1);
    ASSERT_EQ(info.audioCount, static_cast<int>(row.audio.size()));
    for (std::size_t i = 0; i < row.audio.size(); ++i) {
        const Fields audio = AudioFields(info, static_cast<int>(i));
        for (const auto& [name, value] : row.audio[i])
            EXPECT_EQ(Get(audio, name), value) << name << " in " << info.audio[i];
    }
    EXPECT_NEAR(info.duration, row.duration, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Rows, ProgramBuilt, ::testing::ValuesIn(BuiltStreams()), [](const auto& p) { return RowName(p.param.name); });

// --- transport streams -----------------------------------------------------

struct TransportFixture {
    const char* name;
    const char* packets;
    int audioEntries;
};

class TransportFiles : public ::testing::TestWithParam<TransportFixture> {};

// Transport streams are matched by PID rather than by order, since each of our entries carries its
// own.
TEST_P(TransportFiles, AgreeWithFfprobe)
{
    const TransportFixture& row = GetParam();
    const std::string path = MediaFixture(row.name);
    const ProbeInfo info = ProbeMachine(path);
    ASSERT_STREQ(info.message, "");
    EXPECT_STREQ(info.container, "MPEG2-TS");
    ASSERT_EQ(info.extraCount, 1);
    EXPECT_STREQ(info.extra[0], row.packets);
    EXPECT_EQ(info.duration, -1.0);  // a transport stream tells no length
    ASSERT_EQ(info.videoCount, 1);
    ASSERT_EQ(info.audioCount, row.audioEntries);

    // Keys are four upper-case hex digits, the form the probe writes, so ffprobe's id such as
    // 0x100 becomes "0100". A PID has 13 bits and fits.
    std::map<std::string, Fields> byPid;
    for (const Fields& f : FfprobeStreams(path)) {
        char pid[8];
        std::snprintf(pid, sizeof pid, "%04X", static_cast<unsigned>(std::stoul(Get(f, "id"), nullptr, 16)));
        byPid[pid] = f;
    }
    const Fields video = VideoFields(info);
    // Looking up an unknown PID inserts an empty record, which the next check on codec_type then
    // reports. The reference stays valid while later lookups add records, as std::map does not
    // move its elements.
    const Fields& ffVideo = byPid[Get(video, "pid")];
    EXPECT_EQ(Get(ffVideo, "codec_type"), "video");
    EXPECT_EQ(Get(video, "width"), Get(ffVideo, "width"));
    EXPECT_EQ(Get(video, "height"), Get(ffVideo, "height"));
    const std::string aspect = Get(video, "aspect");
    if (aspect == "1:1") {
        EXPECT_EQ(Get(ffVideo, "sample_aspect_ratio"), "1:1");
    } else {
        EXPECT_EQ(aspect.substr(0, aspect.find(' ')), Get(ffVideo, "display_aspect_ratio"));
    }
    for (int i = 0; i < info.audioCount; ++i) {
        const Fields audio = AudioFields(info, i);
        const Fields& ffAudio = byPid[Get(audio, "pid")];
        EXPECT_EQ(Get(ffAudio, "codec_type"), "audio") << info.audio[i];
        EXPECT_EQ(Get(audio, "samplerate"), Get(ffAudio, "sample_rate"));
        // For AAC the entry describes the first header only, so profile and sampling rate are
        // compared but no bit rate.
        if (Get(ffAudio, "codec_name") == "aac") {
            EXPECT_EQ(Get(audio, "key"), "AUDIO1");  // the first header only
            EXPECT_EQ(Get(audio, "profile"), Get(ffAudio, "profile"));
        } else {
            EXPECT_EQ(Number(audio, "bitrate"), Number(ffAudio, "bit_rate"));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Files, TransportFiles,
                         ::testing::Values(TransportFixture{"ts-mp2.ts", "188Pct", 1}, TransportFixture{"ts-aac.ts", "188Pct", 1},
                                           TransportFixture{"ts-m2ts.m2ts", "192Pct", 1},
                                           // Eleven audio streams fill the ten entries.
                                           TransportFixture{"ts-eleven.ts", "188Pct", 10}),
                         [](const auto& p) { return RowName(p.param.name); });

// One transport packet of `pid` whose payload begins a PES packet holding
// `data`; `adaptation` bytes of adaptation field go before it (-1: none).
std::string TsPacket(int pid, const std::string& data, int adaptation = -1)
{
    // 0x40 marks a packet in which a PES packet starts. The PID's upper five bits share this byte,
    // so a PID must not exceed 0x1FFF.
    std::string packet = "\x47" + std::string{static_cast<char>(0x40 | (pid >> 8)), static_cast<char>(pid & 0xFF)};
    if (adaptation >= 0) {
        // 0x30 announces an adaptation field and a payload, 0x10 a payload alone. A length of 0
        // still writes its length byte, which moves the data by one; -1 writes none.
        packet += static_cast<char>(0x30);
        packet += static_cast<char>(adaptation);
        packet += std::string(static_cast<std::size_t>(adaptation), '\xFF');
    } else {
        packet += static_cast<char>(0x10);
    }
    packet += data;
    // Fills a short packet and cuts a long one. With 183 adaptation bytes, 4 + 1 + 183 = 188
    // leaves no room for data at all.
    packet.resize(188, '\xFF');
    return packet;
}

// The PES length is 0, which transport streams allow for video of unstated length. Header and
// sequence header come to 26 bytes.
std::string VideoPes() { return kStart + "\xE0" + std::string("\0\0\x80\x80\x05\x21\0\x01\0\x01", 10) + SequenceHeader(720, 480, 2, 4, 0x3FFFF); }

TEST(TransportBuilt, AdaptationFieldsOfEveryLengthKeepThePayloadInsideThePacket)
{
    std::string file = TsPacket(0x100, VideoPes(), 0);  // a field of length 0
    // The lengths run 100, 131, 162 and then three times 183. At 162 just 21 of the 26 payload
    // bytes still fit, so the sequence header breaks off after its picture size; from 183 on
    // nothing is left to parse. Separate PIDs keep these packets from being taken for one stream.
    for (int length = 100; length <= 255; length += 31)
        file += TsPacket(0x200 + length, VideoPes(), std::min(length, 183));
    std::string beyond = TsPacket(0x300, "", 183);
    beyond[4] = static_cast<char>(0xFF);  // a length that reaches past the packet
    file += beyond + TsPacket(0x101, "") + TsPacket(0x101, "");
    TempDir dir;
    const ProbeInfo info = ProbeMachine(dir.write("a.ts", file));
    EXPECT_EQ(info.format, 17u);
    // The cut packets may or may not yield entries, so only a minimum is asked for. The first
    // entry must be the one behind the empty adaptation field.
    ASSERT_GE(info.videoCount, 1);
    const Fields video = VideoFields(info);
    EXPECT_EQ(Get(video, "pid"), "0100");
    EXPECT_EQ(Get(video, "width"), "720");
    EXPECT_EQ(Get(video, "key"), "VIDEO2");
    EXPECT_EQ(Get(video, "aspect"), "4:3");
}

TEST(TransportBuilt, WalksFromTheFirstPacketAndStopsAtShortWindows)
{
    TempDir dir;
    // Two packets follow the video one so that more sync bytes stand at the right distance behind
    // it.
    const std::string packets = TsPacket(0x100, VideoPes()) + TsPacket(0x101, "") + TsPacket(0x101, "");
    const ProbeInfo shifted = ProbeMachine(dir.write("a.ts", "abcde" + packets), 17);
    ASSERT_EQ(shifted.videoCount, 1);
    EXPECT_EQ(Get(VideoFields(shifted), "pid"), "0100");

    // 189 bytes pass detection but hold no packet the walk can check.
    std::string short189 = TsPacket(0x100, VideoPes()) + "\x47";
    // Detection needs no more than the second sync byte, so the format is recognised and the
    // failure shows up later, as a message with no video entry.
    const ProbeInfo tiny = ProbeMachine(dir.write("b.ts", short189));
    EXPECT_EQ(tiny.format, 17u);
    EXPECT_STREQ(tiny.message, "[MPEG2-TS] 検索範囲にLinkHeaderがありません");
    EXPECT_EQ(tiny.videoCount, 0);
}

TEST(TransportBuilt, ErrorFlaggedPacketsAreSkipped)
{
    std::string bad = TsPacket(0x100, VideoPes());
    // The top bit of the second byte is the transport error flag. The only video packet carries
    // it, so the stream must be read without a message and without an entry.
    bad[1] = static_cast<char>(bad[1] | 0x80);
    TempDir dir;
    const ProbeInfo info = ProbeMachine(dir.write("a.ts", bad + TsPacket(0x101, "") + TsPacket(0x101, "")));
    EXPECT_STREQ(info.message, "");
    EXPECT_EQ(info.videoCount, 0);
}

// A few descriptions through the shipped templates, as users see them.
TEST(ShippedTemplates, DescribeFixturesInFull)
{
    // Each row lists video entries first and audio entries after them, the order in which the loop
    // below collects them. The vectors are compared as a whole, so a missing or additional entry
    // fails as well as a changed text.
    const std::pair<const char*, std::vector<std::string>> rows[] = {
        {"ac3-5.1.ac3", {"AC-3 48.00kHz 5.1ch(3/2 L+C+R+SL+SR+LFE) CM 448.00kbps"}},
        {"dts-5.1.dts", {"DTS(16BitBE) 48.00kHz 16bit 5.1ch(C+L+R+SL+SR+LFE) 1411.20kbps"}},
        {"dvd-ac3-dts.vob",
         {"MPEG Video 352x240 29.97fps 1:1 VBR", "AC-3 48.00kHz 2.0ch(2/0 L+R) CM 192.00kbps",
          "DTS(16BitBE) 48.00kHz 16bit 2.0ch(L+R) 1411.20kbps"}},
        {"ts-m2ts.m2ts", {"1011 MPEG Video 176x144 25.00fps 1:1 VBR", "1100 MPEG1 LayerII 44.10kHz 192.00kbps(CBR) Stereo"}},
    };
    for (const auto& [name, texts] : rows) {
        const ProbeInfo info = ProbeShipped(MediaFixture(name));
        std::vector<std::string> entries;
        for (int i = 0; i < info.videoCount; ++i)
            entries.emplace_back(info.video[i]);
        for (int i = 0; i < info.audioCount; ++i)
            entries.emplace_back(info.audio[i]);
        EXPECT_EQ(entries, texts) << name;
    }
}

} // namespace
