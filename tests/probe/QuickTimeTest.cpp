/*
 * Tests the QuickTime and MP4 probe against real files and against files built byte by byte. The
 * builders nest from the inside out: sample description, sample table, track, then Movie, which
 * wraps them between ftyp and mdat, so one row can spoil a single detail. Fixture rows are
 * compared with ffprobe, synthetic rows with figures that follow from the built numbers, and the
 * sound and descriptor tests call the parsers directly. AtomBoundaries finds the places where the
 * last tests cut and patch whole files. Tests that call a parser directly must first set the
 * machine templates, because they read the entries back as named fields.
 */
#include "probe/QuickTime.h"

#include "tests/probe/ContainerTestSupport.h"
#include "tests/probe/ProbeTestSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The size field counts its own 8-byte header, so a body of 4 bytes gives a size of 12.
std::string Atom(const std::string& type, const std::string& body)
{
    ByteBuilder b;
    b.BE32(static_cast<uint32_t>(8 + body.size())).Text(type);
    return b.Get() + body;
}

// Version 1 widens the two times and the duration to 64 bits, so the body grows from 100 to 112
// bytes. The timescale therefore moves from offset 12 to offset 20, which is what a reader must
// get right. Version 0 keeps only the low 32 bits of the duration.
std::string Mvhd(int version, uint32_t timescale, uint64_t duration)
{
    ByteBuilder b;
    b.U8(static_cast<uint8_t>(version)).Zeros(3);
    if (version == 1)
        b.Zeros(16).BE32(timescale).BE32(static_cast<uint32_t>(duration >> 32)).BE32(static_cast<uint32_t>(duration));
    else
        b.Zeros(8).BE32(timescale).BE32(static_cast<uint32_t>(duration));
    b.Zeros(80);
    return Atom("mvhd", b.Get());
}

// The handler type sits behind 8 bytes, version and flags and one unused field. The 13 zeros after
// it are the 12 reserved bytes and an empty name.
std::string Hdlr(const std::string& handler) { return Atom("hdlr", std::string(8, '\0') + handler + std::string(13, '\0')); }

std::string VideoStsd(const std::string& format, uint16_t width, uint16_t height, const std::string& boxes)
{
    ByteBuilder entry;
    // These fields come to 82 bytes, 86 with the entry's size in front, and child boxes start
    // right there. Adding or dropping a byte here would shift avcC away from where a reader looks
    // for it.
    entry.Text(format).Zeros(6).BE16(1).Zeros(16).BE16(width).BE16(height).Zeros(46).BE16(24).BE16(0xFFFF);
    const std::string body = entry.Get() + boxes;
    ByteBuilder stsd;
    // body starts at the format, so the 4 is the entry's own size field, which the size has to
    // include.
    stsd.Zeros(4).BE32(1).BE32(static_cast<uint32_t>(4 + body.size()));
    return Atom("stsd", stsd.Get() + body);
}

// Makes the smallest table that still gives counts: one stts run covers all samples, and a nonzero
// sampleSize in stsz stands for every sample, so no list of sizes follows. With 1000 samples of 4
// bytes a track holds 4000 bytes, or 32000 bits, the figure behind the expected bit rates.
std::string Stbl(const std::string& stsd, uint32_t samples, uint32_t sampleSize)
{
    ByteBuilder stts, stsz, stco;
    stts.Zeros(4).BE32(1).BE32(samples).BE32(1);
    stsz.Zeros(4).BE32(sampleSize).BE32(samples);
    stco.Zeros(4).BE32(1).BE32(0);
    return Atom("stbl", stsd + Atom("stts", stts.Get()) + Atom("stsz", stsz.Get()) + Atom("stco", stco.Get()));
}

// tkhd and mdhd are all zeros, so the track carries no timescale of its own. The length and the
// rates that the rows expect have to come from mvhd.
std::string VideoTrak(const std::string& boxes = {}, const std::string& format = "avc1")
{
    return Atom("trak", Atom("tkhd", std::string(84, '\0'))
                            + Atom("mdia", Atom("mdhd", std::string(24, '\0')) + Hdlr("vide")
                                               + Atom("minf", Atom("vmhd", std::string(12, '\0'))
                                                                  + Stbl(VideoStsd(format, 640, 360, boxes), 1000, 4))));
}

// With a four-letter brand ftyp takes 20 bytes, so moov starts at offset 20. mdat comes last and
// holds filler, not real samples.
std::string Movie(const std::string& moovBody, const std::string& brand = "isom")
{
    return Atom("ftyp", brand + std::string(4, '\0') + brand) + Atom("moov", moovBody) + Atom("mdat", std::string(64, '\x11'));
}

