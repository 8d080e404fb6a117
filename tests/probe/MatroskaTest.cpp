/*
 * Tests the description of Matroska files, from real fixtures and from files put together in
 * memory. Small writer functions nest inside each other, from ids and sizes up to tracks, clusters
 * and a whole segment, so a row can hold one odd element in an otherwise plain file. The expected
 * values come from ffprobe and mkvinfo for the fixtures and from the row itself for built files. A
 * walker over the element tree supplies the offsets for the cut and patched copies, and the block
 * header reader is also tested by itself.
 */
#include "probe/Matroska.h"

#include "probe/ProbeReader.h"
#include "tests/probe/ContainerTestSupport.h"
#include "tests/probe/ProbeTestSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

// A small EBML writer: identifiers as written, sizes in the shortest form.
std::string Id(uint32_t id)
{
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8)
        if ((id >> shift) != 0 || shift == 0)
            out += static_cast<char>((id >> shift) & 0xFF);
    return out;
}

// A length of 0 picks the shortest form. The all-ones value of each length is reserved for an
// unknown size, hence the -1: 126 fits in one byte as FE, but 127 needs two, 40 7F. A given length
// forces a longer form, which must be wide enough for the number, since nothing checks it.
std::string Size(uint64_t n, int length = 0)
{
    if (length == 0)
        for (length = 1; length < 8 && n >= (uint64_t{1} << (7 * length)) - 1; ++length) {
        }
    std::string out;
    for (int i = length - 1; i >= 0; --i)
        out += static_cast<char>((n >> (8 * i)) & 0xFF);
    // The marker bit in the first byte tells the length: 0x80 for one byte, 0x40 for two, down to
    // 0x01 for eight.
    out[0] = static_cast<char>(static_cast<uint8_t>(out[0]) | (0x80 >> (length - 1)));
    return out;
}

std::string El(uint32_t id, const std::string& body) { return Id(id) + Size(body.size()) + body; }

std::string UInt(uint32_t id, uint64_t value)
{
    // The do loop writes at least one byte, so a value of 0 becomes a body of one zero byte and
    // not an empty element. The row with a time scale of 0 depends on that.
    std::string body;
    do {
        body.insert(body.begin(), static_cast<char>(value & 0xFF));
        value >>= 8;
    } while (value != 0);
    return El(id, body);
}

std::string Float(uint32_t id, double value)
{
    // The bits are copied unchanged and written high byte first, which lets a NaN reach the file
    // as it is.
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    std::string body;
    for (int i = 7; i >= 0; --i)
        body += static_cast<char>((bits >> (8 * i)) & 0xFF);
    return El(id, body);
}

std::string Text(uint32_t id, const std::string& text) { return El(id, text); }

const std::string kHeader = El(0x1A45DFA3, Text(0x4282, "matroska"));

// A negative scale and a duration of 0 leave their elements out altogether, so a row can tell an
// absent scale from one written as 0.
std::string Info(double duration, int64_t scale = -1)
{
    std::string body;
    if (scale >= 0)
        body += UInt(0x2AD7B1, static_cast<uint64_t>(scale));
    if (duration != 0.0)  // NaN included
        body += Float(0x4489, duration);
    return El(0x1549A966, body);
}

// No track type is written, so what a row expects must follow from the codec id and the elements
// in `more`.
std::string Track(uint64_t number, const std::string& codecId, const std::string& more = {})
{
    return El(0xAE, UInt(0xD7, number) + Text(0x86, codecId) + more);
}

std::string Audio(double rate, uint64_t channels, uint64_t depth = 16)
{
    return El(0xE1, Float(0xB5, rate) + UInt(0x9F, channels) + UInt(0x6264, depth));
}

std::string SimpleBlock(uint64_t track, uint8_t flags, const std::string& laces, const std::string& frames)
{
    // The track number uses the same form as a size, so track 1 is 0x81. Two bytes of timecode and
    // the flags follow. The explicit length keeps the two zero bytes, which would otherwise end
    // the literal.
    return El(0xA3, Size(track) + std::string("\0\0", 2) + static_cast<char>(flags) + laces + frames);
}

