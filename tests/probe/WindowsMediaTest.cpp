// The Windows Media analyser on ASF files ffmpeg writes, compared with
// ffprobe, and on built header objects: extended stream properties with and
// without an embedded stream, stream names, codec lists, protection, preroll
// and sizes that do not fit.
#include "probe/WindowsMedia.h"

#include "tests/probe/MediaFixtures.h"
#include "tests/probe/ProbeTestSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr const char* kHeaderGuid = "75B22630-668E-11CF-A6D9-00AA0062CE6C";
constexpr const char* kFilePropertiesGuid = "8CABDCA1-A947-11CF-8EE4-00C00C205365";
constexpr const char* kStreamPropertiesGuid = "B7DC0791-A9B7-11CF-8EE6-00C00C205365";
constexpr const char* kExtStream = "14E6A5CB-C672-4332-8399-A96952065B5A";
constexpr const char* kCodecList = "86D15240-311D-11D0-A3A4-00A0C90348F6";
constexpr const char* kEncryption = "2211B3FB-BD23-11D2-B4B7-00A0C955FC6E";
constexpr const char* kData = "75B22636-668E-11CF-A6D9-00AA0062CE6C";
// These two name the kind of a stream inside a stream properties object, while the GUIDs above
// name whole objects. One test uses kVideo as the GUID of an object to get one that has no place
// at that level.
constexpr const char* kVideo = "BC19EFC0-5B4D-11CF-A8FD-00805F5C442B";
constexpr const char* kAudio = "F8699E40-5B4D-11CF-A8FD-00805F5C442B";

// The size field counts the object's own header, 16 bytes of GUID and 8 of size, so a body of 80
// bytes is declared as 104. A reader that adds the size to the object's start lands on the next
// object.
std::string Object(const char* guid, const std::string& body)
{
    return ByteBuilder().Guid(guid).LE64(24 + body.size()).Get() + body;
}

// The play duration is in units of 100 ns but the preroll in milliseconds, so a caller must scale
// them differently: 10000000 and 1000 both mean one second. The maximum bit rate fills the last 4
// of the 80 bytes.
std::string FileProperties(uint64_t duration100ns, uint64_t prerollMs, uint32_t maxBitRate)
{
    return Object(kFilePropertiesGuid, ByteBuilder().Zeros(40).LE64(duration100ns).LE64(0).LE64(prerollMs).Zeros(12).LE32(maxBitRate).PadTo(80).Get());
}

std::string VideoStream(int number, int width, int height, const char* fourcc)
{
    ByteBuilder b;
    // The 51 announces the type-specific part that follows the fixed fields: 11 bytes of window
    // size, flags and format length, then a 40-byte bitmap header. Change it together with the
    // fields below, or the declared and real lengths part.
    b.Guid(kVideo).Zeros(16).LE64(0).LE32(51).LE32(0).LE16(static_cast<uint16_t>(number)).LE32(0);
    b.LE32(static_cast<uint32_t>(width)).LE32(static_cast<uint32_t>(height)).U8(2).LE16(40);
    // Width and height are stored a second time in the bitmap header, and the 24 is its bit depth.
    // The FourCC must be four characters long to keep the header at 40 bytes.
    b.LE32(40).LE32(static_cast<uint32_t>(width)).LE32(static_cast<uint32_t>(height)).LE16(1).LE16(24).Text(fourcc).Zeros(20);
    return b.Get();
}

std::string AudioStream(int number, uint16_t tag, uint32_t rate, uint32_t bytesPerSecond)
{
    ByteBuilder b;
    // The 18 is the length of the wave format written next, which ends with an extra-data size of
    // 0. The rate given by callers is in bytes per second, so 8000 stands for 64000 bits per
    // second.
    b.Guid(kAudio).Zeros(16).LE64(0).LE32(18).LE32(0).LE16(static_cast<uint16_t>(number)).LE32(0);
    b.LE16(tag).LE16(2).LE32(rate).LE32(bytesPerSecond).LE16(4).LE16(16).LE16(0);
    return b.Get();
}

