/*
 * Builds AVI, WAVE, AIFF, MIDI, CD and other chunked files byte by byte, probes them from a
 * temporary directory and checks the entries, lengths and messages that come back. The small
 * builders nest: format bodies go into chunks, chunks into lists and lists into a RIFF or FORM
 * file. Real fixtures are compared with ffprobe or MediaInfo, and the row tables cover zero rates,
 * missing chunks, odd sizes and unknown types. In the shared record a length of -1 means unknown,
 * and a message means that the probe gave up.
 */
#include "probe/RiffStreams.h"

#include "tests/probe/MediaFixtures.h"
#include "tests/probe/ProbeTestSupport.h"
#include "tests/support/TempDir.h"

#include "tests/probe/ContainerTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// The braces build a string of exactly two characters, low byte first, so zero bytes are kept;
// LE32 does the same with four.
std::string LE16(uint16_t v) { return {static_cast<char>(v), static_cast<char>(v >> 8)}; }
std::string LE32(uint32_t v)
{
    return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
}

// The size counts the body alone, without the 8 header bytes. No pad byte follows an odd body, and
// the offsets computed in Mp3Avi count on that.
std::string Chunk(std::string_view id, const std::string& body)
{
    return std::string(id) + LE32(static_cast<uint32_t>(body.size())) + body;
}
// A list's size also covers its 4-byte type, hence the + 4 here and in Riff. The bit rates
// expected for AVI files are worked out from this size.
std::string List(std::string_view type, const std::string& body)
{
    return "LIST" + LE32(static_cast<uint32_t>(body.size() + 4)) + std::string(type) + body;
}
std::string Riff(std::string_view form, const std::string& body)
{
    return "RIFF" + LE32(static_cast<uint32_t>(body.size() + 4)) + std::string(form) + body;
}

// The first field is the time per frame in microseconds: 40000 means 1000000 / 40000 = 25 frames
// per second. The body is filled up to 56 bytes.
std::string Avih(uint32_t usPerFrame) { return Chunk("avih", LE32(usPerFrame) + std::string(52, '\0')); }

// Rate over scale is the number of units per second, and length counts those units, so the stream
// lasts length x scale / rate seconds. For example, 300 x 1001 / 30000 is 10.01 s. Type and
// handler must be 4 characters each, or the later fields shift.
std::string Strh(std::string_view type, std::string_view handler, uint32_t scale, uint32_t rate, uint32_t length)
{
    std::string body = std::string(type) + std::string(handler) + std::string(12, '\0') + LE32(scale) + LE32(rate) +
                       LE32(0) + LE32(length);
    // The unknown-stream-type row expects this size of 56 in its message.
    body.resize(56, '\0');
    return Chunk("strh", body);
}

// Makes a plain 40-byte bitmap header, whose first field repeats that size. The compression must
// be exactly 4 characters to keep the total.
std::string VideoFormat(int32_t width, int32_t height, uint16_t bits, std::string_view compression)
{
    return Chunk("strf", LE32(40) + LE32(static_cast<uint32_t>(width)) + LE32(static_cast<uint32_t>(height)) + LE16(1) +
                             LE16(bits) + std::string(compression) + std::string(20, '\0'));
}

std::string WaveFormatBody(uint16_t tag, uint16_t channels, uint32_t rate, uint32_t avg, uint16_t align, uint16_t bits)
{
    return LE16(tag) + LE16(channels) + LE32(rate) + LE32(avg) + LE16(align) + LE16(bits);
}

// An AVI of one video stream whose frames are `frames`.
std::string VideoAvi(std::string_view compression, const std::string& frames, uint32_t rate = 25, uint32_t scale = 1,
                     uint32_t length = 3, std::string_view type = "vids")
{
    // The time per frame is fixed at 40000 whatever rate the caller passes, which gives the probe
    // a second source for the frame rate when the stream's own rate is 0.
    const std::string header =
        List("hdrl", Avih(40000) + List("strl", Strh(type, compression, scale, rate, length) +
                                                    VideoFormat(64, 48, 24, compression)));
    return Riff("AVI ", header + List("movi", frames) + Chunk("idx1", std::string(16, '\0')));
}

// --- the stream helpers ------------------------------------------------------

TEST(RiffStreams, DecodesBitmapAndWaveHeaders)
{
    // A negative height marks a picture stored from the top row down and must keep its sign. The
    // compression is given with an explicit length because a plain literal would end at its NUL.
    const std::string bih = LE32(40) + LE32(640) + LE32(static_cast<uint32_t>(-480)) + LE16(1) + LE16(24) +
                            std::string("DX5\0", 4) + LE32(1000) + LE32(1) + LE32(2) + LE32(3);
    BitmapInfoHeader header;
    ParseBitmapInfoHeader(ByteView(reinterpret_cast<const uint8_t*>(bih.data()), bih.size()), header);
    EXPECT_EQ(header.width, 640);
    EXPECT_EQ(header.height, -480);
    EXPECT_EQ(header.bitCount, 24);
    EXPECT_EQ(header.compression, "DX5 ");  // NUL bytes become blanks
    EXPECT_EQ(header.imageSize, 1000u);
    EXPECT_EQ(header.colorsUsed, 3u);

    const std::string wave = WaveFormatBody(0x55, 2, 44100, 16000, 1, 0);
    WaveFormat format;
    // Eight bytes end just after the sample rate, so the 16000 bytes per second that follow in the
    // full body must not be seen.
    ParseWaveFormat(ByteView(reinterpret_cast<const uint8_t*>(wave.data()), 8), format);  // cut: the rest reads 0
    EXPECT_EQ(format.formatTag, 0x55);
    EXPECT_EQ(format.samplesPerSec, 44100u);
    EXPECT_EQ(format.avgBytesPerSec, 0u);
}

