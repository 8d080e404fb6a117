/*
 * Tests the description of FLAC, Monkey's Audio, WavPack, TTA and OptimFROG files. Builders
 * assemble small files byte by byte, so a row can set one header value and state the field,
 * duration or message that must follow; fixture files are compared with ffprobe and metaflac
 * instead. The results come back as a ProbeInfo whose audio entry is split into named fields. The
 * last test feeds the same builders and fixtures, with the offsets of their length and count
 * fields, to the cut and patched copies, so a change of a builder's layout must be carried over to
 * those offsets.
 */
#include "probe/LosslessAudio.h"

#include "probe/IniLookup.h"

#include "tests/probe/ContainerTestSupport.h"
#include "tests/probe/ProbeTestSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Packs the last-block flag into bit 7 and the type into the bits below it, then a 24-bit
// big-endian length as one high byte and a 16-bit rest. A length of 34 becomes 00 00 22.
std::string BlockHeader(bool last, int type, uint32_t length)
{
    ByteBuilder b;
    b.U8(static_cast<uint8_t>((last ? 0x80 : 0) | type)).U8(static_cast<uint8_t>(length >> 16)).BE16(static_cast<uint16_t>(length));
    return b.Get();
}

// The four bit fields add up to 20 + 3 + 5 + 36 = 64 bits, so the body is 10 + 8 + 16 = 34 bytes.
// Channels and sample size are passed as stored, one less than their meaning: 1 and 15 stand for
// stereo and 16 bits.
std::string StreamInfo(uint32_t rate, int channelValue, int sizeValue, uint64_t total)
{
    return std::string(10, '\0') + BitsToBytes(Bits(rate, 20) + Bits(static_cast<uint64_t>(channelValue), 3) +
                                               Bits(static_cast<uint64_t>(sizeValue), 5) + Bits(total, 36))
         + std::string(16, '\0');
}

// STREAMINFO carries the last-block flag only when nothing follows it. Blocks given in `more` must
// therefore set the flag on their own final block, or the audio bytes would be read as another
// block header.
std::string FlacFile(const std::string& streamInfo, const std::string& more = {}, std::size_t audio = 10000)
{
    return "fLaC" + BlockHeader(more.empty(), 0, static_cast<uint32_t>(streamInfo.size())) + streamInfo + more + std::string(audio, '\x55');
}

// A Monkey's Audio file: the 52-byte descriptor, the 24-byte header (version
// 3980 and above) or the old header, a seek table and frame data.
std::string ApeFile(uint16_t version, uint16_t level, uint32_t blocksPerFrame, uint32_t finalBlocks, uint32_t frames,
                    uint16_t bits, uint16_t channels, uint32_t rate)
{
    ByteBuilder b;
    if (version >= 3980) {
        const uint32_t data = 4000;
        // The descriptor's fields add up to the 52 bytes it states, and the header on the next
        // line to 24. The offsets in the copies test at the end rest on both.
        b.Text("MAC ").LE16(version).LE16(0).LE32(52).LE32(24).LE32(4 * frames).LE32(0).LE32(data).LE32(0).LE32(0).Zeros(16);
        b.LE16(level).LE16(0).LE32(blocksPerFrame).LE32(finalBlocks).LE32(frames).LE16(bits).LE16(channels).LE32(rate);
        // Each seek entry is an absolute file offset. With 3 frames the data starts at 52 + 24 +
        // 12 = 88 and the step is 4000 / 3 = 1333, which gives 88, 1421 and 2754.
        for (uint32_t i = 0; i < frames; ++i)
            b.LE32(52 + 24 + 4 * frames + i * (data / std::max<uint32_t>(frames, 1)));
        b.Zeros(data);
    } else {
        // The old header has no place for blocks per frame or the sample size, so those two
        // arguments are ignored on this branch and the probe has to derive them.
        b.Text("MAC ").LE16(version).LE16(level).LE16(0).LE16(channels).LE32(rate).LE32(44).LE32(0).LE32(frames).LE32(finalBlocks).Zeros(4000);
    }
    return b.Get();
}