std::string ExtStream(int number, uint32_t bitRate, uint64_t perFrame, const std::vector<std::string>& names,
                      const std::string& embedded)
{
    ByteBuilder b;
    // The time per frame is in units of 100 ns, and 0 leaves it unstated. The two counts after it,
    // names and payload extension systems, tell a reader how much to step over before an embedded
    // object can begin.
    b.LE64(0).LE64(0).LE32(bitRate).Zeros(28).LE16(static_cast<uint16_t>(number)).LE16(0).LE64(perFrame);
    b.LE16(static_cast<uint16_t>(names.size())).LE16(1);
    for (const std::string& name : names) {
        b.LE16(0).LE16(static_cast<uint16_t>(name.size()));
        for (char c : name)
            b.U8(static_cast<uint8_t>(c)).U8(0);
    }
    b.Zeros(16).LE16(0xFFFF).LE32(0);  // one payload extension system
    // The embedded stream properties object goes inside this object's body, so its bytes count in
    // the outer size. With an empty string the body ends right after the extension system.
    return Object(kExtStream, b.Get() + embedded);
}

std::string CodecEntry(uint16_t type, const std::string& name)
{
    ByteBuilder b;
    // The length counts 16-bit characters including the closing zero, so "V" is stored as 2. Of
    // the three zero words after the name, the first is that terminator and the others are empty
    // description and codec data lengths.
    b.LE16(type).LE16(static_cast<uint16_t>(name.size() + 1));
    for (char c : name)
        b.U8(static_cast<uint8_t>(c)).U8(0);
    b.LE16(0).LE16(0).LE16(0);
    return b.Get();
}

std::string CodecList(const std::vector<std::string>& entries)
{
    std::string body = ByteBuilder().Zeros(16).LE32(static_cast<uint32_t>(entries.size())).Get();
    for (const std::string& e : entries)
        body += e;
    return Object(kCodecList, body);
}

// Joins the objects in the order given, so a test decides what the analyser meets first. The
// header's size is its own 30 bytes plus the real length of the children, even when a child
// declares a false size. A data object of 50 bytes without packets closes the file.
std::string Asf(const std::vector<std::string>& objects)
{
    std::string children;
    for (const std::string& o : objects)
        children += o;
    const std::string header = ByteBuilder().Guid(kHeaderGuid).LE64(30 + children.size()).LE32(static_cast<uint32_t>(objects.size())).U8(1).U8(2).Get();
    return header + children + ByteBuilder().Guid(kData).LE64(50).Zeros(26).Get();
}

// Passes format code 18 along with the path, so a test does not depend on detection recognising
// the built bytes. The folder lasts only for this call; the record is returned by value.
ProbeInfo ProbeAsf(const std::string& bytes)
{
    TempDir dir;
    return ProbeMachine(dir.write("a.wmv", bytes), 18);
}

