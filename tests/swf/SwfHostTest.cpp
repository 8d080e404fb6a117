// vfhost running swf.so on ffmpeg's own SWF files, of JPEG pictures and of
// embedded video: the stream line agrees with ffprobe, every frame with
// ffmpeg's decoding of the same file, read in order and last to first; and
// vfhost's command line and exit codes.
#include "tests/swf/SwfTestSupport.h"

#include "plugins/swf/SwfMovie.h"

#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/TempProgramFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <vector>

namespace {

// Runs the built vfhost as a child process with swf.so and compares its printed stream line and
// PPM pictures with what ffprobe and ffmpeg make of the same movie. The movies are generated once
// and shared; ffmpeg and ffprobe read the raw file, while the plug-in's frames come from the
// patched copies. Two tests work inside the test process instead, one reading frames in backward
// and mixed order and one looking for key frames in the loaded movie. The remaining tests use
// small fixtures to cover pitch, frame ranges, output names and exit codes.
constexpr int kFrames = 30;  // 3 seconds at 10 frames a second

// The plug-in path is already in place, so callers begin with the movie file. SwfHostExit builds
// its own command line because leaving out or replacing the plug-in is part of what it tests.
ChildResult VfHost(const std::vector<std::string>& args)
{
    std::vector<std::string> argv{BuiltProgramFolder() + "vfhost", BuiltProgramFolder() + "swf.so"};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunChild(argv);
}

// -nostdin and -y keep ffmpeg from reading the test's input or stopping to ask before it
// overwrites a file. Only success or failure comes back; the error text is dropped.
bool Ffmpeg(const std::vector<std::string>& args)
{
    std::vector<std::string> argv{"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-y"};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunChild(argv).exitCode == 0;
}

// ffmpeg's SWF of test pictures in `codec` (mjpeg: JPEG pictures, frame
// count 0; flv1: embedded video) as written, with the count set (FWS) and
// compressed (CWS); and ffmpeg's own decoding, 1.ppm to 30.ppm.
struct FfmpegSwf {
    TempDir dir;
    std::string raw, fws, cws;
    bool made = false;

