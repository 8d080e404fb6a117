// The qzthumb program as a script runs it: command lines with their exact
// output and exit codes, hash keys against python3's zlib, sheets checked
// byte by byte and decoded by ffmpeg, pictures fitted into cells, and inputs
// that must stay untouched when something fails.
#include "shared/MakeCRC32.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/TempProgramFolder.h"
#include "tests/tools/TagFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <set>

#include <sys/stat.h>

using tagfix::kFfmpeg;
using tagfix::kFfprobe;
using tagfix::RunOrFail;

namespace {

const std::string kPython = "/usr/bin/python3";

std::string Qzthumb()
{
    return BuiltProgramFolder() + "qzthumb";
}

// Takes the arguments by value because the program's path goes in front of them.
ChildResult RunQzthumb(std::vector<std::string> args)
{
    args.insert(args.begin(), Qzthumb());
    return RunChild(args);
}

// The bytes of a picture that ffmpeg makes from a lavfi source, in the type of
// the extension; made once per test program.
const std::string& PictureBytes(const std::string& source, const std::string& extension)
{
    // Each source and extension pair runs ffmpeg once, and later tests reuse the bytes. The
    // returned reference stays valid because a std::map does not move its elements when others are
    // added.
    static std::map<std::string, std::string> made;
    const std::string key = source + "|" + extension;
    auto found = made.find(key);
    if (found == made.end()) {
        TempDir dir;
        const std::string path = dir.file("p." + extension);
        RunOrFail({kFfmpeg, "-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i", source, "-frames:v", "1", path});
        found = made.emplace(key, ReadFileForTest(path)).first;
    }
    return found->second;
}

std::string WritePicture(const TempDir& dir, const std::string& name, const std::string& source)
{
    // The type comes from the name: "red.png" gives ".png" and then "png". The name needs an
    // extension, as substr(1) throws on an empty string.
    return dir.write(name, PictureBytes(source, std::filesystem::path(name).extension().string().substr(1)));
}

std::string RandomBytes(size_t size, unsigned seed)
{
    // std::mt19937 gives the same sequence for a seed on every platform, so the files and their
    // keys repeat from run to run.
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random() & 0xff);
    return bytes;
}

// The key as python3's zlib computes it over the file's first 131072 bytes.
std::string PythonKey(const std::string& path)
{
    // %08x keeps leading zeros and write adds no newline, so the text can be compared with the
    // tool's output as it is.
    return RunOrFail({kPython, "-c",
                      "import sys, zlib\n"
                      "data = open(sys.argv[1], 'rb').read()[:131072]\n"
                      "sys.stdout.write('%08x' % zlib.crc32(data))\n",
                      path});
}

uint32_t Crc32(const std::string& bytes)
{
    CMakeCRC32 crc;
    crc.Update(bytes.data(), static_cast<uint32_t>(bytes.size()));
    // The digest comes as hexadecimal text and is turned back into a number, which the PNG chunks
    // need as four raw bytes.
    return static_cast<uint32_t>(std::stoul(crc.GetHexDigest(true), nullptr, 16));
}

// Highest byte first, as PNG stores numbers: 60000 is 0xEA60 and becomes 00 00 EA 60.
void PutBe32(std::string& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>(v >> shift & 0xff);
}

// Lowest byte first, as the sheet's trailer stores its words: 0x515A472D becomes 2D 47 5A 51,
// which reads "-GZQ" as text.
void PutLe32(std::string& out, uint32_t v)
{
    for (int shift = 0; shift < 32; shift += 8)
        out += static_cast<char>(v >> shift & 0xff);
}

// A PNG whose header declares a picture far beyond what the reader may
// allocate; its pixel data is never reached.
std::string OversizedPng()
{
    std::string png = "\x89PNG\r\n\x1a\n";
    // A chunk is the length of its data, the type, the data and a checksum. The length leaves out
    // the type, but the checksum covers both. Correct checksums matter here: a reader should
    // refuse this file for its size and not for a damaged chunk.
    auto chunk = [&](const std::string& type, const std::string& data) {
        PutBe32(png, static_cast<uint32_t>(data.size()));
        png += type + data;
        PutBe32(png, Crc32(type + data));
    };
    std::string header;
    PutBe32(header, 60000);
    PutBe32(header, 60000);
    // The explicit length keeps the zero bytes; built from the bare literal, the string would end
    // at the first of them.
    header += std::string("\x08\x02\x00\x00\x00", 5);
    chunk("IHDR", header);
    chunk("IDAT", std::string("\x78\x9c\x03\x00\x00\x00\x00\x01", 8));
    chunk("IEND", "");
    return png;
}

// Words of a sheet's 64-byte trailer.
std::string Trailer(uint32_t count, uint32_t width, uint32_t height, uint32_t columns, uint32_t rows,
                    uint32_t magic = 0x515A472D)
{
    // Eight words make 32 bytes, and 32 zero bytes fill the trailer up to 64. The parameters are
    // unsigned so that a case can also store the bit pattern of a negative number.
    std::string out;
    for (const uint32_t w : {magic, count, 0u, 0u, width, height, columns, rows})
        PutLe32(out, w);
    return out + std::string(32, '\0');
}