// Chunks are a four-letter name, a 32-bit size and the body. A negative modeByte leaves the header
// at 12 bytes; otherwise two zero bytes and the mode byte make it 15. In the mode byte the low
// three bits are the speed and the rest is the compression mode.
std::string OfrFile(uint64_t samples, uint8_t sampleType, uint8_t channels, uint32_t rate, int modeByte, bool tail = true)
{
    ByteBuilder header;
    // The sample count is 48 bits wide, split into a low 32-bit and a high 16-bit part.
    header.LE32(static_cast<uint32_t>(samples)).LE16(static_cast<uint16_t>(samples >> 32)).U8(sampleType).U8(channels).LE32(rate);
    if (modeByte >= 0)
        header.Zeros(2).U8(static_cast<uint8_t>(modeByte));
    ByteBuilder b;
    b.Text("OFR ").LE32(static_cast<uint32_t>(header.Size())).Text(header.Get());
    b.Text("HEAD").LE32(4).Zeros(4);
    b.Text("COMP").LE32(1000).Zeros(1000);
    b.Text("COMP").LE32(500).Zeros(500);
    if (tail)
        b.Text("TAIL").LE32(8).Zeros(8);
    return b.Get();
}

// Walks the metadata blocks from behind the four-byte signature and records each block's start
// with the place and width of its length field. The loop ends at the flagged last block, or when
// fewer than four bytes are left for a header.
std::vector<Boundary> FlacBoundaries(const std::string& bytes)
{
    std::vector<Boundary> out;
    for (uint64_t pos = 4; pos + 4 <= bytes.size();) {
        out.push_back({pos, pos + 1, 3, true});
        const bool last = (static_cast<uint8_t>(bytes[pos]) & 0x80) != 0;
        pos += 4 + ReadU24BE(View(bytes), static_cast<std::size_t>(pos + 1));
        if (last) {
            // This entry has no length field, hence the width 0: it marks where the audio frames
            // begin.
            out.push_back({pos, 0, 0, true});
            break;
        }
    }
    return out;
}

// Finds blocks by searching for their signature, not by following sizes. The size field lies 4
// bytes in, and the first sub-block begins behind the 32-byte header, with its id at 32 and its
// size at 33.
std::vector<Boundary> WavPackBoundaries(const std::string& bytes)
{
    std::vector<Boundary> out;
    for (std::size_t at = bytes.find("wvpk"); at != std::string::npos; at = bytes.find("wvpk", at + 4)) {
        out.push_back({at, at + 4, 4, false});
        out.push_back({at + 32, at + 33, 1, false});  // the first sub-block's size
    }
    return out;
}

std::vector<FixtureRow> LosslessAudioRows()
{
    // Each entry names our field first and ffprobe's second.
    const std::vector<FieldCompare> pcm = {{"samplerate", "sample_rate", 0}, {"channel", "channels", 0}, {"bitdepth", "bits_per_raw_sample", 0}};
    // The two hybrid files differ in the version text: with its correction file beside it
    // wv-hybrid.wv reads 4(Hybrid), while wv-lonely.wv stays at 4. Both are Lossy, since that is
    // told by the audio file itself.
    return {
        {"flac-1-8.flac", ProbeList::Audio, 0, "audio", 0, {{"channel", "1"}, {"bitdepth", "8"}}, pcm, 0.001},
        {"flac-2-16.flac", ProbeList::Audio, 0, "audio", 0, {{"channel", "2"}, {"bitdepth", "16"}}, pcm, 0.001},
        {"flac-6-24.flac", ProbeList::Audio, 0, "audio", 0, {{"channel", "6"}, {"bitdepth", "24"}}, pcm, 0.001},
        {"flac-8-16.flac", ProbeList::Audio, 0, "audio", 0, {{"channel", "8"}}, pcm, 0.001},
        {"flac-extras.flac", ProbeList::Audio, 0, "audio", 0, {{"samplerate", "44100"}}, pcm, 0.001},
        {"flac.flac", ProbeList::Audio, 0, "audio", 0, {}, {{"samplerate", "sample_rate", 0}, {"channel", "channels", 0}}, 0.001},
        {"wv-lossless.wv", ProbeList::Audio, 0, "audio", 0, {{"version", "4"}, {"hybrid", "Lossless"}, {"codec", "PCM"}},
         {{"samplerate", "sample_rate", 0}, {"channel", "channels", 0}}, 0.001},
        {"wv-hybrid.wv", ProbeList::Audio, 0, "audio", 0, {{"version", "4(Hybrid)"}, {"hybrid", "Lossy"}},
         {{"samplerate", "sample_rate", 0}, {"channel", "channels", 0}}, 0.001},
        {"wv-lonely.wv", ProbeList::Audio, 0, "audio", 0, {{"version", "4"}, {"hybrid", "Lossy"}}, {}, 0.001},
        {"tta-ffmpeg.tta", ProbeList::Audio, 0, "audio", 0, {{"version", "3"}}, {{"samplerate", "sample_rate", 0}, {"channel", "channels", 0}}, 0.001},
        {"tta.tta", ProbeList::Audio, 0, "audio", 0, {{"version", "3"}}, {{"samplerate", "sample_rate", 0}, {"channel", "channels", 0}}, 0.001},
    };
}

