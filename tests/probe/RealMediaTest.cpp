/*
 * Builds small RealMedia and RealAudio files in memory, probes them next to real fixture files,
 * and checks the codec, picture size, rates and length reported. The builders nest: a stream
 * header from VideoSpecific or Ra5 goes into Mdpr, RmChunk wraps the result, and MediaRows joins
 * such chunks behind a .RMF head. Fixture rows are compared with ffprobe, while built rows carry
 * their own expected values. The last test hands whole files, with the chunk positions found by
 * ChunkBoundaries, to the helper that probes damaged copies.
 */
#include "probe/RealMedia.h"

#include "tests/probe/ContainerTestSupport.h"
#include "tests/probe/ProbeTestSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The size field counts its own 8 header bytes, so a 10-byte body gives 18 and the next chunk
// starts exactly at start + size. ChunkBoundaries and the index offsets in MediaRows rely on this.
std::string RmChunk(const std::string& id, const std::string& body)
{
    ByteBuilder b;
    b.Text(id).BE32(static_cast<uint32_t>(8 + body.size()));
    return b.Get() + body;
}

// The duration is the sixth 32-bit value after the version. The body is 42 bytes, so the whole
// chunk takes 50.
std::string Prop(uint32_t durationMs, uint16_t version = 0)
{
    ByteBuilder b;
    b.BE16(version).BE32(100000).BE32(90000).BE32(1000).BE32(800).BE32(50).BE32(durationMs).BE32(0).BE32(0).BE32(0).BE16(2).BE16(0);
    return RmChunk("PROP", b.Get());
}

// The duration here is what the probe falls back on when PROP gives 0. The type's length is a
// single byte, so mime must stay within 255 characters or its length and text would disagree.
std::string Mdpr(uint16_t stream, uint32_t averageBitRate, uint32_t durationMs, const std::string& mime, const std::string& specific)
{
    ByteBuilder b;
    b.BE16(0).BE16(stream).BE32(averageBitRate).BE32(averageBitRate).BE32(1000).BE32(800).BE32(0).BE32(0).BE32(durationMs);
    b.U8(6).Text("Stream").U8(static_cast<uint8_t>(mime.size())).Text(mime).BE32(static_cast<uint32_t>(specific.size())).Text(specific);
    return RmChunk("MDPR", b.Get());
}

// The leading 34 is the length of the whole block, its own 4 bytes included: 4 + 4 + 4 + six
// 16-bit values + 10. A fourCc of another length would make it wrong. The fps is a whole number
// followed by zeros, so 30 is expected back as "30.00".
std::string VideoSpecific(const std::string& fourCc, uint16_t width, uint16_t height, uint16_t fps)
{
    ByteBuilder b;
    b.BE32(34).Text("VIDO").Text(fourCc).BE16(width).BE16(height).BE16(24).BE16(0).BE16(0).BE16(fps).Zeros(10);
    return b.Get();
}

// RealAudio headers of versions 3, 4 and 5, as bare files and stream data.
std::string Ra3(uint16_t channels, uint16_t bytesPerMinute, uint32_t dataSize)
{
    // Byte offsets matter to the last test: the header size is at 6, the bytes per minute at 16,
    // the data size at 18, and the length-prefixed title and author start at 22 and 28.
    ByteBuilder b;
    b.Text(".ra\xFD").BE16(3).BE16(40).BE16(channels).Zeros(6).BE16(bytesPerMinute).BE32(dataSize);
    b.U8(5).Text("Title").U8(6).Text("Author").U8(1).Text("c").Zeros(1).U8(0).U8(4).Text("lpcJ").Zeros(20);
    return b.Get();
}

std::string Ra5(uint32_t rate, uint16_t channels, uint32_t dataSize, uint32_t bytesPerMinute, const std::string& fourCc)
{
    // The data size sits at byte 28, the bytes per minute at 32, the two copies of the rate at 48
    // and 52, the channels at 60 and the codec at 66. The test with a 50-byte header depends on
    // this layout.
    ByteBuilder b;
    b.Text(".ra\xFD").BE16(5).BE16(0).Text(".ra5").BE32(0).BE16(5).BE32(70).BE16(1).BE32(0).BE32(dataSize).BE32(bytesPerMinute);
    b.BE32(0).BE16(16).BE16(1000).BE16(100).BE16(0).BE32(rate).BE32(rate).BE32(16).BE16(channels).Text("genr").Text(fourCc).Zeros(10);
    return b.Get();
}

