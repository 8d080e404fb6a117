// Frame times read from real clips made by ffmpeg, compared with the rate
// ffprobe reports, and the files that must give -1 at once.
#include "platform/FrameTime.h"

#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <limits>

namespace {

// Makes one-second clips with ffmpeg, reads their average rate back with ffprobe, and checks
// GetFrameTimeMs against a time worked out from that rate. The two helpers run the external
// programs and report trouble with EXPECT, which does not stop the calling test, so that test has
// to guard against a useless result itself. A second test hands over inputs that are no local
// video and wants -1 for them, among them a FIFO that could block its reader.
std::string MakeClip(const TempDir& dir, const std::string& name, const std::string& rate)
{
    const std::string path = dir.file(name);
    const ChildResult made = RunChild({"/usr/bin/ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                       "testsrc=s=64x48:r=" + rate, "-t", "1", "-c:v", "mpeg4", path});
    EXPECT_EQ(made.exitCode, 0) << made.err;
    return path;
}

// The stream's average rate as ffprobe gives it ("30000/1001").
std::pair<std::int64_t, std::int64_t> ProbeRate(const std::string& path)
{
    const ChildResult probed = RunChild({"/usr/bin/ffprobe", "-v", "error", "-select_streams", "v:0",
                                         "-show_entries", "stream=avg_frame_rate", "-of",
                                         "default=noprint_wrappers=1:nokey=1", path});
    EXPECT_EQ(probed.exitCode, 0) << probed.err;
    long long num = 0, den = 0;
    // Both numbers stay 0 when the text does not parse, and the caller stops on a zero numerator
    // before it divides by it.
    EXPECT_EQ(std::sscanf(probed.out.c_str(), "%lld/%lld", &num, &den), 2) << probed.out;
    return {num, den};
}

TEST(FrameTime, FrameTimesMatchTheStreamRate)
{
    TempDir dir;
    const struct {
        const char* name;
        const char* rate;
        std::int64_t frame;
        std::int32_t expected;
    } clips[] = {
        {"pal.mp4", "25", 250, 10000},
        {"ntsc.mp4", "30000/1001", 300, 10010},
        {"ntsc.avi", "30000/1001", 1, 33},
    };
    for (const auto& clip : clips) {
        const std::string path = MakeClip(dir, clip.name, clip.rate);
        const auto [num, den] = ProbeRate(path);
        ASSERT_GT(num, 0);
        // Checks the table itself against ffprobe first. The division drops the fraction: frame 1
        // at 30000/1001 is 1001000 / 30000 = 33.37, so 33.
        EXPECT_EQ(clip.frame * 1000 * den / num, clip.expected) << clip.name;
        EXPECT_EQ(GetFrameTimeMs(path, clip.frame), clip.expected) << clip.name;
        EXPECT_EQ(GetFrameTimeMs(path, 0), 0) << clip.name;
    }
    // Beyond the range of int32 the time clamps.
    const std::string pal = dir.file("pal.mp4");
    EXPECT_EQ(GetFrameTimeMs(pal, std::int64_t{1} << 40), std::numeric_limits<std::int32_t>::max());
    // Here even frame * 1000 is beyond 64 bits, so a plain product would overflow before any
    // clamping.
    EXPECT_EQ(GetFrameTimeMs(pal, std::numeric_limits<std::int64_t>::max()),
              std::numeric_limits<std::int32_t>::max());
    // Negative frames count backwards at 40 ms each and are no error, so the answer is not -1.
    EXPECT_EQ(GetFrameTimeMs(pal, -250), -10000);
}

TEST(FrameTime, GivesMinusOneForWhatIsNoLocalVideo)
{
    TempDir dir;
    const std::string wav = dir.file("tone.wav");
    const ChildResult made = RunChild({"/usr/bin/sox", "-n", "-r", "8000", "-c", "1", wav, "synth", "0.2", "sine",
                                       "440"});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    EXPECT_EQ(GetFrameTimeMs(wav, 10), -1);
    EXPECT_EQ(GetFrameTimeMs(dir.write("text.mp4", "not a video"), 10), -1);
    EXPECT_EQ(GetFrameTimeMs(dir.file("missing.mp4"), 10), -1);
    EXPECT_EQ(GetFrameTimeMs(dir.path(), 10), -1);
    EXPECT_EQ(GetFrameTimeMs("", 10), -1);
    EXPECT_EQ(GetFrameTimeMs("http://127.0.0.1:9/clip.mp4", 10), -1);
    EXPECT_EQ(GetFrameTimeMs("pal.mp4", 10), -1);

    // A FIFO nobody writes to would block a reader for ever.
    const std::string fifo = dir.file("fifo.mp4");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The call runs on its own thread so that the test can give up waiting for it.
    auto answer = std::async(std::launch::async, [&] { return GetFrameTimeMs(fifo, 10); });
    if (answer.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        // Let the blocked reader go before failing.
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        // Opening the write end without blocking fails when nobody is reading. When it succeeds,
        // closing it again gives the reader its end of file.
        if (fd >= 0)
            ::close(fd);
        ADD_FAILURE() << "GetFrameTimeMs blocked on a FIFO";
    }
    EXPECT_EQ(answer.get(), -1);
}

}  // namespace
