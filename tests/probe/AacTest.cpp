/*
 * Tests the AAC parsers and the entry written from their result, from single tables up to whole
 * files. The builders write headers as strings of '0' and '1' that BitsToBytes packs, so one field
 * can hold a bad value while the rest stays valid. Built files and media fixtures go through
 * ProbeMachine, and AudioFields splits the resulting entry into named fields to compare.
 * ParseAdtsStream, ParseAacAudioSpecificConfig and WriteAacEntry are also called directly, the
 * last one after UseMachineTemplates.
 */
#include "probe/Aac.h"
#include "probe/ProbeReader.h"

#include "tests/probe/ContainerTestSupport.h"
#include "tests/probe/MediaFixtures.h"
#include "tests/probe/ProbeTestSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// An ADTS frame: the 7-byte header (MPEG-4, no CRC) and zeros up to `length`.
std::string AdtsFrame(int profile, int rateIndex, int channels, int length, int layer = 0)
{
    // In order: sync word, MPEG version, layer, the no-CRC flag, profile, rate index, private bit,
    // channels, four flag bits, frame length, buffer fullness and block count. That makes 56 bits,
    // so the header is exactly 7 bytes. The profile is the object type less one: 1 stands for LC,
    // 0 for Main.
    std::string header = BitsToBytes("111111111111" "0" + Bits(static_cast<uint32_t>(layer), 2) + "1" +
                                     Bits(static_cast<uint32_t>(profile), 2) + Bits(static_cast<uint32_t>(rateIndex), 4) +
                                     "0" + Bits(static_cast<uint32_t>(channels), 3) + "0000" +
                                     Bits(static_cast<uint32_t>(length), 13) + "11111111111" "00");
    // A length below 7 still leaves the full header, so the length field can be given a value no
    // frame can have, such as 0 or 6.
    header.resize(static_cast<std::size_t>(std::max(length, 7)), '\0');
    return header;
}

std::string AdtsFrames(int count, int length = 100)
{
    std::string s;
    for (int i = 0; i < count; ++i)
        s += AdtsFrame(1, 4, 2, length);
    return s;
}

TEST(AacTables, SampleRatesProfilesAndChannelLayouts)
{
    // The last three indexes have no rate and give 0, as does an index outside the table.
    const int32_t rates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000, 7350, 0, 0, 0};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(AacSampleRateFromIndex(i), rates[i]) << i;
    EXPECT_EQ(AacSampleRateFromIndex(-1), 0);

    const std::pair<int, const char*> profiles[] = {
        {1, "Main"}, {2, "LC"}, {4, "LTP"}, {5, "HE"}, {10, "Reserved-0x0A"}, {13, "Main synthetic"},
        {17, "LC:ER"}, {25, "HXVC:ER"}, {31, "Reserved-0x1F"}, {0, "UnknownProfile(0)"}, {32, "UnknownProfile(32)"}};
    for (const auto& [type, name] : profiles)
        EXPECT_EQ(AacProfileName(type), name);

    struct Layout {
        int configuration;
        const char* config;
        const char* order;
        double channels;
    };
    // The LFE counts as a tenth, so 5 and 6 share the config "3/2" and differ in the order and in
    // 5 against 5.1. Both 0 and 9 give no channels; only the order text tells a custom layout from
    // an unknown one.
    const Layout layouts[] = {{0, "0/0", "CUSTOM", 0},       {1, "1/0", "C", 1},
                              {2, "2/0", "L+R", 2},          {3, "3/0", "C+L+R", 3},
                              {4, "3/1", "C+L+R+BC", 4},     {5, "3/2", "C+L+R+BL+BR", 5},
                              {6, "3/2", "C+L+R+BL+BR+LFE", 5.1}, {7, "3/4", "C+L+R+SL+SR+BL+BR+LFE", 7.1},
                              {9, "0/0", "UnknownChannel(9)", 0}};
    for (const Layout& l : layouts) {
        AacInfo info;
        AacChannelConfig(l.configuration, info);
        EXPECT_EQ(info.channelConfig, l.config);
        EXPECT_EQ(info.channelOrder, l.order);
        EXPECT_EQ(info.channels, l.channels);
    }
}