std::string Cluster(const std::string& blocks) { return El(0x1F43B675, UInt(0xE7, 0) + blocks); }

std::string Segment(const std::string& body) { return kHeader + El(0x18538067, body); }

// Three MPEG-1 Layer III frames of 128 kbit/s at 44.1 kHz.
std::string Mp3Frame()
{
    // 144 * 128000 / 44100 is 417.96, and without the padding bit the frame is cut to 417 bytes.
    // The lace sizes further down repeat this number.
    std::string frame(417, '\0');
    frame[0] = '\xFF';
    frame[1] = '\xFB';
    frame[2] = '\x90';
    frame[3] = '\x44';
    return frame;
}

// Joins three Vorbis packets in the way a track's private data holds them. The comment packet
// begins with 7 fixed bytes, so commentSize must be at least 7 or the subtraction wraps.
std::string VorbisPrivate(std::size_t commentSize)
{
    ByteBuilder id;
    id.U8(1).Text("vorbis").LE32(0).U8(2).LE32(44100).LE32(0).LE32(128000).LE32(0).U8(0xB8).U8(1);
    const std::string comment = "\x03vorbis" + std::string(commentSize - 7, 'c');
    const std::string setup = "\x05vorbis" + std::string(20, 's');
    std::string laces;
    // A size is a run of FF bytes and a final byte below 255: 300 becomes FF 2D, while the 30-byte
    // first packet needs one byte. An exact multiple of 255 still needs its closing 0, which is
    // why the loop runs on >= 255.
    for (std::size_t size : {id.Size(), comment.size()}) {
        for (; size >= 255; size -= 255)
            laces += '\xFF';
        laces += static_cast<char>(size);
    }
    // The leading 2 is the packet count less one. The third packet has no size, as it takes what
    // is left.
    return std::string("\x02", 1) + laces + id.Get() + comment + setup;
}

// Lists every element between two offsets and goes down into the known container elements. The
// list is shared by all levels, so the limit of 4000 holds for the whole file, and nesting stops
// at depth 8. An unreadable id or size ends the current level only.
void ElementBoundaries(CProbeReader& reader, uint64_t from, uint64_t to, std::vector<Boundary>& out, int depth)
{
    static const uint32_t masters[] = {0x1A45DFA3, 0x18538067, 0x1549A966, 0x1654AE6B, 0xAE, 0xE0, 0xE1,
                                       0x1F43B675, 0xA0, 0x1043A770, 0x45B9, 0xB6};
    for (uint64_t pos = from; pos < to && out.size() < 4000;) {
        // The seek is needed in every round, because a descent into a child leaves the reader
        // somewhere else.
        reader.Seek(static_cast<int64_t>(pos), 0);
        uint32_t id = 0;
        uint64_t size = 0;
        if (!ReadEbmlId(reader, id))
            break;
        const uint64_t sizeAt = reader.Tell();
        if (!ReadEbmlSize(reader, size))
            break;
        const uint64_t body = reader.Tell();
        // Recorded before the size is checked, so an element that runs past its parent is still
        // listed although the walk stops there.
        out.push_back({pos, sizeAt, static_cast<int>(body - sizeAt), true});
        bool master = false;
        for (uint32_t m : masters)
            master = master || m == id;
        // Testing the body's start first keeps the subtraction from wrapping below zero.
        if (body > to || size > to - body)
            break;
        if (master && depth < 8)
            ElementBoundaries(reader, body, body + size, out, depth + 1);
        pos = body + size;
    }
}

