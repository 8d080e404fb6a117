// The Flash Video analyser on files ffmpeg writes at test time, compared with
// ffprobe, and on built tags for the metadata, time-stamp and AMF edge cases.
#include "probe/FlashVideo.h"

#include "tests/probe/MediaFixtures.h"
#include "tests/probe/ProbeTestSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

#include "tests/probe/ContainerTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

// Stops after the nine header bytes. The four-byte previous-tag size that comes next in an FLV
// file is written by Tag, so a file is built by appending Tag results to this string.
std::string FlvHeader() { return ByteBuilder().Text("FLV").U8(1).U8(5).BE32(9).Get(); }

// Puts 15 bytes in front of the data: four for the previous-tag size, left at zero, then the
// eleven-byte tag header. The data is appended unchanged, so it must already start with the codec
// byte or the AMF marker.
std::string Tag(int type, uint32_t stamp, const std::string& data)
{
    ByteBuilder b;
    b.BE32(0).U8(static_cast<uint8_t>(type));
    // The size field has 24 bits, high byte first, and counts only the data, not the 15 bytes
    // around it.
    b.U8(static_cast<uint8_t>(data.size() >> 16)).U8(static_cast<uint8_t>(data.size() >> 8)).U8(static_cast<uint8_t>(data.size()));
    // FLV stores the low 24 bits of the time stamp first and bits 24 to 31 in an extension byte
    // behind them. 20000000 is 0x01312D00 and is written as 31 2D 00 01.
    b.U8(static_cast<uint8_t>(stamp >> 16)).U8(static_cast<uint8_t>(stamp >> 8)).U8(static_cast<uint8_t>(stamp)).U8(static_cast<uint8_t>(stamp >> 24));
    b.U8(0).U8(0).U8(0);
    return b.Get() + data;
}

// An AMF number is the type byte 0 and the eight bytes of an IEEE double, nine bytes in all.
std::string AmfNumber(double v)
{
    uint64_t bits;
    // Copying the bytes gives the bit pattern without reading a double through an integer pointer,
    // which the language does not allow.
    std::memcpy(&bits, &v, sizeof bits);
    ByteBuilder b;
    b.U8(0);
    // Shifting from the top byte down gives big-endian output whatever the byte order of the host;
    // 1.0 begins 3F F0.
    for (int i = 7; i >= 0; --i)
        b.U8(static_cast<uint8_t>(bits >> (8 * i)));
    return b.Get();
}

// The key is a bare 16-bit length and its letters, with no type byte. The value is appended as it
// is, so it must bring its own type byte, as AmfNumber does.
std::string Property(const std::string& name, const std::string& value)
{
    return ByteBuilder().BE16(static_cast<uint16_t>(name.size())).Text(name).Get() + value;
}

// onMetaData with an ECMA array of the given properties.
std::string MetaData(const std::vector<std::pair<std::string, double>>& values)
{
    // Type 2 is a string with a 16-bit length, here the ten letters of the event name. Type 8
    // opens the array, and its 32-bit count agrees with the pairs written below.
    std::string body = ByteBuilder().U8(2).BE16(10).Text("onMetaData").U8(8).BE32(static_cast<uint32_t>(values.size())).Get();
    for (const auto& [name, v] : values)
        body += Property(name, AmfNumber(v));
    // An empty key followed by type 9 closes the array.
    return body + ByteBuilder().Bytes({0, 0, 9}).Get();
}

// An H.263 picture header with size code 5 (320x240).
std::string H263Code5()
{
    // Start code, version 0, temporal reference 0, size code 101.
    return "\x22" + BitsToBytes("00000000 00000000 1 00000 00000000 101 0000000") + std::string(6, '\0');
}

// Passes the format code 26 along, the one detection gives for an FLV head, so that the Flash
// analyser also gets files whose signature or version is wrong.
ProbeInfo ProbeFlv(const std::string& bytes)
{
    TempDir dir;
    return ProbeMachine(dir.write("a.flv", bytes), 26);
}

// The code is only a label in the failure messages; ffmpeg chooses the one in the picture header
// from the size.
struct SizeRow {
    const char* size;
    int code;
};