// WAVE_FORMAT_EXTENSIBLE: the 18 bytes of WAVEFORMATEX with the extra size,
// valid bits, channel mask and the sub-format GUID.
std::string ExtensibleBody(uint16_t channels, uint32_t rate, uint16_t bits, const std::string& guid, uint16_t extraSize = 22)
{
    // The GUID starts at byte 24: 16 for the plain format, then 2 for the extra size, 2 for the
    // valid bits and 4 for the channel mask. The default extra size of 22 is 2 + 4 + 16, so a
    // smaller one says that the GUID is not there.
    return WaveFormatBody(0xFFFE, channels, rate, rate * channels * bits / 8, static_cast<uint16_t>(channels * bits / 8), bits) +
           LE16(extraSize) + LE16(bits) + LE32(0x3F) + guid;
}

std::string TagGuid(uint16_t tag)
{
    std::string guid = ByteBuilder().Guid("00000000-0000-0010-8000-00AA00389B71").Get();
    // A GUID's first group is stored low byte first, so the tag takes bytes 0 and 1, and bytes 2
    // and 3 stay zero.
    return guid.replace(0, 2, LE16(tag));
}

TEST(RiffStreams, AnExtensibleFormatIsNamedByItsSubFormatsTag)
{
    struct Case {
        const char* name;
        std::string body;
        uint16_t codecTag;
    };
    // The tag inside the GUID is used only when the extra size covers it and all its bytes are
    // present. Cutting at 30 leaves 6 of its 16 bytes, so the outer tag 0xFFFE stays. The
    // plain-format row puts a GUID at the same byte 24 to show that it is ignored there.
    const Case cases[] = {
        {"float", ExtensibleBody(2, 48000, 32, TagGuid(0x0003)), 0x0003},
        {"pcm", ExtensibleBody(6, 48000, 24, TagGuid(0x0001)), 0x0001},
        {"ac3", ExtensibleBody(6, 48000, 0, TagGuid(0x2000)), 0x2000},
        // A GUID not made from a tag (ambisonic B-format) keeps the tag 0xFFFE.
        {"other-guid", ExtensibleBody(4, 48000, 16, ByteBuilder().Guid("00000001-0721-11D3-8644-C8C1CA000000").Get()), 0xFFFE},
        {"extra-size-too-small", ExtensibleBody(2, 48000, 16, TagGuid(0x0003), 10), 0xFFFE},
        {"cut-before-the-guid", ExtensibleBody(2, 48000, 16, TagGuid(0x0003)).substr(0, 30), 0xFFFE},
        // A sub-format is read for the tag 0xFFFE only.
        {"plain-format", WaveFormatBody(0x0001, 2, 48000, 192000, 4, 16) + LE16(22) + std::string(6, '\0') + TagGuid(0x0003), 0x0001},
    };
    for (const Case& c : cases) {
        WaveFormat format;
        ParseWaveFormat(ByteView(reinterpret_cast<const uint8_t*>(c.body.data()), c.body.size()), format);
        EXPECT_EQ(WaveCodecTag(format), c.codecTag) << c.name;
    }

    TempDir dir;
    // Probes a whole WAVE file around the given format, to show that the tag found above also
    // decides the codec name. Each call overwrites the same file, so a result must be taken before
    // the next call, as the returned fields are.
    const auto probe = [&](const std::string& body) {
        return AudioFields(ProbeMachine(dir.write("a.wav", Riff("WAVE", Chunk("fmt ", body) + Chunk("data", std::string(4800, '\0'))))));
    };
    const Fields floatWave = probe(ExtensibleBody(2, 48000, 32, TagGuid(0x0003)));
    EXPECT_EQ(Get(floatWave, "codec"), "IEEE Float");
    EXPECT_EQ(Get(floatWave, "bitdepth"), "32");
    EXPECT_EQ(Get(probe(ExtensibleBody(6, 48000, 24, TagGuid(0x0001))), "codec"), "PCM");
    // A GUID of filler bytes has no tag in it, so the entry gets the general name for tag 0xFFFE.
    EXPECT_EQ(Get(probe(ExtensibleBody(4, 48000, 16, std::string(16, '\x7F'))), "codec"), "Extensible");
}

TEST(RiffStreams, NamesDivxAndXvidUserData)
{
    UseMachineTemplates();
    const auto view = [](const std::string& s) { return ByteView(reinterpret_cast<const uint8_t*>(s.data()), s.size()); };
    // When `named` is false the output string must stay empty, which the loop checks through an
    // empty expected name. Some versions map to a fixed name, such as XviD0064, while XviD0069 has
    // its own text repeated in brackets. Data shorter than a full version text is refused.
    struct Case {
        bool divx;
        std::string data;
        bool named;
        const char* name;
    };
    const std::string tail(20, '\0');
    const Case cases[] = {
        {true, "\0\0\x01\xB2" + std::string("DivX503b1393p") + tail, true, "Divx 5.x(DivX503b139/DivX503b1393/DivX503b1393p)"},
        {true, "\0\0\x01\xB2" + std::string("DivX503b814p") + tail, true, "DivX 5.0.3"},
        {true, "divx", false, ""},
        {true, "no such text in here at all", false, ""},
        {false, "\0\0\x01\xB2" + std::string("XviD0064") + tail, true, "XviD 1.3 series"},
        {false, "\0\0\x01\xB2" + std::string("XviD0069") + tail, true, "XviD MPEG4(XviD0069)"},
        {false, "XviD006", false, ""},
    };
    for (const Case& c : cases) {
        std::string name;
        const bool named = c.divx ? DescribeDivxUserData(name, view(c.data)) : DescribeXvidUserData(name, view(c.data));
        EXPECT_EQ(named, c.named) << c.data;
        EXPECT_EQ(name, c.name);
    }
}

// --- AVI -----------------------------------------------------------------

struct AviFixture {
    const char* name;
    const char* codec;   // the CODECS.INI name or the user data's
    int audioStreams;
    const char* audioKey;  // of the first audio entry
    double videoRateTolerance;
};

class AviFiles : public ::testing::TestWithParam<AviFixture> {};

