// The files that today's encoders write, probed as a new user's library would
// probe them and compared field by field with ffprobe, and with mediainfo
// where ffprobe has no value: AAC with a sync extension, AC-3, ALAC and 24-bit
// PCM in MP4 and QuickTime, MP3 without a VBR header, VBR MP3 in AVI,
// transport streams, extensible WAVE formats and MPEG-2 video.
#include "tests/probe/ContainerTestSupport.h"
#include "tests/probe/MediaFixtures.h"
#include "tests/probe/ProbeTestSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempProgramFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Tolerances of the comparisons, as the other fixture tests use them.
constexpr double kExact = 0.0;
constexpr double kRateShare = 0.01;      // bit rates and lengths derived from sizes: 1 %
constexpr double kContainerSeconds = 0.05;  // lengths that a container header states

// One of our fields against a text of the reference.
struct TextCompare {
    const char* ours;
    const char* theirs;
};

enum class Length {
    NotCompared,
    Container,  // ffprobe's format duration within kContainerSeconds
    Frames,     // mediainfo's frame count times the samples per frame, within kRateShare
    Unknown,    // -1: the file tells none that the probe reads
};

struct EncoderRow {
    const char* file;  // in the folder of make-encoder-fixtures.sh
    ProbeList list;
    Fields expected;                         // literal values of our entry
    std::vector<FieldCompare> ffprobe;       // numbers against ffprobe's stream
    std::vector<TextCompare> ffprobeText;    // texts against ffprobe's stream
    std::vector<TextCompare> mediainfoText;  // texts against mediainfo's track
    bool channelsWithLfe = false;            // our "5.1" against ffprobe's 6 channels
    double shareOfRate = -1.0;               // our bit rate against ffprobe's, as a share; < 0: not compared
    Length length = Length::NotCompared;
};

const char* CodecType(ProbeList list) { return list == ProbeList::Video ? "video" : "audio"; }
const char* TrackKind(ProbeList list) { return list == ProbeList::Video ? "Video" : "Audio"; }

std::vector<EncoderRow> EncoderFileRows()
{
    const std::vector<FieldCompare> sound = {{"samplerate", "sample_rate", kExact}};
    const std::vector<TextCompare> lc = {{"profile", "profile"}};
    const std::vector<TextCompare> lcInfo = {{"profile", "Format_AdditionalFeatures"}};
    return {
        // ffmpeg's AAC: the sync extension's SBR flag is clear.
        {"aac.m4a", ProbeList::Audio, {{"profile", "LC"}, {"samplerate", "44100"}}, sound, lc, lcInfo, false, -1.0,
         Length::Container},
        {"aac.mp4", ProbeList::Audio, {{"profile", "LC"}}, sound, lc, lcInfo, false, -1.0, Length::Container},
        {"aac.3gp", ProbeList::Audio, {{"profile", "LC"}, {"samplerate", "22050"}}, sound, lc, lcInfo, false, -1.0,
         Length::Container},
        {"aac.mkv", ProbeList::Audio, {{"profile", "LC"}}, sound, lc, lcInfo, false, -1.0, Length::Container},
        // AC-3 5.1 in MP4, from its dac3 box by the AC-3 writer.
        {"ac3-5.1.mp4", ProbeList::Audio, {{"key", "AUDIO"}, {"channel", "5.1"}, {"channelconfig", "3/2"}, {"channelorder", "L+C+R+SL+SR+LFE"}},
         {{"samplerate", "sample_rate", kExact}, {"bitrate", "bit_rate", kExact}}, {}, {}, true, -1.0, Length::Container},
        // ALAC at 96 kHz: the rate comes from the cookie.
        {"alac-96k.m4a", ProbeList::Audio, {{"codec", "Apple Lossless"}, {"sampleratek", "96.00"}},
         {{"samplerate", "sample_rate", kExact}, {"bitdepth", "bits_per_raw_sample", kExact}, {"channel", "channels", kExact}},
         {}, {}, false, -1.0, Length::Container},
        // 24-bit PCM in QuickTime: the bit depth of the format, not of the version-0 field.
        {"pcm-s24be.mov", ProbeList::Audio, {{"codec", "PCM 24bit"}, {"bitdepth", "24"}},
         {{"samplerate", "sample_rate", kExact}, {"bitdepth", "bits_per_sample", kExact}, {"channel", "channels", kExact}},
         {}, {}, false, -1.0, Length::Container},
        // MP3 without a VBR header whose frames differ in bit rate: counted.
        {"lame-v2-noheader.mp3", ProbeList::Audio, {{"key", "CBR1"}, {"bitratemode", "VBR"}}, sound, {},
         {{"bitratemode", "BitRate_Mode"}, {"frame", "FrameCount"}}, false, -1.0, Length::Frames},
        // VBR MP3 in AVI: the rate from the stream's data over its length.
        {"xvid-mp3-vbr.avi", ProbeList::Audio, {{"layer", "III"}, {"bitratemode", "VBR"}}, sound, {},
         {{"bitratemode", "BitRate_Mode"}}, false, kRateShare, Length::Container},
        // Transport streams and a cut-off file tell no length.
        {"ts.ts", ProbeList::Video, {{"pid", "0100"}}, {{"width", "width", kExact}, {"height", "height", kExact}}, {}, {},
         false, -1.0, Length::Unknown},
        {"ts.m2ts", ProbeList::Video, {{"pid", "1011"}}, {{"width", "width", kExact}, {"height", "height", kExact}}, {}, {},
         false, -1.0, Length::Unknown},
        // WAVE_FORMAT_EXTENSIBLE: named by the sub-format's tag.
        {"float.wav", ProbeList::Audio, {{"codec", "IEEE Float"}, {"bitdepth", "32"}},
         {{"samplerate", "sample_rate", kExact}, {"bitdepth", "bits_per_sample", kExact}, {"channel", "channels", kExact}},
         {}, {}, false, kRateShare, Length::Container},
        {"s24-5.1.wav", ProbeList::Audio, {{"codec", "PCM"}, {"bitdepth", "24"}, {"channel", "6"}},
         {{"samplerate", "sample_rate", kExact}, {"bitdepth", "bits_per_sample", kExact}, {"channel", "channels", kExact}},
         {}, {}, false, kRateShare, Length::Container},
        // AC-3 5.1 in AVI is extensible too; its payload is described by the AC-3 writer.
        {"ac3-5.1.avi", ProbeList::Audio, {{"key", "AUDIO"}, {"channel", "5.1"}, {"channelconfig", "3/2"}},
         {{"samplerate", "sample_rate", kExact}, {"bitrate", "bit_rate", kExact}}, {}, {}, true, -1.0, Length::NotCompared},
        // MPEG-2 at 1080p and 29.97 fps: the MPEG-2 aspect table.
        {"mpeg2-1080p.mpg", ProbeList::Video, {{"aspect", "16:9"}, {"framerate", "29.97"}},
         {{"width", "width", kExact}, {"height", "height", kExact}}, {{"aspect", "display_aspect_ratio"}}, {}, false, -1.0,
         Length::NotCompared},
    };
}