// The bytes are version 1, profile, compatibility 0, level, then 0xFF and 0xE0, which announce
// 4-byte lengths and no sequence parameter set. The zero is added as a char, because inside a
// literal it would end the string.
std::string AvcC(int profile, int level) { return Atom("avcC", std::string("\x01", 1) + static_cast<char>(profile) + '\0' + static_cast<char>(level) + "\xFF\xE0"); }

// Atom starts, recursing into the containers, for the cut and patched copies.
void AtomBoundaries(const std::string& bytes, uint64_t from, uint64_t to, std::vector<Boundary>& out, int depth)
{
    static const std::string containers[] = {"moov", "trak", "mdia", "minf", "stbl", "udta", "dinf", "edts", "mvex", "moof", "traf"};
    // The condition leaves room for a whole 8-byte header, so both the size and the type can be
    // read inside the range.
    for (uint64_t pos = from; pos + 8 <= to;) {
        const uint64_t size = ReadU32BE(View(bytes), static_cast<std::size_t>(pos));
        // Sizes 0 and 1, which mean "to the end" and "64-bit size follows", also stop the walk
        // here, as does an atom that reaches past its parent. Stopping on sizes below 8 guarantees
        // that pos moves forward.
        if (size < 8 || pos + size > to)
            break;
        out.push_back({pos, pos, 4, true});
        const std::string type = bytes.substr(static_cast<std::size_t>(pos + 4), 4);
        // Children start behind the 8-byte header and may not pass the parent's end. The depth
        // limit bounds the recursion even if the bytes nest containers much deeper than a real
        // file does.
        for (const std::string& c : containers)
            if (type == c && depth < 8)
                AtomBoundaries(bytes, pos + 8, pos + size, out, depth + 1);
        pos += size;
    }
}

std::vector<FixtureRow> QuickTimeRows()
{
    // Each entry pairs a field name of the machine template with ffprobe's name for the same
    // quantity. The frame rate gets a tolerance because the two sides may round it differently.
    const std::vector<FieldCompare> picture = {{"width", "width", 0}, {"height", "height", 0},
                                               {"framerate", "avg_frame_rate", 0.01}, {"frame", "nb_frames", 0}};
    const std::vector<FieldCompare> sound = {{"samplerate", "sample_rate", 0}, {"channel", "channels", 0}};
    return {
        {"mp4-h264.mp4", ProbeList::Video, 0, "video", 0, {{"codec", "H.264"}, {"profile", "High@4.1"}}, picture, 0.05},
        {"mp4-h264.mp4", ProbeList::Audio, 0, "audio", 0, {{"key", "AUDIO1"}}, sound, 0.05},
        {"mp4-faststart.mp4", ProbeList::Video, 0, "video", 0, {{"profile", "Baseline@3"}}, picture, 0.05},
        {"mp4-mpeg4-mp3.mp4", ProbeList::Video, 0, "video", 0, {{"codec", "MPEG-4 Visual"}, {"profile", "Adv Simple@L1"}}, picture, 0.05},
        {"mp4-mpeg4-mp3.mp4", ProbeList::Audio, 0, "audio", 0, {{"layer", "III"}}, {{"samplerate", "sample_rate", 0}}, -1},
        {"mp4-mpeg4.mp4", ProbeList::Video, 0, "video", 0, {{"profile", "Simple@L1"}}, picture, 0.05},
        {"mp4-xvid.mp4", ProbeList::Video, 0, "video", 0, {{"codec", "MPEG-4 Visual"}}, picture, 0.05},
        {"mov-mjpeg-pcm.mov", ProbeList::Video, 0, "video", 0, {{"codec", "Photo JPEG"}, {"bitdepth", "24"}}, picture, 0.05},
        {"mov-mjpeg-pcm.mov", ProbeList::Audio, 0, "audio", 0, {{"codec", "PCM (big-endian)"}},
         {{"samplerate", "sample_rate", 0}, {"channel", "channels", 0}, {"bitdepth", "bits_per_sample", 0}}, -1},
        {"mp4-3gp.3gp", ProbeList::Video, 0, "video", 0, {{"codec", "H.263 (3GPP)"}}, picture, 0.05},
        {"mp4-3gp.3gp", ProbeList::Audio, 0, "audio", 0, {{"channel", "1.0"}}, sound, -1},
        {"m4a-alac.m4a", ProbeList::Audio, 0, "audio", 0, {{"codec", "Apple Lossless"}},
         {{"samplerate", "sample_rate", 0}, {"channel", "channels", 0}, {"bitdepth", "bits_per_raw_sample", 0}}, 0.05},
        {"audio.m4a", ProbeList::Audio, 0, "audio", 0, {{"key", "AUDIO1"}}, sound, 0.05},
        {"video.mov", ProbeList::Video, 0, "video", 0, {{"codec", "MPEG-4 Visual"}}, picture, 0.05},
    };
}