TEST_P(AviFiles, AgreeWithFfprobe)
{
    const AviFixture& row = GetParam();
    const std::string path = MediaFixture(row.name);
    const ProbeInfo info = ProbeMachine(path);
    ASSERT_STREQ(info.message, "");
    EXPECT_STREQ(info.container, "RIFF(AVI1.0)");
    ASSERT_EQ(info.audioCount, row.audioStreams);
    ASSERT_EQ(info.videoCount, 1);
    const Fields video = VideoFields(info);
    const Fields ffVideo = FfprobeStream(path, "video");
    EXPECT_EQ(Get(video, "codec"), row.codec);
    EXPECT_EQ(Get(video, "width"), Get(ffVideo, "width"));
    EXPECT_EQ(Get(video, "height"), Get(ffVideo, "height"));
    EXPECT_EQ(Get(video, "frame"), Get(ffVideo, "nb_frames"));
    const std::string rate = Get(ffVideo, "r_frame_rate");
    // ffprobe gives the rate as a fraction such as 30000/1001, so both sides of the slash are read
    // and divided, here to 29.97.
    const double fps = std::stod(rate.substr(0, rate.find('/'))) / std::stod(rate.substr(rate.find('/') + 1));
    EXPECT_NEAR(Number(video, "framerate"), fps, fps * 0.01);
    // The movi list also holds every chunk's header and the audio, so the
    // video rate left over is only close to ffprobe's.
    EXPECT_NEAR(Number(video, "bitrate"), Number(ffVideo, "bit_rate"), Number(ffVideo, "bit_rate") * row.videoRateTolerance);
    const double seconds = Number(FfprobeFormat(path), "duration");
    EXPECT_NEAR(info.duration, seconds, seconds * 0.01);

    // The key tells which kind of entry was made: MP3 described from its own frames has CBR2 here,
    // while a stream described from its format header has AUDIO1.
    EXPECT_EQ(Get(AudioFields(info), "key"), row.audioKey);
    // The index picks the same stream on both sides, so the two-audio file also checks that the
    // entries keep the file's order.
    for (int i = 0; i < info.audioCount; ++i) {
        const Fields audio = AudioFields(info, i);
        const Fields ffAudio = FfprobeStream(path, "audio", i);
        EXPECT_EQ(Get(audio, "samplerate"), Get(ffAudio, "sample_rate")) << i;
        EXPECT_EQ(Number(audio, "bitrate"), Number(ffAudio, "bit_rate")) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, AviFiles,
                         ::testing::Values(AviFixture{"avi-mpeg4-mp3.avi", "MPEG-4 Visual (FFmpeg)", 1, "CBR2", 0.02},
                                           AviFixture{"avi-msmpeg4-pcm.avi", "MS MPEG-4 v3", 1, "AUDIO1", 0.02},
                                           AviFixture{"avi-mjpeg-ac3.avi", "Motion JPEG", 1, "AUDIO", 0.02},
                                           AviFixture{"avi-raw-pcm.avi", "Uncompressed RGB", 1, "AUDIO1", 0.02},
                                           // Audio is stream 00 and video 01; the name comes from XviD's user data.
                                           AviFixture{"avi-xvid-dts.avi", "XviD MPEG4(XviD0069)", 1, "AUDIO1", 0.06},
                                           AviFixture{"avi-dv.avi", "DV", 1, "AUDIO1", 0.02},
                                           AviFixture{"avi-two-audio.avi", "MPEG-4 Visual (FFmpeg)", 2, "CBR2", 0.03}),
                         [](const auto& p) { return RowName(p.param.name); });

TEST(AviFiles, AudioPayloadsAreDescribedByTheirCodecs)
{
    // Each text looked for is a detail of the sound data itself, so finding it shows that the
    // payload was read and not just the stream's format header.
    const std::pair<const char*, const char*> rows[] = {
        {"avi-mpeg4-mp3.avi", "layer=III"}, {"avi-mjpeg-ac3.avi", "servicetype=CM"}, {"avi-xvid-dts.avi", "endian=16BitBE"}};
    for (const auto& [name, text] : rows) {
        const ProbeInfo info = ProbeMachine(MediaFixture(name));
        ASSERT_GE(info.audioCount, 1);
        EXPECT_NE(std::string(info.audio[0]).find(text), std::string::npos) << info.audio[0];
    }
    // MP3 in stream 01 is replaced by its description, PCM in 02 stays.
    const ProbeInfo two = ProbeMachine(MediaFixture("avi-two-audio.avi"));
    ASSERT_EQ(two.audioCount, 2);
    EXPECT_EQ(Get(AudioFields(two, 0), "layer"), "III");
    EXPECT_EQ(Get(AudioFields(two, 1), "key"), "AUDIO1");
    EXPECT_EQ(Get(AudioFields(two, 1), "bitdepth"), "16");
}

TEST(AviFiles, AnAudioOnlyFileHasNoVideoEntry)
{
    const ProbeInfo info = ProbeMachine(MediaFixture("avi-audio-mp3.avi"));
    ASSERT_STREQ(info.message, "");
    EXPECT_EQ(info.videoCount, 0);
    ASSERT_EQ(info.audioCount, 1);
    EXPECT_EQ(Get(AudioFields(info), "layer"), "III");
    EXPECT_EQ(Get(AudioFields(info), "bitrate"), "128000.00");
    // Without a video stream the length stays unknown, even though the audio's bit rate is found.
    EXPECT_EQ(info.duration, -1.0);
}

// An empty `video` means that no video entry at all may exist, not that its fields go unchecked.
struct AviRow {
    const char* name;
    std::string file;
    const char* container;
    const char* message;
    Fields video;
    int audioCount;
};

std::vector<AviRow> AviRows()
{
    const std::string userData = "\0\0\x01\xB2" + std::string("DivX503b1393p") + std::string(40, '\0');
    // The stream format is filler, so the 720 x 480 expected below cannot come from it. The frame
    // rate follows from 30000 / 1001 = 29.97.
    const std::string dvHeader = List("hdrl", Avih(33367) + List("strl", Strh("iavs", "dvsd", 1001, 30000, 90) +
                                                                    Chunk("strf", std::string(32, '\x7F'))));
    // 100 frames at 25 per second make the 4 s by which the bit rate of the two-segment rows is
    // divided.
    const std::string odml = List("hdrl", Avih(40000) + List("strl", Strh("vids", "MJPG", 1, 25, 100) +
                                                                 VideoFormat(64, 48, 24, "MJPG")) +
                                              List("odml", Chunk("dmlh", LE32(100))));
    // This list's size is 5012: 4 for its type, 8 for the chunk header and 5000 of data. The next
    // one gives 7012 in the same way.
    const std::string movi1 = List("movi", Chunk("00dc", std::string(5000, '\x01')));
    const std::string movi2 = List("movi", Chunk("00dc", std::string(7000, '\x02')));
    const std::string twoSegments = Riff("AVI ", odml + movi1) + Riff("AVIX", movi2);
    // Segment 2's RIFF size points back before its own movi list.
    std::string backwards = Riff("AVI ", odml + movi1) + "RIFF" + LE32(0) + "AVIX" + movi2;
    // Video and PCM come before the stream of unknown type. The row built from this expects the
    // audio entry to remain, no video entry, and a message naming the type. The empty handlers are
    // built with a count because a literal of NULs would be taken as empty.
    const std::string twoAudio =
        List("hdrl", Avih(40000) + List("strl", Strh("vids", "XVID", 1, 25, 4) + VideoFormat(64, 48, 24, "XVID")) +
                         List("strl", Strh("auds", std::string(4, '\0'), 1, 44100, 0) +
                                          Chunk("strf", WaveFormatBody(1, 2, 44100, 176400, 4, 16))) +
                         List("strl", Strh("mids", std::string(4, '\0'), 1, 1, 0)));
    // The user data is found in the third video chunk but not in the fourth, where the name falls
    // back to the one for the DX50 code. In the rate-0 row the frame rate comes from the main
    // header's 40000 microseconds, while the bit rate stays 0 for want of a length.
    return {
        {"dv-type-1", Riff("AVI ", dvHeader + List("movi", Chunk("00db", std::string(1000, '\0')))), "RIFF(DV Type1)", "",
         {{"key", "VIDEO2"}, {"width", "720"}, {"height", "480"}, {"codec", "DV"}, {"framerate", "29.97"}, {"frame", "90"}},
         0},
        {"divx-user-data", VideoAvi("DX50", Chunk("00dc", userData)), "RIFF(AVI1.0)", "",
         {{"codec", "Divx 5.x(DivX503b139/DivX503b1393/DivX503b1393p)"}, {"frame", "3"}}, 0},
        {"divx-user-data-in-frame-3", VideoAvi("DX50", Chunk("00dc", "abc") + Chunk("00dc", "def") + Chunk("00dc", userData)),
         "RIFF(AVI1.0)", "", {{"codec", "Divx 5.x(DivX503b139/DivX503b1393/DivX503b1393p)"}}, 0},
        {"divx-user-data-in-frame-4", VideoAvi("DX50", Chunk("00dc", "a") + Chunk("00dc", "b") + Chunk("00dc", "c") + Chunk("00dc", userData)),
         "RIFF(AVI1.0)", "", {{"codec", "DivX 5"}}, 0},
        // Both movi lists count: (5012 + 7012) x 8 / 4 s.
        {"open-dml", twoSegments, "RIFF(AVI2.0)", "", {{"codec", "Motion JPEG"}, {"bitrate", "24048.00"}}, 0},
        {"segment-pointing-back", backwards, "RIFF(AVI2.0)", "", {{"codec", "Motion JPEG"}, {"bitrate", "24048.00"}}, 0},
        {"rate-0", VideoAvi("XVID", Chunk("00dc", "x"), 0, 1), "RIFF(AVI1.0)", "", {{"framerate", "25.00"}, {"bitrate", "0.00"}}, 0},
        {"unknown-stream-type", Riff("AVI ", twoAudio + List("movi", Chunk("00dc", "x"))), "RIFF(AVI1.0)",
         "[RIFF-AVI] strhの中に未確認のfccType(mids : 56bytes)", {}, 1},
        {"unknown-form", Riff("AVIQ", std::string(100, '\0')), "RIFF", "[RIFF] 非対応のフォーマット(AVIQ)", {}, 0},
        {"not-riff", "RIFX" + std::string(100, '\0'), "RIFF", "[RIFF] RIFF/AIFFフォーマットではありません", {}, 0},
    };
}

class AviBuilt : public ::testing::TestWithParam<AviRow> {};

TEST_P(AviBuilt, DescribesBuiltFiles)
{
    const AviRow& row = GetParam();
    TempDir dir;
    const ProbeInfo info = ProbeMachine(dir.write("a.avi", row.file), 12);
    EXPECT_STREQ(info.container, row.container);
    EXPECT_STREQ(info.message, row.message);
    EXPECT_EQ(info.audioCount, row.audioCount);
    // Rows that fail, and the row with an unknown stream type, end here after making sure that no
    // video entry was left behind.
    if (row.video.empty()) {
        EXPECT_EQ(info.videoCount, 0);
        return;
    }
    ASSERT_EQ(info.videoCount, 1);
    const Fields video = VideoFields(info);
    for (const auto& [name, value] : row.video)
        EXPECT_EQ(Get(video, name), value) << name << " in " << info.video[0];
}

INSTANTIATE_TEST_SUITE_P(Rows, AviBuilt, ::testing::ValuesIn(AviRows()), [](const auto& p) { return RowName(p.param.name); });

TEST(AviBuilt, AStreamRateOfZeroGivesNoLength)
{
    TempDir dir;
    // A zero in either the rate or the scale makes the length unusable, so both are tried. The
    // third file is the normal case, 300 frames at 29.97 per second, or 10.01 s.
    EXPECT_EQ(ProbeMachine(dir.write("a.avi", VideoAvi("XVID", Chunk("00dc", "x"), 0, 1)), 12).duration, -1.0);
    EXPECT_EQ(ProbeMachine(dir.write("b.avi", VideoAvi("XVID", Chunk("00dc", "x"), 25, 0)), 12).duration, -1.0);
    EXPECT_DOUBLE_EQ(ProbeMachine(dir.write("c.avi", VideoAvi("XVID", Chunk("00dc", "x"), 30000, 1001, 300)), 12).duration,
                     300 * 1001 / 30000.0);
}

// An MPEG-1 Layer III frame at 44.1 kHz of a bit-rate index, whole.
std::string Mp3Frame(int rateIndex)
{
    // Bit rates in kbit/s by index for MPEG-1 Layer III. The index must be 1 to 14: 0 gives an
    // empty frame, and 15 lies outside the table.
    static constexpr int kKbps[15] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    std::string frame = std::string("\xFF\xFB", 2) + static_cast<char>(rateIndex << 4) + '\x44';
    // A frame of 1152 samples takes 144 x bit rate / sample rate bytes, rounded down as no padding
    // bit is set. Index 9 is 128 kbit/s: 144 x 128000 / 44100 gives 417 bytes.
    frame.resize(static_cast<std::size_t>(144 * kKbps[rateIndex] * 1000 / 44100), '\0');
    return frame;
}

// The cases fill this by position, so the order of the fields matters. The rates repeat until
// `frames` is reached and must not be empty, since the frame number is taken modulo their count.
struct Mp3AviOptions {
    std::vector<int> rates;  // bit-rate indexes of the frames in turn
    int frames = 80;
    uint32_t avgBytesPerSec = 0;
    bool index = true;
    bool framePerChunk = true;  // else the frames run across chunks of 300 bytes
};

// A video stream of 25 fps and an MPEG audio stream as muxers write VBR MP3
// into AVI (a frame per chunk, the stream counted in frames of 1152 samples),
// interleaved, with the legacy index. Returns the audio bytes in `audioBytes`.
std::string Mp3Avi(const Mp3AviOptions& o, uint64_t& audioBytes)
{
    // The 12 extra bytes after the plain format are the MP3 fields, among them a block size of
    // 1152 and one frame per block. An average of 0 bytes per second leaves the probe to find the
    // rate elsewhere.
    const std::string mp3Format = WaveFormatBody(0x55, 2, 44100, o.avgBytesPerSec, 1152, 0) + LE16(12) + LE16(1) + LE32(2) +
                                  LE16(1152) + LE16(1) + LE16(0);
    // The picture is made about as long as the sound: 80 frames last 2.09 s, which at 25 per
    // second is 52 after rounding down.
    const auto videoFrames = static_cast<uint32_t>(o.frames * 1152 / 44100.0 * 25);
    const std::string header =
        List("hdrl", Avih(40000) + List("strl", Strh("vids", "XVID", 1, 25, videoFrames) + VideoFormat(64, 48, 24, "XVID")) +
                         List("strl", Strh("auds", std::string(4, '\0'), 1152, 44100, static_cast<uint32_t>(o.frames)) +
                                          Chunk("strf", mp3Format)));
    std::string audio;
    for (int i = 0; i < o.frames; ++i)
        audio += Mp3Frame(o.rates[static_cast<std::size_t>(i) % o.rates.size()]);
    audioBytes = audio.size();
    std::vector<std::string> pieces;
    if (o.framePerChunk) {
        // Each frame's length is worked out again to find the cuts, so the chunks match the frame
        // borders in `audio` exactly.
        for (int i = 0, at = 0; i < o.frames; ++i) {
            const std::size_t length = Mp3Frame(o.rates[static_cast<std::size_t>(i) % o.rates.size()]).size();
            pieces.push_back(audio.substr(static_cast<std::size_t>(at), length));
            at += static_cast<int>(length);
        }
    } else {
        // A frame of 417 bytes does not fit into 300, so frames start in the middle of chunks and
        // the reader has to join chunks to see whole ones.
        for (std::size_t at = 0; at < audio.size(); at += 300)
            pieces.push_back(audio.substr(at, 300));
    }
    std::string movi;
    std::string index;
    // Index offsets count from the list's type, which takes the first 4 bytes, so the first chunk
    // lies at 4.
    uint32_t offset = 4;
    // Writes a chunk and its index entry together. The offset is that of the chunk's header and is
    // moved on only after the entry is made, by 8 plus the body, which matches Chunk adding no
    // padding.
    const auto add = [&](const char* id, const std::string& body) {
        movi += Chunk(id, body);
        index += std::string(id) + LE32(0x10) + LE32(offset) + LE32(static_cast<uint32_t>(body.size()));
        offset += static_cast<uint32_t>(8 + body.size());
    };
    // One video chunk goes before every second audio piece, so audio must be picked out by its
    // stream number and cannot be read as one run.
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i % 2 == 0)
            add("00dc", std::string(500, '\x01'));
        add("01wb", pieces[i]);
    }
    return Riff("AVI ", header + List("movi", movi) + (o.index ? Chunk("idx1", index) : std::string()));
}