TEST(FlashVideoFixtures, H263PictureSizeCodesAgreeWithFfprobe)
{
    TempDir dir;
    // Codes 5 and 3 stand for fixed sizes. Code 0 carries width and height in one byte each, which
    // is enough for 200x100, while 400 is above 255 and needs the 16-bit fields of code 1.
    const SizeRow rows[] = {{"320x240", 5}, {"176x144", 3}, {"200x100", 0}, {"400x300", 1}};
    for (const SizeRow& row : rows) {
        const std::string path = dir.file(std::string("h263-") + row.size + ".flv");
        // Without metadata the size can only come from the picture header. At 25 frames a second,
        // 0.4 s gives ten frames 40 ms apart, so the last tag is stamped 9 * 40 = 360 ms.
        ASSERT_TRUE(MakeWithFfmpeg({"-f", "lavfi", "-i", std::string("testsrc=size=") + row.size + ":rate=25:duration=0.4",
                                    "-c:v", "flv1", "-flvflags", "no_metadata"},
                                   path));
        const ProbeInfo info = ProbeMachine(path);
        // An empty message means that the analysis succeeded; with any other text the comparisons
        // below would only add noise.
        ASSERT_STREQ(info.message, "") << row.size;
        EXPECT_STREQ(info.container, "FlashVideo");
        const Fields ours = VideoFields(info);
        const Fields theirs = FfprobeStream(path, "video");
        EXPECT_EQ(Get(ours, "key"), "FLV");
        EXPECT_EQ(Get(ours, "codec"), "Sorenson H.263");
        EXPECT_EQ(Get(ours, "width"), Get(theirs, "width")) << row.size << " code " << row.code;
        EXPECT_EQ(Get(ours, "height"), Get(theirs, "height")) << row.size << " code " << row.code;
        // Without metadata the length is the last tag's time stamp.
        EXPECT_NEAR(info.duration, 0.36, 0.001) << row.size;
    }
}

struct AudioRow {
    std::vector<std::string> args;
    const char* codec;
    int rate;  // expected #samplerate#
    int channels;
};

