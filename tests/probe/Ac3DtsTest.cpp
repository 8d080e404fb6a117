/*
 * Tests the AC-3 and DTS header parsers on built bytes and on media fixtures. AC-3 frames are
 * written bit by bit from nothing, while the DTS tests take a real stream and patch its header
 * bits or repack it into other word orders. Both are written to a temp folder and probed with
 * ProbeMachine, and AudioFields splits the entry into named fields. The sync searches are called
 * directly on byte strings. The fixture tests compare the same fields with ffprobe and mediainfo,
 * which backs the values typed into the rows.
 */
#include "probe/Ac3.h"
#include "probe/Dts.h"

#include "tests/probe/MediaFixtures.h"
#include "tests/support/TempDir.h"

#include "tests/probe/ContainerTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// The start of an AC-3 frame: sync word, CRC, fscod and frmsizecod, then the
// bit-stream information with the optional mixing levels acmod asks for.
std::string Ac3Frame(int fscod, int frmsizecod, int bsmod, int acmod, int lfeon, int dsurmod = 0, int bsid = 8)
{
    // The last three fields, bsid, bsmod and acmod, open the bit-stream information and take 11
    // bits. What follows them depends on acmod, so their order and widths decide where lfeon ends
    // up.
    std::string bits = Bits(0x0B77, 16) + Bits(0, 16) + Bits(static_cast<uint32_t>(fscod), 2) +
                       Bits(static_cast<uint32_t>(frmsizecod), 6) + Bits(static_cast<uint32_t>(bsid), 5) +
                       Bits(static_cast<uint32_t>(bsmod), 3) + Bits(static_cast<uint32_t>(acmod), 3);
    // The centre mix level is there only with three front channels: acmod 3, 5 and 7. Mono, acmod
    // 1, is odd too but has no such field.
    if ((acmod & 1) && acmod != 1)
        bits += "00";
    // The surround mix level goes with acmod 4 to 7.
    if (acmod & 4)
        bits += "00";
    // Only plain stereo carries the Dolby Surround mode.
    if (acmod == 2)
        bits += Bits(static_cast<uint32_t>(dsurmod), 2);
    // Stands at bit 11 of the information for mono, 13 for stereo and 15 for 3/2, which has both
    // mix levels before it. A parser with a fixed position would read a mix level as the LFE flag.
    bits += lfeon ? "1" : "0";
    std::string frame = BitsToBytes(bits);
    // The frame has 1000 bytes whatever frmsizecod says. The tests can do this because the
    // duration comes from the file size and the bit rate, not from frame lengths.
    frame.resize(1000, '\0');
    return frame;
}

TEST(Ac3Sync, FindsTheSyncWordWithSixBytesFromIt)
{
    const std::string sync = "\x0B\x77";
    // The six bytes include the sync word itself: two and "1234" are enough, two and "123" are
    // not.
    EXPECT_EQ(FindAc3Sync(View("xx" + sync + "1234"), 0), 2);
    EXPECT_EQ(FindAc3Sync(View("xx" + sync + "123"), 0), -1);
    // The search starts behind the first sync word at 0, so it finds the next one at 2 + 6 = 8.
    EXPECT_EQ(FindAc3Sync(View(sync + "123456" + sync + "123456"), 1), 8);
    EXPECT_EQ(FindAc3Sync(View(""), 0), -1);
    // A negative start counts as 0.
    EXPECT_EQ(FindAc3Sync(View(sync + "12345"), -3), 0);
}

struct Ac3Row {
    const char* name;
    std::string file;
    const char* message;
    Fields expected;
};

class Ac3Built : public ::testing::TestWithParam<Ac3Row> {};