// A row with a message expects no audio entry at all. In a row without one, just the listed fields
// are compared.
struct AdtsRow {
    const char* name;
    std::string file;
    const char* message;  // empty: described
    Fields expected;
};

std::vector<AdtsRow> AdtsRows()
{
    // An APE tag of a header and a footer, its size counting the footer.
    const std::string ape = "APETAGEX" + std::string("\xD0\x07\0\0", 4) + std::string("\x20\0\0\0", 4) + std::string(16, '\0');
    // Header and footer are 32 bytes each, while the size field says 32 because it leaves the
    // header out. Taking off the size alone would leave 32 bytes behind the tenth frame.
    const std::string tagHeader = ape.substr(0, 32);
    // The six digits count the bytes from LYRICSBEGIN up to themselves: 11 + 11 = 22.
    const std::string lyrics = "LYRICSBEGIN" + std::string("IND00003110") + "000022LYRICS200";
    std::string v1 = "TAG" + std::string(125, ' ');
    // The sync messages give the frames walked and the offset in hex. Five frames of 100 bytes end
    // at 500, hence "5f / 000001F4". A frame length shorter than the header is reported at the
    // frame that carries it: with length 0 in the third frame, two frames and offset 200, or
    // 000000C8.
    return {
        {"ten-frames", AdtsFrames(10), "",
         {{"key", "AUDIO2"}, {"frame", "10"}, {"samplerate", "44100"}, {"sampleratek", "44.10"}, {"channel", "2.0"},
          {"profile", "LC"}}},
        {"id3v2-first", Id3v2Tag(50) + AdtsFrames(10), "", {{"frame", "10"}}},
        {"id3v1-last", AdtsFrames(10) + v1, "", {{"frame", "10"}}},
        {"ape-last", AdtsFrames(10) + tagHeader + ape, "", {{"frame", "10"}}},
        {"lyrics3-last", AdtsFrames(10) + lyrics, "", {{"frame", "10"}}},
        {"broken-sync", AdtsFrames(5) + std::string(300, '\x01'), "[AAC-ADTS] SyncWordが切れています(5f / 000001F4)", {}},
        {"frame-length-0", AdtsFrames(2) + AdtsFrame(1, 4, 2, 0) + AdtsFrames(5),
         "[AAC-ADTS] SyncWordが切れています(2f / 000000C8)", {}},
        {"frame-length-6", AdtsFrames(3) + AdtsFrame(1, 4, 2, 6) + AdtsFrames(5),
         "[AAC-ADTS] SyncWordが切れています(3f / 0000012C)", {}},
        // The file analyser takes only layer 0 for ADTS.
        {"layer-1", AdtsFrame(1, 4, 2, 100, 1) + AdtsFrames(3), "[AAC] RAW形式又は未対応形式のAACです", {}},
        {"rate-index-13", AdtsFrame(1, 13, 2, 100) + AdtsFrames(3), "[AAC-ADTS] 不明なサンプリングレート(13)", {}},
        {"channels-0", AdtsFrame(1, 4, 0, 100) + AdtsFrames(3), "[AAC-ADTS] 不明なチャンネル数(0)", {}},
        {"raw", std::string(200, '\x21'), "[AAC] RAW形式又は未対応形式のAACです", {}},
    };
}

class AacAdts : public ::testing::TestWithParam<AdtsRow> {};

