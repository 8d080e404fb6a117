/*
 * Runs the qzgrab program as a child process and judges the sheet it writes with separate tools:
 * ffprobe for the JPEG's size, python3 for the words at the end of the file and ffmpeg for the
 * pixels. The six-colour clip links the stored times to the pixels: a time divided by ten is the
 * index of the colour its cell must show. Two parameterised suites then feed in odd inputs and
 * wrong command lines, and check the exit code and which files are left in the folder.
 */
#include "shared/ThumbImage.h"
#include "tests/programs/ProgramTestSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The tests repeat these numbers as literals: 12 cells, a 640 × 270 sheet, and the arguments to
// CellMeans. Change them together.
const std::vector<std::string> kGrid = {"-q", "90", "-c", "4", "-r", "3", "-w", "160", "-h", "90", "-n", "0"};

// The end of a sheet file: a 64-byte trailer of sixteen 4-byte words, with the values directly
// before it.
struct SheetWords {
    std::string magic;
    std::vector<long> trailer;  // words 1 to 15
    // One per cell, in cell order; trailer word 1 says how many there are.
    std::vector<long> values;
};

// The trailer and values as python3's struct reads them from the end of the file.
SheetWords ReadWithPython(const std::string& path)
{
    // The '<' makes struct read little-endian without padding. With n = 12 the values are the 48
    // bytes from 112 to 64 before the end. The first printed line holds the magic and 15 words,
    // the second the values.
    const std::string script =
        "import struct,sys\n"
        "d=open(sys.argv[1],'rb').read()\n"
        "t=struct.unpack('<4s15I',d[-64:])\n"
        "n=t[1]\n"
        "v=struct.unpack('<%di'%n,d[-64-4*n:-64])\n"
        "print(t[0].decode('ascii'),*t[1:])\n"
        "print(*v)\n";
    // The exit code is not looked at: a script that fails prints nothing to stdout, which gives an
    // empty magic and no values, and the callers' checks fail on that.
    const ChildResult r = RunChild({"/usr/bin/python3", "-c", script, path});
    SheetWords words;
    std::istringstream in(r.out);
    in >> words.magic;
    for (int i = 0; i < 15; ++i) {
        // Stays -1 once the output has run out, a number the script cannot print for an unsigned
        // word.
        long w = -1;
        in >> w;
        words.trailer.push_back(w);
    }
    // Ends at the first failed read, so a sheet without values leaves the list empty.
    for (long v; in >> v;)
        words.values.push_back(v);
    return words;
}

// Mean colour of each cell of a sheet, decoded by ffmpeg.
std::vector<Rgb> CellMeans(const std::string& sheet, int width, int height, int columns, int rows)
{
    TempDir dir;
    const std::string raw = dir.file("sheet.rgb");
    // Returned empty when decoding fails or the size is wrong, so callers must check the size
    // before they index it.
    std::vector<Rgb> means;
    if (!Ffmpeg({"-i", sheet, "-f", "rawvideo", "-pix_fmt", "rgb24", raw}))
        return means;
    const std::string pixels = ReadFileForTest(raw);
    const int gridWidth = width * columns;
    // A 4 × 3 grid of 160 × 90 cells must give 640 × 270 × 3 = 518400 bytes. An exact match also
    // keeps every index below inside the buffer.
    if (pixels.size() != static_cast<size_t>(gridWidth) * height * rows * 3)
        return means;
    for (int cell = 0; cell < columns * rows; ++cell) {
        long sum[3] = {0, 0, 0};
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                // Cells count along the rows. Cell 5 of 4 columns is in row 1, column 1, so its
                // first pixel is at (90 × 640 + 160) × 3 = byte 173280.
                const size_t at = (static_cast<size_t>(cell / columns * height + y) * gridWidth +
                                   static_cast<size_t>(cell % columns * width + x)) * 3;
                // The bytes must be read as unsigned, since a signed char would turn levels above
                // 127 negative and spoil the sum.
                for (int c = 0; c < 3; ++c)
                    sum[c] += static_cast<unsigned char>(pixels[at + static_cast<size_t>(c)]);
            }
        }
        const long n = static_cast<long>(width) * height;
        means.push_back({static_cast<int>(sum[0] / n), static_cast<int>(sum[1] / n), static_cast<int>(sum[2] / n)});
    }
    return means;
}