TEST_P(Ac3Built, DecodesTheSyncInfoOrReportsWhy)
{
    const Ac3Row& row = GetParam();
    TempDir dir;
    const ProbeInfo info = ProbeMachine(dir.write("a.ac3", row.file), 113);
    EXPECT_STREQ(info.message, row.message);
    if (*row.message != '\0') {
        EXPECT_EQ(info.audioCount, 0);
        return;
    }
    ASSERT_EQ(info.audioCount, 1);
    const Fields fields = AudioFields(info);
    for (const auto& [name, value] : row.expected)
        EXPECT_EQ(Get(fields, name), value) << name << " in " << info.audio[0];
    // Bytes before the sync word do not count. With 100 bytes of garbage the file has 1100 bytes,
    // but the duration is 1000 * 8 / 448000 seconds, the same as without them.
    const std::size_t start = row.file.find("\x0B\x77");
    EXPECT_NEAR(info.duration, (row.file.size() - start) * 8.0 / Number(fields, "bitrate"), 1e-9);
}

// Two neighbouring frmsizecod values share one bit rate, so the rate index is half the code: 12
// and 13 both give 96000, 37 gives index 18 and 640000, and 38 gives index 19, the first one
// refused. Service type 7 depends on the mode, voice-over for mono and karaoke otherwise. Of the
// Dolby Surround modes 1 and 2, only 2 adds the suffix to the order.
INSTANTIATE_TEST_SUITE_P(
    Rows, Ac3Built,
    ::testing::Values(
        Ac3Row{"5-1-448k", Ac3Frame(0, 30, 0, 7, 1), "",
               {{"key", "AUDIO"}, {"samplerate", "48000"}, {"channel", "5.1"}, {"channelconfig", "3/2"},
                {"channelorder", "L+C+R+SL+SR+LFE"}, {"servicetype", "CM"}, {"bitrate", "448000.00"}, {"bitratek", "448.00"}}},
        Ac3Row{"dolby-surround", Ac3Frame(1, 20, 0, 2, 0, 2), "",
               {{"samplerate", "44100"}, {"channel", "2.0"}, {"channelorder", "L+R:Dolby Surround"}}},
        Ac3Row{"stereo-not-surround", Ac3Frame(1, 20, 0, 2, 0, 1), "", {{"channelorder", "L+R"}}},
        // Mono has no optional field: lfeon is bit 11 of the information.
        Ac3Row{"mono-lfe", Ac3Frame(2, 8, 0, 1, 1), "",
               {{"samplerate", "32000"}, {"channel", "1.1"}, {"channelorder", "C+LFE"}}},
        Ac3Row{"dual-mono", Ac3Frame(0, 8, 1, 0, 0), "",
               {{"channelconfig", "1+1"}, {"channelorder", "Ch1+Ch2"}, {"servicetype", "ME"}}},
        Ac3Row{"2-1", Ac3Frame(0, 8, 2, 4, 0), "", {{"channelconfig", "2/1"}, {"channelorder", "L+R+S"}, {"servicetype", "VI"}}},
        Ac3Row{"3-1", Ac3Frame(0, 8, 3, 5, 1), "", {{"channelconfig", "3/1"}, {"channelorder", "L+C+R+S+LFE"}, {"channel", "4.1"}}},
        Ac3Row{"2-2", Ac3Frame(0, 8, 4, 6, 0), "", {{"channelconfig", "2/2"}, {"servicetype", "D"}}},
        Ac3Row{"3-0", Ac3Frame(0, 8, 5, 3, 0), "", {{"channelconfig", "3/0"}, {"channelorder", "L+C+R"}, {"servicetype", "C"}}},
        Ac3Row{"service-e", Ac3Frame(0, 8, 6, 2, 0), "", {{"servicetype", "E"}}},
        Ac3Row{"voice-over", Ac3Frame(0, 8, 7, 1, 0), "", {{"servicetype", "VO"}}},
        Ac3Row{"karaoke", Ac3Frame(0, 8, 7, 2, 0), "", {{"servicetype", "Karaoke"}}},
        Ac3Row{"frmsizecod-12", Ac3Frame(0, 12, 0, 2, 0), "", {{"bitrate", "96000.00"}}},
        Ac3Row{"frmsizecod-13", Ac3Frame(0, 13, 0, 2, 0), "", {{"bitrate", "96000.00"}}},
        Ac3Row{"frmsizecod-37", Ac3Frame(0, 37, 0, 2, 0), "", {{"bitrate", "640000.00"}}},
        Ac3Row{"leading-garbage", std::string(100, '\x55') + Ac3Frame(0, 30, 0, 7, 1), "", {{"channel", "5.1"}}},
        Ac3Row{"frmsizecod-38", Ac3Frame(0, 38, 0, 2, 0), "[AC3] 不明なbitrate(19)", {}},
        Ac3Row{"fscod-3", Ac3Frame(3, 8, 0, 2, 0), "[AC3] 不明なfscod(3)", {}},
        // E-AC-3 shares the sync word; its bsid ends the parse before anything else.
        Ac3Row{"bsid-16", Ac3Frame(3, 63, 0, 2, 0, 0, 16), "[AC3] 不明なbsid(16)", {}},
        Ac3Row{"bsid-11", Ac3Frame(0, 8, 0, 2, 0, 0, 11), "[AC3] 不明なbsid(11)", {}},
        Ac3Row{"no-sync", std::string(3000, '\x55'), "[AC3] SyncInfoが見つかりません", {}}),
    [](const auto& p) { return RowName(p.param.name); });