std::string RaVersion(uint16_t version) { return ByteBuilder().Text(".ra\xFD").BE16(version).Zeros(100).Get(); }

// Lists where each chunk starts and where its 4-byte size field lies, by walking from size to
// size. The loop needs 8 readable bytes, so the size read stays inside the file, and the 64-bit
// position cannot wrap on a 32-bit size.
std::vector<Boundary> ChunkBoundaries(const std::string& bytes)
{
    std::vector<Boundary> out;
    for (uint64_t pos = 0; pos + 8 <= bytes.size();) {
        const uint64_t size = ReadU32BE(View(bytes), static_cast<std::size_t>(pos + 4));
        out.push_back({pos, pos + 4, 4, true});
        // A size below 8 cannot cover the chunk's own header, and 0 would keep the walk on one
        // spot for ever. The chunk is listed before the stop, so its size field still counts as a
        // boundary.
        if (size < 8)
            break;
        pos += size;
    }
    return out;
}

std::vector<FixtureRow> RealMediaFixtureRows()
{
    // Pairs our field name with ffprobe's. The third value is 0 for whole numbers and 0.01 for the
    // frame rate, which we print with two decimals.
    const std::vector<FieldCompare> picture = {{"width", "width", 0}, {"height", "height", 0}, {"framerate", "avg_frame_rate", 0.01}};
    const std::vector<FieldCompare> sound = {{"samplerate", "sample_rate", 0}, {"channel", "channels", 0}};
    return {
        {"rm-rv10-ac3.rm", ProbeList::Video, 0, "video", 0, {{"codec", "RealVideo 1.0"}}, picture, 0.05},
        {"rm-rv10-ac3.rm", ProbeList::Audio, 0, "audio", 0, {{"codec", "RealAudio 3.0 (Dolby AC-3)"}}, sound, -1},
        {"rm-rv20-144.rm", ProbeList::Video, 0, "video", 0, {{"codec", "RealVideo G2"}}, picture, 0.05},
        {"rm-rv20-144.rm", ProbeList::Audio, 0, "audio", 0, {{"codec", "RealAudio 1.0 (14.4)"}, {"bitdepth", "16"}}, sound, -1},
    };
}

class RealFixture : public ::testing::TestWithParam<FixtureRow> {};

TEST_P(RealFixture, AgreesWithFfprobe) { CheckFixtureRow(GetParam()); }

// The list number goes into the test name because each file appears twice, once for video and once
// for audio, and gtest needs unique names.
INSTANTIATE_TEST_SUITE_P(Rows, RealFixture, ::testing::ValuesIn(RealMediaFixtureRows()), [](const auto& p) {
    return RowName(std::string(p.param.file) + "_" + std::to_string(static_cast<int>(p.param.list)));
});

TEST(RealAudioFile, ABareFileCutFromARealMediaFile)
{
    const std::string rm = ReadFileForTest(FixturePath("rm-rv20-144.rm"));
    const std::size_t at = rm.find(".ra\xFD");
    ASSERT_NE(at, std::string::npos);
    // The copy runs from the RealAudio mark to the end of the file, so the remaining RealMedia
    // chunks trail behind the header as if they were sound data.
    const std::string bare = rm.substr(at);
    RealAudioInfo header;
    ASSERT_TRUE(ParseRealAudioHeader(View(bare), header));
    const ProbeInfo info = ProbeBytes("a.ra", bare);
    ASSERT_STREQ(info.message, "");
    EXPECT_STREQ(info.container, "");
    const Fields audio = AudioFields(info);
    EXPECT_EQ(Get(audio, "codec"), "RealAudio 1.0 (14.4)");
    EXPECT_EQ(Get(audio, "samplerate"), "8000");
    EXPECT_EQ(Get(audio, "channel"), "1");
    // The data size over the bytes per minute gives minutes, hence the 60. The cast comes before
    // the division so that a part of a minute is not lost.
    EXPECT_DOUBLE_EQ(info.duration, static_cast<double>(header.dataSize) / header.bytesPerMinute * 60.0);
}