// Index of the colour in SixColours with the smallest squared distance to c. Video and JPEG coding
// shift the levels a little, so an exact comparison would not do. On a tie the lower index stays,
// and an empty list gives -1.
int NearestColour(const Rgb& c)
{
    int best = -1;
    long bestDistance = 0;
    for (size_t i = 0; i < SixColours().size(); ++i) {
        const Rgb& s = SixColours()[i];
        const long d = (c.r - s.r) * (c.r - s.r) + (c.g - s.g) * (c.g - s.g) + (c.b - s.b) * (c.b - s.b);
        // The test for best < 0 lets the first colour in at any distance, so the starting value of
        // bestDistance does not matter.
        if (best < 0 || d < bestDistance) {
            best = static_cast<int>(i);
            bestDistance = d;
        }
    }
    return best;
}

// Builds the command line in a fixed order: an optional -d for random times, the grid options, the
// input, then -o with the output.
std::vector<std::string> GrabArgs(bool random, const std::string& input, const std::string& output)
{
    std::vector<std::string> args;
    if (random)
        args.push_back("-d");
    args.insert(args.end(), kGrid.begin(), kGrid.end());
    args.insert(args.end(), {input, "-o", output});
    return args;
}

TEST(QzGrab, SheetOfSixColoursHoldsTheFramesInTimeOrder)
{
    ASSERT_FALSE(SixColourClip().empty());
    TempDir dir;
    const std::string sheet = dir.file("s.jpg");
    const ChildResult run = RunProgram("qzgrab", GrabArgs(false, SixColourClip(), sheet));
    ASSERT_EQ(run.exitCode, 0) << run.err;

    const ChildResult probe = RunChild({"/usr/bin/ffprobe", "-v", "error", "-show_entries",
                                        "stream=codec_name,width,height", "-of", "csv=p=0", sheet});
    // 4 columns of 160 and 3 rows of 90 pixels.
    EXPECT_EQ(probe.out, "mjpeg,640,270\n");

    const SheetWords words = ReadWithPython(sheet);
    EXPECT_EQ(words.magic, "-GZQ");
    // 12 is the number of values, the word the python script relies on; 160, 90, 4 and 3 repeat
    // the cell size and the grid.
    const std::vector<long> expectedTrailer{12, 0, 0, 160, 90, 4, 3, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(words.trailer, expectedTrailer);
    ASSERT_EQ(words.values.size(), 12u);
    // Strictly rising times also rule out the same moment being used for two cells.
    for (size_t i = 0; i < words.values.size(); ++i) {
        EXPECT_GE(words.values[i], 0);
        EXPECT_LE(words.values[i], 59);
        if (i > 0) {
            EXPECT_GT(words.values[i], words.values[i - 1]);
        }
    }

    // Between the JPEG's end marker and the values lie only zero bytes.
    const std::string bytes = ReadFileForTest(sheet);
    // 64 bytes of trailer and 12 values of 4 bytes.
    const size_t valuesAt = bytes.size() - 64 - 48;
    // The marker is two bytes long, so a search from valuesAt - 2 backwards cannot match bytes of
    // the values themselves.
    const size_t end = bytes.rfind("\xFF\xD9", valuesAt - 2);
    ASSERT_NE(end, std::string::npos);
    // The padding brings the values to a multiple of 16 and is no longer than needed: a JPEG
    // ending at byte 1000 gets 8 zeros, and the values start at 1008.
    EXPECT_EQ(valuesAt % 16, 0u);
    EXPECT_LT(valuesAt - (end + 2), 16u);
    EXPECT_EQ(bytes.substr(end + 2, valuesAt - end - 2), std::string(valuesAt - end - 2, '\0'));

    const std::vector<Rgb> means = CellMeans(sheet, 160, 90, 4, 3);
    ASSERT_EQ(means.size(), 12u);
    // A value of 37 must show colour 3. This ties the stored time to the frame that was really
    // drawn.
    for (size_t i = 0; i < means.size(); ++i)
        EXPECT_EQ(NearestColour(means[i]), words.values[i] / 10) << "cell " << i << " at " << words.values[i];
    // No temporary file may stay beside the sheet.
    EXPECT_EQ(FolderNames(dir.path()), std::vector<std::string>{"s.jpg"});
}

TEST(QzGrab, RandomTimesStayInTheirSlices)
{
    ASSERT_FALSE(SixColourClip().empty());
    // The times differ from run to run, so several runs make it less likely that a wrong range
    // passes by luck.
    for (int run = 0; run < 3; ++run) {
        TempDir dir;
        const std::string sheet = dir.file("s.jpg");
        ASSERT_EQ(RunProgram("qzgrab", GrabArgs(true, SixColourClip(), sheet)).exitCode, 0);
        const SheetWords words = ReadWithPython(sheet);
        ASSERT_EQ(words.values.size(), 12u);
        for (size_t i = 0; i < 12; ++i) {
            // Each of the 12 cells owns a slice of 5: cell 7 may hold 35 to 39. Two slices make up
            // one colour, so the colour check holds for any time inside the slice.
            EXPECT_GE(words.values[i], static_cast<long>(i) * 5) << "cell " << i;
            EXPECT_LT(words.values[i], static_cast<long>(i) * 5 + 5) << "cell " << i;
        }
        const std::vector<Rgb> means = CellMeans(sheet, 160, 90, 4, 3);
        ASSERT_EQ(means.size(), 12u);
        for (size_t i = 0; i < 12; ++i)
            EXPECT_EQ(NearestColour(means[i]), words.values[i] / 10) << "cell " << i;
    }
}

TEST(QzGrab, FramesKeepTheirDisplayShape)
{
    TempDir dir;
    // 320 × 240 stored pixels that are each 4:3 wide show as 16:9.
    const std::string clip = dir.file("wide.mkv");
    ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "color=c=white:s=320x240:d=2:r=10", "-vf", "setsar=4/3", "-c:v",
                        "libx264", "-pix_fmt", "yuv420p", clip}));
    const std::string sheet = dir.file("s.jpg");
    // The cell is 4:3 like the stored pixels, so a program that ignored the pixel shape would fill
    // it and leave no black rows.
    ASSERT_EQ(RunProgram("qzgrab", {"-q", "95", "-c", "1", "-r", "1", "-w", "160", "-h", "120", "-n", "0", clip,
                                    "-o", sheet})
                  .exitCode,
              0);
    CThumImage loaded;
    ASSERT_TRUE(loaded.Load(sheet, true)) << loaded.GetErrorText();
    const QImage& cell = loaded.GetCellValue(0)->picture->GetQImage();
    // 160 × 90 of picture centred in 160 × 120: 15 black rows above and below.
    for (int y : {2, 12, 108, 117})
        EXPECT_LT(qRed(cell.pixel(80, y)), 40) << "row " << y;
    // The picture covers rows 15 to 104. The sampled rows stay at least three away from its edges,
    // where JPEG blurs black and white into each other.
    for (int y : {18, 60, 101})
        EXPECT_GT(qRed(cell.pixel(80, y)), 215) << "row " << y;
    // White almost at the left edge shows that the picture takes the full width.
    EXPECT_GT(qRed(cell.pixel(2, 60)), 215);
}