// Config and order are typed in here, as they are texts in the program's own form; the other
// fields are compared with the tools.
struct Ac3Fixture {
    const char* name;
    const char* config;
    const char* order;
};

class Ac3Files : public ::testing::TestWithParam<Ac3Fixture> {};

TEST_P(Ac3Files, AgreeWithFfprobeAndMediainfo)
{
    const Ac3Fixture& row = GetParam();
    const std::string path = MediaFixture(row.name);
    const ProbeInfo info = ProbeMachine(path);
    ASSERT_STREQ(info.message, "");
    ASSERT_EQ(info.audioCount, 1);
    const Fields ours = AudioFields(info);
    const Fields ff = FfprobeStream(path, "audio");
    const Fields mi = MediainfoTrack(path, "Audio");

    EXPECT_EQ(Get(ours, "channelconfig"), row.config);
    EXPECT_EQ(Get(ours, "channelorder"), row.order);
    EXPECT_EQ(Get(ours, "samplerate"), Get(ff, "sample_rate"));
    const double channels = Number(ours, "channel");
    // ffprobe gives whole channels with the LFE among them, so 5.1 is rounded up to 6.
    EXPECT_EQ(std::floor(channels) + (channels != std::floor(channels) ? 1 : 0), Number(ff, "channels"));
    EXPECT_EQ(Get(ours, "channelorder").find("+LFE") != std::string::npos, Get(mi, "extra.lfeon") == "1");
    EXPECT_EQ(Number(ours, "bitrate"), Number(ff, "bit_rate"));
    const bool surround = Get(mi, "Format_Settings_Mode") == "Dolby Surround";
    // Checked both ways: the suffix must be there when mediainfo reports Dolby Surround and absent
    // when it does not.
    EXPECT_EQ(Get(ours, "channelorder").ends_with(":Dolby Surround"), surround);
    // mediainfo names service 7 "VO" whatever the mode; only mono is a voice-over.
    if (Get(ours, "servicetype") == "Karaoke") {
        EXPECT_NE(Get(mi, "extra.acmod"), "1");
    } else {
        EXPECT_EQ(Get(ours, "servicetype"), Get(mi, "ServiceKind"));
    }
    const double seconds = Number(FfprobeFormat(path), "duration");
    EXPECT_NEAR(info.duration, seconds, seconds * 0.01);
}