TEST(AviBuilt, AVariableMp3TrackTakesItsMeanRate)
{
    struct Case {
        const char* name;
        Mp3AviOptions options;
        const char* mode;
        double kbps;  // 0: the sum of the frames' bytes over the stream's length
    };
    // The rates 9, 11, 5, 13 are 128, 192, 64 and 256 kbit/s. With an index, the mean comes from
    // the real bytes: 20 x (417 + 626 + 208 + 835) = 41720 bytes over 2.09 s, about 159.71.
    // Without one, it is the mean of the frame headers, 160. A rate in the format wins over both:
    // 4000 x 8 is 32. The last case has a single frame of another rate, late in the stream, and is
    // still expected to be CBR.
    const std::vector<Case> cases = {
        {"from-the-index", {{9, 11, 5, 13}}, "VBR", 0},
        {"from-the-format", {{9, 11, 5, 13}, 80, 4000}, "VBR", 32.0},
        {"from-the-frames-without-index", {{9, 11, 5, 13}, 80, 0, false}, "VBR", (128 + 192 + 64 + 256) / 4.0},
        {"constant", {{9}}, "CBR", 128.0},
        {"constant-across-chunks", {{9}, 80, 0, true, false}, "CBR", 128.0},
        {"differing-after-the-first-64", {{9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9,
                                            9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9,
                                            9, 9, 9, 9, 13}}, "CBR", 128.0},
    };
    TempDir dir;
    for (const Case& c : cases) {
        uint64_t audioBytes = 0;
        const ProbeInfo info = ProbeMachine(dir.write("a.avi", Mp3Avi(c.options, audioBytes)), 12);
        ASSERT_EQ(info.audioCount, 1) << c.name;
        const Fields audio = AudioFields(info);
        const double seconds = c.options.frames * 1152 / 44100.0;
        // The bytes are those Mp3Avi really wrote. Rounding makes each frame a little shorter than
        // its nominal rate, so a plain mean of the rates would miss the tolerance of 0.005.
        const double kbps = c.kbps != 0 ? c.kbps : static_cast<double>(audioBytes) * 8.0 / seconds / 1000.0;
        EXPECT_EQ(Get(audio, "layer"), "III") << c.name;
        EXPECT_EQ(Get(audio, "bitratemode"), c.mode) << c.name << ": " << info.audio[0];
        EXPECT_NEAR(Number(audio, "bitratek"), kbps, 0.005) << c.name << ": " << info.audio[0];
    }
    // The video's share of the movi data leaves out the audio's mean rate.
    uint64_t audioBytes = 0;
    const std::string file = Mp3Avi({{9, 11, 5, 13}}, audioBytes);
    const ProbeInfo info = ProbeMachine(dir.write("b.avi", file), 12);
    const Fields video = VideoFields(info);
    // The list's size stands in the 4 bytes just before its type, so it is read 4 bytes ahead of
    // the text "movi".
    const uint32_t moviSize = ReadU32LE(ByteView(reinterpret_cast<const uint8_t*>(file.data()), file.size()), file.find("movi") - 4);
    const double videoSeconds = Number(video, "frame") / 25.0;
    // Takes the size of the whole list, headers included, over the video's length, here 52 / 25 =
    // 2.08 s and not the audio's 2.09 s, and then subtracts the audio rate.
    const double expected = moviSize * 8.0 / videoSeconds - Number(AudioFields(info), "bitrate");
    EXPECT_NEAR(Number(video, "bitrate"), expected, 0.01) << info.video[0];
}