TEST(WindowsMediaFixtures, FfmpegFilesAgreeWithFfprobe)
{
    TempDir dir;
    struct Row {
        std::string name;
        std::vector<std::string> codecs;
        bool video;
    };
    const std::vector<Row> rows = {
        {"wmv1.wmv", {"-c:v", "wmv1", "-c:a", "wmav1"}, true},
        {"wmv2.wmv", {"-c:v", "wmv2", "-c:a", "wmav2"}, true},
        {"msmpeg4.asf", {"-c:v", "msmpeg4", "-c:a", "libmp3lame"}, true},
        {"audio.wma", {"-c:a", "wmav2"}, false},
    };
    for (const Row& row : rows) {
        const std::string path = dir.file(row.name);
        // Both inputs have to stand before the codec options, because ffmpeg applies options to
        // the next file named, and those belong to the output.
        std::vector<std::string> args = {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=2.5"};
        if (row.video)
            args.insert(args.end(), {"-f", "lavfi", "-i", "testsrc=size=176x144:rate=25:duration=2.5"});
        args.insert(args.end(), row.codecs.begin(), row.codecs.end());
        args.insert(args.end(), {"-b:a", "64k", "-shortest"});
        ASSERT_TRUE(MakeWithFfmpeg(args, path)) << row.name;
        const ProbeInfo info = ProbeMachine(path);
        ASSERT_STREQ(info.message, "") << row.name;
        // No format code is passed here, so this also tests detection: 18 for a file with video,
        // 112 for one with sound alone.
        EXPECT_EQ(info.format, row.video ? 18u : 112u);
        EXPECT_STREQ(info.container, "WindowsMedia");
        ASSERT_EQ(info.audioCount, 1) << row.name;
        const Fields audio = AudioFields(info);
        const Fields theirAudio = FfprobeStream(path, "audio");
        EXPECT_EQ(Get(audio, "samplerate"), Get(theirAudio, "sample_rate")) << row.name;
        EXPECT_EQ(Get(audio, "channel"), Get(theirAudio, "channels")) << row.name;
        EXPECT_NEAR(Number(audio, "bitrate"), Number(theirAudio, "bit_rate"), 1000.0) << row.name;
        EXPECT_FALSE(Get(audio, "codec").empty());
        if (row.video) {
            ASSERT_EQ(info.videoCount, 1) << row.name;
            const Fields video = VideoFields(info);
            const Fields theirVideo = FfprobeStream(path, "video");
            // ffmpeg writes no extended stream properties.
            EXPECT_EQ(Get(video, "key"), "VIDEO2");
            EXPECT_EQ(Get(video, "width"), Get(theirVideo, "width"));
            EXPECT_EQ(Get(video, "height"), Get(theirVideo, "height"));
            EXPECT_EQ(Get(video, "bitdepth"), "24");
            EXPECT_FALSE(Get(video, "codec").empty());
        }
        // Whole seconds of the play duration less the preroll.
        const double theirs = Number(FfprobeFormat(path), "duration");
        // The clips last about 2.5 s, so the floor is normally 2 and the tolerance accepts 1 to 3.
        EXPECT_NEAR(info.duration, std::floor(theirs), 1.0) << row.name;
    }
}

TEST(WindowsMediaBuilt, CodecNamesFromTheListAndTheLength)
{
    // The duration is 123.456789 s, and taking off the 3.1 s preroll leaves 120.356789 s, expected
    // as 120. The codec list names audio before video, so names can only be matched by type and
    // not by position.
    const std::string file = Asf({FileProperties(1234567890, 3100, 500000), Object(kStreamPropertiesGuid, VideoStream(1, 640, 480, "WMV3")),
                                  Object(kStreamPropertiesGuid, VideoStream(2, 320, 240, "WMV3")),
                                  Object(kStreamPropertiesGuid, AudioStream(3, 0x161, 44100, 8000)),
                                  CodecList({CodecEntry(2, "Windows Media Audio 9"), CodecEntry(1, "Windows Media Video 9"),
                                             CodecEntry(1, "Second")})});
    const ProbeInfo info = ProbeAsf(file);
    ASSERT_EQ(info.videoCount, 2);
    EXPECT_EQ(Get(VideoFields(info, 0), "codec"), "Windows Media Video 9");
    // The second video stream gets the first video name too, not "Second": the list does not tie
    // its entries to stream numbers.
    EXPECT_EQ(Get(VideoFields(info, 1), "codec"), "Windows Media Video 9");
    EXPECT_EQ(Get(VideoFields(info, 1), "width"), "320");
    EXPECT_EQ(Get(AudioFields(info), "codec"), "Windows Media Audio 9");
    // No extended properties: the maximum less the audio rates.
    EXPECT_EQ(Get(VideoFields(info), "bitrate"), "436000.00");
    EXPECT_EQ(Get(VideoFields(info), "key"), "VIDEO2");
    EXPECT_DOUBLE_EQ(info.duration, 120.0);
}

TEST(WindowsMediaBuilt, CodecNamesFromCodecsIniWithoutAList)
{
    const ProbeInfo info = ProbeAsf(Asf({FileProperties(0, 0, 0), Object(kStreamPropertiesGuid, VideoStream(1, 64, 48, "WMV2")),
                                         Object(kStreamPropertiesGuid, AudioStream(2, 0x161, 44100, 8000))}));
    EXPECT_EQ(Get(VideoFields(info), "codec"), "Windows Media Video 8");  // CODECS.INI [AVI] WMV2
    EXPECT_EQ(Get(AudioFields(info), "codec"), "Windows Media Audio 2");  // CODECS.INI [WAV] 0161
    // Audio beyond the maximum: the rest clamps at 0.
    EXPECT_EQ(Get(VideoFields(info), "bitrate"), "0.00");
}

TEST(WindowsMediaBuilt, ExtendedStreamPropertiesWithNamesAndEmbeddedStreams)
{
    // Names and an extension system but no embedded stream: no garbage stream.
    const ProbeInfo named = ProbeAsf(Asf({FileProperties(0, 0, 0), Object(kStreamPropertiesGuid, VideoStream(1, 64, 48, "WMV2")),
                                          ExtStream(1, 300000, 400000, {"Video"}, "")}));
    ASSERT_EQ(named.videoCount, 1);
    // The key is VIDEO1 once extended properties describe the stream, against VIDEO2 without them.
    // A frame time of 400000 units of 100 ns is 40 ms, hence 25 frames per second, and the bit
    // rate is taken from the object as it stands.
    EXPECT_EQ(Get(VideoFields(named), "key"), "VIDEO1");
    EXPECT_EQ(Get(VideoFields(named), "framerate"), "25.00");
    EXPECT_EQ(Get(VideoFields(named), "bitrate"), "300000.00");
    // The stream inside the extended object.
    const ProbeInfo embedded = ProbeAsf(Asf({FileProperties(0, 0, 0),
                                             ExtStream(2, 0, 0, {"Alt"}, Object(kStreamPropertiesGuid, AudioStream(2, 0x161, 48000, 16000)))}));
    EXPECT_EQ(embedded.videoCount, 0);
    ASSERT_EQ(embedded.audioCount, 1);
    EXPECT_EQ(Get(AudioFields(embedded), "samplerate"), "48000");
}

TEST(WindowsMediaBuilt, ProtectionPrerollAndHugeSizes)
{
    // Four fields, each led by its length: four bytes of data, the type "DRM" with its closing
    // zero, and two empty ones.
    const std::string drm = Object(kEncryption, ByteBuilder().LE32(4).Text("abcd").LE32(4).Text("DRM").U8(0).LE32(0).LE32(0).Get());
    const ProbeInfo info = ProbeAsf(Asf({drm, FileProperties(10000000, 5000, 0), Object(kStreamPropertiesGuid, AudioStream(1, 0x161, 44100, 8000))}));
    EXPECT_STREQ(info.container, "WindowsMedia(DRM)");
    // The play duration is 1 s and the preroll 5 s, so a plain subtraction would give -4 s.
    EXPECT_DOUBLE_EQ(info.duration, 0.0);  // preroll beyond duration
    // An object of size 2^63 ends the walk; what came before stays.
    const std::string huge = ByteBuilder().Guid(kCodecList).LE64(uint64_t{1} << 63).Zeros(40).Get();
    const ProbeInfo cut = ProbeAsf(Asf({Object(kStreamPropertiesGuid, AudioStream(1, 0x161, 44100, 8000)), huge}));
    EXPECT_STREQ(cut.message, "");
    const std::string unknown = ByteBuilder().Guid(kVideo).LE64(uint64_t{1} << 63).Get();
    const ProbeInfo skipped = ProbeAsf(Asf({Object(kStreamPropertiesGuid, AudioStream(1, 0x161, 44100, 8000)), unknown}));
    EXPECT_EQ(skipped.audioCount, 1);
    TempDir dir;
    // Forcing code 18 sends plain text to the analyser, which has to refuse it with its own
    // message instead of leaving that to detection.
    const ProbeInfo notAsf = ProbeMachine(dir.write("x.wmv", std::string(64, 'x')), 18);
    EXPECT_STREQ(notAsf.message, "[WindowsMedia] WindowsMedia形式ではありません");
}

TEST(WindowsMediaRobustness, CutAndPatchedCopiesProbe)
{
    // The sample has each kind of object the analyser reads in the other built tests except
    // protection, with short names, so that it stays at 601 bytes and the loops below give 322
    // copies.
    const std::string file = Asf({FileProperties(1234567890, 3100, 500000), Object(kStreamPropertiesGuid, VideoStream(1, 64, 48, "WMV2")),
                                  ExtStream(1, 1, 1, {"Video"}, Object(kStreamPropertiesGuid, AudioStream(2, 0x161, 1, 1))),
                                  CodecList({CodecEntry(1, "V"), CodecEntry(2, "A")})});
    std::vector<std::string> copies;
    // The first cut is at 0, so an empty file is among the copies.
    for (std::size_t cut = 0; cut < file.size(); cut += 5)
        copies.push_back(file.substr(0, cut));
    for (std::size_t at = 0; at < file.size(); at += 3) {
        std::string flipped = file;
        // XOR with 0xFF turns over all eight bits, so the byte is sure to change. Sizes, counts
        // and GUIDs are hit in turn.
        flipped[at] = static_cast<char>(flipped[at] ^ 0xFF);
        copies.push_back(flipped);
    }
    TempDir dir;
    int n = 0;
    for (const std::string& copy : copies) {
        const ProbeInfo info = ProbeMachine(dir.write("c" + std::to_string(n++) + ".wmv", copy), 18);
        EXPECT_LE(info.videoCount, 10);
        // A duration of -1 is allowed, but a NaN fails here as well, since it compares false with
        // any number.
        EXPECT_GE(info.duration, -1.0);
    }
}

} // namespace