INSTANTIATE_TEST_SUITE_P(Files, Ac3Files,
                         ::testing::Values(Ac3Fixture{"ac3-mono.ac3", "1/0", "C"},
                                           Ac3Fixture{"ac3-stereo.ac3", "2/0", "L+R"},
                                           Ac3Fixture{"ac3-3.0.ac3", "3/0", "L+C+R"},
                                           Ac3Fixture{"ac3-3.0(back).ac3", "2/1", "L+R+S"},
                                           Ac3Fixture{"ac3-4.0.ac3", "3/1", "L+C+R+S"},
                                           Ac3Fixture{"ac3-quad.ac3", "2/2", "L+R+SL+SR"},
                                           Ac3Fixture{"ac3-5.0.ac3", "3/2", "L+C+R+SL+SR"},
                                           Ac3Fixture{"ac3-5.1.ac3", "3/2", "L+C+R+SL+SR+LFE"},
                                           Ac3Fixture{"ac3-2.1.ac3", "2/0", "L+R+LFE"},
                                           Ac3Fixture{"ac3-dsur.ac3", "2/0", "L+R:Dolby Surround"},
                                           Ac3Fixture{"ac3-karaoke.ac3", "2/0", "L+R"},
                                           Ac3Fixture{"ac3-32k.ac3", "2/0", "L+R"}),
                         [](const auto& p) { return RowName(p.param.name); });

TEST(Ac3Files, FiveOneShowsItsLfeChannel)
{
    const Fields ours = AudioFields(ProbeMachine(MediaFixture("ac3-5.1.ac3")));
    EXPECT_EQ(Get(ours, "channel"), "5.1");
    EXPECT_TRUE(Get(ours, "channelorder").ends_with("+LFE"));
}

TEST(Ac3Files, EnhancedAc3IsNamedByItsBsid)
{
    const ProbeInfo info = ProbeMachine(MediaFixture("eac3.eac3"));
    // The format code is set even though the parse fails, so the file is still known as this kind
    // while it has no audio entry.
    EXPECT_EQ(info.format, 113u);
    EXPECT_STREQ(info.message, "[AC3] 不明なbsid(16)");
    EXPECT_EQ(info.audioCount, 0);
}

// --- DTS -------------------------------------------------------------------

// Bit positions of the core header in stream order.
constexpr std::size_t kCrcBit = 38;
// These positions count from the first bit of the sync word in the 16-bit big-endian packing, so
// patches have to be made before a stream is repacked.
constexpr std::size_t kAmodeBit = 60;
constexpr std::size_t kSfreqBit = 66;
constexpr std::size_t kRateBit = 70;
constexpr std::size_t kExtensionIdBit = 80;
// The extension id counts only when this flag is set; the rows with id 2 show both cases.
constexpr std::size_t kExtensionFlagBit = 83;
constexpr std::size_t kLffBit = 85;
// Holds only while the CRC bit is 0. A header CRC puts 16 bits in front of this field and moves it
// from 95 to 111. The row "crc-moves-pcmr" leaves the refused value 7 at 95 and puts 5 at 111, so
// a parser that misses the shift reports an error.
constexpr std::size_t kPcmrBit = 95;

// Writes the low `count` bits of `value`, highest first, and leaves the neighbouring bits alone.
// SetBits(bytes, 70, 5, 15) writes 01111: bits 70 and 71 are the last two of byte 8 and become 0
// and 1, and the top three bits of byte 9 become 1. The string must already reach that far, as
// nothing here makes it longer.
void SetBits(std::string& bytes, std::size_t at, int count, uint32_t value)
{
    for (int i = 0; i < count; ++i) {
        const std::size_t bit = at + static_cast<std::size_t>(i);
        // The first bit of a byte is the highest, so position 0 has the mask 0x80. Where char is
        // signed this mask is negative, but the casts back to char below keep just the low eight
        // bits.
        const auto mask = static_cast<char>(0x80 >> (bit % 8));
        if ((value >> (count - 1 - i)) & 1)
            bytes[bit / 8] = static_cast<char>(bytes[bit / 8] | mask);
        else
            bytes[bit / 8] = static_cast<char>(bytes[bit / 8] & ~mask);
    }
}

// The 16-bit big-endian stream as 16-bit little-endian words.
std::string SwapWords(const std::string& be)
{
    // An odd last byte has no partner to swap with and is dropped.
    std::string out = be.substr(0, be.size() & ~std::size_t{1});
    for (std::size_t i = 0; i + 1 < out.size(); i += 2)
        std::swap(out[i], out[i + 1]);
    return out;
}