TEST_P(AacAdts, WalksTheFramesOrReportsWhy)
{
    const AdtsRow& row = GetParam();
    TempDir dir;
    const ProbeInfo info = ProbeMachine(dir.write("a.aac", row.file), 117);
    EXPECT_STREQ(info.message, row.message);
    if (*row.message != '\0') {
        EXPECT_EQ(info.audioCount, 0);
        return;
    }
    ASSERT_EQ(info.audioCount, 1);
    const Fields fields = AudioFields(info);
    for (const auto& [name, value] : row.expected)
        EXPECT_EQ(Get(fields, name), value) << name << " in " << info.audio[0];
    // Holds because every row without a message has ten frames of 1024 samples at 44100 Hz, about
    // 0.2322 seconds. A new row with another count or rate would need its own value here.
    EXPECT_NEAR(info.duration, 10 * 1024 / 44100.0, 1e-9);
    // Only the row without tags is 1000 bytes long: 8000 bits in 0.2322 seconds, about 34453 bits
    // per second.
    if (row.file.size() == 1000) {
        EXPECT_NEAR(Number(fields, "bitrate"), 1000 * 8 / (10 * 1024 / 44100.0), 0.01);
    }
}

// gtest takes only letters, digits and underscores in these names, and the row names have hyphens,
// so they go through RowName.
INSTANTIATE_TEST_SUITE_P(Rows, AacAdts, ::testing::ValuesIn(AdtsRows()),
                         [](const auto& p) { return RowName(p.param.name); });

// Called directly, the parser names the layer it refuses; through ProbeMachine the same frame ends
// in the message for raw or unsupported AAC, as the row "layer-1" shows.
TEST(AacAdtsParser, RefusesALayerOtherThanZeroAndReturnsTheReader)
{
    TempDir dir;
    CProbeReader reader;
    ASSERT_TRUE(reader.Open(dir.write("a.aac", "xx" + AdtsFrame(1, 4, 2, 100, 1))));
    // Starting at 2 and not at 0 tells a reader put back where it stood from one rewound to the
    // start.
    reader.Seek(2, 0);
    AacInfo info;
    EXPECT_FALSE(ParseAdtsStream(info, reader));
    EXPECT_EQ(info.error, "[AAC-ADTS] 0以外のLayer(1)");
    EXPECT_EQ(reader.Tell(), 2u);
}

TEST(AacAdtsParser, FirstHeaderOnlyWithoutCountingFrames)
{
    TempDir dir;
    CProbeReader reader;
    // The bytes behind the first frame are no frame. The parse succeeds all the same, because the
    // parser reads one header and leaves the walk over the frames to its caller.
    ASSERT_TRUE(reader.Open(dir.write("a.aac", AdtsFrame(0, 3, 6, 100) + "broken")));
    AacInfo info;
    ASSERT_TRUE(ParseAdtsStream(info, reader));
    EXPECT_EQ(info.profile, "Main");
    EXPECT_EQ(info.sampleRate, 48000);
    EXPECT_EQ(info.channelOrder, "C+L+R+BL+BR+LFE");
    EXPECT_EQ(info.frameCount, 0);
    EXPECT_EQ(reader.Tell(), 0u);
    UseMachineTemplates();
    // With no frames counted the entry takes the key AUDIO1; files whose frames were walked get
    // AUDIO2, which has the frame field.
    EXPECT_EQ(Get(EntryFields(WriteAacEntry(info)), "key"), "AUDIO1");
}

TEST(AacAdtsFile, AnId3v1TagShortensTheFileSize)
{
    TempDir dir;
    const std::string bytes = AdtsFrames(10) + "TAG" + std::string(125, ' ');
    const ProbeInfo info = ProbeMachine(dir.write("a.aac", bytes));
    EXPECT_EQ(info.fileSize, bytes.size() - 128);
}

// The walk ends after 1,000,000 frames, or 7,000,000 bytes, and the duration is scaled by file
// size over bytes walked: 7,000,350 / 7,000,000 = 1.00005, which is the time of all 1,000,050
// frames. The frame field keeps the number actually walked.
TEST(AacAdtsFile, AWalkStoppedAtTheFrameLimitIsExtrapolated)
{
    // 7-byte frames, each a bare header: 1,000,050 of them.
    const std::string frame = AdtsFrame(1, 4, 2, 7);
    std::string bytes;
    bytes.reserve(frame.size() * 1000050);
    for (int i = 0; i < 1000050; ++i)
        bytes += frame;
    TempDir dir;
    const ProbeInfo info = ProbeMachine(dir.write("a.aac", bytes));
    ASSERT_STREQ(info.message, "");
    EXPECT_EQ(Get(AudioFields(info), "frame"), "1000000");
    const double share = static_cast<double>(bytes.size()) / 7000000.0;
    EXPECT_NEAR(info.duration, share * 1000000 * 1024 / 44100.0, 1e-6);
}