TEST(FlashVideoFixtures, AudioCodecsRatesAndChannels)
{
    TempDir dir;
    const std::vector<AudioRow> rows = {
        // Sound format 3 (little-endian PCM) has no name of its own.
        {{"-ar", "22050", "-c:a", "pcm_s16le"}, "Unknown(3)", 22050, 1},
        {{"-ar", "22050", "-c:a", "adpcm_swf"}, "ADPCM", 22050, 1},
        {{"-ar", "44100", "-c:a", "pcm_u8"}, "PCM", 44100, 1},
        {{"-ar", "22050", "-c:a", "nellymoser"}, "Nellymoser", 22050, 1},
        {{"-ar", "48000", "-ac", "2", "-c:a", "aac"}, "AAC", 48000, 2},
    };
    int n = 0;
    for (const AudioRow& row : rows) {
        const std::string path = dir.file("audio" + std::to_string(n++) + ".flv");
        std::vector<std::string> args = {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=0.5"};
        // ffmpeg applies options to the file named after them, so the codec and rate have to
        // follow the input to act on the output.
        args.insert(args.end(), row.args.begin(), row.args.end());
        args.insert(args.end(), {"-f", "flv"});
        ASSERT_TRUE(MakeWithFfmpeg(args, path)) << row.codec;
        const ProbeInfo info = ProbeMachine(path);
        // Stops here when no entry was written, since the fields below are read from it.
        ASSERT_EQ(info.audioCount, 1) << row.codec;
        const Fields ours = AudioFields(info);
        const Fields theirs = FfprobeStream(path, "audio");
        EXPECT_EQ(Get(ours, "codec"), row.codec);
        // Checked against the table and then against ffprobe. The 48000 of the AAC row cannot come
        // from the two-bit rate in the tag, which ends at 44100.
        EXPECT_EQ(Get(ours, "samplerate"), std::to_string(row.rate)) << row.codec;
        EXPECT_EQ(Get(ours, "samplerate"), Get(theirs, "sample_rate")) << row.codec;
        EXPECT_EQ(Get(ours, "channel"), Get(theirs, "channels")) << row.codec;
        EXPECT_NEAR(info.duration, Number(FfprobeFormat(path), "duration"), 0.1) << row.codec;
    }
}

// The layer field comes from the general MPEG audio template.
// Mp3TagWithoutFramesUsesTheFlashTemplate holds the other case, in which the tag has no frame to
// describe.
TEST(FlashVideoFixtures, Mp3AudioIsDescribedByTheMpegAudioWriter)
{
    const std::string path = FixturePath("video.flv");
    const ProbeInfo info = ProbeMachine(path);
    ASSERT_STREQ(info.message, "");
    ASSERT_EQ(info.audioCount, 1);
    const Fields ours = AudioFields(info);
    EXPECT_EQ(Get(ours, "layer"), "III") << info.audio[0];
    EXPECT_EQ(Get(ours, "samplerate"), Get(FfprobeStream(path, "audio"), "sample_rate"));
    EXPECT_NEAR(info.duration, Number(FfprobeFormat(path), "duration"), 0.05);
}

// AVC video is reported under the key FLL, while the H.263 rows above get FLV, so a template for
// one does not serve the other.
TEST(FlashVideoFixtures, AvcGivesKeyFllWithTheProfile)
{
    TempDir dir;
    const std::string path = dir.file("avc.flv");
    ASSERT_TRUE(MakeWithFfmpeg({"-f", "lavfi", "-i", "testsrc=size=320x180:rate=25:duration=0.4", "-c:v", "libx264",
                                "-profile:v", "high", "-level", "3.1", "-pix_fmt", "yuv420p"},
                               path));
    const ProbeInfo info = ProbeMachine(path);
    ASSERT_EQ(info.videoCount, 1);
    const Fields ours = VideoFields(info);
    EXPECT_EQ(Get(ours, "key"), "FLL");
    EXPECT_EQ(Get(ours, "codec"), "AVC/H.264");
    EXPECT_EQ(Get(ours, "profile"), "High@3.1");
    const Fields theirs = FfprobeStream(path, "video");
    EXPECT_EQ(Get(ours, "width"), Get(theirs, "width"));
    EXPECT_EQ(Get(ours, "height"), Get(theirs, "height"));
    const std::string rate = Get(theirs, "avg_frame_rate");
    // ffprobe prints the rate as a fraction, for example 25/1, which is divided out here to 25.
    const double theirRate = std::stod(rate.substr(0, rate.find('/'))) / std::stod(rate.substr(rate.find('/') + 1));
    EXPECT_NEAR(std::stod(Get(ours, "framerate")), theirRate, 0.01);
}

TEST(FlashVideoBuilt, MetadataBeforeTheVideoTagAndTheHeaderSizeWins)
{
    // The sizes differ from the 320x240 of the picture header and the length from the last stamp
    // of 40 ms, so each check shows which source was used. The header decides the size, the
    // metadata the length and the rates.
    const std::string meta = MetaData({{"duration", 120.5}, {"width", 640}, {"height", 360}, {"videodatarate", 800}, {"framerate", 29.97}});
    const ProbeInfo info = ProbeFlv(FlvHeader() + Tag(18, 0, meta) + Tag(9, 0, H263Code5()) + Tag(9, 40, H263Code5()));
    ASSERT_EQ(info.videoCount, 1);
    const Fields ours = VideoFields(info);
    EXPECT_EQ(Get(ours, "width"), "320");
    EXPECT_EQ(Get(ours, "height"), "240");
    // The metadata gives the data rate in kilobits: 800 * 1000 = 800000.
    EXPECT_EQ(Get(ours, "bitrate"), "800000.00");
    EXPECT_EQ(Get(ours, "framerate"), "29.97");
    EXPECT_DOUBLE_EQ(info.duration, 120.5);
}

TEST(FlashVideoBuilt, WidthTwiceTakesTheLaterValue)
{
    std::string meta = MetaData({{"width", 640}, {"height", 360}});
    // This pair stands behind the end mark of the array, inside another array. A reader that
    // stopped at the end mark would report 640, so the expected 720 shows that the search goes on.
    meta += Property("inner", ByteBuilder().U8(8).BE32(1).Get() + Property("width", AmfNumber(720)));
    // 0x14 is frame type 1 and codec 4. The zeros behind it hold no picture size, so the width has
    // to be taken from the metadata.
    const std::string vp6 = ByteBuilder().U8(0x14).Zeros(8).Get();
    const ProbeInfo info = ProbeFlv(FlvHeader() + Tag(18, 0, meta) + Tag(9, 0, vp6));
    EXPECT_EQ(Get(VideoFields(info), "width"), "720");
    EXPECT_EQ(Get(VideoFields(info), "codec"), "On2 VP6");
}

TEST(FlashVideoBuilt, LengthFromTheLastTimeStampPastTwentyFourBits)
{
    // 20,000,000 ms needs the extension byte: 5 h 33 m.
    const std::string audio = ByteBuilder().U8(0x06).Zeros(4).Get();  // PCM, 11 kHz, 16 bits, mono
    // The low 24 bits alone would be 3222784, a length of 3222.784 s instead of 20000.
    const ProbeInfo info = ProbeFlv(FlvHeader() + Tag(8, 0, audio) + Tag(8, 20000000, audio));
    EXPECT_DOUBLE_EQ(info.duration, 20000.0);
}

TEST(FlashVideoBuilt, SoundRateZeroGives5500AndUnknownFormatsAreNumbered)
{
    // 0x02 is format 0, rate 0, 16 bits, mono. Rate 0 is reported as the round 5500, and the
    // kilohertz field follows from it as 5.50.
    const ProbeInfo pcm = ProbeFlv(FlvHeader() + Tag(8, 0, ByteBuilder().U8(0x02).Zeros(4).Get()));
    EXPECT_EQ(Get(AudioFields(pcm), "samplerate"), "5500");
    EXPECT_EQ(Get(AudioFields(pcm), "sampleratek"), "5.50");
    EXPECT_EQ(Get(AudioFields(pcm), "bitdepth"), "16");
    // 0xB3 splits into 1011 for format 11, 00 for the rate, 1 for 16 bits and 1 for stereo, hence
    // the two channels.
    const ProbeInfo other = ProbeFlv(FlvHeader() + Tag(8, 0, ByteBuilder().U8(0xB3).Zeros(4).Get()));
    EXPECT_EQ(Get(AudioFields(other), "codec"), "Unknown(11)");
    EXPECT_EQ(Get(AudioFields(other), "channel"), "2");
}

TEST(FlashVideoBuilt, Mp3TagWithoutFramesUsesTheFlashTemplate)
{
    // 0x2E is format 2, MP3, at the highest rate code. Forty zero bytes hold no frame sync, so
    // nothing is left to describe but the tag itself.
    const ProbeInfo info = ProbeFlv(FlvHeader() + Tag(8, 0, ByteBuilder().U8(0x2E).Zeros(40).Get()));
    ASSERT_EQ(info.audioCount, 1);
    EXPECT_EQ(Get(AudioFields(info), "codec"), "MPEG1-LayerIII");
    EXPECT_EQ(Get(AudioFields(info), "key"), "AUDIO");
}

TEST(FlashVideoBuilt, MessagesForBadHeadersAndNoStreams)
{
    TempDir dir;
    EXPECT_STREQ(ProbeMachine(dir.file("missing.flv"), 26).message, "ファイルのオープンに失敗");
    ProbeInfo notFlv = ProbeMachine(dir.write("x.flv", "XYZ\x01\x05\0\0\0\x09"), 26);
    EXPECT_STREQ(notFlv.message, "[FlashVideo] FlashVideoではありません");
    EXPECT_STREQ(notFlv.container, "FlashVideo");
    // The small letters get past the signature test, since the message is about the version. Case
    // is therefore ignored there.
    ProbeInfo v2 = ProbeMachine(dir.write("v2.flv", ByteBuilder().Text("flv").U8(2).U8(5).BE32(9).Get()), 26);
    EXPECT_STREQ(v2.message, "[FlashVideo] FlashVideo Version1以外は未対応です");
    // The metadata offers a length of 3 s, but a file without a video or audio tag is still a
    // failure.
    ProbeInfo empty = ProbeFlv(FlvHeader() + Tag(18, 5, MetaData({{"duration", 3.0}})));
    EXPECT_STREQ(empty.message, "[FlashVideo] 認識できる映像と音声が1ストリームもありません");
    EXPECT_DOUBLE_EQ(empty.duration, -1.0);  // a failed analysis tells no length
}

TEST(FlashVideoBuilt, NonFiniteOrNegativeMetadataLengthIsIgnored)
{
    const std::string audio = ByteBuilder().U8(0x06).Zeros(4).Get();
    // Each value needs its own guard: NaN fails every comparison, infinity passes a test for being
    // positive, and -5 is finite. In all three cases the last stamp, 1500 ms, gives the length.
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), -5.0}) {
        const ProbeInfo info = ProbeFlv(FlvHeader() + Tag(18, 0, MetaData({{"duration", bad}})) + Tag(8, 0, audio) + Tag(8, 1500, audio));
        EXPECT_DOUBLE_EQ(info.duration, 1.5) << bad;
    }
}