// The 16-bit big-endian stream as 14-bit words: each 16-bit word carries 14
// bits of the stream, its top two bits copies of the fourteenth.
std::string To14Bit(const std::string& be, bool little)
{
    std::string out;
    uint32_t accumulator = 0;
    int held = 0;
    auto word = [&](uint32_t w) {
        // Bit 13 is the fourteenth and highest bit of the payload. The sync 7F FE 80 01 shows both
        // cases: its first 14 bits are 0x1FFF and stay so, the next are 0x2800 and become 0xE800,
        // giving 1F FF E8 00 in big-endian order.
        if (w & 0x2000)
            w |= 0xC000;
        out += static_cast<char>(little ? w & 0xFF : w >> 8);
        out += static_cast<char>(little ? w >> 8 : w & 0xFF);
    };
    for (unsigned char c : be) {
        accumulator = (accumulator << 8) | c;
        held += 8;
        // At most 13 bits are left over from the byte before, so there are never more than 21
        // here, and one word for each byte is enough.
        if (held >= 14) {
            word((accumulator >> (held - 14)) & 0x3FFF);
            held -= 14;
            // Clears the bits already written, so that the next shift has only the leftover ones
            // in front of the new byte.
            accumulator &= (1u << held) - 1;
        }
    }
    // Up to 13 bits at the end that do not fill a word are left out.
    return out;
}

// The starting point of the patched rows, which rely on the fields they do not touch: 48000 Hz,
// order L+R, no LFE and no header CRC. Another fixture here would change what they have to expect.
std::string DtsStream() { return FileBytes(MediaFixture("dts-stereo.dts")); }

TEST(DtsPackings, OneStreamInFourPackingsGivesOneDescription)
{
    const std::string be = DtsStream();
    const std::pair<const char*, std::string> packings[] = {
        {"16BitBE", be}, {"16BitLE", SwapWords(be)}, {"14BitBE", To14Bit(be, false)}, {"14BitLE", To14Bit(be, true)}};
    const uint32_t codes[] = {123, 122, 121, 120};
    TempDir dir;
    Fields first;
    for (std::size_t i = 0; i < 4; ++i) {
        const ProbeInfo info = ProbeMachine(dir.write("a.dts", packings[i].second));
        EXPECT_EQ(info.format, codes[i]) << packings[i].first;
        ASSERT_EQ(info.audioCount, 1) << packings[i].first << info.message;
        Fields fields = AudioFields(info);
        EXPECT_EQ(Get(fields, "endian"), packings[i].first);
        // The packing is the one field that may differ. Once it is gone, the complete entries must
        // be equal, so a field added to the entry is compared as well.
        fields.erase("endian");
        if (i == 0)
            first = fields;
        EXPECT_EQ(fields, first) << packings[i].first;
        EXPECT_NEAR(info.duration, packings[i].second.size() * 8.0 / 1411200.0, 1e-9);
    }
}

TEST(DtsSync, FindsEachPackingWithTwentyBytesBehindIt)
{
    const std::string tail(20, '\0');
    EXPECT_EQ(FindDtsSync(View("abc" + std::string("\x7F\xFE\x80\x01", 4) + tail), 0), 3);
    EXPECT_EQ(FindDtsSync(View(std::string("\xFE\x7F\x01\x80", 4) + tail), 0), 0);
    // The length is passed because the literal has a zero byte in it, which would otherwise end
    // the string.
    EXPECT_EQ(FindDtsSync(View(std::string("\xFF\x1F\x00\xE8\xF1\x07", 6) + tail), 0), 0);
    // The 14-bit packings are recognised by a third word as well. Its last hex digit may vary,
    // 07F1 above and 07F2 here, while 0701 below is refused although the two sync words before it
    // match.
    EXPECT_EQ(FindDtsSync(View(std::string("\x1F\xFF\xE8\x00\x07\xF2", 6) + tail), 0), 0);
    EXPECT_EQ(FindDtsSync(View(std::string("\xFF\x1F\x00\xE8\x01\x07", 6) + tail), 0), -1);
    // Sixteen bytes behind the sync word are too few, so a sync word close to the end of the data
    // is not reported.
    EXPECT_EQ(FindDtsSync(View(std::string("\x7F\xFE\x80\x01", 4) + std::string(16, '\0')), 0), -1);
    EXPECT_EQ(FindDtsSync(View(""), 0), -1);
}