struct AdifRow {
    const char* name;
    std::string header;  // bits behind "ADIF"
    const char* message;
    Fields expected;
};

// One element takes 5 bits: a flag, 1 for a channel pair and 0 for a single channel, and a 4-bit
// tag left at 0. So {0, 1} gives "00000" and "10000".
std::string ElementBits(std::initializer_list<int> pairs)
{
    std::string bits;
    for (int pair : pairs)
        bits += (pair ? "1" : "0") + std::string("0000");
    return bits;
}

// The fixed part of an ADIF header and one program config element: object
// type LC (1), 44100 Hz, front, side and back elements, LFE count.
std::string AdifBits(uint32_t bitRate, std::initializer_list<int> front, std::initializer_list<int> back, int lfe,
                     bool copyright = false, bool variable = false, std::initializer_list<int> side = {})
{
    std::string bits = copyright ? "1" + std::string(72, '0') : "0";
    // The four zeros at the end hold the number of program config elements less one, so they
    // announce a single element.
    bits += "00" + std::string(variable ? "1" : "0") + Bits(bitRate, 23) + "0000";
    // The 20-bit buffer fullness is there at a constant rate only. A parser that read it at a
    // variable rate too would take the channel counts from the wrong bits.
    if (!variable)
        bits += std::string(20, '0');
    bits += "0000" "01" "0100" + Bits(static_cast<uint32_t>(front.size()), 4) + Bits(static_cast<uint32_t>(side.size()), 4) +
            Bits(static_cast<uint32_t>(back.size()), 4) + Bits(static_cast<uint32_t>(lfe), 2) + "000" "0000" "0" "0" "0";
    // The elements must follow in the order of their counts above: front, side, back.
    bits += ElementBits(front) + ElementBits(side) + ElementBits(back);
    return bits;
}

class AacAdif : public ::testing::TestWithParam<AdifRow> {};

TEST_P(AacAdif, CountsChannelsFromTheProgramConfigElement)
{
    const AdifRow& row = GetParam();
    std::string bytes = "ADIF" + BitsToBytes(row.header);
    // The fixed size makes the duration below one second: 16000 * 8 / 128000. Every row without a
    // message therefore has to use the bit rate 128000.
    bytes.resize(16000, '\0');
    TempDir dir;
    const ProbeInfo info = ProbeMachine(dir.write("a.aac", bytes));
    EXPECT_STREQ(info.message, row.message);
    if (*row.message != '\0')
        return;
    ASSERT_EQ(info.audioCount, 1);
    const Fields fields = AudioFields(info);
    for (const auto& [name, value] : row.expected)
        EXPECT_EQ(Get(fields, name), value) << name << " in " << info.audio[0];
    EXPECT_NEAR(info.duration, 16000 * 8 / 128000.0, 1e-9);
}