// The first 30 lines of the usage text, each ending in a newline. The program prints two more, a
// free line and a closing rule, so callers compare only the start of its output with this.
std::string QzthumbUsageText()
{
    const std::string rule(68, '-');
    return "\n" + rule + "\nQuazel Thumbnail Converter ver 1.4\n" + rule +
           "\n入力ファイル(jpg、必須)\n\n"
           "-w : サムネイル1枚の幅(default 160)\n"
           "-h : サムネイル1枚の高さ(default 120)\n"
           "-c : 横の枚数(default 1)\n"
           "-r : 縦の枚数(default 1)\n"
           "-s : 指定枚数目の時間を設定([-s id sec]、複数指定可、idは0から)\n"
           "　　 -w,-h,-c,-rのどれも指定していなければ：\n"
           "　　　　入力ファイルの幅と高さをそのまま使用\n"
           "-m : 指定ファイルを入力ファイルにマージ([-m id sec jpg_path]、複数指定可、idは0から)\n"
           "　　 -w,-h,-c,-rのどれかが指定していれば：\n"
           "　　　　画像を一枚新規して指定ファイルを指定セルにマージ(自動リサイズ)\n"
           "　　 -w,-h,-c,-rのどれも指定していなければ：\n"
           "　　　　入力ファイル(QZThumbnail形式限定)の指定セルに指定ファイルをマージ(自動リサイズ)\n"
           "-k : 出力ファイル名の後に.#から始まるHASHキーを追加([-k movie_path]、default 追加しない)\n"
           "-e : HASHキーを計算して、標準出力にキーの内容を出力して終了([-e movie_path]、default false)\n"
           "-o : 出力先パス(default 入力ファイルに上書き)\n"
           "　　 パス内の'*'は元のファイル名に置換される\n\n"
           "例：qzthumb.exe -s 0 230 C:\\in.jpg\n"
           "例：qzthumb.exe -w 400 -h 300 -c 3 -r 1 -s 0 230 -s 1 1500 -s 2 2600 C:\\in.jpg\n"
           "例：qzthumb.exe -w 400 -h 300 -c 3 -r 1 -m 0 230 C:\\new.jpg -k C:\\in.avi C:\\out.jpg\n"
           "例：qzthumb.exe -m 2 2300 C:\\new.jpg C:\\in.jpg\n"
           "例：qzthumb.exe -e C:\\in.avi\n\n" +
           rule + "\n";
}

// A sheet file taken apart from its end, as a reader of the format does.
struct SheetFile {
    std::array<uint32_t, 16> trailer{};
    std::vector<int32_t> values;
    size_t jpegSize = 0;  // up to and with the JPEG's end marker
    // Where the values begin, which is also where the zero padding ends.
    size_t valuesAt = 0;
};

// Goes from the fourth byte down to the first, so that the first ends up lowest. The cast to
// unsigned char stops bytes from 0x80 up from being sign-extended over the others. The caller
// makes sure that four bytes follow `at`.
uint32_t Le32(const std::string& bytes, size_t at)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | static_cast<unsigned char>(bytes[at + static_cast<size_t>(i)]);
    return v;
}

// Walks backwards from the end of the file: 64 bytes of trailer, before them one 32-bit value per
// cell, then zero padding, then the JPEG. A file too short for a step is reported as a failure,
// and what has been read so far is returned.
SheetFile ReadSheet(const std::string& path)
{
    SheetFile sheet;
    const std::string bytes = ReadFileForTest(path);
    if (bytes.size() < 64) {
        ADD_FAILURE() << path << " is too short for a trailer";
        return sheet;
    }
    for (size_t i = 0; i < 16; ++i)
        sheet.trailer[i] = Le32(bytes, bytes.size() - 64 + 4 * i);
    const size_t count = sheet.trailer[1];
    // Tested before the subtraction below, which would wrap around to a huge offset if the count
    // were larger than the file.
    if (bytes.size() < 64 + 4 * count) {
        ADD_FAILURE() << path << " is too short for its values";
        return sheet;
    }
    // With three values in a file of 5132 bytes they begin at 5132 - 64 - 12 = 5056.
    sheet.valuesAt = bytes.size() - 64 - 4 * count;
    for (size_t i = 0; i < count; ++i)
        sheet.values.push_back(static_cast<int32_t>(Le32(bytes, sheet.valuesAt + 4 * i)));
    // Searches backwards from the values, so an end marker of a picture embedded earlier in the
    // JPEG is not taken for the last one. A match may begin at valuesAt itself, hence the test
    // that both its bytes lie before the values. Without a match jpegSize stays 0 and the padding
    // check below fails.
    const size_t end = bytes.rfind("\xFF\xD9", sheet.valuesAt);
    if (end != std::string::npos && end + 2 <= sheet.valuesAt)
        sheet.jpegSize = end + 2;
    EXPECT_TRUE(bytes.starts_with("\xFF\xD8")) << path;
    // Everything between the JPEG's end marker and the values has to be zero.
    EXPECT_EQ(bytes.substr(sheet.jpegSize, sheet.valuesAt - sheet.jpegSize),
              std::string(sheet.valuesAt - sheet.jpegSize, '\0'));
    return sheet;
}

// Checks everything a reader of the format relies on: zero padding up to a
// multiple of 16 bytes after the JPEG, the values, the trailer's words.
void ExpectSheetLayout(const std::string& path, int width, int height, int columns, int rows,
                       const std::vector<int32_t>& values)
{
    const SheetFile sheet = ReadSheet(path);
    EXPECT_EQ(sheet.valuesAt % 16, 0u);
    // Together with the line above this asks for the shortest padding: a JPEG of 5003 bytes gets 5
    // zero bytes and the values begin at 5008, which is 313 × 16.
    EXPECT_LT(sheet.valuesAt - sheet.jpegSize, 16u);
    EXPECT_EQ(sheet.values, values);
    // The eight words not listed are zero-initialised, so the comparison also requires the second
    // half of the trailer to be zero.
    const std::array<uint32_t, 16> trailer = {0x515A472D, static_cast<uint32_t>(values.size()), 0, 0,
                                              static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                                              static_cast<uint32_t>(columns), static_cast<uint32_t>(rows)};
    EXPECT_EQ(sheet.trailer, trailer);
    // Checks the magic as raw bytes in the file, independently of the byte order Le32 assumes.
    EXPECT_EQ(ReadFileForTest(path).substr(sheet.valuesAt + 4 * values.size(), 4), "-GZQ");
}

// A picture decoded by ffmpeg into 24-bit pixels.
struct Pixels {
    int width = 0;
    int height = 0;
    std::string rgb;
    std::string codec;

    // Mean red, green and blue over the rectangle from (x0, y0) up to but
    // without (x1, y1).
    std::array<double, 3> Mean(int x0, int y0, int x1, int y1) const
    {
        // The rectangle must lie inside the picture and must not be empty, as the sum is divided
        // by its area. The rows in rgb are packed, three bytes per pixel.
        std::array<double, 3> sum{};
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                for (size_t c = 0; c < 3; ++c)
                    sum[c] += static_cast<unsigned char>(rgb[(static_cast<size_t>(y) * width + x) * 3 + c]);
            }
        }
        const double n = static_cast<double>(x1 - x0) * (y1 - y0);
        return {sum[0] / n, sum[1] / n, sum[2] / n};
    }
    double MeanGrey(int x0, int y0, int x1, int y1) const
    {
        const auto m = Mean(x0, y0, x1, y1);
        return (m[0] + m[1] + m[2]) / 3;
    }
};