TEST(FlashVideoAmf, ValuesPastTheBytesLeftFailAndStoredPairsStay)
{
    // One store serves the whole test. The count of one further down therefore also proves that
    // the failed string reads added no pair.
    AmfStore store;
    // A string whose length runs past the data.
    EXPECT_EQ(ReadAmfValue(View(ByteBuilder().U8(2).BE16(50).Text("short").Get()), store), 0u);
    // The return value is the number of bytes used, with 0 for failure. In 32 bits this length
    // plus its own four bytes would wrap to 3 and seem to fit into the five bytes given.
    EXPECT_EQ(ReadAmfString32(View(ByteBuilder().BE32(0xFFFFFFFFu).Text("x").Get()), store.next.text), 0u);
    // An empty string also gives 0, so the return value does not tell it from a failed read.
    EXPECT_EQ(ReadAmfString16(View(ByteBuilder().BE16(0).Get()), store.next.text), 0u);
    // An ECMA array claiming more properties than it holds: the first stays.
    const std::string array = ByteBuilder().U8(8).BE32(1000000).Get() + Property("width", AmfNumber(5));
    // The missing properties make the whole array fail, yet the pair read before that point is
    // kept, so metadata cut off in the middle still yields values.
    EXPECT_EQ(ReadAmfValue(View(array), store), 0u);
    ASSERT_EQ(store.pairs.size(), 1u);
    EXPECT_EQ(store.pairs[0].key, "width");
    EXPECT_EQ(store.pairs[0].number, 5.0);
    // A key found at the very end has no value behind it.
    FindAmfKey(View(std::string("xxduration")), "duration", store);
    EXPECT_EQ(store.pairs.size(), 1u);
}