// --- WAVE, AIFF and the other forms ----------------------------------------

struct WaveFixture {
    const char* name;
    const char* container;
    const char* key;
    bool lengthFromMediainfo;  // the file's own byte rate disagrees with its data
};

class WaveFiles : public ::testing::TestWithParam<WaveFixture> {};

TEST_P(WaveFiles, AgreeWithFfprobe)
{
    const WaveFixture& row = GetParam();
    const std::string path = MediaFixture(row.name);
    const ProbeInfo info = ProbeMachine(path);
    ASSERT_STREQ(info.message, "");
    EXPECT_STREQ(info.container, row.container);
    ASSERT_EQ(info.audioCount, 1);
    const Fields ours = AudioFields(info);
    const Fields ff = FfprobeStream(path, "audio");
    EXPECT_EQ(Get(ours, "key"), row.key);
    EXPECT_EQ(Get(ours, "samplerate"), Get(ff, "sample_rate"));
    // Channels are compared only for entries whose key starts with AUDIO and which give a channel
    // field, so the MP3 file with key CBR2 is left out.
    if (ours.count("channel") && Get(ours, "key").starts_with("AUDIO")) {
        EXPECT_EQ(Number(ours, "channel"), Number(ff, "channels"));
    }
    EXPECT_EQ(Number(ours, "bitrate"), Number(ff, "bit_rate"));
    // One row takes MediaInfo's length because ffprobe's would not fit ours; the allowed
    // difference is 1 per cent from either source.
    const double seconds = row.lengthFromMediainfo ? Number(MediainfoTrack(path, "General"), "Duration")
                                                   : Number(FfprobeFormat(path), "duration");
    EXPECT_NEAR(info.duration, seconds, seconds * 0.01);
}