// Two separate programs look at the file: ffprobe prints a line such as "mjpeg,480,360", and
// ffmpeg then writes the bare pixels to its standard output. The size check ties the two together,
// since Mean computes its offsets from the width.
Pixels Decode(const std::string& path)
{
    Pixels p;
    const std::string probe = RunOrFail({kFfprobe, "-v", "error", "-select_streams", "v:0", "-show_entries",
                                         "stream=codec_name,width,height", "-of", "csv=p=0", path});
    // Room for the 31 characters that %31 admits and the terminating zero.
    char codec[32] = {};
    EXPECT_EQ(std::sscanf(probe.c_str(), "%31[^,],%d,%d", codec, &p.width, &p.height), 3) << probe;
    p.codec = codec;
    p.rgb = RunOrFail({kFfmpeg, "-v", "error", "-nostdin", "-i", path, "-frames:v", "1", "-f", "rawvideo",
                       "-pix_fmt", "rgb24", "-"});
    EXPECT_EQ(p.rgb.size(), static_cast<size_t>(p.width) * p.height * 3);
    return p;
}

::testing::AssertionResult NearColour(const std::array<double, 3>& mean, const std::array<int, 3>& expected,
                                      double tolerance = 40)
{
    // Each channel has to be within the tolerance by itself. The default of 40 leaves room for
    // JPEG loss and still tells the pure colours below apart, which differ by 255 in at least one
    // channel.
    for (size_t c = 0; c < 3; ++c) {
        if (std::abs(mean[c] - expected[c]) > tolerance)
            return ::testing::AssertionFailure() << "mean (" << mean[0] << ", " << mean[1] << ", " << mean[2]
                                                 << ") is not near (" << expected[0] << ", " << expected[1]
                                                 << ", " << expected[2] << ")";
    }
    return ::testing::AssertionSuccess();
}

constexpr std::array<int, 3> kRed = {255, 0, 0};
constexpr std::array<int, 3> kGreen = {0, 255, 0};
constexpr std::array<int, 3> kBlue = {0, 0, 255};
constexpr std::array<int, 3> kBlack = {0, 0, 0};
constexpr std::array<int, 3> kWhite = {255, 255, 255};

// These are ffmpeg lavfi descriptions. The red picture has the 4:3 shape of the cells it is merged
// into, while blue is 2:1 and green is square and so have to be fitted. Being of one colour, they
// look the same however they are cut or scaled.
const std::string kTestCard = "testsrc=s=320x240";
const std::string kRedSource = "color=c=red:s=64x48";
const std::string kBlueSource = "color=c=blue:s=200x100";
// In ffmpeg "lime" is the full green (0, 255, 0); "green" is a darker shade and would not match
// kGreen.
const std::string kGreenSource = "color=c=lime:s=40x40";

// The folder every command-line case starts from.
struct Fixture {
    TempDir dir;
    // Each case builds its own folder, so a case that rewrites in.jpg does not affect the next
    // one.
    Fixture()
    {
        WritePicture(dir, "in.jpg", kTestCard);
        WritePicture(dir, "red.png", kRedSource);
        dir.write("movie.bin", RandomBytes(200000, 7));
        dir.write("huge.png", OversizedPng());
        // Opening a FIFO for reading normally blocks until a writer comes, and none comes here. A
        // program that opened it without care would hang instead of printing its error.
        EXPECT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    }
    std::set<std::string> Entries() const { return FolderEntries(dir.path()); }
};

// Must name exactly what the Fixture constructor creates, because the command-line test compares
// whole folder listings.
const std::set<std::string> kFixtureEntries = {"in.jpg", "red.png", "movie.bin", "huge.png", "fifo"};

}  // namespace

TEST(QzthumbTool, UsageTextHasItsThirtyTwoLines)
{
    // Without arguments the usage text goes to standard output, not standard error, and the exit
    // code still reports a failure.
    const ChildResult r = RunQzthumb({});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.empty()) << r.err;
    // Line 31 is free; every other line is fixed.
    const std::string fixed = QzthumbUsageText();
    ASSERT_TRUE(r.out.starts_with(fixed)) << r.out;
    const std::string rest = r.out.substr(fixed.size());
    const std::string rule(68, '-');
    ASSERT_TRUE(rest.ends_with("\n" + rule + "\n")) << rest;
    const std::string line31 = rest.substr(0, rest.size() - rule.size() - 2);
    EXPECT_FALSE(line31.empty());
    EXPECT_EQ(line31.find('\n'), std::string::npos);
    // 30 fixed lines, the free line and the closing rule make 32.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 32);
}

// One command line and everything it may change. The last three members have defaults, so a case
// that writes no sheet can leave them out.
struct QzthumbCase {
    std::string name;
    // "@" stands for the fixture's folder and a trailing "/"; "KEY" in the
    // expected texts for movie.bin's key.
    std::vector<std::string> args;
    int exitCode;
    std::string out;                  // "USAGE" for the usage text
    std::set<std::string> created;    // files beside the fixture's own afterwards
    bool inputRewritten = false;      // in.jpg replaced by a sheet
    std::string sheet = {};           // a written sheet whose values are checked
    std::vector<int32_t> values = {};
};

class QzthumbCommandLine : public ::testing::TestWithParam<QzthumbCase> {};