// The patches are applied in order to a fresh copy of the stream, so a row can set several fields.
struct DtsRow {
    std::string name;
    std::vector<std::pair<std::size_t, std::pair<int, uint32_t>>> patches;  // bit, count, value
    const char* message;
    Fields expected;
};

class DtsHeader : public ::testing::TestWithParam<DtsRow> {};

TEST_P(DtsHeader, DecodesPatchedHeaderFields)
{
    const DtsRow& row = GetParam();
    std::string bytes = DtsStream();
    for (const auto& [bit, field] : row.patches)
        SetBits(bytes, bit, field.first, field.second);
    TempDir dir;
    const ProbeInfo info = ProbeMachine(dir.write("a.dts", bytes));
    EXPECT_STREQ(info.message, row.message);
    if (*row.message != '\0') {
        EXPECT_EQ(info.audioCount, 0);
        return;
    }
    ASSERT_EQ(info.audioCount, 1);
    const Fields fields = AudioFields(info);
    for (const auto& [name, value] : row.expected)
        EXPECT_EQ(Get(fields, name), value) << name << " in " << info.audio[0];
    // AUDIO2 is the entry for streams whose rate is a word, Open, VBR or LossLess. No duration can
    // be worked out without a number, and -1 says so.
    if (Get(fields, "key") == "AUDIO2") {
        EXPECT_EQ(info.duration, -1.0);
    }
}

// Gives the rate as the entry shows it, in thousands with two decimals: 1411200 becomes "1411.20".
std::string Kbps(uint32_t bits)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", bits * 0.001);
    return text;
}