INSTANTIATE_TEST_SUITE_P(Files, WaveFiles,
                         ::testing::Values(WaveFixture{"wav-s16.wav", "RIFF(WAVE)", "AUDIO1", false},
                                           WaveFixture{"wav-s24.wav", "RIFF(WAVE)", "AUDIO1", false},
                                           WaveFixture{"wav-f32.wav", "RIFF(WAVE)", "AUDIO1", false},
                                           WaveFixture{"wav-adpcm.wav", "RIFF(WAVE)", "AUDIO1", true},
                                           WaveFixture{"wav-mp3.wav", "RIFF(WAVE)", "CBR2", false},
                                           WaveFixture{"wav-ac3.wav", "RIFF(WAVE)", "AUDIO", false},
                                           WaveFixture{"wav-dts.wav", "RIFF(WAVE)", "AUDIO1", false},
                                           WaveFixture{"wav-bext.wav", "RIFF(WAVE-BWF)", "AUDIO1", false},
                                           WaveFixture{"wav-info.wav", "RIFF(WAVE)", "AUDIO1", false},
                                           WaveFixture{"sox.wav", "RIFF(WAVE)", "AUDIO1", false}),
                         [](const auto& p) { return RowName(p.param.name); });

TEST(WaveFiles, CodecNamesAndTagsFollowTheFormat)
{
    EXPECT_EQ(Get(AudioFields(ProbeMachine(MediaFixture("wav-s16.wav"))), "codec"), "PCM");
    EXPECT_EQ(Get(AudioFields(ProbeMachine(MediaFixture("wav-adpcm.wav"))), "codec"), "MS ADPCM");
    EXPECT_EQ(Get(AudioFields(ProbeMachine(MediaFixture("wav-dts.wav"))), "endian"), "16BitBE");
    const ProbeInfo info = ProbeMachine(MediaFixture("wav-info.wav"));
    ASSERT_EQ(info.extraCount, 1);
    EXPECT_STREQ(info.extra[0], "INFOTAG");
}