TEST(QzGrab, WithoutAKnownLengthOnlyTheFirstCellIsFilled)
{
    ASSERT_FALSE(SixColourClip().empty());
    TempDir dir;
    const std::string raw = dir.file("six.h264");
    // A bare H.264 stream has no container to state its length. The filter rewrites the copied
    // packets with the start codes such a stream needs.
    ASSERT_TRUE(Ffmpeg({"-i", SixColourClip(), "-c", "copy", "-bsf:v", "h264_mp4toannexb", "-f", "h264", raw}));
    const std::string sheet = dir.file("s.jpg");
    const ChildResult run = RunProgram("qzgrab", GrabArgs(false, raw, sheet));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<Rgb> means = CellMeans(sheet, 160, 90, 4, 3);
    ASSERT_EQ(means.size(), 12u);
    EXPECT_EQ(NearestColour(means[0]), 0);
    // NearestColour gives an index even for a black cell, so the red level proves that the first
    // cell was really filled.
    EXPECT_GT(means[0].r, 200);
    for (size_t i = 1; i < 12; ++i)
        EXPECT_LT(means[i].r + means[i].g + means[i].b, 30) << "cell " << i;
    // All twelve values are still written, as zeros, so the sheet keeps its full layout.
    EXPECT_EQ(ReadWithPython(sheet).values, std::vector<long>(12, 0));
}