std::vector<FixtureRow> MatroskaRows()
{
    const std::vector<FieldCompare> picture = {{"width", "width", 0}, {"height", "height", 0}, {"framerate", "avg_frame_rate", 0.01}};
    const std::vector<FieldCompare> sound = {{"samplerate", "sample_rate", 0}, {"channel", "channels", 0}};
    const std::vector<FieldCompare> deep = {{"samplerate", "sample_rate", 0}, {"channel", "channels", 0}, {"bitdepth", "bits_per_raw_sample", 0}};
    // Files with both kinds of stream appear once for video and once for audio. PCM compares its
    // depth with another ffprobe field than FLAC does.
    return {
        {"mkv-h264-aac.mkv", ProbeList::Video, 0, "video", 0, {{"codec", "H.264"}, {"profile", "High@1.2"}}, picture, 0.05},
        {"mkv-h264-aac.mkv", ProbeList::Audio, 0, "audio", 0, {{"key", "AUDIO1"}}, sound, -1},
        {"mkv-mpeg2-ac3.mkv", ProbeList::Video, 0, "video", 0, {}, picture, 0.05},
        {"mkv-mpeg2-ac3.mkv", ProbeList::Audio, 0, "audio", 0, {{"key", "AUDIO"}, {"bitrate", "192000.00"}}, sound, -1},
        {"mkv-mpeg1-mp3.mkv", ProbeList::Video, 0, "video", 0, {}, picture, 0.05},
        {"mkv-mpeg1-mp3.mkv", ProbeList::Audio, 0, "audio", 0, {{"layer", "III"}}, {{"samplerate", "sample_rate", 0}}, -1},
        {"mkv-theora-vorbis.mkv", ProbeList::Video, 0, "video", 0, {{"codec", "Theora 3.2.1"}, {"frame", "0"}}, picture, 0.05},
        {"mkv-theora-vorbis.mkv", ProbeList::Audio, 0, "audio", 0, {{"key", "VORBIS"}}, sound, -1},
        {"mkv-mpeg4-dts.mkv", ProbeList::Audio, 0, "audio", 0, {{"endian", "16BitBE"}}, sound, 0.05},
        {"mka-flac.mka", ProbeList::Audio, 0, "audio", 0, {{"codec", "FLAC"}}, deep, 0.05},
        {"mka-pcm.mka", ProbeList::Audio, 0, "audio", 0, {{"codec", "PCM(LE)"}}, {{"samplerate", "sample_rate", 0}, {"channel", "channels", 0}, {"bitdepth", "bits_per_sample", 0}}, 0.05},
        {"mka-tta.mka", ProbeList::Audio, 0, "audio", 0, {{"codec", "TTA"}}, sound, 0.05},
        {"mka-wavpack.mka", ProbeList::Audio, 0, "audio", 0, {{"version", "4"}, {"hybrid", "Lossless"}, {"codec", "PCM"}}, sound, 0.05},
        {"mka-wavpack-hybrid.mka", ProbeList::Audio, 0, "audio", 0, {{"version", "4"}, {"hybrid", "Lossy"}}, sound, 0.05},
        {"mkv-xvid.mkv", ProbeList::Video, 0, "video", 0, {}, {{"width", "width", 0}, {"height", "height", 0}}, 0.05},
        {"mkv-real.mkv", ProbeList::Video, 0, "video", 0, {{"codec", "RealVideo G2"}}, {{"width", "width", 0}, {"height", "height", 0}}, 0.05},
        {"mkv-real.mkv", ProbeList::Audio, 0, "audio", 0, {{"codec", "RealAudio 1.0 (14.4)"}}, sound, -1},
        {"video.mkv", ProbeList::Audio, 0, "audio", 0, {{"key", "VORBIS"}}, sound, 0.05},
    };
}

class MatroskaFixture : public ::testing::TestWithParam<FixtureRow> {};