// Runs the program on a fresh fixture and compares exit code, output, folder listing and in.jpg's
// content with the case. Every case checks all four, so a command that should fail also has to
// leave no file behind and the input as it was.
TEST_P(QzthumbCommandLine, PrintsItsOneMessageAndExitCode)
{
    const QzthumbCase& c = GetParam();
    Fixture f;
    const std::string inputBefore = ReadFileForTest(f.dir.file("in.jpg"));
    // Computed by python3 from the same file, so the expected key does not come from the program
    // under test.
    const std::string key = PythonKey(f.dir.file("movie.bin"));
    // Arguments, expected output and file names all pass through here: "@out.jpg" becomes a path
    // in the fixture's folder and "Out.#KEY.JPG" gets the eight digits of the key.
    auto expand = [&](std::string text) {
        for (auto at = text.find('@'); at != std::string::npos; at = text.find('@', at + 1))
            text.replace(at, 1, f.dir.path() + "/");
        for (auto at = text.find("KEY"); at != std::string::npos; at = text.find("KEY", at + 1))
            text.replace(at, 3, key);
        return text;
    };
    std::vector<std::string> args;
    for (const auto& a : c.args)
        args.push_back(expand(a));

    const ChildResult r = RunQzthumb(args);
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_TRUE(r.err.empty()) << r.err;
    if (c.out == "USAGE")
        EXPECT_TRUE(r.out.starts_with(QzthumbUsageText())) << r.out;
    else
        EXPECT_EQ(r.out, expand(c.out));

    std::set<std::string> entries = kFixtureEntries;
    for (const auto& name : c.created)
        entries.insert(expand(name));
    // The sets must be equal, so a temporary file left behind fails the case just as a missing
    // output does.
    EXPECT_EQ(f.Entries(), entries);
    const std::string inputAfter = ReadFileForTest(f.dir.file("in.jpg"));
    EXPECT_EQ(inputAfter != inputBefore, c.inputRewritten);
    if (!c.sheet.empty()) {
        const SheetFile sheet = ReadSheet(f.dir.file(expand(c.sheet)));
        EXPECT_EQ(sheet.values, c.values);
    }
}