struct BadInput {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    // An empty result means the input could not be made, and the test then fails before it runs
    // the program.
    std::function<std::string(const TempDir&)> make;  // the input path
};

class QzGrabBadInput : public ::testing::TestWithParam<BadInput> {};

// Whatever the input, the result is a sheet that loads with the asked geometry,
// or a failure exit with no file at all; never a crash or a partial file.
TEST_P(QzGrabBadInput, GivesAWholeSheetOrNone)
{
    TempDir dir;
    const std::string input = GetParam().make(dir);
    ASSERT_FALSE(input.empty());
    // The sheet gets a folder of its own because the input may lie in dir; whatever turns up in
    // "out" came from the program.
    ASSERT_EQ(::mkdir(dir.file("out").c_str(), 0700), 0);
    const std::string sheet = dir.file("out/s.jpg");
    const ChildResult run = RunProgram("qzgrab", GrabArgs(false, input, sheet));
    ASSERT_GE(run.exitCode, 0) << "ended by a signal: " << run.err;
    // Either outcome is accepted for each input; only the state it leaves behind is fixed.
    if (run.exitCode == 0) {
        CThumImage loaded;
        ASSERT_TRUE(loaded.Load(sheet, true)) << loaded.GetErrorText();
        EXPECT_EQ(loaded.GetCellCount(), 12);
        EXPECT_EQ(loaded.GetWidth(), 160);
        EXPECT_EQ(FolderNames(dir.file("out")), std::vector<std::string>{"s.jpg"});
    } else {
        // 1 is for an input that cannot be used; wrong command lines give 2, as QzGrabCommandLine
        // checks.
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_FALSE(run.err.empty());
        EXPECT_TRUE(FolderNames(dir.file("out")).empty());
    }
}

// Writes the first half of source under a new name. A source that is empty or cannot be read gives
// the empty path that marks a failed setup.
std::string CutCopy(const TempDir& dir, const std::string& source, const std::string& name)
{
    const std::string whole = ReadFileForTest(source);
    return whole.empty() ? std::string() : dir.write(name, whole.substr(0, whole.size() / 2));
}