TEST(RealAudioFile, BuiltHeadersOfEveryVersion)
{
    // 12000 bytes at 6000 per minute are 2 minutes, or 120 s, and 6000 x 8 / 60 gives the 800 bits
    // per second expected below.
    const ProbeInfo v3 = ProbeBytes("a.ra", Ra3(2, 6000, 12000));
    const Fields f3 = AudioFields(v3);
    EXPECT_EQ(Get(f3, "samplerate"), "8000");
    EXPECT_EQ(Get(f3, "bitdepth"), "16");
    EXPECT_EQ(Get(f3, "channel"), "2");
    EXPECT_EQ(Get(f3, "codec"), "RealAudio 1.0 (14.4)");
    EXPECT_DOUBLE_EQ(v3.duration, 120.0);
    EXPECT_EQ(Get(f3, "bitrate"), "800.00");

    const ProbeInfo v5 = ProbeBytes("a.ra", Ra5(44100, 2, 600000, 300000, "cook"));
    const Fields f5 = AudioFields(v5);
    EXPECT_EQ(Get(f5, "samplerate"), "44100");
    EXPECT_EQ(Get(f5, "codec"), "RealAudio G2 (Cook)");
    EXPECT_DOUBLE_EQ(v5.duration, 120.0);

    // With 0 bytes per minute there is nothing to divide by: the length is -1, for unknown, and
    // the bit rate reads 0.
    const ProbeInfo noRate = ProbeBytes("a.ra", Ra5(44100, 2, 600000, 0, "cook"));
    EXPECT_EQ(noRate.duration, -1.0);
    EXPECT_EQ(Get(AudioFields(noRate), "bitrate"), "0.00");

    for (uint16_t version : {2, 6}) {
        const ProbeInfo refused = ProbeBytes("a.ra", RaVersion(version));
        EXPECT_STREQ(refused.message, "[RealAudio] 認識できないバージョンです") << version;
        EXPECT_EQ(refused.audioCount, 0);
    }
}

TEST(RealAudioHeader, FieldsPastTheBytesGivenReadZero)
{
    RealAudioInfo info;
    const std::string header = Ra5(44100, 2, 600000, 300000, "cook");
    // The cut at 50 runs through the first copy of the rate, at bytes 48 to 51. A field that is
    // only partly there must read 0 as well, and parsing must still succeed.
    ASSERT_TRUE(ParseRealAudioHeader(View(header).subspan(0, 50), info));
    EXPECT_EQ(info.sampleRate, 0u);  // its bytes lie past the 50 given
    EXPECT_EQ(info.channels, 0);
    EXPECT_EQ(info.fourCc, std::string(4, '\0'));
    RealAudioInfo v3;
    ASSERT_TRUE(ParseRealAudioHeader(View(ByteBuilder().Text(".ra\xFD").BE16(3).BE16(10).Zeros(100).Get()), v3));
    EXPECT_TRUE(v3.header.empty());  // a header size below 22 copies nothing
}

// The fields in `first` belong to the first video entry, or to the first audio entry when the row
// expects no video. The duration is in seconds.
struct MediaRow {
    const char* name;
    std::string file;
    int video, audio;
    double duration;
    Fields first;
};