// The row with front {0, 1}, back {1} and one LFE counts 1 + 2 + 2 channels and a tenth, hence
// 5.1. The config puts front and side together before the slash only as far as the total asks:
// four channels read "3/1" whichever elements they come from.
INSTANTIATE_TEST_SUITE_P(
    Rows, AacAdif,
    ::testing::Values(
        AdifRow{"front-pair", AdifBits(128000, {1}, {}, 0), "",
                {{"key", "AUDIO1"}, {"channel", "2.0"}, {"channelconfig", "2/0"}, {"channelorder", "L+R"},
                 {"profile", "LC"}, {"samplerate", "44100"}, {"bitrate", "128000.00"}}},
        AdifRow{"single-pair-back-pair-lfe", AdifBits(128000, {0, 1}, {1}, 1), "",
                {{"channel", "5.1"}, {"channelconfig", "3/2"}, {"channelorder", "C+L+R+BL+BR+LFE"}}},
        // Each channel pair element counts two channels.
        AdifRow{"two-front-pairs", AdifBits(128000, {1, 1}, {}, 0), "", {{"channel", "4.0"}, {"channelconfig", "3/1"}}},
        // Front single element, side pair, back single: 1 + 2 + 1 channels.
        AdifRow{"front-side-back", AdifBits(128000, {0}, {0}, 0, false, false, {1}), "",
                {{"channel", "4.0"}, {"channelconfig", "3/1"}, {"channelorder", "C+L+R+BC"}}},
        AdifRow{"copyright-and-variable-rate", AdifBits(128000, {1}, {}, 0, true, true), "", {{"channel", "2.0"}}},
        AdifRow{"bit-rate-0", AdifBits(0, {1}, {}, 0), "[AAC-ADIF] ビットレートが0です", {}}),
    [](const auto& p) { return RowName(p.param.name); });

// The spaces in the bits only part the fields for reading.
struct ConfigRow {
    const char* name;
    std::string bits;
    const char* profile;
    int32_t sampleRate;
    const char* config;
    const char* order;
    bool sbr;
    bool ps;
};

class AacSpecificConfig : public ::testing::TestWithParam<ConfigRow> {};

TEST_P(AacSpecificConfig, DecodesTheObjectTypeRateChannelsAndExtensions)
{
    const ConfigRow& row = GetParam();
    AacInfo info;
    const std::string bytes = BitsToBytes(row.bits);
    // In "he-sbr-ps" the core has rate index 6, 24000 Hz, and one channel. The SBR extension
    // carries index 3, so the rate becomes 48000, and PS turns mono into "2/0". With the SBR flag
    // at 0 the PS bits behind it count for nothing. An extension rate index of 15 gives the rate
    // 0, but its 24 explicit bits are passed over, so the PS sync is still found. The profile text
    // is cut at 19 characters, as "Main synthetic(SBR+" shows.
    ParseAacAudioSpecificConfig(View(bytes), info);
    EXPECT_EQ(info.profile, row.profile);
    EXPECT_EQ(info.sampleRate, row.sampleRate);
    EXPECT_EQ(info.channelConfig, row.config);
    EXPECT_EQ(info.channelOrder, row.order);
    EXPECT_EQ(info.sbr, row.sbr);
    EXPECT_EQ(info.ps, row.ps);
    EXPECT_TRUE(info.format.empty());

    UseMachineTemplates();
    const Fields fields = EntryFields(WriteAacEntry(info));
    // The config holds neither a frame count nor a bit rate, so the entry is the one without
    // frames and its rates are zero.
    EXPECT_EQ(Get(fields, "key"), "AUDIO1");
    EXPECT_EQ(Get(fields, "bitratek"), "0.00");
    EXPECT_EQ(Get(fields, "bitrate"), "0.00");
}