class QuickTimeFixture : public ::testing::TestWithParam<FixtureRow> {};

TEST_P(QuickTimeFixture, AgreesWithFfprobe) { CheckFixtureRow(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Rows, QuickTimeFixture, ::testing::ValuesIn(QuickTimeRows()), [](const auto& p) {
    // mp4-h264.mp4 has both a video and an audio row, so the file name alone would repeat.
    // GoogleTest requires unique parameter names, and the list number makes them so.
    return RowName(std::string(p.param.file) + "_" + std::to_string(static_cast<int>(p.param.list)));
});

TEST(QuickTimeFixtures, VorbisIsReadFromItsIdentificationHeader)
{
    // The decoder configuration holds the three Vorbis headers behind their
    // Xiph lacing.
    const std::string path = FixturePath("mp4-vorbis.mp4");
    const ProbeInfo info = ProbeMachine(path);
    ASSERT_STREQ(info.message, "");
    ASSERT_EQ(info.audioCount, 1);
    const Fields ff = FfprobeStream(path, "audio");
    ASSERT_EQ(Get(ff, "codec_name"), "vorbis");
    char rate[32];
    // This entry is checked as text, not as name=value fields. A rate of 44100 gives the prefix
    // "Vorbis 44.10kHz ", and since ffprobe supplies rate and channels, the test still holds if
    // the fixture changes.
    std::snprintf(rate, sizeof rate, "Vorbis %.2fkHz ", std::stod(Get(ff, "sample_rate")) * 0.001);
    const std::string entry = info.audio[0];
    EXPECT_TRUE(entry.starts_with(rate)) << entry;
    EXPECT_TRUE(entry.ends_with(" " + Get(ff, "channels") + "ch")) << entry;
    EXPECT_NE(entry.find("kb/s QB "), std::string::npos) << entry;
}

TEST(QuickTimeFixtures, BrandsChaptersAndMetadataMakeTheExtraEntries)
{
    struct Row {
        const char* file;
        std::vector<std::string> extras;
    };
    const Row rows[] = {
        {"mp4-h264.mp4", {"ISO Base Media", "MetaData"}},
        {"mp4-chapters.mp4", {"ISO Base Media", "MetaData / Chapter(2)"}},
        {"mov-mjpeg-pcm.mov", {"QuickTime"}},
        {"m4a-alac.m4a", {"iTunes Audio", "MetaData"}},
        {"mp4-3gp.3gp", {"3GPP Release 4"}},
    };
    for (const Row& r : rows) {
        const ProbeInfo info = ProbeMachine(FixturePath(r.file));
        // The count must match before the loop starts, so the loop reads only entries that the
        // probe reported. The order of the extras is part of what is checked.
        ASSERT_EQ(info.extraCount, static_cast<int>(r.extras.size())) << r.file;
        for (std::size_t i = 0; i < r.extras.size(); ++i)
            EXPECT_EQ(info.extra[i], r.extras[i]) << r.file;
        EXPECT_STREQ(info.container, "MPEG4") << r.file;
    }
}

TEST(QuickTimeFixtures, FaststartAndMoovLastDescribeAlike)
{
    const std::string faststart = ReadFileForTest(FixturePath("mp4-faststart.mp4"));
    const std::string last = ReadFileForTest(FixturePath("mp4-h264.mp4"));
    // These two lines prove that the fixtures really differ in layout; with equal layouts the
    // comparisons below would show nothing.
    EXPECT_LT(faststart.find("moov"), faststart.find("mdat"));
    EXPECT_GT(last.find("moov"), last.find("mdat"));
    const ProbeInfo a = ProbeMachine(FixturePath("mp4-faststart.mp4"));
    const ProbeInfo b = ProbeMachine(FixturePath("mp4-h264.mp4"));
    EXPECT_EQ(Get(VideoFields(a), "frame"), Get(VideoFields(b), "frame"));
    EXPECT_EQ(Get(VideoFields(a), "width"), Get(VideoFields(b), "width"));
    EXPECT_EQ(Get(AudioFields(a), "samplerate"), Get(AudioFields(b), "samplerate"));
}

TEST(QuickTimeFixtures, AFragmentedFileHasAnUnknownLength)
{
    const ProbeInfo info = ProbeMachine(FixturePath("mp4-fragmented.mp4"));
    ASSERT_STREQ(info.message, "");
    // -1 stands for an unknown length, and without a length or a sample count in moov the frame
    // count and frame rate are expected as zero. The codec data is still there, so the profile is
    // known.
    EXPECT_EQ(info.duration, -1.0);
    const Fields video = VideoFields(info);
    EXPECT_EQ(Get(video, "profile").substr(0, 5), "High@");
    EXPECT_EQ(Get(video, "frame"), "0");
    EXPECT_EQ(Get(video, "framerate"), "0.00");
    EXPECT_EQ(info.audioCount, 1);
}

TEST(QuickTimeFixtures, A64BitMdatBeforeMoovIsStillWalked)
{
    // ffmpeg writes an 8-byte "free" atom before mdat, room for a 64-bit size.
    std::string bytes = ReadFileForTest(FixturePath("mp4-h264.mp4"));
    // find gives the position of the type, and the atom starts 4 bytes earlier at its size field.
    const std::size_t free = bytes.find("free") - 4;
    // Confirms that mdat follows an 8-byte free atom directly: its size is then at free + 8 and
    // its type at free + 12. The replacement below depends on this.
    ASSERT_EQ(bytes.substr(free + 12, 4), "mdat");
    // The new atom starts 8 bytes earlier but ends at the same place, so a size of 1000 becomes
    // 1008.
    const uint64_t mdat = ReadU32BE(View(bytes), free + 8) + 8;
    ByteBuilder header;
    // A 32-bit size of 1 says that the real size follows the type as 64 bits. The new header is 16
    // bytes, just like the two old ones, so nothing behind it moves and the chunk offsets stay
    // right.
    header.BE32(1).Text("mdat").BE32(static_cast<uint32_t>(mdat >> 32)).BE32(static_cast<uint32_t>(mdat));
    bytes.replace(free, 16, header.Get());
    const ProbeInfo info = ProbeBytes("a.mp4", bytes);
    ASSERT_STREQ(info.message, "");
    EXPECT_EQ(Get(VideoFields(info), "profile"), "High@4.1");
    EXPECT_EQ(info.audioCount, 1);
}

TEST(QuickTimeFixtures, AnMsSoundEntryIsDescribedFromItsFirstSample)
{
    std::string bytes = ReadFileForTest(FixturePath("mp4-mpeg4-mp3.mp4"));
    const std::size_t at = bytes.find("mp4a");
    ASSERT_NE(at, std::string::npos);
    // The length 4 is needed because the literal contains a zero byte. 'U' is 0x55, the WAVE tag
    // of MP3, and the new type is as long as the old, so the atom sizes still fit.
    bytes.replace(at, 4, std::string("ms\0U", 4));
    const ProbeInfo info = ProbeBytes("a.mp4", bytes);
    ASSERT_EQ(info.audioCount, 1);
    EXPECT_EQ(Get(AudioFields(info), "layer"), "III") << info.audio[0];
}

// A row with a message expects the probe to fail, and then only the message and the video count
// are compared. For the others, video names just the fields worth checking.
struct SyntheticRow {
    const char* name;
    std::string file;
    const char* message;
    int videoCount;
    double duration;
    Fields video;
};

std::vector<SyntheticRow> SyntheticRows()
{
    const std::string trak = VideoTrak(AvcC(100, 41));
    std::string eleven;
    // Eleven tracks against an expected count of 10 show that surplus tracks are dropped without
    // an error.
    for (int i = 0; i < 11; ++i)
        eleven += trak;
    // The last atom with size 0 runs to the end of the file.
    const std::string zeroSized = Atom("ftyp", "isom") + Atom("mdat", "x") + std::string("\0\0\0\0moov", 8) + Mvhd(0, 1000, 1000) + trak;
    // A size of 3 is smaller than the atom's own header. The bad atom stands between mvhd and
    // trak, and the row expects the track behind it to be found all the same.
    const std::string corrupt = Movie(Mvhd(0, 1000, 1000) + std::string("\0\0\0\x03junk", 8) + trak);
    // The rates follow from 1000 samples and 32000 bits: over 1 second 1000 fps and 32000 bit/s,
    // over 3000 / 600 = 5 seconds 200 fps and 6400 bit/s. With timescale 0 the duration is
    // expected in millionths, so 3000000 is 3 seconds. The short avcC ends after profile 100, and
    // its missing level shows as 0. The cmov row has a usable track too, yet must report the
    // compressed header.
    return {
        {"version-0", Movie(Mvhd(0, 1000, 1000) + trak), "", 1, 1.0,
         {{"profile", "High@4.1"}, {"width", "640"}, {"height", "360"}, {"frame", "1000"}, {"framerate", "1000.00"}, {"bitrate", "32000.00"}}},
        {"version-1", Movie(Mvhd(1, 600, 3000) + trak), "", 1, 5.0, {{"framerate", "200.00"}, {"bitrate", "6400.00"}}},
        {"timescale-0", Movie(Mvhd(0, 0, 3000000) + trak), "", 1, 3.0, {{"frame", "1000"}}},
        {"eleven-traks", Movie(Mvhd(0, 1000, 1000) + eleven), "", 10, 1.0, {}},
        {"no-avcc", Movie(Mvhd(0, 1000, 1000) + VideoTrak()), "", 1, 1.0, {{"key", "VIDEO"}, {"codec", "H.264"}, {"profile", ""}}},
        {"short-avcc", Movie(Mvhd(0, 1000, 1000) + VideoTrak(Atom("avcC", "\x01\x64"))), "", 1, 1.0,
         {{"profile", "High@UnknownLevel(0)"}}},
        {"size-0-runs-to-the-end", zeroSized, "", 1, 1.0, {{"profile", "High@4.1"}}},
        {"corrupt-size-inside-moov", corrupt, "", 1, 1.0, {{"profile", "High@4.1"}}},
        {"cmov", Movie(Atom("cmov", std::string(20, '\0')) + Mvhd(0, 1000, 1000) + trak),
         "[QuickTime] ヘッダ圧縮がかかっているので解析できません", 0, 0.0, {}},
        {"no-trak", Movie(Mvhd(0, 1000, 1000)), "[QuickTime] trakが1つもありません", 0, 0.0, {}},
        {"no-moov", Atom("ftyp", "isom") + Atom("mdat", std::string(100, '\0')), "[QuickTime] moovが見つかりません", 0, 0.0, {}},
    };
}

class QuickTimeSynthetic : public ::testing::TestWithParam<SyntheticRow> {};

TEST_P(QuickTimeSynthetic, WalksTheAtomsOrReportsWhy)
{
    const SyntheticRow& row = GetParam();
    // 21 is the code that RealFixtures lists for video.mp4.
    const ProbeInfo info = ProbeBytes("a.mp4", row.file, 21);
    EXPECT_STREQ(info.message, row.message);
    EXPECT_EQ(info.videoCount, row.videoCount);
    // After a failure there is no entry to compare, so the row's duration and fields don't count.
    if (*row.message != '\0')
        return;
    EXPECT_DOUBLE_EQ(info.duration, row.duration);
    const Fields video = VideoFields(info);
    for (const auto& [name, value] : row.video)
        EXPECT_EQ(Get(video, name), value) << name << " in " << info.video[0];
}

INSTANTIATE_TEST_SUITE_P(Rows, QuickTimeSynthetic, ::testing::ValuesIn(SyntheticRows()),
                         [](const auto& p) { return RowName(p.param.name); });

TEST(QuickTimeWalk, AFileThatOnlyLooksLikeMp4GivesUpAfter16MiB)
{
    // The content is 17 MiB and 100 bytes of zeros, more than the limit in the test's name. The
    // expected message is the same one that a short file without moov gives.
    const ProbeInfo info = ProbeBytes("a.mp4", std::string((17u << 20) + 100, '\0'), 21);
    EXPECT_STREQ(info.message, "[QuickTime] moovが見つかりません");
}

TEST(QuickTimeProfiles, AvcProfilesAndLevels)
{
    struct Row {
        int profile, level;
        const char* text;
    };
    // The level is ten times the printed number, so 41 gives 4.1, while 30 gives a plain 3. An
    // unknown profile or level shows its raw value and leaves the other half readable, as in
    // UnknownProfile(244)@4.
    const Row rows[] = {
        {66, 30, "Baseline@3"},     {77, 31, "Main@3.1"},         {88, 10, "Extended@1"},      {100, 41, "High@4.1"},
        {110, 51, "High 10@5.1"},   {122, 42, "High 4:2:2@4.2"},  {144, 13, "High 4:4:4@1.3"}, {100, 52, "High@UnknownLevel(52)"},
        {244, 40, "UnknownProfile(244)@4"}, {100, 9, "High@UnknownLevel(9)"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(AvcProfileLevelName(r.profile, r.level), r.text);
}

TEST(QuickTimeProfiles, MpegVisualProfilesKeepTheirSpelling)
{
    struct Row {
        int value;
        const char* text;
    };
    // The level can't be taken from the low four bits alone: 0x08 is Simple@L0, 0xF7 is level 3b
    // and 0xFD belongs to FGS as L5. 0xF6 lies between known values and must stay unknown. The
    // names are compared letter for letter.
    const Row rows[] = {
        {0x01, "Simple@L1"},  {0x08, "Simple@L0"},  {0x12, "Simple Scalable@L2"}, {0x34, "Main@L4"},
        {0x42, "N-bit@L2"},   {0x94, "Adv RT Simple@L4"}, {0xB1, "Adv Coding Efficieny@L1"}, {0xC2, "Adv Core Profile@L2"},
        {0xE6, "Core Studio@L2"}, {0xF0, "Adv Simple@L0"}, {0xF5, "Adv Simple@L5"}, {0xF7, "Adv Simple@L3b"},
        {0xFD, "FGS@L5"},     {0x00, "UnknownProfile(0)"}, {0xF6, "UnknownProfile(246)"}, {0xFF, "UnknownProfile(255)"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(MpegVisualProfileName(r.value), r.text) << r.value;
}

TEST(QuickTimeEsds, DescriptorsStayInsideTheirPayload)
{
    UseMachineTemplates();
    // ES, decoder configuration (AAC), decoder-specific information whose
    // length runs past the payload, then nothing.
    ByteBuilder payload;
    // Descriptor lengths hold 7 bits per byte, with the top bit set while more follow, so 80 80 80
    // 30 is 48. Only 22 bytes are left after it, so this outer length overruns the payload as
    // well.
    payload.Zeros(4).Bytes({0x03, 0x80, 0x80, 0x80, 0x30, 0x00, 0x01, 0x00});
    payload.Bytes({0x04, 0x11, 0x40, 0x15, 0x00, 0x00, 0x00}).BE32(128000).BE32(128000);
    // The length claims 127 bytes but only two follow. Those two, 12 10, are enough: object type
    // 2, rate index 4 for 44100 Hz, and 2 channels.
    payload.Bytes({0x05, 0x7F, 0x12, 0x10});
    QtTrackInfo track;
    ParseEsDescriptor(View(payload.Get()), QtSampleKind::Sound, track, nullptr);
    const Fields aac = EntryFields(track.payloadEntry);
    EXPECT_EQ(Get(aac, "samplerate"), "44100") << track.payloadEntry;
    EXPECT_EQ(Get(aac, "bitrate"), "128000.00");
    QtTrackInfo other;
    // Here the decoder configuration comes without an ES descriptor around it and ends right after
    // two bytes. The unknown type 6C is expected in the audio codec name even though the kind
    // passed is Video. The temporary string lives until the call returns, so the view stays valid.
    ParseEsDescriptor(View(std::string(4, '\0') + "\x04\x02\x6C\x11"), QtSampleKind::Video, other, nullptr);
    EXPECT_EQ(other.audio.codecName, "UnknownESConfigDescriptor(6C)");
}

// A sound sample description: the version-0 fields, then the version's own
// fields and the boxes.
std::string SoundStsd(const std::string& format, uint16_t version, uint16_t channels, uint16_t sampleSize, uint32_t rate1616,
                      const std::string& versionFields, const std::string& boxes)
{
    ByteBuilder entry;
    // With the size in front this fixed part takes 36 bytes; the version's fields must follow
    // directly, and the boxes after them.
    entry.Text(format).Zeros(6).BE16(1).BE16(version).BE16(0).Zeros(4).BE16(channels).BE16(sampleSize).BE16(0).BE16(0).BE32(rate1616);
    const std::string body = entry.Get() + versionFields + boxes;
    ByteBuilder stsd;
    stsd.Zeros(4).BE32(1).BE32(static_cast<uint32_t>(4 + body.size()));
    return Atom("stsd", stsd.Get() + body);
}

// Samples per packet, bytes per packet, per frame and per sample.
std::string Version1(uint32_t bytesPerPacket)
{
    // Only the packet size varies by row. The twos row passes 1 and expects 8 bits, although the
    // entry says 16 and the last field here says 2 bytes, so the depth has to come from the bytes
    // per packet.
    return ByteBuilder().BE32(1).BE32(bytesPerPacket).BE32(bytesPerPacket * 2).BE32(2).Get();
}

// The fields of version 2 behind the fixed version-0 values.
std::string Version2(const std::string& rate, uint32_t channels, uint32_t bits)
{
    // These fields add 36 bytes to the fixed 36, which gives the 72 stored first. For 6 channels
    // of 24 bits the packet size is 6 * 24 / 8 = 18 bytes.
    return ByteBuilder().BE32(72).Text(rate).BE32(channels).BE32(0x7F000000).BE32(bits).BE32(0x0C).BE32(channels * bits / 8).BE32(1).Get();
}

std::string Double(double value)
{
    uint64_t bits = 0;
    // Copying the bytes gets at the bit pattern without breaking the aliasing rules. The loop then
    // writes the top byte first, so 96000.0 becomes 40 F7 70 and five zero bytes.
    std::memcpy(&bits, &value, sizeof bits);
    std::string out;
    for (int i = 7; i >= 0; --i)
        out += static_cast<char>((bits >> (8 * i)) & 0xFF);
    return out;
}

// The ALAC configuration: frame length, compatible version, bit depth, three
// tuning bytes, channels, maximum run, maximum frame bytes, mean bit rate and
// the rate.
std::string AlacConfig(uint8_t depth, uint8_t channels, uint32_t rate)
{
    // The configuration is 24 bytes with the rate in the last four. The short row keeps 20 bytes
    // and so loses exactly the rate.
    return ByteBuilder().BE32(4096).U8(0).U8(depth).Bytes({40, 10, 14}).U8(channels).BE16(255).BE32(0).BE32(0).BE32(rate).Get();
}

struct SoundRow {
    const char* name;
    std::string stsd;
    Fields expected;
};

std::vector<SoundRow> SoundRows()
{
    // The rate is 16.16 fixed point. The unsigned literal matters, as 44100 * 65536 is too large
    // for a signed 32-bit int.
    const uint32_t rate44 = 44100u << 16;
    // The fields run across the bytes as 2 bits rate, 5 bsid, 3 service, 3 mode, 1 LFE and 5
    // bit-rate code. 50 3D E0 splits into 01, 01000, 000, 111, 1 and 01111, and code 15 is 448
    // kbit/s.
    const std::string dac3 = "\x50\x3D\xE0";  // 44.1 kHz, bsid 8, mode 3/2, LFE, 448 kbit/s
    // Entry and box disagree on purpose, so the expected values show which one won. An ALAC
    // configuration that is short or has rate 0 is ignored as a whole: the depth goes back to 16
    // along with the rate. A dac3 box counts only under ac-3, and only with all three bytes, a
    // rate code other than 3 and a bit-rate code up to 18. The version-2 row without its fields
    // keeps the version-0 values, where 0x00010000 is a rate of 1.
    return {
        {"in24-version-1", SoundStsd("in24", 1, 2, 16, rate44, Version1(3), ""), {{"codec", "PCM 24bit"}, {"bitdepth", "24"}, {"channel", "2"}}},
        {"sowt-version-1", SoundStsd("sowt", 1, 2, 16, rate44, Version1(2), ""), {{"bitdepth", "16"}}},
        {"twos-version-1-8-bit", SoundStsd("twos", 1, 1, 16, rate44, Version1(1), ""), {{"bitdepth", "8"}}},
        {"fl64-version-0", SoundStsd("fl64", 0, 2, 16, rate44, "", ""), {{"codec", "IEEE Float 64bit"}, {"bitdepth", "64"}}},
        {"in32-version-1", SoundStsd("in32", 1, 2, 16, rate44, Version1(4), ""), {{"bitdepth", "32"}}},
        {"lpcm-version-2", SoundStsd("lpcm", 2, 3, 16, 0x00010000, Version2(Double(96000.0), 6, 24), ""),
         {{"samplerate", "96000"}, {"channel", "6"}, {"bitdepth", "24"}}},
        {"version-2-rate-not-a-number", SoundStsd("lpcm", 2, 3, 16, 0x00010000, Version2(Double(std::nan("")), 2, 16), ""),
         {{"samplerate", "0"}, {"channel", "2"}}},
        {"version-2-cut-short", SoundStsd("lpcm", 2, 3, 16, 0x00010000, "", ""), {{"channel", "3"}, {"bitdepth", "16"}, {"samplerate", "1"}}},
        {"alac-cookie-box", SoundStsd("alac", 0, 2, 16, 0, "", Atom("alac", std::string(4, '\0') + AlacConfig(24, 2, 96000))),
         {{"codec", "Apple Lossless"}, {"samplerate", "96000"}, {"bitdepth", "24"}, {"channel", "2"}}},
        {"alac-bare-cookie", SoundStsd("alac", 0, 2, 16, 0, "", Atom("alac", AlacConfig(20, 1, 192000))),
         {{"samplerate", "192000"}, {"bitdepth", "20"}, {"channel", "1"}}},
        {"alac-short-cookie", SoundStsd("alac", 0, 2, 16, rate44, "", Atom("alac", std::string(4, '\0') + AlacConfig(24, 2, 96000).substr(0, 20))),
         {{"samplerate", "44100"}, {"bitdepth", "16"}, {"channel", "2"}}},
        {"alac-zero-rate", SoundStsd("alac", 0, 2, 16, rate44, "", Atom("alac", std::string(4, '\0') + AlacConfig(24, 2, 0))),
         {{"samplerate", "44100"}, {"bitdepth", "16"}}},
        {"ac3-dac3", SoundStsd("ac-3", 0, 2, 16, rate44, "", Atom("dac3", dac3)),
         {{"key", "AUDIO"}, {"channel", "5.1"}, {"channelconfig", "3/2"}, {"channelorder", "L+C+R+SL+SR+LFE"}, {"servicetype", "CM"},
          {"samplerate", "44100"}, {"bitrate", "448000.00"}}},
        {"ac3-dac3-stereo-48k", SoundStsd("ac-3", 0, 2, 16, rate44, "", Atom("dac3", "\x10\x11\x40")),
         {{"channel", "2.0"}, {"channelconfig", "2/0"}, {"samplerate", "48000"}, {"bitrate", "192000.00"}}},
        {"ac3-dac3-short", SoundStsd("ac-3", 0, 2, 16, rate44, "", Atom("dac3", "\x50\x3D")),
         {{"codec", "Dolby AC-3"}, {"channel", "2"}, {"samplerate", "44100"}}},
        {"ac3-dac3-fscod-3", SoundStsd("ac-3", 0, 2, 16, rate44, "", Atom("dac3", "\xD0\x3D\xE0")), {{"codec", "Dolby AC-3"}}},
        {"ac3-dac3-rate-code-19", SoundStsd("ac-3", 0, 2, 16, rate44, "", Atom("dac3", "\x50\x3E\x60")), {{"codec", "Dolby AC-3"}}},
        {"dac3-of-another-format", SoundStsd("mp4a", 0, 2, 16, rate44, "", Atom("dac3", dac3)), {{"codec", "AAC"}, {"channel", "2"}}},
    };
}

class QuickTimeSound : public ::testing::TestWithParam<SoundRow> {};

TEST_P(QuickTimeSound, DescribesTheSampleEntryByItsVersionAndBoxes)
{
    UseMachineTemplates();
    const SoundRow& row = GetParam();
    QtTrackInfo track;
    ParseQtSampleDescription(View(row.stsd), QtSampleKind::Sound, track, nullptr);
    // Some formats leave a finished entry in payloadEntry. Only when that is empty is one written
    // from the collected audio fields, so both ways end in the same comparison.
    const std::string entry = track.payloadEntry.empty() ? WriteQtAudioEntry(track.audio) : track.payloadEntry;
    const Fields fields = EntryFields(entry);
    for (const auto& [name, value] : row.expected)
        EXPECT_EQ(Get(fields, name), value) << name << " in " << entry;
}

INSTANTIATE_TEST_SUITE_P(Rows, QuickTimeSound, ::testing::ValuesIn(SoundRows()), [](const auto& p) { return RowName(p.param.name); });

class QuickTimeCopies : public ::testing::TestWithParam<const char*> {};

TEST_P(QuickTimeCopies, CutAndPatchedCopiesProbeInTime)
{
    const std::string bytes = ReadFileForTest(FixturePath(GetParam()));
    ASSERT_FALSE(bytes.empty());
    std::vector<Boundary> boundaries;
    AtomBoundaries(bytes, 0, bytes.size(), boundaries, 0);
    // More than ten boundaries show that the walk went down into the containers. Had it stopped at
    // the top level, the copies would hardly touch moov's contents.
    ASSERT_GT(boundaries.size(), 10u);
    // strrchr returns the last dot and what follows, so the copy keeps the fixture's extension, as
    // in copy.mov. Every name in the lists therefore needs a dot, since a null pointer can't be
    // appended.
    ProbeCutAndPatchedCopies(std::string("copy") + std::strrchr(GetParam(), '.'), bytes, boundaries);
}

// A plain TEST runs once, outside the parameter list of the same suite name, so these files go
// through one loop.
TEST(QuickTimeCopies, SoundEntriesOfTodaysEncodersCutAndPatchedProbeInTime)
{
    for (const char* name : {"ac3-5.1.mp4", "alac-96k.m4a", "pcm-s24be.mov"}) {
        // Adds the file name to any failure below, which would otherwise not say which of the
        // three files it was.
        SCOPED_TRACE(name);
        const std::string bytes = ReadFileForTest(EncoderFixture(name));
        ASSERT_FALSE(bytes.empty());
        std::vector<Boundary> boundaries;
        AtomBoundaries(bytes, 0, bytes.size(), boundaries, 0);
        ASSERT_GT(boundaries.size(), 10u);
        ProbeCutAndPatchedCopies(std::string("copy") + std::strrchr(name, '.'), bytes, boundaries);
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, QuickTimeCopies,
                         ::testing::Values("mp4-h264.mp4", "mp4-faststart.mp4", "mp4-fragmented.mp4", "mp4-mpeg4-mp3.mp4",
                                           "mov-mjpeg-pcm.mov", "m4a-alac.m4a", "mp4-chapters.mp4"),
                         [](const auto& p) { return RowName(p.param); });

} // namespace