class LosslessFixture : public ::testing::TestWithParam<FixtureRow> {};

TEST_P(LosslessFixture, AgreesWithFfprobe) { CheckFixtureRow(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Rows, LosslessFixture, ::testing::ValuesIn(LosslessAudioRows()), [](const auto& p) { return RowName(p.param.file); });

TEST(LosslessFlac, TotalSamplesAgreeWithMetaflac)
{
    for (const char* name : {"flac-1-8.flac", "flac-6-24.flac", "flac-extras.flac"}) {
        const std::string path = FixturePath(name);
        const ChildResult r = RunChild({"/usr/bin/metaflac", "--show-total-samples", "--show-sample-rate", path});
        // metaflac answers its two options on separate lines in the order asked, so the text
        // before the first newline is the sample count and the text behind it the rate.
        const std::size_t newline = r.out.find('\n');
        const double samples = std::stod(r.out.substr(0, newline));
        const double rate = std::stod(r.out.substr(newline + 1));
        EXPECT_DOUBLE_EQ(ProbeMachine(path).duration, samples / rate) << name;
    }
}

TEST(LosslessFlac, PicturesCueSheetAndChapterTags)
{
    const ProbeInfo info = ProbeMachine(FixturePath("flac-extras.flac"));
    ASSERT_EQ(info.extraCount, 2);
    EXPECT_STREQ(info.extra[0], "CueSheet / Picture(2)");
    EXPECT_STREQ(info.extra[1], "VorbisComment / Chapter(2)");
}

// A row with a message expects the analysis to fail, and its fields and duration are then not
// looked at.
struct FlacRow {
    const char* name;
    std::string file;
    const char* message;
    Fields expected;
    double duration;
};

std::vector<FlacRow> FlacRows()
{
    const std::string picture = BlockHeader(false, 6, 8) + std::string(8, '\0');
    // A total or rate of zero gives no length, shown as a duration of -1 and a bit rate of 0.00.
    // The 36-bit total 0x900000000 has 32 low bits of zero, so a reader that dropped the top four
    // would take it for unknown; it must give 805306.368 seconds at 48000 Hz. A STREAMINFO of only
    // 10 bytes leaves the rate at 0, and a file that ends without a last block is still described.
    return {
        {"values-plus-one", FlacFile(StreamInfo(44100, 1, 15, 88200)), "", {{"channel", "2"}, {"bitdepth", "16"}, {"samplerate", "44100"}}, 2.0},
        {"total-unknown", FlacFile(StreamInfo(44100, 1, 15, 0)), "", {{"bitrate", "0.00"}}, -1.0},
        {"rate-zero", FlacFile(StreamInfo(0, 1, 15, 1000)), "", {{"bitrate", "0.00"}}, -1.0},
        {"36-bit-total", FlacFile(StreamInfo(48000, 1, 23, 0x900000000ull)), "", {{"bitdepth", "24"}}, 0x900000000ull / 48000.0},
        {"short-streaminfo", "fLaC" + BlockHeader(true, 0, 10) + StreamInfo(44100, 1, 15, 88200).substr(0, 10) + std::string(100, 'x'), "",
         {{"samplerate", "0"}}, -1.0},
        {"unknown-block", FlacFile(StreamInfo(44100, 1, 15, 88200), BlockHeader(true, 7, 4) + "abcd"), "[FLAC] 不明なBlockType(7)", {}, 0},
        {"no-last-block", "fLaC" + BlockHeader(false, 0, 34) + StreamInfo(8000, 0, 7, 8000) + picture, "", {{"channel", "1"}}, 1.0},
        {"id3v2-first", Id3v2Tag(300) + FlacFile(StreamInfo(44100, 1, 15, 88200)), "", {{"channel", "2"}}, 2.0},
    };
}

class LosslessFlacRows : public ::testing::TestWithParam<FlacRow> {};

TEST_P(LosslessFlacRows, StreamInfoAndBlocks)
{
    const FlacRow& row = GetParam();
    const ProbeInfo info = ProbeBytes("a.flac", row.file, 116);
    EXPECT_STREQ(info.message, row.message);
    // A failed file need not have an audio entry, so the checks below would read one that is not
    // there.
    if (*row.message != '\0')
        return;
    ASSERT_EQ(info.audioCount, 1);
    const Fields audio = AudioFields(info);
    for (const auto& [name, value] : row.expected)
        EXPECT_EQ(Get(audio, name), value) << name << " in " << info.audio[0];
    EXPECT_DOUBLE_EQ(info.duration, row.duration);
}

INSTANTIATE_TEST_SUITE_P(Rows, LosslessFlacRows, ::testing::ValuesIn(FlacRows()), [](const auto& p) { return RowName(p.param.name); });

TEST(LosslessApe, BuiltHeadersAgreeWithFfprobe)
{
    TempDir dir;
    const std::string path = dir.write("a.ape", ApeFile(3990, 2000, 73728, 10000, 3, 16, 2, 44100));
    const Fields theirs = FfprobeStream(path, "audio");
    ASSERT_FALSE(theirs.empty());
    const ProbeInfo info = ProbeMachine(path);
    const Fields ours = AudioFields(info);
    EXPECT_EQ(Get(ours, "samplerate"), Get(theirs, "sample_rate"));
    EXPECT_EQ(Get(ours, "channel"), Get(theirs, "channels"));
    EXPECT_EQ(Get(ours, "comptype"), "Normal");
    EXPECT_EQ(Get(ours, "frame"), "3");
    EXPECT_NEAR(info.duration, Number(theirs, "duration"), 0.001);
    // All frames but the last are full: 2 * 73728 + 10000 = 157456 samples, or about 3.57 seconds.
    EXPECT_DOUBLE_EQ(info.duration, (2 * 73728 + 10000) / 44100.0);
}

// Every version in the table is below 3980 and so gets the old header, which states no blocks per
// frame. The duration shows which value the probe derived: version 3930 gives (3 * 18432 + 500) /
// 22050, about 2.53 seconds. Version 3800 appears at several levels because there the level
// decides between 9216 and 18432.
TEST(LosslessApe, VersionAndLevelRows)
{
    struct Row {
        uint16_t version, level;
        uint32_t blocksPerFrame;  // what the old header implies
        const char* compression;
    };
    const Row rows[] = {{3930, 4000, 18432, "Extra-High"}, {3950, 1000, 73728, "Fast"}, {3900, 3000, 18432, "High"},
                        {3800, 4000, 18432, "Extra-High"}, {3800, 3000, 9216, "High"},  {3970, 5000, 73728, "Insane"},
                        {3800, 0, 9216, "Unknown"},        {3800, 1234, 9216, "Invalid"}};
    for (const Row& r : rows) {
        // The 0 for blocks per frame has no effect for these versions.
        const ProbeInfo info = ProbeBytes("a.ape", ApeFile(r.version, r.level, 0, 500, 4, 16, 2, 22050), 114);
        EXPECT_EQ(Get(AudioFields(info), "comptype"), r.compression) << r.version;
        EXPECT_EQ(Get(AudioFields(info), "bitdepth"), "16");
        EXPECT_DOUBLE_EQ(info.duration, (3.0 * r.blocksPerFrame + 500) / 22050) << r.version;
    }
    // With no frames the count of full frames must not become 0 - 1, which would wrap around in
    // unsigned arithmetic; only the 700 final blocks count.
    const ProbeInfo noFrames = ProbeBytes("a.ape", ApeFile(3990, 2000, 73728, 700, 0, 16, 2, 44100), 114);
    EXPECT_DOUBLE_EQ(noFrames.duration, 700 / 44100.0);
    // A rate of 0 must not be divided by: the duration becomes -1 and the bit rate 0.00.
    const ProbeInfo noRate = ProbeBytes("a.ape", ApeFile(3990, 2000, 73728, 700, 2, 16, 2, 0), 114);
    EXPECT_EQ(noRate.duration, -1.0);
    EXPECT_EQ(Get(AudioFields(noRate), "bitrate"), "0.00");
    // The tag moves every header offset by its own length, and it is also listed as an extra
    // entry.
    const ProbeInfo tagged = ProbeBytes("a.ape", Id3v2Tag(64) + ApeFile(3990, 3000, 73728, 700, 2, 24, 1, 48000), 114);
    EXPECT_EQ(Get(AudioFields(tagged), "comptype"), "High");
    EXPECT_EQ(Get(AudioFields(tagged), "channel"), "1");
    ASSERT_EQ(tagged.extraCount, 1);
    EXPECT_STREQ(tagged.extra[0], "ID3v2");
}

TEST(LosslessWavPack, CorrectionFilesAndTheirNames)
{
    // Only a dot in the last path component starts an extension: /a.b/c gets .wvc appended and the
    // folder's dot is left alone. Of several dots the last one counts, so y.tar.wv becomes
    // y.tar.wvc.
    const std::pair<const char*, const char*> names[] = {
        {"/a/b.wv", "/a/b.wvc"}, {"/a.b/c", "/a.b/c.wvc"}, {"c", "c.wvc"}, {"/x/y.tar.wv", "/x/y.tar.wvc"}, {"/x/.wv", "/x/.wvc"}};
    for (const auto& [path, correction] : names)
        EXPECT_EQ(CorrectionFilePath(path, "wvc"), correction);

    const std::string wv = ReadFileForTest(FixturePath("wv-hybrid.wv"));
    const std::string wvc = ReadFileForTest(FixturePath("wv-hybrid.wvc"));
    TempDir dir;
    struct Row {
        const char* file;
        const char* correction;
        const char* version;
    };
    // The case of the correction file's name matters. UP.WV finds UP.WVC, but low.wv does not find
    // low.WVC and mixed.Wv does not find mixed.WVC, so both stay at version 4. The names differ in
    // every row because the folder is shared and earlier files stay in it.
    const Row rows[] = {{"UP.WV", "UP.WVC", "4(Hybrid)"}, {"mixed.Wv", "mixed.WVC", "4"}, {"nodot", "nodot.wvc", "4(Hybrid)"},
                        {"low.wv", "low.WVC", "4"}};
    for (const Row& r : rows) {
        // The correction file has to be in place before the probe runs, as it is looked up beside
        // the audio file.
        dir.write(r.correction, wvc);
        const ProbeInfo info = ProbeMachine(dir.write(r.file, wv), 124);
        EXPECT_EQ(Get(AudioFields(info), "version"), r.version) << r.file;
        // Lossy comes from the audio file's own blocks and holds whether or not a correction file
        // was found.
        EXPECT_EQ(Get(AudioFields(info), "hybrid"), "Lossy");
    }
}

TEST(LosslessWavPack, FilesWithoutARiffHeaderAreReported)
{
    for (const char* name : {"wv-hybrid.wvc", "wavpack.wv"}) {
        const ProbeInfo info = ProbeMachine(FixturePath(name), 124);
        EXPECT_STREQ(info.message, "[WavPack] RIFFヘッダが見つからない又はWVCファイルです") << name;
    }
    std::string broken = ReadFileForTest(FixturePath("wv-lossless.wv"));
    // Searching from offset 4 passes over the signature of the first block, which must stay whole
    // so that the walk reaches the second.
    const std::size_t second = broken.find("wvpk", 4);
    ASSERT_NE(second, std::string::npos);
    broken[second] = 'x';
    char expected[96];
    // The message carries the offset at which a block header was expected, as eight upper-case hex
    // digits.
    std::snprintf(expected, sizeof expected, "[WavPack] BlockHeaderが見つからない又はずれています(%08zX)", second);
    EXPECT_STREQ(ProbeBytes("a.wv", broken).message, expected);
}

// A WavPack block of 44100 samples: the RIFF header of 16-bit stereo PCM at
// 44100 Hz, then `more` sub-blocks.
std::string WavPackBlock(const std::string& more)
{
    ByteBuilder riff;
    // This line makes 36 bytes and the data chunk header 8 more, 44 in all.
    riff.Text("RIFF").LE32(0).Text("WAVEfmt ").LE32(16).LE16(1).LE16(2).LE32(44100).LE32(176400).LE16(4).LE16(16);
    riff.Text("data").LE32(176400);
    ByteBuilder sub;
    // A sub-block states its size in 16-bit words, so the 44 bytes are written as 22. The extra
    // sub-blocks follow directly and must bring their own id and size.
    sub.U8(0x21).U8(static_cast<uint8_t>(riff.Size() / 2)).Text(riff.Get()).Text(more);
    ByteBuilder block;
    // The block size leaves out the signature and the size field itself, so of the 32-byte header
    // only 24 bytes count. Without extra sub-blocks that is 24 + 2 + 44 = 70.
    block.Text("wvpk").LE32(static_cast<uint32_t>(24 + sub.Size())).LE16(0x410).U8(0).U8(0);
    block.LE32(44100).LE32(0).LE32(44100).LE32(0x10).LE32(0).Text(sub.Get());
    return block.Get();
}

TEST(LosslessWavPack, SubBlocksOfUnknownKindsFailTheFile)
{
    struct Row {
        const char* name;
        std::string more;
        const char* message;
    };
    const std::string four("abcd");
    // In the id byte 0x20 marks an optional sub-block, 0x40 an odd size and 0x80 a size of three
    // bytes instead of one. So 0x4F is id 15 with the odd flag and is refused, 0x2F is optional
    // and skipped, and 0xA8 needs the size bytes 02 00 00. A size of 2 words covers the four
    // letters. An unknown id with an empty body passes.
    const Row rows[] = {
        {"core-ids-are-skipped", std::string("\x0A\x02", 2) + four, ""},
        {"optional-ids-are-skipped", std::string("\x2F\x02", 2) + four + std::string("\x2A\x02", 2) + four, ""},
        {"large-optional-id", std::string("\xA8\x02\x00\x00", 4) + four, ""},
        {"id-14", std::string("\x0E\x02", 2) + four, "[Wavpack] 不明なBlockType(14)"},
        {"id-31", std::string("\x1F\x02", 2) + four, "[Wavpack] 不明なBlockType(31)"},
        {"odd-size-id-15", std::string("\x4F\x02", 2) + four, "[Wavpack] 不明なBlockType(15)"},
        {"empty-unknown-id", std::string("\x0F\x00", 2), ""},
    };
    for (const Row& r : rows) {
        const ProbeInfo info = ProbeBytes("a.wv", WavPackBlock(r.more), 124);
        EXPECT_STREQ(info.message, r.message) << r.name;
        // A refused file must not leave a half-filled audio entry behind.
        EXPECT_EQ(info.audioCount, *r.message == '\0' ? 1 : 0) << r.name;
    }
    // An unknown id in a later block fails the file too.
    const ProbeInfo later = ProbeBytes("a.wv", WavPackBlock("") + WavPackBlock(std::string("\x10\x02", 2) + four), 124);
    EXPECT_STREQ(later.message, "[Wavpack] 不明なBlockType(16)");
    // Today's encoder writes optional sub-blocks into every block.
    const ProbeInfo lossless = ProbeMachine(FixturePath("wv-lossless.wv"), 124);
    EXPECT_STREQ(lossless.message, "");
    EXPECT_EQ(Get(AudioFields(lossless), "samplerate"), "44100");
}

TEST(LosslessWavPack, ALeadingId3v2TagIsSkipped)
{
    const std::string wv = ReadFileForTest(FixturePath("wv-lossless.wv"));
    const ProbeInfo plain = ProbeMachine(FixturePath("wv-lossless.wv"));
    const ProbeInfo tagged = ProbeBytes("a.wv", Id3v2Tag(200) + wv);
    ASSERT_STREQ(tagged.message, "");
    EXPECT_EQ(Get(AudioFields(tagged), "samplerate"), Get(AudioFields(plain), "samplerate"));
    EXPECT_DOUBLE_EQ(tagged.duration, plain.duration);
}

TEST(LosslessTta, HeaderVersions)
{
    struct Row {
        std::string header;
        const char* message;
        const char* version;
        int channels;
    };
    // The version lies in the fourth byte: the number 1 means version 1, while the letters 2 and 1
    // mean versions 2 and 3. Each valid header holds twice as many samples as its rate, hence the
    // common duration of 2.0.
    ByteBuilder v1, v2, v3, bad;
    v1.Text("TTA").U8(1).LE16(2).LE16(16).LE32(44100).LE32(88200).Zeros(1000);
    v2.Text("TTA2").LE16(0).LE16(0).LE16(1).LE16(16).LE32(44100).LE32(88200).Zeros(1000);
    v3.Text("TTA1").LE16(1).LE16(2).LE16(24).LE32(48000).LE32(96000).LE32(0).Zeros(1000);
    bad.Text("TTAX").Zeros(1000);
    const Row rows[] = {{v1.Get(), "", "1", 2}, {v2.Get(), "", "2", 1}, {v3.Get(), "", "3", 2},
                        {bad.Get(), "[TTA] 不正/未対応バージョンのTTAです", "", 0}};
    for (const Row& r : rows) {
        const ProbeInfo info = ProbeBytes("a.tta", r.header, 119);
        EXPECT_STREQ(info.message, r.message);
        if (*r.message == '\0') {
            EXPECT_EQ(Get(AudioFields(info), "version"), r.version);
            EXPECT_EQ(Get(AudioFields(info), "channel"), std::to_string(r.channels));
            EXPECT_DOUBLE_EQ(info.duration, 2.0);
        }
    }
    const ProbeInfo tagged = ProbeBytes("a.tta", Id3v2Tag(40) + v3.Get(), 119);
    EXPECT_EQ(Get(AudioFields(tagged), "version"), "3");
}

TEST(LosslessOptimFrog, HeaderRows)
{
    struct Row {
        const char* name;
        std::string file;
        const char* message;
        Fields expected;
        double duration;
    };
    // The mode byte 0x21 splits into speed 1, shown as 2x, and mode 0x21 >> 3 = 4, shown as Best.
    // In the long header the channel byte is one less than the count and the samples of all
    // channels are added up: 2 * 88200 in stereo at 44100 Hz is 2 seconds. In the 12-byte header a
    // channel byte of 1 means one channel, so 88200 samples last as long.
    const Row rows[] = {
        {"byte-0x21", OfrFile(2 * 88200, 3, 1, 44100, 0x21), "", {{"comptype", "Best"}, {"compspeed", "2x"}, {"channel", "2"}, {"bitdepth", "16"}, {"hybrid", "SingleStream"}}, 2.0},
        {"short-header", OfrFile(88200, 5, 1, 44100, -1), "", {{"channel", "1"}, {"bitdepth", "24"}, {"comptype", ""}}, 2.0},
        {"mode-10", OfrFile(88200, 3, 1, 44100, 10 << 3), "[OFR] 不明な圧縮モード(10)", {}, 0},
        {"speed-3", OfrFile(88200, 3, 1, 44100, 3), "[OFR] 不明な速度モード(3)", {}, 0},
        {"no-tail", OfrFile(88200, 3, 0, 44100, 0x00, false), "", {{"comptype", "Fast"}, {"compspeed", "1x"}}, 2.0},
        {"rate-0", OfrFile(88200, 3, 0, 0, 0x08), "", {{"comptype", "Normal"}, {"bitrate", "0.00"}}, -1.0},
        {"old-header", "*RIFF" + std::string(100, '\0'), "[OFR] v4.21以下のヘッダは未対応です", {}, 0},
        {"id3v2-first", Id3v2Tag(30) + OfrFile(2 * 88200, 3, 1, 44100, 0x21), "", {{"comptype", "Best"}}, 2.0},
    };
    for (const Row& r : rows) {
        const ProbeInfo info = ProbeBytes("a.ofr", r.file, 125);
        EXPECT_STREQ(info.message, r.message) << r.name;
        if (*r.message != '\0')
            continue;
        const Fields audio = AudioFields(info);
        for (const auto& [name, value] : r.expected)
            EXPECT_EQ(Get(audio, name), value) << r.name << " " << name;
        EXPECT_DOUBLE_EQ(info.duration, r.duration) << r.name;
    }
    // The bit rate counts the bytes from the first COMP block to TAIL.
    const ProbeInfo info = ProbeBytes("a.ofr", OfrFile(2 * 88200, 3, 1, 44100, 0x21), 125);
    // Both COMP chunks count with their 8-byte headers, HEAD and TAIL do not: 1516 bytes * 8 / 2
    // seconds = 6064 bits per second.
    EXPECT_EQ(Get(AudioFields(info), "bitrate"), FormatFixed((8 + 1000 + 8 + 500) * 8 / 2.0));
}

TEST(LosslessOptimFrog, ACorrectionFileMakesItDualStream)
{
    TempDir dir;
    // The single byte is no real correction data: the file's presence is enough to change the
    // answer.
    dir.write("a.ofc", "x");
    const ProbeInfo info = ProbeMachine(dir.write("a.ofr", OfrFile(88200, 3, 1, 44100, 0x21)), 125);
    EXPECT_EQ(Get(AudioFields(info), "hybrid"), "DualStream");
}

TEST(LosslessCopies, CutAndPatchedCopiesProbeInTime)
{
    for (const char* name : {"flac-extras.flac", "flac-6-24.flac"}) {
        const std::string bytes = ReadFileForTest(FixturePath(name));
        ProbeCutAndPatchedCopies("copy.flac", bytes, FlacBoundaries(bytes));
    }
    for (const char* name : {"wv-lossless.wv", "wv-hybrid.wv"}) {
        const std::string bytes = ReadFileForTest(FixturePath(name));
        ProbeCutAndPatchedCopies("copy.wv", bytes, WavPackBoundaries(bytes));
    }
    const std::string tta = ReadFileForTest(FixturePath("tta-ffmpeg.tta"));
    // In the third TTA version the rate is at 10 and the sample count at 14; the header ends at
    // 22.
    ProbeCutAndPatchedCopies("copy.tta", tta, {{0, 0, 0, true}, {10, 10, 4, false}, {22, 14, 4, false}, {100, 0, 0, true}});
    const std::string ofr = OfrFile(2 * 88200, 3, 1, 44100, 0x21);
    // These are the size fields of the OFR, HEAD and two COMP chunks. They hold only for a 15-byte
    // header: 8 + 15 = 23 for HEAD, then 35, then 35 + 8 + 1000 = 1043.
    ProbeCutAndPatchedCopies("copy.ofr", ofr, {{4, 4, 4, false}, {23, 27, 4, false}, {35, 39, 4, false}, {1043, 1047, 4, false}});
    const std::string ape = ApeFile(3990, 2000, 73728, 10000, 3, 16, 2, 44100);
    // The patched fields are the descriptor's length at 8, blocks per frame at 56, the frame count
    // at 64 and the rate at 72.
    ProbeCutAndPatchedCopies("copy.ape", ape, {{8, 8, 4, false}, {52, 56, 4, false}, {64, 64, 4, false}, {72, 72, 4, false}});
}

} // namespace