// Object type (5 bits), rate index (4), channel configuration (4), three
// flags; then the sync extension 0x2B7, its object type, the SBR flag and
// rate index, and the PS sync 0x548 with its flag.
INSTANTIATE_TEST_SUITE_P(
    Rows, AacSpecificConfig,
    ::testing::Values(
        ConfigRow{"lc-44100-stereo", "00010 0100 0010 000", "LC", 44100, "2/0", "L+R", false, false},
        ConfigRow{"main-48000-5-1", "00001 0011 0110 000", "Main", 48000, "3/2", "C+L+R+BL+BR+LFE", false, false},
        ConfigRow{"he-sbr", "00010 0110 0010 000 01010110111 00101 1 0011", "HE(SBR)", 48000, "2/0", "L+R", true, false},
        ConfigRow{"he-sbr-ps", "00010 0110 0001 000 01010110111 00101 1 0011 10101001000 1", "HE(SBR+PS)", 48000,
                  "2/0", "L+R", true, true},
        ConfigRow{"extension-without-sbr-stays-lc", "00010 0100 0010 000 01010110111 00101 0 10101001000 1", "LC", 44100,
                  "2/0", "L+R", false, false},
        // As ffmpeg's encoder writes it into MP4 and Matroska: 12 08 56 E5 00.
        ConfigRow{"ffmpeg-lc-mono", "00010010 00001000 01010110 11100101 00000000", "LC", 44100, "1/0", "C", false, false},
        ConfigRow{"explicit-extension-rate",
                  "00010 0110 0001 000 01010110111 00101 1 1111 000000001011101110000000 10101001000 1", "HE(SBR+PS)", 0,
                  "2/0", "L+R", true, true},
        ConfigRow{"long-profile-cut", "01101 0100 0001 000 01010110111 01101 1 0011 10101001000 1", "Main synthetic(SBR+",
                  48000, "2/0", "L+R", true, true},
        ConfigRow{"sbr-in-five-bytes-has-no-ps", "00010 0110 0001 000 01010110111 00101 1 0011", "HE(SBR)", 48000, "1/0",
                  "C", true, false}),
    [](const auto& p) { return RowName(p.param.name); });

TEST(AacWriter, AnErrorIsWrittenInsteadOfADescription)
{
    UseMachineTemplates();
    AacInfo info;
    info.error = "[AAC-ADTS] 不明なチャンネル数(0)";
    EXPECT_EQ(WriteAacEntry(info), info.error);
}

class AacFixture : public ::testing::TestWithParam<const char*> {};

TEST_P(AacFixture, AgreesWithFfprobeAndMediainfo)
{
    const std::string path = MediaFixture(GetParam());
    const ProbeInfo info = ProbeMachine(path);
    ASSERT_STREQ(info.message, "");
    ASSERT_EQ(info.audioCount, 1);
    const Fields ours = AudioFields(info);
    const Fields ff = FfprobeStream(path, "audio");
    // ffprobe only estimates the length of ADTS; mediainfo walks the frames.
    const Fields mi = MediainfoTrack(path, "Audio", 0, true);

    EXPECT_EQ(Get(ours, "key"), "AUDIO2");
    EXPECT_EQ(Get(ours, "samplerate"), Get(ff, "sample_rate"));
    const double channels = Number(ours, "channel");
    // ffprobe counts the LFE as a full channel, so a fraction is rounded up: 5.1 becomes 6.
    EXPECT_EQ(std::floor(channels) + (channels != std::floor(channels) ? 1 : 0), Number(ff, "channels"));
    EXPECT_EQ(Get(ours, "profile"), Get(ff, "profile"));
    EXPECT_EQ(Get(ours, "frame"), Get(mi, "FrameCount"));
    const double seconds = Number(mi, "Duration");
    EXPECT_NEAR(info.duration, seconds, seconds * 0.01);
    const double size = static_cast<double>(info.fileSize);
    // The expected rate is file size over mediainfo's duration, because the header of an ADTS
    // frame states no bit rate.
    EXPECT_NEAR(Number(ours, "bitrate"), size * 8 / seconds, size * 8 / seconds * 0.01);
}

INSTANTIATE_TEST_SUITE_P(Files, AacFixture,
                         ::testing::Values("adts-96k.aac", "adts-stereo.aac", "adts-8k.aac", "adts-mono.aac", "adts-3.0.aac",
                                           "adts-4.0.aac", "adts-5.0.aac", "adts-5.1.aac", "adts-7.1.aac", "adts-main.aac",
                                           "adts-ltp.aac"),
                         [](const auto& p) { return RowName(p.param); });

TEST(AacFixture, A96kHzFileShowsItsRate)
{
    const Fields ours = AudioFields(ProbeMachine(MediaFixture("adts-96k.aac")));
    EXPECT_EQ(Get(ours, "samplerate"), "96000");
    EXPECT_EQ(Get(ours, "sampleratek"), "96.00");
}

} // namespace
