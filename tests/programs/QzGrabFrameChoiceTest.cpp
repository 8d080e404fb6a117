// Which frame each cell of a qzgrab sheet shows, on clips whose frames carry
// their own number, in the containers and codecs whose seeking differs: program
// and transport streams (seeks land inside a group of pictures, some frames
// carry no time), AVI (with B-frames the first frame shows one frame after the
// stream's start) and MP4 and Matroska (exact indexes).
#include "shared/ThumbImage.h"
#include "tests/programs/ProgramTestSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The clip: 20 seconds of 25 frames of 320 × 240 each; frame n shows n in ten
// vertical bars, bit 0 at the left, white for 1 and black for 0.
constexpr int kCountedBits = 10;
constexpr long long kCountedRate = 25;
constexpr long long kCountedFrames = 500;

std::string CountingSource()
{
    std::string graph = "color=c=black:s=320x240:r=25:d=20";
    for (int bit = 0; bit < kCountedBits; ++bit) {
        graph += ",drawbox=x=" + std::to_string(bit * 32) + ":y=0:w=32:h=240:color=white:t=fill:enable='mod(floor(n/" +
                 std::to_string(1 << bit) + "),2)'";
    }
    return graph;
}

constexpr int kCellWidth = 160;
constexpr int kCellHeight = 120;

struct ContainerCase {
    const char* name;
    std::vector<std::string> encoding;  // ffmpeg's output options
    const char* extension;
    int columns;
    int rows;
    bool random;  // -d: a random time inside each slice
};

// The frames of a clip: each frame's time from the stream start and the
// stream's length, both in seconds.
struct ClipTiming {
    std::vector<double> frameSeconds;  // in presentation order
    double duration = 0;
};

// Parses "num/den".
bool ParseRational(const std::string& text, long long& num, long long& den)
{
    const size_t slash = text.find('/');
    if (slash == std::string::npos)
        return false;
    num = std::stoll(text.substr(0, slash));
    den = std::stoll(text.substr(slash + 1));
    return num > 0 && den > 0;
}

// The clip's frames follow its first one 1/25 s apart, whatever slips the
// container's time stamps have; ffprobe tells where the first one lies and the
// length the FFmpeg libraries take for the stream (its own when it has one,
// else the file's).
bool ProbeTiming(const std::string& clip, ClipTiming& timing)
{
    const ChildResult r =
        RunChild({"/usr/bin/ffprobe", "-v", "error", "-select_streams", "v:0", "-read_intervals", "%+#10",
                  "-show_entries", "stream=time_base,start_pts,duration_ts:format=duration:frame=best_effort_timestamp",
                  "-of", "default=noprint_wrappers=1", clip});
    if (r.exitCode != 0)
        return false;
    long long num = 0, den = 0;
    std::string first, start, streamDuration, formatDuration;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "best_effort_timestamp" && first.empty())
            first = value;
        else if (key == "time_base" && !ParseRational(value, num, den))
            return false;
        else if (key == "start_pts")
            start = value;
        else if (key == "duration_ts")
            streamDuration = value;
        else if (key == "duration")
            formatDuration = value;
    }
    if (den == 0 || first.empty() || first == "N/A" || start.empty() || start == "N/A")
        return false;
    // Whole fractions, so that a frame at 5 s is not taken as 4.999 s.
    const long long offset = (std::stoll(first) - std::stoll(start)) * num * kCountedRate;
    for (long long n = 0; n < kCountedFrames; ++n)
        timing.frameSeconds.push_back(static_cast<double>(offset + n * den) / static_cast<double>(den * kCountedRate));
    if (!streamDuration.empty() && streamDuration != "N/A")
        timing.duration = static_cast<double>(std::stoll(streamDuration) * num) / static_cast<double>(den);
    else if (!formatDuration.empty() && formatDuration != "N/A")
        timing.duration = std::stod(formatDuration);
    return timing.duration > 0;
}

// The number a cell shows, or -1 when a bar is neither clearly white nor
// clearly black (a damaged or blended frame).
int ShownNumber(const QImage& cell)
{
    const int barWidth = kCellWidth / kCountedBits;
    int number = 0;
    for (int bit = 0; bit < kCountedBits; ++bit) {
        long sum = 0, count = 0;
        for (int y = kCellHeight / 6; y < kCellHeight * 5 / 6; ++y) {
            for (int x = bit * barWidth + barWidth / 4; x < (bit + 1) * barWidth - barWidth / 4; ++x) {
                sum += qGray(cell.pixel(x, y));
                ++count;
            }
        }
        const long mean = sum / count;
        if (mean > 195)
            number |= 1 << bit;
        else if (mean >= 60)
            return -1;
    }
    return number;
}

// The frame on screen at `seconds`: the last one whose time is not after it.
int FrameAt(const ClipTiming& timing, double seconds)
{
    int shown = 0;
    for (size_t i = 0; i < timing.frameSeconds.size(); ++i) {
        if (timing.frameSeconds[i] <= seconds)
            shown = static_cast<int>(i);
    }
    return shown;
}

void PrintTo(const ContainerCase& c, std::ostream* os)
{
    *os << c.name;
}

class QzGrabFrameChoice : public ::testing::TestWithParam<ContainerCase> {};

