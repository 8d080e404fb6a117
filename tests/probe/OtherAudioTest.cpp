// The AU, MusePack, TwinVQ, MIDI and Shockwave Audio analysers: AU files from
// ffmpeg and sox compared with ffprobe, and built headers for the rows of each
// format (versions, rate codes, unknown sizes, track counts, a 60-byte
// Shockwave header before MPEG audio frames).
#include "probe/OtherAudio.h"

#include "tests/probe/MediaFixtures.h"
#include "tests/probe/ProbeTestSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempProgramFolder.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// The header is six 32-bit big-endian fields, hence the data offset of 24. The declared size and
// the bytes really appended are separate parameters so that a test can make them disagree.
std::string Au(uint32_t dataSize, uint8_t encoding, uint32_t rate, uint8_t channels, std::size_t dataBytes)
{
    return ByteBuilder().Text(".snd").BE32(24).BE32(dataSize).BE32(encoding).BE32(rate).BE32(channels).Zeros(dataBytes).Get();
}

TEST(AuFixtures, FfmpegAndSoxFilesAgreeWithFfprobe)
{
    TempDir dir;
    struct Row {
        std::string name;
        std::vector<std::string> argv;
        const char* rate;
    };
    const std::vector<Row> rows = {
        {"mulaw.au", {"/usr/bin/ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "sine=sample_rate=8000:duration=1.5", "-c:a", "pcm_mulaw", "-f", "au"}, "8000"},
        {"s16be.au", {"/usr/bin/ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "sine=sample_rate=96000:duration=1.5", "-c:a", "pcm_s16be", "-f", "au"}, "96000"},
        {"sox.au", {"/usr/bin/sox", "-n", "-r", "8000", "-c", "1", "-e", "u-law"}, "8000"},
    };
    // Taken by value because the rows are const and each argument list is still to be completed.
    for (Row row : rows) {
        const std::string path = dir.file(row.name);
        // The output path is known only once the folder exists, so it is added here. For ffmpeg it
        // is the last argument; sox expects its effect, the synth tone, after the output file.
        row.argv.push_back(path);
        if (row.name == "sox.au")
            row.argv.insert(row.argv.end(), {"synth", "1.5", "sine", "440"});
        ASSERT_EQ(RunChild(row.argv).exitCode, 0) << row.name;
        const ProbeInfo info = ProbeMachine(path);
        // Stops here if the file was detected as something else, since the fields below would then
        // come from another analyser.
        ASSERT_EQ(info.format, 104u) << row.name;
        ASSERT_EQ(info.audioCount, 1);
        const Fields ours = AudioFields(info);
        const Fields theirs = FfprobeStream(path, "audio");
        EXPECT_EQ(Get(ours, "samplerate"), row.rate);
        EXPECT_EQ(Get(ours, "samplerate"), Get(theirs, "sample_rate"));
        EXPECT_EQ(Get(ours, "channel"), Get(theirs, "channels"));
        EXPECT_NEAR(Number(ours, "bitrate"), Number(theirs, "bit_rate"), 1.0) << row.name;
        EXPECT_NEAR(info.duration, Number(FfprobeFormat(path), "duration"), 0.01) << row.name;
    }
    // Written to a pipe, the data size reads unknown: the file's size less the
    // data offset stands in.
    const ChildResult piped = RunChild({"/usr/bin/ffmpeg", "-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                                        "sine=sample_rate=96000:duration=1", "-c:a", "pcm_s16be", "-f", "au", "-"});
    ASSERT_EQ(piped.exitCode, 0);
    // One second of 16-bit mono at 96000 Hz is 192,000 bytes of data, which the length must be
    // worked out from. The tolerance of 0.001 s equals 192 bytes, so counting the 24 header bytes
    // as data would not be noticed here.
    const std::string path = dir.write("piped.au", piped.out);
    const ProbeInfo info = ProbeMachine(path);
    EXPECT_EQ(Get(AudioFields(info), "samplerate"), "96000");
    EXPECT_NEAR(info.duration, 1.0, 0.001);
}

// Runs the built program itself, so the printed text is covered as well as the probe result.
TEST(AuConsole, NinetySixKilohertzLengthIsFfprobesTruncated)
{
    TempDir dir;
    const std::string path = dir.file("hi.au");
    ASSERT_EQ(RunChild({"/usr/bin/ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                        "sine=sample_rate=96000:duration=2.7", "-c:a", "pcm_s16be", "-f", "au", path})
                  .exitCode,
              0);
    const ChildResult r = RunChild({BuiltProgramFolder() + "vidsonde", path});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("96.00kHz"), std::string::npos) << r.out;
    // The printed length is cut to whole seconds, not rounded: 2.7 must show as 2, where rounding
    // would give 3. The expected number is taken from ffprobe's duration of the same file.
    const auto seconds = static_cast<long>(std::floor(Number(FfprobeFormat(path), "duration")));
    EXPECT_NE(r.out.find("<movie_length>" + std::to_string(seconds) + "</movie_length>"), std::string::npos) << r.out;
}

TEST(AuBuilt, MuLawSecondUnknownSizeAndZeroRate)
{
    // 8000 bytes at one byte per sample and 8000 samples a second make 1 second, and 8000 * 8
    // gives the 64000 bit/s.
    const ProbeInfo second = ProbeAs("a.au", Au(8000, 1, 8000, 1, 8000), 104);
    const Fields f = AudioFields(second);
    EXPECT_DOUBLE_EQ(second.duration, 1.0);
    EXPECT_EQ(Get(f, "bitrate"), "64000.00");
    EXPECT_EQ(Get(f, "bitdepth"), "8");
    // The all-ones size means unknown, so the 38,400 bytes present are used: 96000 * 2 channels *
    // 2 bytes is 384,000 bytes a second, giving 0.1 s.
    const ProbeInfo unknown = ProbeAs("b.au", Au(0xFFFFFFFFu, 3, 96000, 2, 38400), 104);
    EXPECT_DOUBLE_EQ(unknown.duration, 0.1);
    EXPECT_EQ(Get(AudioFields(unknown), "samplerate"), "96000");
    // The header claims 1,000,000 bytes but 4000 are there. The length follows the smaller figure,
    // 4000 / 8000 = 0.5 s.
    const ProbeInfo beyond = ProbeAs("c.au", Au(1000000, 2, 8000, 1, 4000), 104);
    EXPECT_DOUBLE_EQ(beyond.duration, 0.5);
    // A zero sample rate would be a division by zero; the length is reported as -1, the value for
    // unknown, and the bit rate as 0.
    const ProbeInfo zero = ProbeAs("d.au", Au(100, 1, 0, 1, 100), 104);
    EXPECT_DOUBLE_EQ(zero.duration, -1.0);
    EXPECT_EQ(Get(AudioFields(zero), "bitrate"), "0.00");
    const ProbeInfo empty = ProbeAs("e.au", Au(0, 1, 8000, 1, 0), 104);
    EXPECT_DOUBLE_EQ(empty.duration, 1.0);  // a length of 0 counts as one second
}

std::string MusePack(uint8_t version, uint32_t frames, uint32_t flags, uint32_t lastFrame)
{
    // The last frame's sample count sits in the word from bit 20 up, so values above 4095 would
    // lose their high bits. The trailing zeros stand in for audio data.
    return ByteBuilder().Text("MP+").U8(version).LE32(frames).LE32(flags).LE32(0).LE32(0).LE32(lastFrame << 20).PadTo(30).Zeros(2000).Get();
}

// The version byte holds the major number in its low half and the minor in its high half, so 0x17
// is 7.1. In the flags, bit 31 is intensity stereo, bit 30 is mid/side, and bits 16 and 17 choose
// the rate: 0 is 44100, 1 is 48000 and 3 is 32000.
TEST(MusePackBuilt, VersionStereoFlagsRatesAndLength)
{
    const ProbeInfo info = ProbeAs("a.mpc", MusePack(0x17, 100, 0xC0000000u, 500), 115);
    const Fields f = AudioFields(info);
    EXPECT_EQ(Get(f, "version"), "7.1");
    EXPECT_EQ(Get(f, "channel"), "Stereo/I+MS");
    EXPECT_EQ(Get(f, "samplerate"), "44100");
    EXPECT_EQ(Get(f, "sampleratek"), "44.10");
    // Of the 100 frames, 99 count in full with 1152 samples and the last gives 500: 114,548
    // samples, about 2.597 s.
    EXPECT_NEAR(info.duration, (99.0 * 1152 + 500) / 44100.0, 1e-9);
    {
        // ffprobe's demuxer reads the same header; it counts the last frame whole.
        TempDir dir;
        const std::string path = dir.write("sv7.mpc", MusePack(0x17, 100, 0xC0000000u, 500));
        const Fields theirs = FfprobeStream(path, "audio");
        EXPECT_EQ(Get(f, "samplerate"), Get(theirs, "sample_rate"));
        EXPECT_EQ(Get(theirs, "channels"), "2");
        // ffprobe arrives at 100 * 1152 samples, which is 652 more than ours, so a tolerance of
        // one frame is enough.
        EXPECT_NEAR(info.duration, Number(FfprobeFormat(path), "duration"), 1152.0 / 44100.0);
    }
    const ProbeInfo ms = ProbeAs("b.mpc", MusePack(0x07, 10, 0x40010000u, 0), 115);
    EXPECT_EQ(Get(AudioFields(ms), "channel"), "Stereo/MS");
    EXPECT_EQ(Get(AudioFields(ms), "samplerate"), "48000");
    // With no frames there is no last frame to add, and the length stays unknown instead of being
    // computed from a count of minus one.
    const ProbeInfo none = ProbeAs("c.mpc", MusePack(0x17, 0, 0x80030000u, 0), 115);
    EXPECT_DOUBLE_EQ(none.duration, -1.0);
    EXPECT_EQ(Get(AudioFields(none), "channel"), "Stereo/I");
    EXPECT_EQ(Get(AudioFields(none), "samplerate"), "32000");
    // Behind an ID3v2 tag, which detection also skips.
    const ProbeInfo tagged = ProbeAs("d.mpc", Id3v2Tag(100) + MusePack(0x17, 100, 0, 0), 115);
    EXPECT_EQ(Get(AudioFields(tagged), "version"), "7.1");
}

TEST(MusePackFixtures, StreamVersion8IsNotDetected)
{
    TempDir dir;
    const std::string wav = dir.file("tone.wav");
    const std::string mpc = dir.file("sv8.mpc");
    ASSERT_EQ(RunChild({"/usr/bin/ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                        "sine=sample_rate=44100:duration=1", "-ac", "2", wav})
                  .exitCode,
              0);
    ASSERT_EQ(RunChild({"/usr/bin/mpcenc", "--silent", wav, mpc}).exitCode, 0);
    // Confirms that the encoder wrote stream version 8, whose signature differs from the "MP+" of
    // version 7. Without this check an encoder writing the older format would make the failure
    // below hard to explain.
    ASSERT_TRUE(FileBytes(mpc).starts_with("MPCK"));
    const ProbeInfo info = ProbeMachine(mpc);
    EXPECT_EQ(info.format, 1u);
    EXPECT_STREQ(info.container, "未対応形式");
}

// commSize changes only the declared chunk size; the three fields, 12 bytes, are written
// regardless. The first field is 1 for stereo, as the channel count is stored less one.
std::string TwinVq(uint32_t rateCode, uint32_t kbps, uint32_t commSize = 12)
{
    ByteBuilder b;
    b.Text("TWIN97012000").BE32(0);
    b.Text("COMM").BE32(commSize).BE32(1).BE32(kbps).BE32(rateCode);
    b.Text("DATA").BE32(0).Zeros(1000);
    return b.Get();
}

TEST(TwinVqBuilt, RateCodesAndBitRates)
{
    const std::string bytes = TwinVq(22, 32);
    const ProbeInfo info = ProbeAs("a.vqf", bytes, 126);
    const Fields f = AudioFields(info);
    EXPECT_EQ(Get(f, "samplerate"), "22050");
    EXPECT_EQ(Get(f, "channel"), "2");
    EXPECT_EQ(Get(f, "bitrate"), "32000.00");
    EXPECT_EQ(Get(f, "codec"), "TwinVQ 1.0");
    // The length is taken from the whole file, headers included: 1044 bytes * 8 / 32000 is 0.261
    // s.
    EXPECT_NEAR(info.duration, bytes.size() * 8.0 / 32000.0, 1e-9);
    // The rate code is looked up, not multiplied: 22 stands for 22050, and a code outside the
    // known set, such as 32, is an error that names the code.
    const ProbeInfo bad = ProbeAs("b.vqf", TwinVq(32, 32), 126);
    EXPECT_STREQ(bad.message, "[VQ] 不明なサンプリングレート(32)");
    const ProbeInfo noRate = ProbeAs("c.vqf", TwinVq(44, 0), 126);
    EXPECT_DOUBLE_EQ(noRate.duration, -1.0);
    // A COMM chunk shorter than its fields reads zeros past its end.
    const ProbeInfo shortComm = ProbeAs("d.vqf", TwinVq(11, 8, 4), 126);
    EXPECT_TRUE(std::string(shortComm.message).starts_with("[VQ] ")) << shortComm.message;
    const ProbeInfo notVq = ProbeAs("e.vqf", "TWIX" + std::string(40, '\0'), 126);
    EXPECT_STREQ(notVq.message, "[VQ] TwinVQファイルではありません");
}

// Writes a single MTrk chunk whatever track count the header states, so a test can vary the count
// cheaply. The title must stay below 128 bytes, because MIDI lengths use seven bits per byte and
// one byte is written here.
std::string Midi(uint16_t format, uint16_t tracks, const std::string& title)
{
    ByteBuilder b;
    b.Text("MThd").BE32(6).BE16(format).BE16(tracks).BE16(480).Text("MTrk");
    // The events are collected first because the chunk's length stands in front of them: a time
    // signature, the optional track name, then the end-of-track event.
    std::string events = ByteBuilder().Bytes({0x00, 0xFF, 0x58, 0x04, 4, 2, 24, 8}).Get();
    if (!title.empty())
        events += ByteBuilder().Bytes({0x00, 0xFF, 0x03}).U8(static_cast<uint8_t>(title.size())).Text(title).Get();
    events += ByteBuilder().Bytes({0x00, 0xFF, 0x2F, 0x00}).Get();
    return b.BE32(static_cast<uint32_t>(events.size())).Get() + events;
}

TEST(MidiBuilt, TitledPlainAndFiveTracks)
{
    // A title selects the AUDIO1 key and its absence AUDIO2, so the two layouts must be tested
    // apart.
    const Fields titled = AudioFields(ProbeAs("a.mid", Midi(0, 1, "Song"), 102));
    EXPECT_EQ(Get(titled, "key"), "AUDIO1");
    EXPECT_EQ(Get(titled, "title"), "Song");
    EXPECT_EQ(Get(AudioFields(ProbeAs("b.mid", Midi(0, 1, ""), 102)), "key"), "AUDIO2");
    const Fields five = AudioFields(ProbeAs("c.mid", Midi(1, 5, ""), 102));
    EXPECT_EQ(Get(five, "format"), "1");
    // The header says five tracks, and the reported number is one less.
    EXPECT_EQ(Get(five, "track"), "4");
    EXPECT_EQ(Get(five, "delta"), "480");
    const ProbeInfo none = ProbeAs("d.mid", std::string(300, 'x'), 102);
    // This failure is reported as the audio entry's text, unlike the TwinVQ errors, which arrive
    // in the message field.
    EXPECT_STREQ(none.audio[0], "[MIDI] MThdが見つかりません");
    EXPECT_EQ(none.duration, -1.0);
}

TEST(ShockwaveAudioBuilt, SixtyByteHeaderBeforeMp3Frames)
{
    TempDir dir;
    const std::string mp3 = dir.file("frames.mp3");
    ASSERT_EQ(RunChild({"/usr/bin/ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                        "sine=sample_rate=22050:duration=1", "-c:a", "libmp3lame", "-b:a", "32k", "-write_xing", "0",
                        "-id3v2_version", "0", "-f", "mp3", mp3})
                  .exitCode,
              0);
    // The leading word gives the 60 bytes that follow it, so the first MPEG frame begins at offset
    // 64. The encoder was told to write neither a Xing frame nor an ID3v2 tag, so real audio
    // frames start right there.
    const std::string file = ByteBuilder().BE32(60).Zeros(60).Get() + FileBytes(mp3);
    const ProbeInfo info = ProbeAs("a.swa", file, 127);
    ASSERT_STREQ(info.message, "");
    EXPECT_STREQ(info.container, "Shockwave Audio");
    const Fields f = AudioFields(info);
    EXPECT_EQ(Get(f, "samplerate"), "22050");
    EXPECT_EQ(Get(f, "layer"), "III");
    EXPECT_EQ(info.duration, -1.0);  // the length is not told
    const ProbeInfo none = ProbeAs("b.swa", ByteBuilder().BE32(60).Zeros(2000).Get(), 127);
    EXPECT_STREQ(none.message, "[ShockwaveAudio-MP3] シーケンスヘッダが見つかりません");
}

TEST(OtherAudioRobustness, CutAndFlippedHeadersProbe)
{
    // The longer files are trimmed to 64 bytes, which still covers the header fields and keeps the
    // number of probes down, as each byte costs two. The last entry declares a header size close
    // to the 32-bit limit in a file of 24 bytes.
    const std::vector<std::pair<std::string, uint32_t>> files = {
        {Au(8000, 1, 8000, 1, 64), 104}, {MusePack(0x17, 100, 0xC0000000u, 500).substr(0, 64), 115},
        {TwinVq(22, 32).substr(0, 64), 126}, {Midi(1, 5, "Title"), 102}, {ByteBuilder().BE32(0xFFFFFFF0u).Zeros(20).Get(), 127}};
    TempDir dir;
    int n = 0;
    for (const auto& [bytes, code] : files)
        for (std::size_t at = 0; at < bytes.size(); ++at) {
            // The cut runs from an empty file up to one byte short of the whole. The counter is
            // shared by both kinds of copy, so no file name is used twice.
            const ProbeInfo cut = ProbeMachine(dir.write("c" + std::to_string(n++), bytes.substr(0, at)), code);
            EXPECT_LE(cut.audioCount, 1);
            std::string flipped = bytes;
            // Flipping all eight bits turns 0x00 into 0xFF and back, which pushes sizes and counts
            // to extremes.
            flipped[at] = static_cast<char>(flipped[at] ^ 0xFF);
            const ProbeInfo flip = ProbeMachine(dir.write("f" + std::to_string(n++), flipped), code);
            EXPECT_LE(flip.audioCount, 1);
            // A NaN fails this comparison too, so a division of zero by zero would be caught along
            // with a negative length.
            EXPECT_TRUE(flip.duration >= -1.0) << code << " " << at;
        }
}

} // namespace