class EncoderFiles : public ::testing::TestWithParam<EncoderRow> {};

TEST_P(EncoderFiles, AgreeWithFfprobeAndMediainfo)
{
    const EncoderRow& row = GetParam();
    const std::string path = EncoderFixture(row.file);
    const ProbeInfo info = ProbeMachine(path);
    ExpectRecordInvariants(info);
    ASSERT_STREQ(info.message, "") << row.file;
    ASSERT_GE(ListCount(info, row.list), 1) << row.file;
    const std::string_view entry = ListEntry(info, row.list, 0);
    const Fields ours = EntryFields(entry);
    for (const auto& [name, value] : row.expected)
        EXPECT_EQ(Get(ours, name), value) << name << " in " << entry;

    const Fields ff = FfprobeStream(path, CodecType(row.list));
    ASSERT_FALSE(ff.empty()) << row.file;
    for (const FieldCompare& c : row.ffprobe)
        EXPECT_NEAR(Number(ours, c.ours), Ratio(Get(ff, c.theirs)), c.tolerance) << c.ours << " against ffprobe's " << c.theirs
                                                                                 << " in " << entry;
    for (const TextCompare& c : row.ffprobeText)
        EXPECT_EQ(Get(ours, c.ours), Get(ff, c.theirs)) << c.ours << " against ffprobe's " << c.theirs;
    if (row.channelsWithLfe) {
        EXPECT_EQ(std::ceil(Number(ours, "channel")), Number(ff, "channels")) << entry;
    }
    if (row.shareOfRate >= 0.0) {
        const double theirs = Number(ff, "bit_rate");
        EXPECT_NEAR(Number(ours, "bitrate"), theirs, theirs * row.shareOfRate) << entry;
    }
    if (!row.mediainfoText.empty()) {
        const Fields mi = MediainfoTrack(path, TrackKind(row.list), 0, true);
        for (const TextCompare& c : row.mediainfoText)
            EXPECT_EQ(Get(ours, c.ours), Get(mi, c.theirs)) << c.ours << " against mediainfo's " << c.theirs;
    }

    switch (row.length) {
    case Length::NotCompared: break;
    case Length::Container:
        EXPECT_NEAR(info.duration, Number(FfprobeFormat(path), "duration"), kContainerSeconds) << row.file;
        break;
    case Length::Frames: {
        // ffprobe only estimates the length of a stream without a VBR header;
        // mediainfo counts its frames, of 1152 samples in MPEG-1 Layer III.
        const Fields mi = MediainfoTrack(path, "Audio", 0, true);
        const double seconds = Number(mi, "FrameCount") * 1152.0 / Number(mi, "SamplingRate");
        EXPECT_NEAR(info.duration, seconds, seconds * kRateShare);
        const double meanRate = static_cast<double>(info.fileSize) * 8.0 / seconds;
        EXPECT_NEAR(Number(ours, "bitrate"), meanRate, meanRate * kRateShare);
        break;
    }
    case Length::Unknown: EXPECT_EQ(info.duration, -1.0) << row.file; break;
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, EncoderFiles, ::testing::ValuesIn(EncoderFileRows()), [](const auto& p) { return RowName(p.param.file); });

TEST(EncoderFiles, TheMp3WithoutHeaderLastsItsFramesAndIsVariable)
{
    // lame -V 2 -t writes 308 frames of 1152 samples at 44.1 kHz: 8.05 s.
    const ProbeInfo info = ProbeMachine(EncoderFixture("lame-v2-noheader.mp3"));
    EXPECT_NEAR(info.duration, 8.05, 8.05 * kRateShare);
    EXPECT_EQ(Get(AudioFields(info), "bitratemode"), "VBR");
}

TEST(EncoderFiles, TheAvisMp3TrackHasItsMeanRate)
{
    // About 33 kbit/s, not the 224 kbit/s or so of its first frame.
    const Fields audio = AudioFields(ProbeMachine(EncoderFixture("xvid-mp3-vbr.avi")));
    EXPECT_NEAR(Number(audio, "bitratek"), 33.0, 2.0);
}

TEST(EncoderFiles, TheConsolePrintsAnUnknownLengthAsMinusOne)
{
    for (const char* name : {"ts.ts", "ts.m2ts", "cut-before-moov.mp4"}) {
        const std::string path = EncoderFixture(name);
        const ChildResult r = RunChild({BuiltProgramFolder() + "vidsonde", path});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.out.find("<movie_length>-1</movie_length>"), std::string::npos) << name << "\n" << r.out;
    }
    const ProbeInfo cut = ProbeMachine(EncoderFixture("cut-before-moov.mp4"));
    EXPECT_STREQ(cut.message, "[QuickTime] moovが見つかりません");
    EXPECT_EQ(cut.duration, -1.0);
}