TEST(WaveFiles, PcmDataHoldingDtsIsDescribedAsDts)
{
    // Cutting to 100000 bytes keeps the file small and may end in the middle of a frame. The
    // format says PCM, so only the content can reveal DTS.
    const std::string dts = FileBytes(MediaFixture("dts-stereo.dts")).substr(0, 100000);
    TempDir dir;
    const ProbeInfo info = ProbeMachine(
        dir.write("a.wav", Riff("WAVE", Chunk("fmt ", WaveFormatBody(1, 2, 48000, 192000, 4, 16)) + Chunk("data", dts))));
    ASSERT_EQ(info.audioCount, 1);
    const Fields audio = AudioFields(info);
    EXPECT_EQ(Get(audio, "endian"), "16BitBE");
    // The format's own rate would be 192000 x 8 = 1536000, so this value shows that the bit rate
    // comes from the DTS data, although the length does not.
    EXPECT_EQ(Get(audio, "bitrate"), "1411200.00");
    EXPECT_DOUBLE_EQ(info.duration, dts.size() / 192000.0);  // from the file's own byte rate
}

class AiffFiles : public ::testing::TestWithParam<const char*> {};

TEST_P(AiffFiles, AgreeWithFfprobe)
{
    const std::string path = MediaFixture(GetParam());
    const ProbeInfo info = ProbeMachine(path);
    ASSERT_STREQ(info.message, "");
    EXPECT_STREQ(info.container, "");
    ASSERT_EQ(info.audioCount, 1);
    const Fields ours = AudioFields(info);
    const Fields ff = FfprobeStream(path, "audio");
    EXPECT_EQ(Get(ours, "key"), "AUDIO");
    EXPECT_EQ(Get(ours, "samplerate"), Get(ff, "sample_rate"));
    EXPECT_EQ(Get(ours, "channel"), Get(ff, "channels"));
    EXPECT_EQ(Get(ours, "bitdepth"), Get(ff, "bits_per_sample"));
    // The rate may differ by 1 per cent because ours counts 8 extra bytes of the sound chunk, as
    // the first AIFF row of FormRows shows.
    EXPECT_NEAR(Number(ours, "bitrate"), Number(ff, "bit_rate"), Number(ff, "bit_rate") * 0.01);
    const double seconds = Number(FfprobeFormat(path), "duration");
    EXPECT_NEAR(info.duration, seconds, seconds * 0.001);
}

INSTANTIATE_TEST_SUITE_P(Files, AiffFiles, ::testing::Values("aiff.aiff", "aifc.aifc", "sox.aiff"),
                         [](const auto& p) { return RowName(p.param); });

// An 80-bit floating-point number: the exponent 0x400E less the bias 0x3FFF is 15, and the top 16
// bits of the mantissa, 0xAC44, are then the whole number 44100. The explicit length keeps the
// zero bytes.
std::string Extended44100() { return std::string("\x40\x0E\xAC\x44\0\0\0\0\0\0", 10); }

// The size of 18 is 2 + 4 + 2 + 10, so `rate` must be exactly 10 bytes long.
std::string Comm(uint16_t channels, uint32_t frames, uint16_t bits, const std::string& rate)
{
    return "COMM" + BE32(18) + BE16(channels) + BE32(frames) + BE16(bits) + rate;
}

std::string Form(std::string_view type, const std::string& body)
{
    return "FORM" + BE32(static_cast<uint32_t>(body.size() + 4)) + std::string(type) + body;
}

// A row gives either single fields to look up or the whole entry text. When a message is expected,
// the length and the extra entry are not checked, so their values in such rows mean nothing.
struct FormRow {
    const char* name;
    std::string file;
    uint32_t code;
    const char* container;
    const char* message;
    Fields audio;       // of a machine entry
    const char* entry;  // or the whole entry text
    double duration;
    const char* extra;
};