TEST(FlashVideoAmf, DeepNestingFailsTheValueWithoutACrash)
{
    // Each level takes four bytes: type 10, then the key "a", whose value is the next level.
    std::string nested;
    for (int i = 0; i < 10000; ++i)
        nested += ByteBuilder().U8(10).BE16(1).Text("a").Get();
    nested += AmfNumber(1);
    AmfStore store;
    // Ten thousand levels fail on depth, not on missing data. The number at the bottom is never
    // reached, so no pair is stored.
    EXPECT_EQ(ReadAmfValue(View(nested), store), 0u);
    EXPECT_TRUE(store.pairs.empty());
    std::string shallow;
    for (int i = 0; i < 5; ++i)
        shallow += ByteBuilder().U8(10).BE16(1).Text("a").Get();
    shallow += AmfNumber(2);
    // Five levels and the number make 5 * 4 + 9 = 29 bytes. All of them count as read although no
    // level has an end mark.
    EXPECT_EQ(ReadAmfValue(View(shallow), store), shallow.size());
    ASSERT_EQ(store.pairs.size(), 1u);
    EXPECT_EQ(store.pairs[0].number, 2.0);
}

TEST(FlashVideoAmf, TypesAndTheStoreLimit)
{
    AmfStore store;
    // The boolean byte 7 is stored as 1.0, so every non-zero byte need not be kept as it stands.
    EXPECT_EQ(ReadAmfValue(View(ByteBuilder().U8(1).U8(7).Get()), store), 2u);
    // Type 5 is a null of one byte and stores nothing, which is why five reads leave four pairs
    // and the reference comes second.
    EXPECT_EQ(ReadAmfValue(View(ByteBuilder().U8(5).Get()), store), 1u);
    EXPECT_EQ(ReadAmfValue(View(ByteBuilder().U8(7).BE16(300).Get()), store), 3u);
    // A date is the type byte, an eight-byte number and two bytes of time zone: 1 + 8 + 2 = 11.
    EXPECT_EQ(ReadAmfValue(View(ByteBuilder().U8(11).Zeros(10).Get()), store), 11u);
    EXPECT_EQ(ReadAmfValue(View(ByteBuilder().U8(12).BE32(3).Text("abc").Get()), store), 8u);
    ASSERT_EQ(store.pairs.size(), 4u);
    EXPECT_EQ(store.pairs[0].number, 1.0);
    EXPECT_EQ(store.pairs[1].number, 300.0);
    EXPECT_EQ(store.pairs[3].text, "abc");
    for (int i = 0; i < 300; ++i)
        ReadAmfValue(View(AmfNumber(i)), store);
    // With the four pairs from above there would be 304; the store stops taking more at its limit.
    EXPECT_EQ(store.pairs.size(), AmfStore::kMaxPairs);
}