TEST(EncoderFiles, ShippedTemplatesNameTheFixedValues)
{
    // The console's words for a few rows, with the shipped FORMAT.INI.
    struct Case {
        const char* file;
        ProbeList list;
        const char* part;
    };
    const Case cases[] = {
        {"aac.m4a", ProbeList::Audio, "AAC LC 44.10kHz"},
        {"ac3-5.1.mp4", ProbeList::Audio, "5.1ch(3/2 L+C+R+SL+SR+LFE)"},
        {"alac-96k.m4a", ProbeList::Audio, "Apple Lossless 96.00kHz 24bit"},
        {"pcm-s24be.mov", ProbeList::Audio, "PCM 24bit 44.10kHz 24bit"},
        {"lame-v2-noheader.mp3", ProbeList::Audio, "kbps(VBR)"},
        {"float.wav", ProbeList::Audio, "IEEE Float 44.10kHz 32bit"},
        {"mpeg2-1080p.mpg", ProbeList::Video, "29.97fps 16:9 "},
    };
    for (const Case& c : cases) {
        const ProbeInfo info = ProbeShipped(EncoderFixture(c.file));
        EXPECT_NE(std::string(ListEntry(info, c.list, 0)).find(c.part), std::string::npos)
            << c.file << ": " << ListEntry(info, c.list, 0);
    }
}

TEST(EncoderFiles, CutAndFlippedCopiesProbeInTime)
{
    // Cuts spread over the head, where the headers are, and over the whole
    // file, where the frame walks and indexes run.
    for (const char* name : {"lame-v2-noheader.mp3", "xvid-mp3-vbr.avi", "float.wav", "ac3-5.1.avi", "mpeg2-1080p.mpg"}) {
        SCOPED_TRACE(name);
        const std::string bytes = ReadFileForTest(EncoderFixture(name));
        ASSERT_FALSE(bytes.empty());
        std::vector<Boundary> cuts;
        for (uint64_t i = 1; i <= 32; ++i) {
            cuts.push_back({std::min<uint64_t>(bytes.size(), 65536) * i / 33, 0, 0, false});
            cuts.push_back({bytes.size() * i / 33, 0, 0, false});
        }
        ProbeCutAndPatchedCopies(std::string("copy") + std::strrchr(name, '.'), bytes, cuts);
    }
}

} // namespace