INSTANTIATE_TEST_SUITE_P(Cases, QzGrabBadInput, ::testing::Values(
    BadInput{"SoundOnly",
             [](const TempDir& dir) {
                 const std::string wav = dir.file("tone.wav");
                 return RunChild({"/usr/bin/sox", "-n", "-r", "8000", wav, "synth", "2", "sine", "440"}).exitCode == 0
                            ? wav
                            : std::string();
             }},
    BadInput{"AviSynthScript",
             [](const TempDir& dir) { return dir.write("clip.AVS", "DirectShowSource(\"x.mp4\")\n"); }},
    BadInput{"CutOffClip", [](const TempDir& dir) { return CutCopy(dir, SixColourClip(), "cut.mp4"); }},
    BadInput{"CutOffClipWithIndexFirst",
             [](const TempDir& dir) {
                 // With +faststart the index comes before the media data, so the cut keeps the
                 // index while the frames it points to are partly gone.
                 const std::string fast = dir.file("fast.mp4");
                 return Ffmpeg({"-i", SixColourClip(), "-c", "copy", "-movflags", "+faststart", fast})
                            ? CutCopy(dir, fast, "cutfast.mp4")
                            : std::string();
             }},
    BadInput{"TextFile", [](const TempDir& dir) { return dir.write("notes.mp4", "no video here\n"); }},
    BadInput{"EmptyFile", [](const TempDir& dir) { return dir.write("empty.mkv", ""); }},
    BadInput{"Missing", [](const TempDir& dir) { return dir.file("missing.mp4"); }},
    BadInput{"Folder", [](const TempDir& dir) { return dir.path(); }},
    BadInput{"Fifo",
             [](const TempDir& dir) {
                 // Nobody writes to this FIFO, so a plain blocking open for reading would hang the
                 // program.
                 const std::string fifo = dir.file("pipe.mp4");
                 return ::mkfifo(fifo.c_str(), 0600) == 0 ? fifo : std::string();
             }}),
    [](const ::testing::TestParamInfo<BadInput>& info) { return std::string(info.param.name); });

// The parameters are made before any test has its folder, so "<in>" and "<out>" stand for paths
// that the test fills in.
class QzGrabCommandLine : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(QzGrabCommandLine, BadOnesExitWithTwoAndWriteNothing)
{
    TempDir dir;
    std::vector<std::string> args = GetParam();
    // Works on a copy, as the parameter itself is const.
    for (std::string& a : args) {
        if (a == "<in>")
            a = SixColourClip();
        else if (a == "<out>")
            a = dir.file("s.jpg");
    }
    const ChildResult run = RunProgram("qzgrab", args);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(FolderNames(dir.path()).empty());
}

// In order: no arguments, no -o, quality 101, no columns, a width that is not a number, no height,
// 500 columns (80000 pixels, more than a JPEG's 65535), an unknown option, two inputs, and -n with
// the input in the place of its number.
INSTANTIATE_TEST_SUITE_P(Cases, QzGrabCommandLine, ::testing::Values(
    std::vector<std::string>{},
    std::vector<std::string>{"-q", "90", "-c", "4", "-r", "3", "-w", "160", "-h", "90", "-n", "0", "<in>"},
    std::vector<std::string>{"-q", "101", "-c", "4", "-r", "3", "-w", "160", "-h", "90", "<in>", "-o", "<out>"},
    std::vector<std::string>{"-q", "90", "-c", "0", "-r", "3", "-w", "160", "-h", "90", "<in>", "-o", "<out>"},
    std::vector<std::string>{"-q", "90", "-c", "4", "-r", "3", "-w", "16x", "-h", "90", "<in>", "-o", "<out>"},
    std::vector<std::string>{"-q", "90", "-c", "4", "-r", "3", "-w", "160", "<in>", "-o", "<out>"},
    std::vector<std::string>{"-q", "90", "-c", "500", "-r", "3", "-w", "160", "-h", "90", "<in>", "-o", "<out>"},
    std::vector<std::string>{"-x", "-c", "4", "-r", "3", "-w", "160", "-h", "90", "<in>", "-o", "<out>"},
    std::vector<std::string>{"-c", "4", "-r", "3", "-w", "160", "-h", "90", "<in>", "<in>", "-o", "<out>"},
    std::vector<std::string>{"-c", "4", "-r", "3", "-w", "160", "-h", "90", "-n", "<in>", "-o", "<out>"}));

}  // namespace