// Some numbers are chosen to look valid after wrapping to 32 bits: 4294967456 is 2^32 + 160,
// -4294967295 would become 1, and 65536 × 65536 would become 0. A sheet 65500 wide is accepted,
// while 2 × 32751 = 65502 gives the usage text. 60000 × 60000 passes the argument check and fails
// only after the "set" or "merge" line is printed. A number is read up to its first other
// character, so "12abc" is 12 and "x" is 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, QzthumbCommandLine,
    ::testing::Values(
        QzthumbCase{"NoArguments", {}, 1, "USAGE", {}},
        QzthumbCase{"OnlyOptions", {"-w", "100", "-c", "2"}, 1, "USAGE", {}},
        QzthumbCase{"HelpBeforeInput", {"-?", "@in.jpg"}, 1, "USAGE", {}},
        QzthumbCase{"HelpAsLastArgumentIsIgnored", {"@in.jpg", "-?"}, 0, "", {}, true, "in.jpg", {0}},
        QzthumbCase{"LoneUnknownOption", {"-x"}, 1, "USAGE", {}},
        QzthumbCase{"HashWithoutInput", {"-e", "@movie.bin"}, 0, "KEY", {}},
        QzthumbCase{"HashOnlyPrintsEvenWithModes", {"-s", "0", "5", "-e", "@movie.bin", "@in.jpg"}, 0, "KEY", {}},
        QzthumbCase{"HashWithZeroWidth", {"-w", "0", "-e", "@movie.bin"}, 1, "USAGE", {}},
        QzthumbCase{"HashOfMissingFile", {"-e", "@missing.bin"}, 1, "ハッシュ計算エラー", {}},
        QzthumbCase{"HashOfFolder", {"-e", "@"}, 1, "ハッシュ計算エラー", {}},
        QzthumbCase{"HashOfFifoDoesNotBlock", {"-e", "@fifo"}, 1, "ハッシュ計算エラー", {}},
        QzthumbCase{"KeyOfMissingFileWritesNothing", {"-k", "@missing.bin", "@in.jpg"}, 1, "ハッシュ計算エラー", {}},
        QzthumbCase{"KeyWithoutInput", {"-k", "@movie.bin"}, 1, "USAGE", {}},
        QzthumbCase{"ZeroWidth", {"-w", "0", "@in.jpg"}, 1, "USAGE", {}},
        QzthumbCase{"ZeroRows", {"-r", "0", "@in.jpg"}, 1, "USAGE", {}},
        QzthumbCase{"NegativeWidth", {"-w", "-160", "@in.jpg"}, 1, "USAGE", {}},
        QzthumbCase{"NegativeWidthAndHeight", {"-w", "-160", "-h", "-120", "@in.jpg"}, 1, "USAGE", {}},
        QzthumbCase{"SheetOfGigabytes", {"-w", "50000", "-h", "50000", "-c", "2", "-r", "2", "-s", "0", "1", "@in.jpg"},
                    1, "USAGE", {}},
        QzthumbCase{"ProductWrappingToZeroIn32Bits", {"-w", "65536", "-h", "65536", "@in.jpg"}, 1, "USAGE", {}},
        QzthumbCase{"WidthBeyondIntSaturates", {"-w", "4294967456", "@in.jpg"}, 1, "USAGE", {}},
        QzthumbCase{"ColumnsBelowIntSaturate", {"-c", "-4294967295", "@in.jpg"}, 1, "USAGE", {}},
        QzthumbCase{"SheetOneColumnTooWide", {"-w", "32751", "-h", "1", "-c", "2", "@in.jpg"}, 1, "USAGE", {}},
        QzthumbCase{"WidestSheet", {"-w", "65500", "-h", "1", "-s", "0", "3", "@in.jpg", "-o", "@wide.jpg"}, 0,
                    "set : 0 > 3sec\n", {"wide.jpg"}, false, "wide.jpg", {3}},
        QzthumbCase{"SetIdEqualToCellCount", {"-c", "3", "-r", "3", "-s", "9", "5", "@in.jpg", "-o", "@out.jpg"}, 1,
                    "set : 9 > 5sec\n-sオプション指定不正", {}},
        QzthumbCase{"SetIdBelowZero", {"-c", "3", "-r", "3", "-s", "2", "4", "-s", "-1", "5", "@in.jpg"}, 1,
                    "set : 2 > 4sec\nset : -1 > 5sec\n-sオプション指定不正", {}},
        QzthumbCase{"SetWithMergeDoesOnlyTheMerge",
                    {"-w", "32", "-h", "24", "-s", "0", "7", "-m", "0", "3", "@red.png", "@in.jpg", "-o", "@out.jpg"},
                    0, "merge : 0 > 3sec > @red.png\n", {"out.jpg"}, false, "out.jpg", {3}},
        QzthumbCase{"LaterSetOfACellWins", {"-c", "2", "-s", "1", "4", "-s", "1", "9", "@in.jpg"}, 0,
                    "set : 1 > 4sec\nset : 1 > 9sec\n", {}, true, "in.jpg", {0, 9}},
        QzthumbCase{"SetMissingItsTimeAtTheEnd", {"@in.jpg", "-s", "0"}, 0, "", {}, true, "in.jpg", {0}},
        QzthumbCase{"MergeMissingItsPathAtTheEnd", {"-s", "0", "5", "@in.jpg", "-m", "1", "2"}, 0, "set : 0 > 5sec\n",
                    {}, true, "in.jpg", {5}},
        QzthumbCase{"OutputMissingItsPathAtTheEnd", {"-s", "0", "6", "@in.jpg", "-o"}, 0, "set : 0 > 6sec\n", {}, true,
                    "in.jpg", {6}},
        QzthumbCase{"NumbersAreLeadingDigitsWithASign", {"-c", "+2", "-s", "+1x", "12abc", "-s", "x", "-3", "@in.jpg"},
                    0, "set : 1 > 12sec\nset : 0 > -3sec\n", {}, true, "in.jpg", {-3, 12}},
        QzthumbCase{"UnknownOptionIsReplacedByALaterInput", {"-x", "@in.jpg", "-s", "0", "1"}, 0, "set : 0 > 1sec\n",
                    {}, true, "in.jpg", {1}},
        QzthumbCase{"UnknownOptionReplacesTheInput", {"@in.jpg", "-x", "-s", "0", "1"}, 1,
                    "入力ファイルをロードできませんでした", {}},
        QzthumbCase{"LaterInputReplacesEarlier", {"@missing.jpg", "@in.jpg", "-o", "@out.jpg"}, 0, "", {"out.jpg"},
                    false, "out.jpg", {0}},
        QzthumbCase{"StarInOutputIsTheInputTitle", {"-o", "@*-sheet.png", "@in.jpg"}, 0, "", {"in-sheet.png"}, false,
                    "in-sheet.png", {0}},
        QzthumbCase{"KeyAfterTheNameKeepingTheExtensionCase", {"-k", "@movie.bin", "-o", "@Out.JPG", "@in.jpg"}, 0,
                    "", {"Out.#KEY.JPG"}, false, "Out.#KEY.JPG", {0}},
        QzthumbCase{"KeyWithStarAndNoExtension", {"-k", "@movie.bin", "-o", "@*", "@in.jpg"}, 0, "", {"in.#KEY"},
                    false, "in.#KEY", {0}},
        QzthumbCase{"SetInputMissing", {"-s", "0", "1", "@missing.jpg"}, 1, "入力ファイルをロードできませんでした", {}},
        QzthumbCase{"SetInputIsAFifo", {"-s", "0", "1", "@fifo"}, 1, "入力ファイルをロードできませんでした", {}},
        QzthumbCase{"SetInputBeyondTheReaderLimit", {"-s", "0", "1", "@huge.png", "-o", "@out.jpg"}, 1,
                    "入力ファイルをロードできませんでした", {}},
        QzthumbCase{"MergeIntoAPlainPicture", {"-m", "0", "1", "@red.png", "@in.jpg"}, 1, "入力ファイル不正", {}},
        QzthumbCase{"MergePictureMissing",
                    {"-w", "32", "-h", "24", "-m", "0", "1", "@missing.png", "@in.jpg", "-o", "@out.jpg"}, 1,
                    "merge : 0 > 1sec > @missing.png\nマージに指定されたファイルをロードできませんでした", {}},
        QzthumbCase{"MergePictureBeyondTheReaderLimit",
                    {"-w", "32", "-h", "24", "-m", "0", "1", "@huge.png", "@in.jpg", "-o", "@out.jpg"}, 1,
                    "merge : 0 > 1sec > @huge.png\nマージに指定されたファイルをロードできませんでした", {}},
        QzthumbCase{"MergeIdBelowZero",
                    {"-w", "32", "-h", "24", "-c", "2", "-m", "-1", "1", "@red.png", "@in.jpg", "-o", "@out.jpg"}, 1,
                    "merge : -1 > 1sec > @red.png\nマージに失敗しました", {}},
        QzthumbCase{"MergeIdEqualToCellCount",
                    {"-w", "32", "-h", "24", "-c", "2", "-r", "2", "-m", "1", "5", "@red.png", "-m", "4", "6",
                     "@red.png", "@in.jpg", "-o", "@out.jpg"},
                    1, "merge : 1 > 5sec > @red.png\nmerge : 4 > 6sec > @red.png\nマージに失敗しました", {}},
        QzthumbCase{"MergeIntoACellTooLargeToDraw",
                    {"-w", "60000", "-h", "60000", "-m", "0", "1", "@red.png", "@in.jpg", "-o", "@out.jpg"}, 1,
                    "merge : 0 > 1sec > @red.png\nマージに失敗しました", {}},
        QzthumbCase{"SetSheetTooLargeToDraw", {"-w", "60000", "-h", "60000", "-s", "0", "1", "@in.jpg"}, 1,
                    "set : 0 > 1sec\nファイルの出力に失敗しました", {}},
        QzthumbCase{"SetSheetOfTooManyCells",
                    {"-w", "1", "-h", "1", "-c", "2000", "-r", "2000", "-s", "0", "1", "@in.jpg"}, 1,
                    "set : 0 > 1sec\nファイルの出力に失敗しました", {}},
        QzthumbCase{"OutputFolderMissing", {"@in.jpg", "-o", "@nowhere/out.jpg"}, 1, "ファイルの出力に失敗しました",
                    {}}),
    [](const auto& info) { return info.param.name; });

class QzthumbHash : public ::testing::TestWithParam<size_t> {};

// The sizes lie around the 131072-byte limit: one below it, at it and one above it. At 131073 and
// 400000 bytes the surplus must not change the key. An empty file still has to give eight digits,
// with no newline after them.
TEST_P(QzthumbHash, PrintsZlibCrcOfTheFirst131072Bytes)
{
    TempDir dir;
    const std::string movie = dir.write("movie.bin", RandomBytes(GetParam(), 11));
    const ChildResult r = RunQzthumb({"-e", movie});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.err.empty()) << r.err;
    EXPECT_EQ(r.out, PythonKey(movie));
    EXPECT_EQ(r.out.size(), 8u);
}