TEST(FlashVideoRobustness, CutAndFlippedCopiesOfTheFixtureProbe)
{
    TempDir dir;
    const std::string path = dir.file("clip.flv");
    ASSERT_TRUE(MakeWithFfmpeg({"-f", "lavfi", "-i", "testsrc=size=176x144:rate=25:duration=0.3", "-f", "lavfi", "-i",
                                "sine=duration=0.3", "-c:v", "flv1", "-c:a", "libmp3lame", "-ar", "22050", "-shortest"},
                               path));
    const std::string bytes = FileBytes(path);
    std::vector<std::size_t> cuts;
    // Walks the tags from behind the nine-byte header, with "at" on the previous-tag size, and
    // takes at most 64 of them. The bound leaves room for 15 bytes, so the size bytes read below
    // lie inside the file.
    for (std::size_t at = 9; at + 15 <= bytes.size() && cuts.size() < 64;) {
        // Each cut is the position of a tag's type byte, behind the four bytes of the previous-tag
        // size.
        cuts.push_back(at + 4);
        const auto* p = reinterpret_cast<const uint8_t*>(bytes.data()) + at;
        // Moves on by the 15 fixed bytes and the 24-bit data size, the same layout that Tag
        // writes.
        at += 15 + ((std::size_t{p[5]} << 16) | (std::size_t{p[6]} << 8) | p[7]);
    }
    int n = 0;
    for (std::size_t cut : cuts) {
        // The file ends before the type byte, right behind it, or behind the time stamp with the
        // stream number missing.
        for (std::size_t keep : {cut, cut + 1, cut + 8}) {
            if (keep > bytes.size())
                continue;
            const ProbeInfo info = ProbeMachine(dir.write("cut" + std::to_string(n++) + ".flv", bytes.substr(0, keep)), 26);
            // A length below the field size means that the message has its NUL inside the field.
            EXPECT_LT(::strnlen(info.message, sizeof info.message), sizeof info.message);
            EXPECT_LE(info.videoCount, 1);
        }
        // Starts from the whole file each time, so only one tag is damaged. The twelve bytes cover
        // its eleven-byte header and the first data byte, which names the codec.
        std::string flipped = bytes;
        for (std::size_t i = cut; i < cut + 12 && i < flipped.size(); ++i)
            flipped[i] = static_cast<char>(flipped[i] ^ 0xA5);
        const ProbeInfo info = ProbeMachine(dir.write("flip" + std::to_string(n++) + ".flv", flipped), 26);
        EXPECT_LE(info.audioCount, 1);
    }
}

} // namespace