TEST_P(MatroskaFixture, AgreesWithFfprobe) { CheckFixtureRow(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Rows, MatroskaFixture, ::testing::ValuesIn(MatroskaRows()), [](const auto& p) {
    // The list number is part of the name because a file can appear for video and for audio, and
    // googletest requires the names of a suite's instances to be unique.
    return RowName(std::string(p.param.file) + "_" + std::to_string(static_cast<int>(p.param.list)));
});

TEST(MatroskaFixtures, SubtitlesChaptersAndElevenAudioTracks)
{
    const ProbeInfo subtitles = ProbeMachine(FixturePath("mkv-subtitles.mkv"));
    ASSERT_EQ(subtitles.extraCount, 1);
    EXPECT_STREQ(subtitles.extra[0], "Chapter(4) / UTF8(2)");
    // mkvinfo counts the same chapters and subtitle tracks.
    const ChildResult info = RunChild({"/usr/bin/mkvinfo", FixturePath("mkv-subtitles.mkv")});
    std::size_t atoms = 0, texts = 0;
    for (std::size_t at = info.out.find("Chapter atom"); at != std::string::npos; at = info.out.find("Chapter atom", at + 1))
        ++atoms;
    for (std::size_t at = info.out.find("S_TEXT/UTF8"); at != std::string::npos; at = info.out.find("S_TEXT/UTF8", at + 1))
        ++texts;
    // These counts check the fixture itself, so a replaced file shows up here and not as a wrong
    // result of the probe.
    EXPECT_EQ(atoms, 4u);
    EXPECT_EQ(texts, 2u);
    // mkvmerge writes a chapter's hidden flag before its display: of three
    // chapters, the first hidden, two are counted.
    const ProbeInfo hidden = ProbeMachine(FixturePath("mka-hidden-chapter.mka"));
    ASSERT_EQ(hidden.extraCount, 1);
    EXPECT_STREQ(hidden.extra[0], "Chapter(2)");
    const std::string hiddenInfo = RunChild({"/usr/bin/mkvinfo", FixturePath("mka-hidden-chapter.mka")}).out;
    EXPECT_NE(hiddenInfo.find("Chapter flag hidden: 1"), std::string::npos) << hiddenInfo;
    // Makes sure that the fixture really has the hidden flag ahead of the display, the order this
    // case is about.
    EXPECT_LT(hiddenInfo.find("Chapter flag hidden: 1"), hiddenInfo.find("Chapter display")) << hiddenInfo;
    const ProbeInfo eleven = ProbeMachine(FixturePath("mkv-eleven.mkv"));
    // The eleventh audio track is dropped at the limit of ten, without harm to the video entry.
    EXPECT_EQ(eleven.audioCount, 10);
    EXPECT_EQ(eleven.videoCount, 1);
    EXPECT_STREQ(eleven.container, "Matroska");
    const ProbeInfo xvid = ProbeMachine(FixturePath("mkv-xvid.mkv"));
    EXPECT_TRUE(Get(VideoFields(xvid), "codec").starts_with("XviD")) << xvid.video[0];
    const ProbeInfo asp = ProbeMachine(FixturePath("mkv-mpeg4-dts.mkv"));
    ASSERT_EQ(asp.extraCount, 1);
    EXPECT_STREQ(asp.extra[0], "未対応のCodecID V_MPEG4/ISO/ASP");
}

// When a message is expected, only the message and the container name are checked and the other
// values are placeholders. An empty audio list asks nothing of the audio entry, but an empty
// extras list demands that there are none.
struct WriterRow {
    const char* name;
    std::string file;
    const char* message;
    double duration;
    std::vector<std::string> audio;  // "field=value" of the first audio entry
    std::vector<std::string> extras;
};

std::vector<WriterRow> WriterRows()
{
    const std::string frames = Mp3Frame() + Mp3Frame() + Mp3Frame();
    const std::string mp3 = Track(1, "A_MPEG/L3", Audio(44100, 2));
    const std::string tracks = El(0x1654AE6B, mp3);
    // The first lace byte is the frame count less one, so 2 means three frames. Each of the first
    // two sizes is FF A2 = 255 + 162 = 417; the third is whatever remains.
    const std::string xiph = SimpleBlock(1, 0x82, std::string("\x02\xFF\xA2\xFF\xA2", 5), frames);
    // Fixed lacing writes only the frame count, as all frames have the same size.
    const std::string fixed = SimpleBlock(1, 0x84, std::string("\x02", 1), frames);
    // The first size is 41 A1, which without its marker is 0x1A1 = 417. The second is a signed
    // difference: 5F FF holds 8191, and less the bias of 8191 that is 0, so again 417.
    const std::string ebml = SimpleBlock(1, 0x86, std::string("\x02\x41\xA1\x5F\xFF", 5), frames);
    const std::string plain = SimpleBlock(1, 0x80, "", frames);
    // Writes the hidden flag, when asked for, ahead of the display. Other orders have to be built
    // by hand, as below.
    auto chapter = [](bool hidden, bool display, const std::string& nested = {}) {
        return El(0xB6, UInt(0x73C4, 1) + (hidden ? UInt(0x98, 1) : std::string()) + (display ? El(0x80, Text(0x85, "x")) : std::string()) +
                            nested);
    };
    // Only the two middle chapters count: the first and last are hidden, one with a display and
    // one without.
    const std::string chapters = El(0x1043A770, El(0x45B9, chapter(true, true) + chapter(false, true) + chapter(false, true) + chapter(true, false)));
    // A hidden chapter first, the hidden flag behind the displays, a chapter
    // shown in two languages, a flag of 0, and chapters nested in another.
    const std::string twoDisplays = El(0xB6, El(0x80, Text(0x85, "en")) + El(0x80, Text(0x85, "ja")));
    const std::string flagAfter = El(0xB6, El(0x80, Text(0x85, "x")) + UInt(0x98, 1));
    const std::string flagZero = El(0xB6, UInt(0x98, 0) + El(0x80, Text(0x85, "x")));
    const std::string orders = El(0x1043A770, El(0x45B9, chapter(true, true) + flagAfter + twoDisplays + flagZero +
                                                                   chapter(false, true, chapter(true, true) + chapter(false, true))));
    // 40 characters, more than the 31 that the message about an unsupported codec keeps.
    std::string longId(40, 'Q');
    longId.replace(0, 2, "V_");
    ByteBuilder avc;
    avc.U8(1).U8(77).U8(0).U8(31);
    // The private data claims 2^40 bytes but holds four. A probe that took the claimed size as a
    // buffer length would fail here; the row expects an ordinary result.
    const std::string hugePrivate = Track(1, "V_MPEG4/ISO/AVC", Id(0x63A2) + Size((uint64_t{1} << 40), 8) + avc.Get());
    // Durations are counted in units of the time scale, given in nanoseconds. An absent scale and
    // a scale of 0 both act as 1000000, so 90000 units are 90 seconds. With Cues ahead of the
    // cluster the values come from the track alone and no layer is expected. A first byte of 08
    // announces a five-byte id, which ends the reading, so the tracks behind it are not found. A
    // lone PGS track gives one extra entry with empty text.
    return {
        {"xiph-lacing", Segment(Info(2000.0) + tracks + Cluster(xiph)), "", 2.0, {"layer=III", "samplerate=44100"}, {}},
        {"fixed-lacing", Segment(Info(2000.0) + tracks + Cluster(fixed)), "", 2.0, {"layer=III"}, {}},
        {"ebml-lacing", Segment(Info(2000.0) + tracks + Cluster(ebml)), "", 2.0, {"layer=III"}, {}},
        {"no-lacing", Segment(Info(2000.0) + tracks + Cluster(plain)), "", 2.0, {"layer=III"}, {}},
        {"cues-first", Segment(Info(2000.0) + tracks + El(0x1C53BB6B, UInt(0xBB, 0)) + Cluster(plain)), "", 2.0,
         {"codec=MPEG-Audio", "samplerate=44100", "channel=2"}, {}},
        {"header-longer-than-block", Segment(Info(2000.0) + tracks + Cluster(SimpleBlock(1, 0x82, std::string("\x09\xFF\xFF", 3), ""))), "", 2.0,
         {"codec=MPEG-Audio"}, {}},
        {"no-duration", Segment(Info(0.0) + tracks + Cluster(plain)), "", -1.0, {"layer=III"}, {}},
        {"scale-0", Segment(Info(90000.0, 0) + tracks), "", 90.0, {"codec=MPEG-Audio"}, {}},
        {"scale-absent", Segment(Info(90000.0) + tracks), "", 90.0, {}, {}},
        {"scale-1ms", Segment(Info(500.0, 1000000) + tracks), "", 0.5, {}, {}},
        {"nan-duration", Segment(Info(std::numeric_limits<double>::quiet_NaN()) + tracks), "", -1.0, {}, {}},
        {"pcm-little", Segment(Info(1000.0) + El(0x1654AE6B, Track(1, "A_PCM/INT/LIT", Audio(48000, 6, 24)))), "", 1.0,
         {"codec=PCM(LE)", "samplerate=48000", "channel=6", "bitdepth=24"}, {}},
        {"pcm-big", Segment(Info(1000.0) + El(0x1654AE6B, Track(1, "A_PCM/INT/BIG", Audio(44100, 2)))), "", 1.0, {"codec=PCM(BE)"}, {}},
        {"pcm-float", Segment(Info(1000.0) + El(0x1654AE6B, Track(1, "A_PCM/FLOAT/IEEE", Audio(44100, 2, 32)))), "", 1.0, {"codec=PCM(Float)"}, {}},
        {"pcm-short", Segment(Info(1000.0) + El(0x1654AE6B, Track(1, "A_PCM/", Audio(44100, 2)))), "", 1.0, {"codec=PCM"}, {}},
        {"aac-old-id", Segment(Info(1000.0) + El(0x1654AE6B, Track(1, "A_AAC/MPEG4/LC/SBR", Audio(44100, 2)))), "", 1.0,
         {"codec=MPEG4-AAC(LC/SBR)"}, {}},
        {"nan-rate", Segment(Info(1000.0) + El(0x1654AE6B, Track(1, "A_FLAC", Audio(std::numeric_limits<double>::quiet_NaN(), 2)))), "", 1.0,
         {"codec=FLAC", "samplerate=0"}, {}},
        {"vorbis-long-comment", Segment(Info(1000.0) + El(0x1654AE6B, Track(1, "A_VORBIS", Audio(44100, 2) + El(0x63A2, VorbisPrivate(300))))), "", 1.0,
         {"samplerate=44100", "channel=2", "bitratemode=QB"}, {}},
        {"vp8", Segment(Info(1000.0) + El(0x1654AE6B, Track(1, "V_VP8"))), "", 1.0, {}, {"未対応のCodecID V_VP8"}},
        {"codec-id-cut", Segment(Info(1000.0) + El(0x1654AE6B, Track(1, longId))), "", 1.0, {}, {"未対応のCodecID " + longId.substr(0, 31)}},
        {"huge-private", Segment(Info(1000.0) + El(0x1654AE6B, hugePrivate)), "", 1.0, {}, {}},
        {"hidden-chapters", Segment(Info(1000.0) + tracks + chapters), "", 1.0, {}, {"Chapter(2)"}},
        {"hidden-flag-in-any-order", Segment(Info(1000.0) + tracks + orders), "", 1.0, {}, {"Chapter(5)"}},
        {"only-hidden", Segment(Info(1000.0) + tracks + El(0x1043A770, El(0x45B9, chapter(true, false)))), "", 1.0, {}, {}},
        {"pgs-only", Segment(Info(1000.0) + El(0x1654AE6B, Track(1, "S_HDMV/PGS"))), "", 1.0, {}, {""}},
        {"two-subtitle-kinds", Segment(Info(1000.0) + El(0x1654AE6B, Track(1, "S_TEXT/ASS") + Track(2, "S_VOBSUB") + Track(3, "S_TEXT/ASS"))), "", 1.0,
         {}, {"ASS(2) / VobSub(1)"}},
        {"no-track", Segment(Info(1000.0) + Cluster(plain)), "[Matroska] TrackEntryが1つもありません", 0.0, {}, {}},
        {"five-byte-id", Segment(Info(1000.0) + std::string("\x08\x01\x02\x03\x04\x81\x00", 7) + tracks), "[Matroska] TrackEntryが1つもありません", 0.0, {}, {}},
    };
}

class MatroskaWriter : public ::testing::TestWithParam<WriterRow> {};

TEST_P(MatroskaWriter, DescribesTheTracks)
{
    const WriterRow& row = GetParam();
    const ProbeInfo info = ProbeBytes("a.mkv", row.file);
    EXPECT_STREQ(info.message, row.message);
    EXPECT_STREQ(info.container, "Matroska");
    if (*row.message != '\0')
        return;
    EXPECT_DOUBLE_EQ(info.duration, row.duration);
    if (!row.audio.empty()) {
        ASSERT_GE(info.audioCount, 1);
        const Fields audio = AudioFields(info);
        for (const std::string& pair : row.audio) {
            const std::size_t eq = pair.find('=');
            EXPECT_EQ(Get(audio, pair.substr(0, eq)), pair.substr(eq + 1)) << pair << " in " << info.audio[0];
        }
    }
    // The count has to match before the loop, which reads as many entries as the row lists.
    ASSERT_EQ(info.extraCount, static_cast<int>(row.extras.size()));
    for (std::size_t i = 0; i < row.extras.size(); ++i)
        EXPECT_EQ(info.extra[i], row.extras[i]);
}

INSTANTIATE_TEST_SUITE_P(Rows, MatroskaWriter, ::testing::ValuesIn(WriterRows()), [](const auto& p) { return RowName(p.param.name); });

TEST(MatroskaTracks, AvcThenAacInTrackOrder)
{
    ByteBuilder avc;
    avc.U8(1).U8(100).U8(0).U8(41).Bytes({0xFF, 0xE0, 0x00});
    // The default duration is in nanoseconds per frame: 1000000000 / 40000000 = 25 frames per
    // second.
    const std::string video = Track(1, "V_MPEG4/ISO/AVC", El(0xE0, UInt(0xB0, 1280) + UInt(0xBA, 720)) + UInt(0x23E383, 40000000) + El(0x63A2, avc.Get()));
    // 11 90 reads as object type 2, rate index 3 and two channels; index 3 is 48000 Hz.
    const std::string audio = Track(2, "A_AAC", Audio(48000, 2) + El(0x63A2, std::string("\x11\x90", 2)));
    const ProbeInfo info = ProbeBytes("a.mkv", Segment(Info(1000.0) + El(0x1654AE6B, video + audio)));
    ASSERT_EQ(info.videoCount, 1);
    ASSERT_EQ(info.audioCount, 1);
    const Fields v = VideoFields(info);
    EXPECT_EQ(Get(v, "profile"), "High@4.1");
    EXPECT_EQ(Get(v, "width"), "1280");
    EXPECT_EQ(Get(v, "framerate"), "25.00");
    EXPECT_EQ(Get(AudioFields(info), "samplerate"), "48000");
    EXPECT_EQ(Get(AudioFields(info), "key"), "AUDIO1");

    // A DefaultDuration of 0 gives no frame rate.
    const std::string still = Track(1, "V_MPEG4/ISO/AVC", UInt(0x23E383, 0) + El(0x63A2, avc.Get()));
    EXPECT_EQ(Get(VideoFields(ProbeBytes("a.mkv", Segment(El(0x1654AE6B, still)))), "framerate"), "0.00");
}

TEST(MatroskaWavPack, ACorrectionFileBesideANameWithoutADot)
{
    ByteBuilder frame;
    // Inside Matroska the block lacks its signature and most of its header: only the sample count,
    // the flags and a checksum remain. The sub-block's 22 words are 44 bytes, 36 up to the sample
    // size and the 8 zeros of the next line.
    frame.LE32(44100).LE32(0x8).LE32(0).U8(0x21).U8(22).Text("RIFF").LE32(0).Text("WAVEfmt ").LE32(16);
    frame.LE16(1).LE16(2).LE32(44100).LE32(176400).LE16(4).LE16(16).Zeros(8);
    const std::string file = Segment(Info(1000.0) + El(0x1654AE6B, Track(1, "A_WAVPACK4", Audio(44100, 2))) +
                                     Cluster(SimpleBlock(1, 0x80, "", frame.Get())));
    TempDir dir;
    // Probed before the correction file exists; the second probe reads the same unchanged movie,
    // so the difference comes from the neighbour alone.
    const ProbeInfo lonely = ProbeMachine(dir.write("movie", file));
    EXPECT_EQ(Get(AudioFields(lonely), "version"), "4");
    EXPECT_EQ(Get(AudioFields(lonely), "hybrid"), "Lossy");
    dir.write("movie.wvc", "correction");
    const ProbeInfo beside = ProbeMachine(dir.path() + "/movie");
    EXPECT_EQ(Get(AudioFields(beside), "version"), "4(Hybrid)");
    EXPECT_EQ(Get(AudioFields(beside), "samplerate"), "44100");
    // The bit rate is that of the PCM described in the RIFF header, 44100 * 2 * 16.
    EXPECT_EQ(Get(AudioFields(beside), "bitrate"), "1411200.00");
}

// The return value is the lacing kind from the two flag bits under mask 0x06: 0 none, 1 Xiph, 2
// fixed, 3 EBML. The reader must then stand on the first frame, or the codec's header would be
// read from the wrong place.
TEST(MatroskaBlocks, SkipBlockHeaderLeavesTheReaderAtTheFirstFrame)
{
    struct Row {
        std::string block;
        int lacing;
        uint64_t header;
    };
    // The common part is 4 bytes. Xiph adds the count, FF FF 10 for a size of 526 and 05, so 9.
    // Fixed adds the count alone, so 5. EBML adds the count, the two-byte size 41 A1 and the
    // one-byte difference 9F, which is 31 - 63 = -32, so 8.
    const Row rows[] = {{std::string("\x81\0\0\x80", 4) + "data", 0, 4},
                        {std::string("\x81\0\0\x82\x02\xFF\xFF\x10\x05", 9) + "data", 1, 9},
                        {std::string("\x81\0\0\x84\x03", 5) + "data", 2, 5},
                        {std::string("\x81\0\0\x86\x02\x41\xA1\x9F", 8) + "data", 3, 8}};
    for (const Row& r : rows) {
        TempDir dir;
        CProbeReader reader;
        ASSERT_TRUE(reader.Open(dir.write("b", r.block)));
        EXPECT_EQ(SkipBlockHeader(reader), r.lacing);
        EXPECT_EQ(reader.Tell(), r.header);
    }
}

class MatroskaCopies : public ::testing::TestWithParam<const char*> {};

TEST_P(MatroskaCopies, CutAndPatchedCopiesProbeInTime)
{
    const std::string bytes = ReadFileForTest(FixturePath(GetParam()));
    ASSERT_FALSE(bytes.empty());
    std::vector<Boundary> boundaries;
    CProbeReader reader;
    ASSERT_TRUE(reader.Open(FixturePath(GetParam())));
    // The walk runs on the fixture's own file, so its offsets fit the bytes loaded above.
    ElementBoundaries(reader, 0, bytes.size(), boundaries, 0);
    // A walk that broke off early would leave hardly any places to cut, and the test would pass
    // without trying much.
    ASSERT_GT(boundaries.size(), 10u);
    ProbeCutAndPatchedCopies("copy.mkv", bytes, boundaries);
}

// The chosen fixtures cover different codecs, subtitles and chapters, so that damage reaches the
// different readers.
INSTANTIATE_TEST_SUITE_P(Fixtures, MatroskaCopies,
                         ::testing::Values("mkv-h264-aac.mkv", "mkv-subtitles.mkv", "mkv-theora-vorbis.mkv", "mkv-mpeg2-ac3.mkv",
                                           "mka-wavpack.mka", "mkv-real.mkv", "mkv-xvid.mkv"),
                         [](const auto& p) { return RowName(p.param); });

} // namespace