std::vector<FormRow> FormRows()
{
    // 88200 bytes are 22050 frames of 2 channels and 2 bytes, half a second at 44100. The 8 bytes
    // in front count as part of the chunk, so the expected bit rate is 88208 x 8 / 0.5 = 1411328
    // and not 1411200.
    const std::string ssnd = "SSND" + BE32(8 + 88200) + std::string(8 + 88200, '\0');
    // MThd, format 1, 5 tracks, 480 ticks; a track with a name.
    const std::string midi = "MThd" + BE32(6) + BE16(1) + BE16(5) + BE16(480) + "MTrk" + BE32(20) +
                             std::string("\0\xFF\x03\x09My Song  \0\xFF\x2F\0", 16);
    const std::string midiPlain = "MThd" + BE32(6) + BE16(0) + BE16(1) + BE16(96) + "MTrk" + BE32(4) + std::string("\0\xFF\x2F\0", 4);
    std::string mp3;
    for (int i = 0; i < 10; ++i) {
        // 417 bytes is the whole length of an unpadded 128 kbit/s frame at 44.1 kHz, so the ten
        // frames follow each other without gaps and are counted as 10.
        std::string frame(417, '\0');
        frame.replace(0, 4, "\xFF\xFB\x90\x44");
        mp3 += frame;
    }
    // "TAG" and 125 blanks make the 128 bytes of an ID3v1 tag. As this list is the last thing in
    // the file, they are also the file's last 128 bytes, so both kinds of tag are expected from
    // the one list.
    const std::string info = List("INFO", Chunk("INAM", "Title") + std::string(120, ' ') + "TAG" + std::string(125, ' '));
    // Track 3 with a hexadecimal serial number, a start and a length. A CD has 75 frames a second,
    // so the start 20250 is 270 s, shown as 00:04:30, and the length 1500 is 20 s.
    const std::string cd = LE16(1) + LE16(3) + LE32(0x12345678) + LE32(20250) + LE32(1500) + LE32(0) + LE32(0);
    return {
        {"aiff-odd-chunks", Form("AIFF", "COMT" + BE32(5) + "abcde" + std::string(1, '\0') + Comm(2, 22050, 16, Extended44100()) + ssnd),
         105, "", "", {{"samplerate", "44100"}, {"channel", "2"}, {"bitdepth", "16"}, {"bitrate", "1411328.00"}}, nullptr, 0.5, nullptr},
        {"aiff-without-comm", Form("AIFF", ssnd), 105, "", "[AIFF] COMMチャンクがありません", {}, nullptr, 0, nullptr},
        {"aiff-rate-0", Form("AIFF", Comm(2, 22050, 16, std::string(10, '\0')) + ssnd), 105, "", "", {{"bitrate", "0.00"}}, nullptr, -1.0,
         nullptr},
        {"aiff-frames-0", Form("AIFC", Comm(2, 0, 0, Extended44100()) + ssnd), 105, "", "", {{"bitdepth", ""}}, nullptr, -1.0, nullptr},
        {"wave-without-fmt", Riff("WAVE", Chunk("data", std::string(1000, '\0'))), 101, "RIFF(WAVE)",
         "[RIFF(WAVE)] fmtチャンクがありません", {}, nullptr, 0, nullptr},
        {"wave-2dx9", Riff("WAVE", Chunk("2DX9", std::string(24, '\0')) + Chunk("fmt ", WaveFormatBody(1, 1, 8000, 16000, 2, 16)) +
                                       Chunk("data", std::string(16000, '\0'))),
         101, "RIFF(WAVE-IIDX)", "", {{"samplerate", "8000"}, {"bitrate", "128000.00"}}, nullptr, 1.0, nullptr},
        {"wave-byte-rate-0", Riff("WAVE", Chunk("fmt ", WaveFormatBody(0x11, 1, 8000, 0, 256, 4)) + Chunk("data", std::string(100, '\0'))),
         101, "RIFF(WAVE)", "", {{"codec", "IMA ADPCM"}}, nullptr, -1.0, nullptr},
        {"rmid", Riff("RMID", Chunk("data", midi)), 103, "RIFF(MIDI)", "",
         {{"key", "AUDIO1"}, {"format", "1"}, {"track", "4"}, {"delta", "480"}, {"title", "My Song"}}, nullptr, -1.0, nullptr},
        {"rmid-untitled", Riff("RMID", Chunk("data", midiPlain)), 103, "RIFF(MIDI)", "",
         {{"key", "AUDIO2"}, {"format", "0"}, {"track", "0"}, {"delta", "96"}}, nullptr, -1.0, nullptr},
        {"rmid-without-header", Riff("RMID", Chunk("data", std::string(300, 'x'))), 103, "RIFF(MIDI)", "", {},
         "[MIDI] MThdが見つかりません", -1.0, nullptr},
        {"rmp3", Riff("RMP3", Chunk("data", mp3) + info), 108, "RIFF(RMP3)", "",
         {{"key", "CBR1"}, {"frame", "10"}, {"layer", "III"}}, nullptr, -1.0, "ID3v1 / INFOTAG"},
        {"rmp3-iid3", Riff("RMP3", Chunk("data", mp3) + Chunk("IID3", std::string(128, '\0'))), 108, "RIFF(RMP3)", "",
         {{"key", "CBR1"}}, nullptr, -1.0, "ID3v1"},
        {"cdda", Riff("CDDA", Chunk("fmt ", cd)), 107, "RIFF(CD)", "", {}, "Track03 12345678 00:04:30", 20.0, nullptr},
        {"cdda-without-fmt", Riff("CDDA", Chunk("data", cd)), 107, "RIFF(CD)", "[RIFF(CD)] fmtチャンクがありません", {}, nullptr, 0,
         nullptr},
    };
}

class RiffForms : public ::testing::TestWithParam<FormRow> {};

TEST_P(RiffForms, DescribesEachForm)
{
    const FormRow& row = GetParam();
    TempDir dir;
    const ProbeInfo info = ProbeMachine(dir.write("a.bin", row.file));
    EXPECT_EQ(info.format, row.code);
    EXPECT_STREQ(info.container, row.container);
    EXPECT_STREQ(info.message, row.message);
    // A failed probe must leave no audio entry, and the checks below would have nothing to read.
    if (*row.message != '\0') {
        EXPECT_EQ(info.audioCount, 0);
        return;
    }
    ASSERT_EQ(info.audioCount, 1);
    if (row.entry) {
        EXPECT_STREQ(info.audio[0], row.entry);
    }
    const Fields audio = AudioFields(info);
    for (const auto& [name, value] : row.audio)
        EXPECT_EQ(Get(audio, name), value) << name << " in " << info.audio[0];
    EXPECT_DOUBLE_EQ(info.duration, row.duration);
    if (row.extra) {
        ASSERT_EQ(info.extraCount, 1);
        EXPECT_STREQ(info.extra[0], row.extra);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, RiffForms, ::testing::ValuesIn(FormRows()), [](const auto& p) { return RowName(p.param.name); });

TEST(RiffForms, VideoCdDataIsReadAsAnMpeg1ProgramStream)
{
    const std::string mpeg = FileBytes(MediaFixture("ps-vcd.mpg"));
    // The same stream is probed bare and inside the RIFF wrapper, and the texts and length must be
    // equal, so the wrapper may change nothing but the container's name.
    const std::string file = Riff("CDXA", Chunk("fmt ", std::string(16, '\0')) + "data" +
                                              LE32(static_cast<uint32_t>(mpeg.size() + 4)) + mpeg);
    TempDir dir;
    const ProbeInfo wrapped = ProbeMachine(dir.write("a.dat", file));
    const ProbeInfo plain = ProbeMachine(MediaFixture("ps-vcd.mpg"));
    EXPECT_EQ(wrapped.format, 14u);
    EXPECT_STREQ(wrapped.container, "RIFF(VideoCD)");
    EXPECT_STREQ(wrapped.message, "");
    ASSERT_EQ(wrapped.videoCount, 1);
    ASSERT_EQ(wrapped.audioCount, 1);
    EXPECT_STREQ(wrapped.video[0], plain.video[0]);
    EXPECT_STREQ(wrapped.audio[0], plain.audio[0]);
    EXPECT_DOUBLE_EQ(wrapped.duration, plain.duration);

    // A chunk too short to hold a stream gives the stream's message.
    const ProbeInfo tiny = ProbeMachine(dir.write("b.dat", Riff("CDXA", "data" + LE32(2) + "ab")), 14);
    EXPECT_STREQ(tiny.message, "[MPEG1] シーケンスヘッダが見つかりません");
}

} // namespace