    explicit FfmpegSwf(const std::string& codec)
    {
        raw = dir.file("a.swf");
        fws = dir.file("a-fws.swf");
        cws = dir.file("a-cws.swf");
        // Each step needs the files of the one before, and the && chain stops at the first
        // failure. So made is true only when the movie, both patched copies and the decoded
        // pictures were produced, and tests must check it before using a path.
        made = Ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=320x240:r=10", "-t", "3", "-c:v", codec, raw}) &&
               RunChild({"/usr/bin/python3", SourceFolder() + "tests/swf/make-swf-fixtures.py", "patch", raw, fws, cws})
                       .exitCode == 0 &&
               Ffmpeg({"-i", raw, dir.file("%d.ppm")});
    }
};

// Both movies are built on the first call, whichever codec is asked for, and later calls return
// the same objects. A name other than flv1 gets the mjpeg movie.
const FfmpegSwf& Movie(const std::string& codec = "mjpeg")
{
    static const FfmpegSwf mjpeg("mjpeg");
    static const FfmpegSwf flv1("flv1");
    return codec == "flv1" ? flv1 : mjpeg;
}

// A movie's file and codec, as the tests name them: "mjpeg-fws", "flv1-cws".
struct HostCase {
    std::string codec;
    std::string form;
};

void PrintTo(const HostCase& c, std::ostream* os)
{
    *os << c.codec << "-" << c.form;
}

// The mean difference of two pictures per channel, the largest of the three.
double MeanChannelDifference(const Picture& a, const Picture& b)
{
    // The loop runs over a and indexes b with the same position, so b must hold at least as many
    // bytes. Taking the largest channel keeps an error in one colour from being thinned out: blue
    // off by 6 everywhere gives 6, where an average over the three would give 2.
    double sums[3] = {0, 0, 0};
    for (std::size_t i = 0; i < a.bgr.size(); ++i)
        sums[i % 3] += std::abs(int{a.bgr[i]} - int{b.bgr[i]});
    const double pixels = static_cast<double>(a.bgr.size() / 3);
    return std::max({sums[0], sums[1], sums[2]}) / pixels;
}

class SwfHostFfmpeg : public ::testing::TestWithParam<HostCase> {};

TEST_P(SwfHostFfmpeg, AgreesWithFfprobeAndFfmpegsDecoding)
{
    const FfmpegSwf& movie = Movie(GetParam().codec);
    ASSERT_TRUE(movie.made);
    const std::string file = GetParam().form == "cws" ? movie.cws : movie.fws;
    TempDir out;
    const ChildResult host = VfHost({file, "-o", out.file("%d.ppm")});
    ASSERT_EQ(host.exitCode, 0) << host.err;

    const ChildResult probe = RunChild({"/usr/bin/ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                        "stream=width,height,r_frame_rate", "-of", "csv=p=0", movie.raw});
    ASSERT_EQ(probe.exitCode, 0) << probe.err;
    int width = 0, height = 0, num = 0, den = 0;
    // The expected text has the form 320,240,10/1, and all four numbers must be read or the
    // comparisons below would run on zeros.
    ASSERT_EQ(std::sscanf(probe.out.c_str(), "%d,%d,%d/%d", &width, &height, &num, &den), 4) << probe.out;
    std::istringstream line(host.out);
    int64_t w = 0, h = 0, rate = 0, scale = 0, length = 0, bits = 0;
    ASSERT_TRUE(line >> w >> h >> rate >> scale >> length >> bits) << host.out;
    EXPECT_EQ(w, width);
    EXPECT_EQ(h, height);
    // Cross-multiplying compares the two fractions without rounding: 2560 / 256 against 10 / 1
    // becomes 2560 * 1 and 256 * 10.
    EXPECT_EQ(rate * den, scale * num) << "vfhost's rate " << rate << "/" << scale;
    // The length is held against the constant because the raw file that ffprobe reads carries a
    // frame count of 0.
    EXPECT_EQ(length, kFrames);
    EXPECT_EQ(bits, 24);

    for (int frame = 0; frame < kFrames; ++frame) {
        // vfhost numbers its pictures from 0 and ffmpeg from 1, so frame 0 is compared with 1.ppm
        // and frame 29 with 30.ppm.
        const Picture ours = ReadPpm(out.file(std::to_string(frame) + ".ppm"));
        const Picture theirs = ReadPpm(movie.dir.file(std::to_string(frame + 1) + ".ppm"));
        ASSERT_EQ(ours.width, 320) << "frame " << frame;
        ASSERT_EQ(ours.height, 240);
        ASSERT_EQ(theirs.bgr.size(), ours.bgr.size()) << "frame " << frame;
        // The pictures need not be identical: a mean difference of up to 2 levels out of 255 in
        // the worst channel passes.
        EXPECT_LE(MeanChannelDifference(ours, theirs), 2.0) << "frame " << frame;
    }
}

TEST_P(SwfHostFfmpeg, LastFrameFirstGivesTheSameFrames)
{
    const FfmpegSwf& movie = Movie(GetParam().codec);
    ASSERT_TRUE(movie.made);
    OpenSwf file(GetParam().form == "cws" ? movie.cws : movie.fws);
    ASSERT_TRUE(file.ok());
    // Going down from 29, each read after the first asks for the frame before the last one, so a
    // decoder that only carries on from its current picture would give wrong results.
    for (int frame = kFrames - 1; frame >= 0; --frame) {
        const Picture ours = file.Read(static_cast<uint32_t>(frame));
        const Picture theirs = ReadPpm(movie.dir.file(std::to_string(frame + 1) + ".ppm"));
        ASSERT_EQ(theirs.bgr.size(), ours.bgr.size()) << "frame " << frame;
        EXPECT_LE(MeanChannelDifference(ours, theirs), 2.0) << "frame " << frame;
    }
    // And jumping about: forward past a key frame, back within one.
    for (int frame : {3, 17, 29, 12, 11, 25, 0}) {
        const Picture theirs = ReadPpm(movie.dir.file(std::to_string(frame + 1) + ".ppm"));
        EXPECT_LE(MeanChannelDifference(file.Read(static_cast<uint32_t>(frame)), theirs), 2.0) << "frame " << frame;
    }
}

TEST(SwfHostVideo, FindsTheKeyFramesOfFfmpegsVideo)
{
    // ffmpeg puts a key frame every 12 frames: going back decodes from the
    // nearest of them, never from the start.
    const FfmpegSwf& movie = Movie("flv1");
    ASSERT_TRUE(movie.made);
    const std::string bytes = ReadFileForTest(movie.fws);
    CSwfMovie loaded;
    ASSERT_TRUE(loaded.LoadBytes(std::vector<uint8_t>(bytes.begin(), bytes.end())));
    // This will point into the data held by loaded, which therefore has to outlive it. If a movie
    // had several video streams, the last one would be kept.
    const SwfVideoStream* stream = nullptr;
    for (const SwfCharacter& character : loaded.Data()->characters) {
        if (const auto* video = std::get_if<SwfVideoStream>(&character.def))
            stream = video;
    }
    ASSERT_NE(stream, nullptr);
    ASSERT_EQ(stream->frames.size(), static_cast<std::size_t>(kFrames));
    std::vector<int> keys;
    for (int frame = 0; frame < kFrames; ++frame) {
        if (IsSwfVideoKeyFrame(stream->codec, stream->frames[static_cast<std::size_t>(frame)]))
            keys.push_back(frame);
    }
    // With 30 frames and a key frame every 12, the next would be 36, past the end, so exactly
    // these three remain.
    EXPECT_EQ(keys, (std::vector<int>{0, 12, 24}));
}

// The generated names join codec and form with an underscore, as in mjpeg_fws, because a test name
// may not contain the hyphen that PrintTo writes.
INSTANTIATE_TEST_SUITE_P(Files, SwfHostFfmpeg,
                         ::testing::Values(HostCase{"mjpeg", "fws"}, HostCase{"mjpeg", "cws"}, HostCase{"flv1", "fws"},
                                           HostCase{"flv1", "cws"}),
                         [](const auto& info) { return info.param.codec + "_" + info.param.form; });

TEST(SwfHost, RefusesFfmpegsFileWithItsFrameCountOfZero)
{
    ASSERT_TRUE(Movie().made);
    const ChildResult host = VfHost({Movie().raw});
    // Both checks matter: the file is refused with code 1, and no stream line has been printed by
    // then.
    EXPECT_EQ(host.exitCode, 1);
    EXPECT_EQ(host.out, "");
}

TEST(SwfHost, NegativePitchWritesTheSamePictures)
{
    TempDir out;
    const std::string file = SwfFixture("pitch.swf");
    // A row here is 101 pixels or 303 bytes, so -303 stores the rows bottom-up without gaps and
    // 400 leaves 97 spare bytes after each. Neither may show in the written picture.
    ASSERT_EQ(VfHost({file, "-f", "0", "-o", out.file("up%03d.ppm")}).exitCode, 0);
    ASSERT_EQ(VfHost({file, "-f", "0-0", "-p", "-303", "-o", out.file("down%03d.ppm")}).exitCode, 0);
    ASSERT_EQ(VfHost({file, "-p", "400", "-o", out.file("wide.ppm")}).exitCode, 0);
    const std::string up = ReadFileForTest(out.file("up000.ppm"));
    // Checking the twelve header characters first keeps the two comparisons below from passing on
    // files that are all empty.
    EXPECT_EQ(up.substr(0, 12), "P6\n101 7\n255");
    EXPECT_EQ(ReadFileForTest(out.file("down000.ppm")), up);
    EXPECT_EQ(ReadFileForTest(out.file("wide.ppm")), up);
}

TEST(SwfHost, PrintsTheStreamLineAlone)
{
    const ChildResult host = VfHost({SwfFixture("cws.swf")});
    EXPECT_EQ(host.exitCode, 0);
    // In order these are width, height, rate, scale, length and bits per pixel: 3072 / 256 is 12
    // frames a second, for 2 frames.
    EXPECT_EQ(host.out, "30 20 3072 256 2 24\n");
}

TEST(SwfHost, WritesEachFrameOfARangeUnderItsNumber)
{
    TempDir out;
    // %d becomes the frame number and %% a plain percent sign, so frame 1 lands in a file named
    // f1-%.ppm.
    const ChildResult host = VfHost({SwfFixture("three.swf"), "-f", "1-2", "-o", out.file("f%d-%%.ppm")});
    ASSERT_EQ(host.exitCode, 0) << host.err;
    EXPECT_EQ(ReadPpm(out.file("f1-%.ppm")).At(15, 15), (Rgb{0, 255, 0}));
    EXPECT_EQ(ReadPpm(out.file("f2-%.ppm")).At(15, 15), (Rgb{0, 0, 255}));
    // Frame 0 lies outside the range 1-2, and a file that was never written reads as empty.
    EXPECT_TRUE(ReadFileForTest(out.file("f0-%.ppm")).empty());
}

struct ExitCase {
    std::string name;
    std::vector<std::string> args;  // after vfhost (the plug-in is not added)
    int exitCode;
};

void PrintTo(const ExitCase& c, std::ostream* os)
{
    *os << c.name;
}

class SwfHostExit : public ::testing::TestWithParam<ExitCase> {};

TEST_P(SwfHostExit, EndsWithItsCode)
{
    std::vector<std::string> argv{BuiltProgramFolder() + "vfhost"};
    // The argument is taken by value because it may be rewritten: PLUGIN becomes the built library
    // and a name ending in .swf becomes a fixture path. /nonexistent/swf.so ends in .so and passes
    // through unchanged.
    for (std::string arg : GetParam().args) {
        if (arg == "PLUGIN")
            arg = BuiltProgramFolder() + "swf.so";
        else if (arg.ends_with(".swf"))
            arg = SwfFixture(arg);
        argv.push_back(arg);
    }
    const ChildResult r = RunChild(argv);
    EXPECT_EQ(r.exitCode, GetParam().exitCode) << r.err;
    // A failing run also has to say something on its error output; for a successful one that
    // output is not checked.
    if (GetParam().exitCode != 0) {
        EXPECT_FALSE(r.err.empty());
    }
}

// Code 2 means the command line itself was not usable, and 1 that it was understood but the
// plug-in, the movie or the picture file failed. Asking for frames 5-6 of rect.swf is not an error
// and ends with 0.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, SwfHostExit,
    ::testing::Values(ExitCase{"NoArguments", {}, 2}, ExitCase{"OnlyThePlugin", {"PLUGIN"}, 2},
                      ExitCase{"ThreeFiles", {"PLUGIN", "rect.swf", "rect.swf"}, 2},
                      ExitCase{"BackwardRange", {"PLUGIN", "rect.swf", "-f", "3-1"}, 2},
                      ExitCase{"PitchNotANumber", {"PLUGIN", "rect.swf", "-p", "wide"}, 2},
                      ExitCase{"OptionWithoutValue", {"PLUGIN", "rect.swf", "-o"}, 2},
                      ExitCase{"UnknownOption", {"PLUGIN", "rect.swf", "-x"}, 2},
                      ExitCase{"NoSuchPlugin", {"/nonexistent/swf.so", "rect.swf"}, 1},
                      ExitCase{"NotAPlugin", {"/usr/bin/true", "rect.swf"}, 1},
                      ExitCase{"RefusedFile", {"PLUGIN", "short7.swf"}, 1},
                      ExitCase{"ReadsFramesPastTheEnd", {"PLUGIN", "rect.swf", "-f", "5-6"}, 0},
                      ExitCase{"UnwritablePicture", {"PLUGIN", "rect.swf", "-o", "/nonexistent/%d.ppm"}, 1}),
    [](const auto& info) { return info.param.name; });

}  // namespace