std::vector<MediaRow> MediaRows()
{
    const std::string head = RmChunk(".RMF", std::string(10, '\0'));
    const std::string video = Mdpr(0, 300000, 61500, "video/x-pn-realvideo", VideoSpecific("rv40", 640, 480, 30));
    const std::string audio = Mdpr(1, 64000, 61500, "audio/x-pn-realaudio", Ra5(44100, 2, 0, 0, "cook"));
    const std::string lossless = Mdpr(1, 900000, 0, "audio/x-ralf-mpeg4-generic",
                                      ByteBuilder().Text("LSD:").Zeros(4).BE16(2).BE16(24).BE32(96000).Get());
    // The index chunk names its own offset as the next index: head and PROP take 18 + 50 bytes, so
    // it starts at 68 and points to 68. The probe must not follow that pointer round in a circle
    // and must still reach the video chunk behind it.
    std::string selfIndex = head + Prop(5000);
    ByteBuilder index;
    index.BE16(0).BE32(0).BE16(0).BE32(static_cast<uint32_t>(selfIndex.size()));
    selfIndex += RmChunk("INDX", index.Get()) + video;
    std::string chained = head + Prop(0) + RmChunk("DATA", std::string(40, '\0'));
    ByteBuilder forward;
    // 20 is the index chunk itself (8 + 12) and 30 the filler after it. The index starts at 18 +
    // 50 + 48 = 116, so the pointer is 166, where the audio chunk begins. Without following it, a
    // walker would run into the filler.
    forward.BE16(0).BE32(0).BE16(0).BE32(static_cast<uint32_t>(chained.size() + 20 + 30));
    chained += RmChunk("INDX", forward.Get()) + std::string(30, 'j') + audio;
    // A PROP duration of 0 leaves the length to the stream's 61500 ms, while any other value in a
    // version 0 PROP wins. The chunk size of 4 in the last row ends the walk before the video,
    // giving empty lists and a length of 0 but no message.
    return {
        {"video-and-audio", head + Prop(0) + video + audio + RmChunk("DATA", std::string(100, '\0')), 1, 1, 61.5,
         {{"codec", "RealVideo 9/10"}, {"width", "640"}, {"framerate", "30.00"}, {"bitrate", "300000.00"}}},
        {"prop-duration-wins", head + Prop(2000) + video + RmChunk("DATA", "x"), 1, 0, 2.0, {}},
        {"lossless", head + Prop(1000) + lossless + RmChunk("DATA", "x"), 0, 1, 1.0,
         {{"codec", "RealAudio LossLess"}, {"samplerate", "96000"}, {"bitdepth", "24"}}},
        {"prop-version-1-ignored", head + Prop(9000, 1) + video + RmChunk("DATA", "x"), 1, 0, 61.5, {}},
        {"other-mime", head + Prop(1000) + Mdpr(0, 1, 0, "logical-fileinfo", "x") + RmChunk("DATA", "x"), 0, 0, 1.0, {}},
        // Types are compared whole: an empty or cut type is none of ours.
        {"empty-mime", head + Prop(1000) + Mdpr(0, 1, 0, "", VideoSpecific("rv40", 640, 480, 30)) + RmChunk("DATA", "x"), 0, 0, 1.0, {}},
        {"cut-mime", head + Prop(1000) + Mdpr(0, 1, 0, "audio/x-pn", Ra5(44100, 2, 0, 0, "cook")) + RmChunk("DATA", "x"), 0, 0, 1.0, {}},
        {"self-pointing-index", selfIndex, 1, 0, 5.0, {}},
        {"index-chain-after-data", chained, 0, 1, 61.5, {{"codec", "RealAudio G2 (Cook)"}}},
        {"chunk-size-below-8", head + std::string("PROP\0\0\0\x04", 8) + video, 0, 0, 0.0, {}},
    };
}

class RealMediaRows : public ::testing::TestWithParam<MediaRow> {};

TEST_P(RealMediaRows, WalksTheChunks)
{
    const MediaRow& row = GetParam();
    const ProbeInfo info = ProbeBytes("a.rm", row.file);
    EXPECT_STREQ(info.message, "");
    EXPECT_STREQ(info.container, "RealMedia");
    EXPECT_EQ(info.videoCount, row.video);
    EXPECT_EQ(info.audioCount, row.audio);
    EXPECT_DOUBLE_EQ(info.duration, row.duration);
    const Fields first = row.video > 0 ? VideoFields(info) : AudioFields(info);
    for (const auto& [name, value] : row.first)
        EXPECT_EQ(Get(first, name), value) << name;
}

INSTANTIATE_TEST_SUITE_P(Rows, RealMediaRows, ::testing::ValuesIn(MediaRows()), [](const auto& p) { return RowName(p.param.name); });

TEST(RealMediaCopies, CutAndPatchedCopiesProbeInTime)
{
    for (const char* name : {"rm-rv10-ac3.rm", "rm-rv20-144.rm"}) {
        const std::string bytes = ReadFileForTest(FixturePath(name));
        ProbeCutAndPatchedCopies("copy.rm", bytes, ChunkBoundaries(bytes));
    }
    const std::string bare = Ra3(2, 6000, 12000);
    // These are places inside the Ra3 header: its size at 6, the bytes per minute at 16 and the
    // length bytes of title and author at 22 and 28.
    ProbeCutAndPatchedCopies("copy.ra", bare, {{6, 6, 2, true}, {16, 16, 2, true}, {22, 22, 1, true}, {28, 28, 1, true}});
}

} // namespace