std::vector<DtsRow> DtsRows()
{
    // Transmission bit rates by RATE, typed from ETSI TS 102 114 Table 5-7.
    const uint32_t rates[29] = {32000,   56000,   64000,   96000,   112000,  128000,  192000,  224000,  256000,  320000,
                                384000,  448000,  512000,  576000,  640000,  768000,  960000,  1024000, 1152000, 1280000,
                                1344000, 1408000, 1411200, 1472000, 1536000, 1920000, 2048000, 3072000, 3840000};
    std::vector<DtsRow> rows;
    // The codes 0 to 28 stand for a number; the three behind them, 29 to 31, for a word.
    for (uint32_t r = 0; r < 29; ++r)
        rows.push_back({"rate-" + std::to_string(r), {{kRateBit, {5, r}}}, "",
                        {{"key", "AUDIO1"}, {"bitratek", Kbps(rates[r])}}});
    rows.push_back({"rate-29", {{kRateBit, {5, 29}}}, "", {{"key", "AUDIO2"}, {"bitrate", "Open"}, {"bitratek", "Open"}}});
    rows.push_back({"rate-30", {{kRateBit, {5, 30}}}, "", {{"key", "AUDIO2"}, {"bitrate", "VBR"}, {"bitratek", "VBR"}}});
    rows.push_back({"rate-31", {{kRateBit, {5, 31}}}, "", {{"key", "AUDIO2"}, {"bitrate", "LossLess"}, {"bitratek", "LossLess"}}});

    // An odd code marks DTS-ES and an even one plain DTS, with two codes for each of the depths
    // 16, 20 and 24. The codes 4 and 7 belong to no pair and are refused below.
    const std::pair<uint32_t, std::pair<const char*, const char*>> pcmr[] = {
        {0, {"16", "DTS"}}, {1, {"16", "DTS-ES"}}, {2, {"20", "DTS"}}, {3, {"20", "DTS-ES"}}, {5, {"24", "DTS-ES"}}, {6, {"24", "DTS"}}};
    for (const auto& [value, text] : pcmr)
        rows.push_back({"pcmr-" + std::to_string(value), {{kPcmrBit, {3, value}}}, "",
                        {{"bitdepth", text.first}, {"version", text.second}}});
    rows.push_back({"pcmr-4", {{kPcmrBit, {3, 4}}}, "[DTS] 不明なSource PCM Resolution(4)", {}});
    rows.push_back({"pcmr-7", {{kPcmrBit, {3, 7}}}, "[DTS] 不明なSource PCM Resolution(7)", {}});
    // With a header CRC, the resolution stands 16 bits later.
    rows.push_back({"crc-moves-pcmr", {{kCrcBit, {1, 1}}, {kPcmrBit, {3, 7}}, {kPcmrBit + 16, {3, 5}}}, "",
                    {{"bitdepth", "24"}, {"version", "DTS-ES"}}});

    rows.push_back({"x96-without-flag", {{kExtensionIdBit, {3, 2}}, {kExtensionFlagBit, {1, 0}}}, "", {{"samplerate", "48000"}}});
    // The X96 extension doubles the core rate, 48000 to 96000, and leaves the order as it is. XCh
    // does the opposite: it adds a suffix to the order and keeps the rate. Id 3 stands for both at
    // once.
    rows.push_back({"x96-with-flag", {{kExtensionIdBit, {3, 2}}, {kExtensionFlagBit, {1, 1}}}, "",
                    {{"samplerate", "96000"}, {"channelorder", "L+R"}}});
    rows.push_back({"xch-with-flag", {{kExtensionIdBit, {3, 0}}, {kExtensionFlagBit, {1, 1}}}, "",
                    {{"samplerate", "48000"}, {"channelorder", "L+R:XCh"}}});
    rows.push_back({"xch-and-x96", {{kExtensionIdBit, {3, 3}}, {kExtensionFlagBit, {1, 1}}, {kLffBit, {2, 2}}}, "",
                    {{"samplerate", "96000"}, {"channelorder", "L+R+LFE:XCh"}, {"channel", "2.1"}}});
    // The values 1 and 2 mean an LFE channel, 2 being used in the row above; 3 is read as none and
    // is no error.
    rows.push_back({"lff-1", {{kLffBit, {2, 1}}}, "", {{"channelorder", "L+R+LFE"}, {"channel", "2.1"}}});
    rows.push_back({"lff-3", {{kLffBit, {2, 3}}}, "", {{"channelorder", "L+R"}, {"channel", "2.0"}}});

    // Code 16 is accepted as a user-defined layout without a channel count. From 17 on, the next
    // row, the arrangement is refused.
    const std::pair<uint32_t, std::pair<const char*, const char*>> amodes[] = {
        {0, {"A", "1.0"}}, {3, {"(L+R)+(L-R)", "2.0"}}, {9, {"C+L+R+SL+SR", "5.0"}}, {14, {"CL+CR+L+R+SL1+SL2+SR1+SR2", "8.0"}},
        {16, {"User defined", "0.0"}}};
    for (const auto& [value, text] : amodes)
        rows.push_back({"amode-" + std::to_string(value), {{kAmodeBit, {6, value}}}, "",
                        {{"channelorder", text.first}, {"channel", text.second}}});
    rows.push_back({"amode-17", {{kAmodeBit, {6, 17}}}, "[DTS] 不明なChannel arrangement(17)", {}});
    const std::pair<uint32_t, const char*> sfreqs[] = {{1, "8000"},   {2, "16000"},  {3, "32000"},  {6, "11025"}, {7, "22050"},
                                                        {8, "44100"}, {11, "12000"}, {12, "24000"}, {13, "48000"}};
    for (const auto& [value, rate] : sfreqs)
        rows.push_back({"sfreq-" + std::to_string(value), {{kSfreqBit, {4, value}}}, "", {{"samplerate", rate}}});
    // Together with the nine codes above, these seven cover all 16 values of the field. The
    // messages are spelled out as literals because the row keeps only a pointer, and a text put
    // together here would be gone before the test runs.
    for (uint32_t bad : {0u, 4u, 5u, 9u, 10u, 14u, 15u})
        rows.push_back({"sfreq-" + std::to_string(bad), {{kSfreqBit, {4, bad}}},
                        bad == 0   ? "[DTS] 不明なCore Audio Sampling Frequency(0)"
                        : bad == 4 ? "[DTS] 不明なCore Audio Sampling Frequency(4)"
                        : bad == 5 ? "[DTS] 不明なCore Audio Sampling Frequency(5)"
                        : bad == 9 ? "[DTS] 不明なCore Audio Sampling Frequency(9)"
                        : bad == 10 ? "[DTS] 不明なCore Audio Sampling Frequency(10)"
                        : bad == 14 ? "[DTS] 不明なCore Audio Sampling Frequency(14)"
                                    : "[DTS] 不明なCore Audio Sampling Frequency(15)",
                        {}});
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Rows, DtsHeader, ::testing::ValuesIn(DtsRows()), [](const auto& p) { return RowName(p.param.name); });