INSTANTIATE_TEST_SUITE_P(Sizes, QzthumbHash, ::testing::Values(0, 1, 131071, 131072, 131073, 400000));

// Cell size, grid, merges, key and output pattern are given together. The "*" becomes "in", the
// input's title, and the key goes before the extension. Apart from its name the input leaves no
// trace: the test card appears in no cell, and cells without a merge are black.
TEST(QzthumbTool, MergesIntoANewSheetNamedAfterTheKey)
{
    TempDir dir;
    const std::string red = WritePicture(dir, "red.png", kRedSource);
    const std::string blue = WritePicture(dir, "blue.jpg", kBlueSource);
    const std::string movie = dir.write("movie.bin", RandomBytes(150000, 3));
    const std::string input = WritePicture(dir, "in.jpg", kTestCard);
    std::filesystem::create_directory(dir.file("out"));

    const ChildResult r = RunQzthumb({"-w", "160", "-h", "120", "-c", "3", "-r", "3", "-m", "0", "10", red, "-m", "8",
                                      "80", blue, "-k", movie, input, "-o", dir.file("out/*.jpg")});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.err.empty()) << r.err;
    EXPECT_EQ(r.out, "merge : 0 > 10sec > " + red + "\nmerge : 8 > 80sec > " + blue + "\n");
    const std::string sheet = dir.file("out/in.#" + PythonKey(movie) + ".jpg");
    // The folder started empty, so this also shows that no temporary file was left beside the
    // sheet.
    EXPECT_EQ(FolderEntries(dir.file("out")), (std::set<std::string>{"in.#" + PythonKey(movie) + ".jpg"}));

    // Values are stored by cell number, and cells without a merge get 0.
    ExpectSheetLayout(sheet, 160, 120, 3, 3, {10, 0, 0, 0, 0, 0, 0, 0, 80});
    const Pixels p = Decode(sheet);
    EXPECT_EQ(p.codec, "mjpeg");
    EXPECT_EQ(p.width, 480);
    EXPECT_EQ(p.height, 360);
    EXPECT_TRUE(NearColour(p.Mean(8, 8, 152, 112), kRed));
    // Cell 8 starts at x = 8 % 3 × 160 = 320 and y = 8 / 3 × 120 = 240. Staying 8 pixels inside
    // each border keeps colours that JPEG smears across it out of the mean.
    EXPECT_TRUE(NearColour(p.Mean(328, 248, 472, 352), kBlue));
    for (int cell = 1; cell < 8; ++cell) {
        const int x = cell % 3 * 160, y = cell / 3 * 120;
        EXPECT_TRUE(NearColour(p.Mean(x + 8, y + 8, x + 152, y + 112), kBlack)) << "cell " << cell;
    }
}

TEST(QzthumbTool, MergesIntoALoadedSheetReplacingACell)
{
    TempDir dir;
    const std::string red = WritePicture(dir, "red.png", kRedSource);
    const std::string blue = WritePicture(dir, "blue.jpg", kBlueSource);
    const std::string green = WritePicture(dir, "green.png", kGreenSource);
    const std::string sheet = dir.file("sheet.jpg");
    // "unused.jpg" does not exist, and the command must succeed all the same: once a size is
    // given, the input's picture is not needed and the sheet starts out new.
    ASSERT_EQ(RunQzthumb({"-w", "80", "-h", "60", "-c", "3", "-r", "2", "-m", "0", "10", red, "-m", "5", "50", blue,
                          "-m", "2", "20", red, "unused.jpg", "-o", sheet})
                  .exitCode,
              0);

    // Without a size the sheet is loaded; cell 0 is replaced, cell 4 filled,
    // and the output is the input itself.
    const ChildResult r = RunQzthumb({"-m", "0", "11", green, "-m", "4", "40", green, sheet});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.err.empty()) << r.err;
    EXPECT_EQ(r.out, "merge : 0 > 11sec > " + green + "\nmerge : 4 > 40sec > " + green + "\n");
    EXPECT_EQ(FolderEntries(dir.path()), (std::set<std::string>{"red.png", "blue.jpg", "green.png", "sheet.jpg"}));

    // Cells 2 and 5 keep the times 20 and 50 from the first run, cell 0 changes from 10 to 11,
    // cell 4 is new, and cells 1 and 3 stay 0. The grid and cell size come from the loaded
    // trailer.
    ExpectSheetLayout(sheet, 80, 60, 3, 2, {11, 0, 20, 0, 40, 50});
    const Pixels p = Decode(sheet);
    ASSERT_EQ(p.width, 240);
    ASSERT_EQ(p.height, 120);
    // In cell order, row by row. The red and blue cells have been through JPEG compression again
    // with the whole sheet and must still be recognisable.
    const std::array<std::array<int, 3>, 6> colours = {kGreen, kBlack, kRed, kBlack, kGreen, kBlue};
    for (int cell = 0; cell < 6; ++cell) {
        const int x = cell % 3 * 80, y = cell / 3 * 60;
        EXPECT_TRUE(NearColour(p.Mean(x + 6, y + 6, x + 74, y + 54), colours[static_cast<size_t>(cell)]))
            << "cell " << cell;
    }
}

// Without a size or a grid the whole 320 × 240 picture becomes the only cell, and without -o the
// sheet replaces the input file.
TEST(QzthumbTool, SetModeUsesThePictureSizeWithoutAGivenSize)
{
    TempDir dir;
    const std::string input = WritePicture(dir, "in.jpg", kTestCard);
    const ChildResult r = RunQzthumb({"-s", "0", "230", input});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "set : 0 > 230sec\n");
    ExpectSheetLayout(input, 320, 240, 1, 1, {230});
    const Pixels p = Decode(input);
    EXPECT_EQ(p.width, 320);
    EXPECT_EQ(p.height, 240);
}