// Every cell shows the frame on screen at the middle of its slice (with -d: a
// frame inside its slice), and its value is that frame's time in whole seconds.
TEST_P(QzGrabFrameChoice, EachCellShowsTheFrameOfItsSliceWithItsTime)
{
    const ContainerCase& c = GetParam();
    TempDir dir;
    const std::string clip = dir.file(std::string("counting.") + c.extension);
    std::vector<std::string> args{"-f", "lavfi", "-i", CountingSource()};
    args.insert(args.end(), c.encoding.begin(), c.encoding.end());
    args.push_back(clip);
    ASSERT_TRUE(Ffmpeg(args));
    ClipTiming timing;
    ASSERT_TRUE(ProbeTiming(clip, timing));

    const std::string sheetPath = dir.file("s.jpg");
    std::vector<std::string> grab;
    if (c.random)
        grab.push_back("-d");
    grab.insert(grab.end(), {"-q", "90", "-c", std::to_string(c.columns), "-r", std::to_string(c.rows), "-w",
                             std::to_string(kCellWidth), "-h", std::to_string(kCellHeight), "-n", "0", clip, "-o",
                             sheetPath});
    const ChildResult run = RunProgram("qzgrab", grab);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    CThumImage sheet;
    ASSERT_TRUE(sheet.Load(sheetPath, true)) << sheet.GetErrorText();

    const int cells = c.columns * c.rows;
    for (int i = 0; i < cells; ++i) {
        const CThumImage::Cell* cell = sheet.GetCellValue(i);
        ASSERT_TRUE(cell && cell->picture) << "cell " << i;
        const int shown = ShownNumber(cell->picture->GetQImage());
        ASSERT_GE(shown, 0) << "cell " << i << " shows no clear frame";
        ASSERT_LT(shown, static_cast<int>(timing.frameSeconds.size())) << "cell " << i;
        const double shownSeconds = timing.frameSeconds[static_cast<size_t>(shown)];
        const double start = timing.duration * i / cells;
        const double end = timing.duration * (i + 1) / cells;
        if (c.random) {
            EXPECT_GE(shownSeconds, start) << "cell " << i << " shows frame " << shown;
            EXPECT_LT(shownSeconds, end) << "cell " << i << " shows frame " << shown;
        } else {
            const double middle = (start + end) / 2;
            // The middle must not fall on a frame's start, where rounding could
            // choose either neighbour.
            for (double t : timing.frameSeconds)
                ASSERT_GT(std::fabs(t - middle), 1e-6) << "cell " << i;
            EXPECT_EQ(shown, FrameAt(timing, middle)) << "cell " << i << " at " << middle << " s";
        }
        EXPECT_EQ(cell->value, static_cast<int32_t>(std::floor(shownSeconds)))
            << "cell " << i << " shows frame " << shown << " of " << shownSeconds << " s";
    }
}

// Groups of pictures longer than a slice (1.25 s on 4 × 4), without the extra
// key frames an encoder puts at scene changes.
const std::vector<std::string> kMpeg2 = {"-c:v", "mpeg2video", "-q:v", "2", "-g", "45", "-bf", "2",
                                         "-sc_threshold", "0"};
const std::vector<std::string> kMpeg4 = {"-c:v", "mpeg4", "-vtag", "XVID", "-q:v", "2", "-g", "60", "-bf", "2",
                                         "-sc_threshold", "0"};
const std::vector<std::string> kH264 = {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-g", "60", "-bf", "3",
                                        "-sc_threshold", "0"};

std::vector<std::string> Joined(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

INSTANTIATE_TEST_SUITE_P(Containers, QzGrabFrameChoice, ::testing::Values(
    ContainerCase{"ProgramStream", Joined(kMpeg2, {"-f", "vob"}), "vob", 4, 4, false},
    // Slices shorter than a group: forward decoding serves several cells.
    ContainerCase{"ProgramStreamDense", Joined(kMpeg2, {"-f", "vob"}), "vob", 8, 8, false},
    ContainerCase{"ProgramStreamRandom", Joined(kMpeg2, {"-f", "vob"}), "vob", 4, 4, true},
    ContainerCase{"Mpeg1SystemStream",
                  {"-c:v", "mpeg1video", "-q:v", "2", "-g", "45", "-bf", "2", "-sc_threshold", "0", "-f", "mpeg"},
                  "mpg", 4, 4, false},
    ContainerCase{"TransportStream", Joined(kMpeg2, {"-f", "mpegts"}), "ts", 4, 4, false},
    ContainerCase{"TransportStreamH264", Joined(kH264, {"-f", "mpegts"}), "ts", 4, 4, false},
    ContainerCase{"AviMpeg4", Joined(kMpeg4, {"-f", "avi"}), "avi", 4, 4, false},
    ContainerCase{"AviMpeg4Random", Joined(kMpeg4, {"-f", "avi"}), "avi", 4, 4, true},
    ContainerCase{"AviMjpeg", {"-c:v", "mjpeg", "-pix_fmt", "yuvj420p", "-q:v", "3", "-f", "avi"}, "avi", 4, 4,
                  false},
    ContainerCase{"Mp4", Joined(kH264, {"-f", "mp4"}), "mp4", 4, 4, false},
    ContainerCase{"Matroska", Joined(kH264, {"-f", "matroska"}), "mkv", 4, 4, false},
    ContainerCase{"MatroskaDense", Joined(kH264, {"-f", "matroska"}), "mkv", 8, 8, false}),
    [](const ::testing::TestParamInfo<ContainerCase>& info) { return std::string(info.param.name); });

}  // namespace