// For codes 15 and 24 the duration is worked out with 754500 and 1509750, not with the nominal
// 768000 and 1536000 that the entry shows. For 1,000,000 bytes at code 15 that is 10.60 seconds
// instead of 10.42. Code 22 stands for the rates where both are the same.
TEST(DtsHeader, TheTwoCommonRatesUseTheirAudioRates)
{
    TempDir dir;
    for (const auto& [rate, effective] : {std::pair<uint32_t, double>{15, 754500.0}, {24, 1509750.0}, {22, 1411200.0}}) {
        std::string bytes = DtsStream();
        SetBits(bytes, kRateBit, 5, rate);
        const ProbeInfo info = ProbeMachine(dir.write("a.dts", bytes));
        EXPECT_NEAR(info.duration, bytes.size() * 8.0 / effective, 1e-9) << rate;
    }
}

TEST(DtsHeader, ASyncBehindGarbageCountsFromTheSync)
{
    // The 300 bytes in front belong to the file size but not to the stream, so they are taken off
    // before the duration is worked out.
    const std::string bytes = std::string(300, '\x55') + DtsStream();
    TempDir dir;
    const ProbeInfo info = ProbeMachine(dir.write("a.dts", bytes), 123);
    ASSERT_EQ(info.audioCount, 1);
    EXPECT_NEAR(info.duration, (bytes.size() - 300) * 8.0 / 1411200.0, 1e-9);

    const ProbeInfo none = ProbeMachine(dir.write("b.dts", std::string(3000, '\x55')), 123);
    EXPECT_STREQ(none.message, "[DTS] SYNCが見つかりません");
}

class DtsFiles : public ::testing::TestWithParam<const char*> {};

TEST_P(DtsFiles, AgreeWithFfprobeAndMediainfo)
{
    const std::string path = MediaFixture(GetParam());
    const ProbeInfo info = ProbeMachine(path);
    ASSERT_STREQ(info.message, "");
    ASSERT_EQ(info.audioCount, 1);
    const Fields ours = AudioFields(info);
    const Fields ff = FfprobeStream(path, "audio");
    const Fields mi = MediainfoTrack(path, "Audio");
    // Pins the packing of the fixtures, which the bit positions and the repacking functions above
    // depend on.
    EXPECT_EQ(Get(ours, "endian"), "16BitBE");
    EXPECT_EQ(Get(ours, "samplerate"), Get(ff, "sample_rate"));
    const double channels = Number(ours, "channel");
    EXPECT_EQ(std::floor(channels) + (channels != std::floor(channels) ? 1 : 0), Number(ff, "channels"));
    EXPECT_EQ(Number(ours, "bitrate"), Number(ff, "bit_rate"));
    EXPECT_EQ(Get(ours, "bitdepth"), Get(mi, "BitDepth"));
    // ffprobe's own duration serves as the reference, and one percent is allowed for the
    // difference between the two ways of working it out.
    const double seconds = Number(FfprobeFormat(path), "duration");
    EXPECT_NEAR(info.duration, seconds, seconds * 0.01);
}

INSTANTIATE_TEST_SUITE_P(Files, DtsFiles, ::testing::Values("dts-stereo.dts", "dts-5.1.dts", "dts-44k.dts"),
                         [](const auto& p) { return RowName(p.param); });

} // namespace