TEST(QzthumbTool, SetModeLeavesCellsPastASmallerPictureBlack)
{
    TempDir dir;
    // The picture is 150 × 130 and the sheet 2 × 100 = 200 pixels each way. Set mode does not
    // scale, so the picture stays at the top left and the rest is black.
    const std::string input = WritePicture(dir, "small.png", "color=c=white:s=150x130");
    const ChildResult r = RunQzthumb(
        {"-w", "100", "-h", "100", "-c", "2", "-r", "2", "-s", "3", "8", input, "-o", dir.file("sheet.jpg")});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.err.empty()) << r.err;
    EXPECT_EQ(r.out, "set : 3 > 8sec\n");
    // Cell 3 gets its time although a good part of it lies outside the picture.
    ExpectSheetLayout(dir.file("sheet.jpg"), 100, 100, 2, 2, {0, 0, 0, 8});

    const Pixels p = Decode(dir.file("sheet.jpg"));
    ASSERT_EQ(p.width, 200);
    ASSERT_EQ(p.height, 200);
    // The picture covers x < 150 and y < 130; every cell shows its own part.
    EXPECT_TRUE(NearColour(p.Mean(4, 4, 96, 96), kWhite));
    // The picture's right edge at x = 150 runs through cell 1. The areas end at 146 and begin
    // again at 154, so the blurred edge falls into neither; the edge at y = 130 is treated the
    // same way in the lower cells.
    EXPECT_TRUE(NearColour(p.Mean(104, 4, 146, 96), kWhite));
    EXPECT_TRUE(NearColour(p.Mean(154, 4, 196, 96), kBlack));
    EXPECT_TRUE(NearColour(p.Mean(4, 104, 96, 126), kWhite));
    EXPECT_TRUE(NearColour(p.Mean(4, 134, 96, 196), kBlack));
    EXPECT_TRUE(NearColour(p.Mean(104, 104, 146, 126), kWhite));
    EXPECT_TRUE(NearColour(p.Mean(154, 134, 196, 196), kBlack));
}

TEST(QzthumbTool, FailedSaveLeavesTheInputAsItWas)
{
    TempDir dir;
    const std::string input = WritePicture(dir, "in.jpg", kTestCard);
    const std::string before = ReadFileForTest(input);
    // The sheet is far larger than the one kilobyte a write may reach here.
    const ChildResult r = RunChild({"/bin/sh", "-c", "ulimit -f 2 && exec \"$0\" \"$@\"", Qzthumb(), "-w", "160", "-h",
                                    "120", "-c", "2", "-r", "2", "-s", "0", "1", input});
    // Writing past the file size limit raises SIGXFSZ, which ends a process by default. Exit code
    // 1 and the ordinary message therefore show that the program survives the signal and handles
    // the failed write.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.empty()) << r.err;
    EXPECT_EQ(r.out, "set : 0 > 1sec\nファイルの出力に失敗しました");
    // No -o is given, so the input is also the output. It must not be cut short or replaced before
    // the new sheet has been written in full.
    EXPECT_EQ(ReadFileForTest(input), before);
    // The partly written output must be gone as well.
    EXPECT_EQ(FolderEntries(dir.path()), (std::set<std::string>{"in.jpg"}));
}

struct QzthumbTrailerCase {
    std::string name;
    std::string tail;  // appended to a 32 × 24 JPEG; "SHORT" makes a file of three bytes
};

class QzthumbHostileSheet : public ::testing::TestWithParam<QzthumbTrailerCase> {};

// Merging without a size makes the program load the sheet and believe its trailer. Each tail
// breaks that trailer in one way, and every case must end in the same message with the file
// unchanged byte for byte.
TEST_P(QzthumbHostileSheet, IsRefusedAndLeftUntouched)
{
    TempDir dir;
    const std::string red = WritePicture(dir, "red.png", kRedSource);
    const std::string& jpeg = PictureBytes("color=c=gray:s=32x24", "jpg");
    std::string bytes = GetParam().tail == "SHORT" ? std::string("abc") : jpeg;
    if (GetParam().tail != "SHORT") {
        // Pads the JPEG as a real sheet does, so that a case fails for its own defect and not for
        // a wrong offset. 1003 bytes get 16 - 11 = 5 zeros; the outer % 16 turns 16 into 0 when
        // the length is already a multiple.
        bytes.append((16 - bytes.size() % 16) % 16, '\0');
        bytes += GetParam().tail;
    }
    const std::string sheet = dir.write("sheet.jpg", bytes);

    const ChildResult r = RunQzthumb({"-m", "0", "5", red, sheet});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.empty()) << r.err;
    EXPECT_EQ(r.out, "入力ファイル不正");
    EXPECT_EQ(ReadFileForTest(sheet), bytes);
    EXPECT_EQ(FolderEntries(dir.path()), (std::set<std::string>{"red.png", "sheet.jpg"}));
}

// The zero bytes before a trailer are the cells' values, four bytes each: 4 for one cell, 36 for
// nine. 0xFFFFFFE0 is -32 as a signed number. ValuesReachPastTheFile has a count that agrees with
// its 100 × 100 grid, but 10000 values need 40000 bytes, more than the small JPEG leaves.
// PictureSmallerThanTheGrid is consistent in itself, yet its 480 × 360 grid does not fit the 32 ×
// 24 picture.
INSTANTIATE_TEST_SUITE_P(
    Cases, QzthumbHostileSheet,
    ::testing::Values(QzthumbTrailerCase{"PlainJpeg", ""}, QzthumbTrailerCase{"ShorterThanATrailer", "SHORT"},
                      QzthumbTrailerCase{"WrongMagic", std::string(4, '\0') + Trailer(1, 32, 24, 1, 1, 0x12345678)},
                      QzthumbTrailerCase{"CellCountZero", Trailer(0, 32, 24, 1, 1)},
                      QzthumbTrailerCase{"CellCountDisagreesWithTheGrid",
                                         std::string(8, '\0') + Trailer(2, 32, 24, 1, 1)},
                      QzthumbTrailerCase{"NegativeCellWidth", std::string(4, '\0') + Trailer(1, 0xFFFFFFE0u, 24, 1, 1)},
                      QzthumbTrailerCase{"GridWiderThanAJpeg", std::string(4, '\0') + Trailer(1, 100000, 24, 1, 1)},
                      QzthumbTrailerCase{"CellsOfGigabytes", std::string(4, '\0') + Trailer(1, 60000, 60000, 1, 1)},
                      QzthumbTrailerCase{"ValuesReachPastTheFile", Trailer(10000, 1, 1, 100, 100)},
                      QzthumbTrailerCase{"PictureSmallerThanTheGrid",
                                         std::string(36, '\0') + Trailer(9, 160, 120, 3, 3)}),
    [](const auto& info) { return info.param.name; });

// A white picture with a black box in its middle. The white margins show how it was fitted: they
// vanish when the picture is cut to the cell's shape and remain, perhaps narrower, when it is
// squeezed into the cell.
struct QzthumbFitCase {
    std::string name;
    int cellWidth, cellHeight;
    int pictureWidth, pictureHeight;
    int boxX, boxY, boxWidth, boxHeight;  // the black inside of a white picture
    bool across;                          // the margins lie left and right (else top and bottom)
    bool cropped;                         // the white margins are cut away
};

class QzthumbFit : public ::testing::TestWithParam<QzthumbFitCase> {};

TEST_P(QzthumbFit, KeepsTheMiddleOfTheCellsShape)
{
    const QzthumbFitCase& c = GetParam();
    TempDir dir;
    // Drawn in RGB, so that odd sizes and edges stay exact to the pixel.
    const std::string picture = WritePicture(
        dir, "p.png",
        "color=c=white:s=" + std::to_string(c.pictureWidth) + "x" + std::to_string(c.pictureHeight) +
            ",format=rgb24,drawbox=x=" + std::to_string(c.boxX) + ":y=" + std::to_string(c.boxY) + ":w=" +
            std::to_string(c.boxWidth) + ":h=" + std::to_string(c.boxHeight) + ":color=black:t=fill");
    const std::string sheet = dir.file("sheet.jpg");
    // "new.jpg" is not created, because a given cell size makes a new sheet.
    const ChildResult r = RunQzthumb({"-w", std::to_string(c.cellWidth), "-h", std::to_string(c.cellHeight), "-m",
                                      "0", "1", picture, "new.jpg", "-o", sheet});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    const Pixels p = Decode(sheet);
    ASSERT_EQ(p.width, c.cellWidth);
    ASSERT_EQ(p.height, c.cellHeight);

    // The outermost two lines on each side show whether the margins were kept.
    const int last = c.across ? c.cellWidth - 1 : c.cellHeight - 1;
    // A line is a column of pixels when the margins lie left and right, and a row otherwise.
    // Looking at both ends also catches a picture that was cut on one side only.
    for (const int line : {0, 1, last - 1, last}) {
        const double grey = c.across ? p.MeanGrey(line, 0, line + 1, c.cellHeight)
                                     : p.MeanGrey(0, line, c.cellWidth, line + 1);
        // Black edges stay well below 60 and white ones well above 190, so blur from scaling or
        // JPEG does not decide the result.
        if (c.cropped)
            EXPECT_LT(grey, 60) << "line " << line;
        else
            EXPECT_GT(grey, 190) << "line " << line;
    }
    // The middle must be black either way, which rules out a cell that was left white or took the
    // wrong part of the picture.
    EXPECT_TRUE(NearColour(p.Mean(c.cellWidth / 2 - 2, c.cellHeight / 2 - 2, c.cellWidth / 2 + 2,
                                  c.cellHeight / 2 + 2),
                           kBlack));
}

// Squeezing 110 columns into 100 shrinks a margin of 5 to about 4.5, so the two outermost lines
// stay white. In double arithmetic 1.1 - 1.0 comes out slightly above 0.1, so a plain comparison
// with 0.1 would wrongly cut the cases of exactly one tenth. In the last case the box is 101 wide,
// so the kept 100 columns are black whether they start at 5 or at 6.
INSTANTIATE_TEST_SUITE_P(
    Cases, QzthumbFit,
    ::testing::Values(
        // Wider: the kept width is 120 × 160 / 120 = 160, the margins 80 each.
        QzthumbFitCase{"WiderKeepsTheMiddleColumns", 160, 120, 320, 120, 80, 0, 160, 120, true, true},
        // Taller: the kept height is 160 × 120 / 160 = 120, the margins 60 each.
        QzthumbFitCase{"TallerKeepsTheMiddleRows", 160, 120, 160, 240, 0, 60, 160, 120, false, true},
        // 1.1 against 1.0: exactly 0.1 apart, so squeezed, not cut.
        QzthumbFitCase{"WiderByExactlyOneTenthIsNotCropped", 100, 100, 110, 100, 5, 0, 100, 100, true, false},
        QzthumbFitCase{"TallerByExactlyOneTenthIsNotCropped", 110, 100, 100, 100, 0, 5, 100, 90, false, false},
        // 1.11 against 1.0: the margins are (111 - 100) / 2 = 5 wide.
        QzthumbFitCase{"WiderByMoreThanOneTenthIsCropped", 100, 100, 111, 100, 5, 0, 101, 100, true, true}),
    [](const auto& info) { return info.param.name; });

TEST(QzthumbTool, MergedPictureGetsItsContrastRaisedByEightPercent)
{
    TempDir dir;
    // 200 becomes (200 - 128) × 1.08 + 128 = 205.76; 100 becomes 97.76.
    const std::string light = WritePicture(dir, "light.png", "color=c=0xC8C8C8:s=64x48");
    const std::string dark = WritePicture(dir, "dark.png", "color=c=0x646464:s=64x48");
    const std::string sheet = dir.file("sheet.jpg");
    // The pictures have exactly the size of a cell, so neither cutting nor scaling affects the
    // grey levels.
    ASSERT_EQ(RunQzthumb({"-w", "64", "-h", "48", "-c", "2", "-m", "0", "1", light, "-m", "1", "2", dark, "new.jpg",
                          "-o", sheet})
                  .exitCode,
              0);
    const Pixels p = Decode(sheet);
    // An unchanged 200 would miss 206 by 6 levels, more than the tolerance of 2.5 allows for
    // rounding and JPEG loss.
    EXPECT_NEAR(p.MeanGrey(8, 8, 56, 40), 206, 2.5);
    // The second cell starts at x = 64, so its inner area starts at 72. Levels below 128 move
    // down, as the change pushes both greys away from the middle.
    EXPECT_NEAR(p.MeanGrey(72, 8, 120, 40), 98, 2.5);
}
