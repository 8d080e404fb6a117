/*
 * Checks the sheet file that CThumImage writes and reads: a JPEG of the whole grid, zero bytes up
 * to a multiple of 16, one little-endian 32-bit value per cell, and a 64-byte trailer with the
 * count and the grid's sizes. Some tests go through AddCell, Save and Load; others build the bytes
 * with SheetBytes so that single fields can be wrong. ffprobe, ffmpeg and python3 are run from
 * /usr/bin as independent readers and writers of the format, so they must be installed. Failures
 * are compared with the exact error text.
 */
#include "shared/ThumbImage.h"

#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <QImage>

#include <dirent.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

const std::string kErrProperty = "プロパティ不正、サムネイルを再作成してみてください";
// Ends in a line break because the file's path is appended to it.
const std::string kErrOpen = "プロパティ取得エラー、サムネイルを再作成してみてください\n";
const std::string kErrImage = "イメージ不正、サムネイルを再作成してみてください";
const std::string kErrTooLarge = "入力ファイル不正";

// Any two of these differ by at least 127 in some channel, far more than Near tolerates, so a cell
// cut from the wrong place is noticed in spite of JPEG loss.
const QRgb kColours[9] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255),
                          qRgb(255, 255, 0), qRgb(0, 255, 255), qRgb(255, 0, 255),
                          qRgb(255, 255, 255), qRgb(128, 64, 0), qRgb(0, 128, 64)};

// Returns a unique_ptr because that is how AddCell receives a cell's picture.
std::unique_ptr<QzImage> SolidQzImage(int w, int h, QRgb colour)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    return std::make_unique<QzImage>(image);
}

// Going through unsigned char keeps bytes above 0x7F from being sign-extended, and the shifts make
// the result independent of the machine's byte order: 2D 47 5A 51 gives 0x515A472D. The caller
// must make sure that four bytes exist at the offset.
uint32_t Le32At(const std::string& bytes, size_t offset)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + offset);
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void PutLe32(std::string& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>(v >> (8 * i) & 0xff));
}

// A sheet file assembled by hand: picture, zero padding, values, trailer.
std::string SheetBytes(const std::string& jpeg, const std::vector<uint32_t>& values, uint32_t count,
                       uint32_t w, uint32_t h, uint32_t c, uint32_t r)
{
    // The count is a separate argument and is not taken from the values, so that a case can make
    // the two disagree. Sizes are unsigned for the same purpose: 0xFFFFFFF6 is written where a
    // reader of signed numbers sees -10.
    std::string out = jpeg;
    while (out.size() % 16 != 0)
        out.push_back('\0');
    for (uint32_t v : values)
        PutLe32(out, v);
    // Eight words here and 32 zero bytes below make up the 64 bytes of the trailer. Load finds the
    // trailer from the end of the file, so nothing may follow it.
    for (uint32_t v : {CThumImage::kMagic, count, 0u, 0u, w, h, c, r})
        PutLe32(out, v);
    out.append(32, '\0');
    return out;
}

// A valid JPEG without values or trailer: a picture, but no sheet.
std::string PlainJpeg(int w, int h)
{
    std::string jpeg;
    EXPECT_TRUE(SolidQzImage(w, h, qRgb(10, 200, 30))->EncodeJpeg(90, jpeg));
    return jpeg;
}

// Gives "width,height" and a line break as ffprobe prints them. If it fails, its output does not
// match and the caller's comparison reports it.
std::string ProbeSize(const std::string& path)
{
    const ChildResult r = RunChild({"/usr/bin/ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                    "stream=width,height", "-of", "csv=p=0", path});
    return r.out;
}

// Averaging over the whole cell evens out the noise of JPEG coding, which makes single pixels
// unreliable. The picture must have at least one pixel, because the sums are divided by the pixel
// count.
QRgb MeanColour(const QzImage& image)
{
    long sum[3] = {0, 0, 0};
    for (int y = 0; y < image.GetHeight(); ++y) {
        for (int x = 0; x < image.GetWidth(); ++x) {
            const QRgb p = image.GetQImage().pixel(x, y);
            sum[0] += qRed(p);
            sum[1] += qGreen(p);
            sum[2] += qBlue(p);
        }
    }
    const long n = static_cast<long>(image.GetWidth()) * image.GetHeight();
    return qRgb(static_cast<int>(sum[0] / n), static_cast<int>(sum[1] / n), static_cast<int>(sum[2] / n));
}

// Each channel is compared by itself, so a large error in one is not hidden by two good ones.
bool Near(QRgb a, QRgb b, int tolerance = 12)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// A folder that can't be opened gives an empty list, the same as an empty folder.
std::vector<std::string> FolderEntries(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* e = ::readdir(dir)) {
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.push_back(e->d_name);
        }
        ::closedir(dir);
    }
    return names;
}

// Cells go in row by row: cell 5 lies at x = 5 % 3 * 160 = 320, y = 5 / 3 * 120 = 120 and has the
// value 50. A failed assertion leaves this helper but not the test that called it.
void FillThreeByThree(CThumImage& sheet)
{
    for (int i = 0; i < 9; ++i)
        ASSERT_TRUE(sheet.AddCell(SolidQzImage(160, 120, kColours[i]), i % 3 * 160, i / 3 * 120, i * 10));
}

TEST(ThumbImage, ThreeByThreeSheetHasTheFileLayout)
{
    TempDir dir;
    CThumImage sheet(160, 120, 3, 3);
    FillThreeByThree(sheet);
    const std::string path = dir.file("sheet.jpg");
    ASSERT_TRUE(sheet.Save(path, 90)) << sheet.GetErrorText();

    const std::string bytes = ReadFileForTest(path);
    // The nine values take 36 bytes and the trailer 64; what comes before them, picture and
    // padding, must fill whole blocks of 16.
    ASSERT_EQ((bytes.size() - 36 - 64) % 16, 0u);
    ASSERT_GT(bytes.size(), 100u + 64u);
    const size_t trailer = bytes.size() - 64;
    const size_t values = trailer - 36;
    const uint32_t expectedTrailer[16] = {0x515A472D, 9, 0, 0, 160, 120, 3, 3, 0, 0, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(Le32At(bytes, trailer + 4 * static_cast<size_t>(i)), expectedTrailer[i]) << "word " << i;
    // The same word as bytes in file order, which Le32At alone would not prove if it read them the
    // wrong way round.
    EXPECT_EQ(bytes.substr(trailer, 4), "-GZQ");
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(Le32At(bytes, values + 4 * static_cast<size_t>(i)), static_cast<uint32_t>(i * 10));
    // The JPEG ends with its end marker; only zero bytes, fewer than 16, lie between it and the values.
    const size_t end = bytes.rfind("\xFF\xD9", values);
    ASSERT_NE(end, std::string::npos);
    ASSERT_EQ(bytes.substr(0, 2), "\xFF\xD8");
    // The marker itself is two bytes long, so the padding begins at end + 2.
    const size_t padding = values - (end + 2);
    EXPECT_LT(padding, 16u);
    EXPECT_EQ(bytes.substr(end + 2, padding), std::string(padding, '\0'));
    EXPECT_EQ((end + 2 + padding) % 16, 0u);
    // A program that knows nothing of sheets still reads the file as a picture of 3 * 160 by 3 *
    // 120, ignoring what follows the end marker.
    EXPECT_EQ(ProbeSize(path), "480,360\n");
    EXPECT_EQ(FolderEntries(dir.path()).size(), 1u);  // no temporary file left beside it
}

TEST(ThumbImage, LoadsValuesAloneOrWithTheCellPictures)
{
    TempDir dir;
    const std::string path = dir.file("sheet.jpg");
    {
        // The writing sheet lives in its own block, so what is checked below can come from the
        // file alone.
        CThumImage sheet(160, 120, 3, 3);
        FillThreeByThree(sheet);
        ASSERT_TRUE(sheet.Save(path, 90));
    }
    CThumImage sheet;
    ASSERT_TRUE(sheet.Load(path, false)) << sheet.GetErrorText();
    EXPECT_EQ(sheet.GetCellCount(), 9);
    EXPECT_EQ(sheet.GetWidth(), 160);
    EXPECT_EQ(sheet.GetHeight(), 120);
    EXPECT_EQ(sheet.GetColumns(), 3);
    EXPECT_EQ(sheet.GetRows(), 3);
    for (int i = 0; i < 9; ++i) {
        const CThumImage::Cell* cell = sheet.GetCellValue(i);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->value, i * 10);
        EXPECT_EQ(cell->picture, nullptr);
    }

    // Loading again into the same object must replace the first result: cells merely appended
    // would leave those without pictures at indexes 0 to 8.
    ASSERT_TRUE(sheet.Load(path, true)) << sheet.GetErrorText();
    for (int i = 0; i < 9; ++i) {
        const CThumImage::Cell* cell = sheet.GetCellValue(i);
        ASSERT_NE(cell, nullptr);
        ASSERT_NE(cell->picture, nullptr);
        // The file stores no positions, so they have to be worked out from the index, the columns
        // and the cell size.
        EXPECT_EQ(cell->x, i % 3 * 160);
        EXPECT_EQ(cell->y, i / 3 * 120);
        EXPECT_EQ(cell->picture->GetWidth(), 160);
        EXPECT_EQ(cell->picture->GetHeight(), 120);
        EXPECT_TRUE(Near(MeanColour(*cell->picture), kColours[i])) << "cell " << i;
        EXPECT_EQ(cell->value, i * 10);
    }
}

struct LoadCase {
    const char* name;
    // A function and not the bytes themselves, because parameters are built before the tests run,
    // while PlainJpeg makes checks that belong to a running test.
    std::function<std::string()> bytes;  // empty text: no file at all
    bool withPictures;
    std::string error;                   // "<path>" stands for the file's path
};

class ThumbImageLoad : public ::testing::TestWithParam<LoadCase> {};

TEST_P(ThumbImageLoad, RefusesWithTheExactText)
{
    const LoadCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.file("case.jpg");
    const std::string bytes = c.bytes();
    if (!bytes.empty())
        dir.write("case.jpg", bytes);
    // Starts with a grid of its own, so the null cell at the end is checked on an object that had
    // sizes before the refused Load.
    CThumImage sheet(10, 10, 2, 2);
    EXPECT_FALSE(sheet.Load(path, c.withPictures));
    std::string expected = c.error;
    if (const size_t at = expected.find("<path>"); at != std::string::npos)
        expected.replace(at, 6, path);
    // Read before GetCellValue, which sets an error text of its own when it finds no cell.
    EXPECT_EQ(sheet.GetErrorText(), expected);
    EXPECT_EQ(sheet.GetCellValue(0), nullptr);
}

// Each case breaks one rule. 63 bytes can't hold a trailer, so that file fails like a missing one.
// 20 x 10 matches its count of 200, but 200 values need 800 bytes and the file has 64. Two cells
// of 40000 make 80000 columns, above the 65535 a JPEG can state. A grid of 2 * 20 columns over a
// JPEG 20 wide is found out when the pictures are cut, so that case asks for them. 3 MiB is too
// much for a single cell of 16 x 16.
INSTANTIATE_TEST_SUITE_P(Cases, ThumbImageLoad, ::testing::Values(
    LoadCase{"Missing", [] { return std::string(); }, false, kErrOpen + "<path>"},
    LoadCase{"PlainJpeg", [] { return PlainJpeg(64, 48); }, false, kErrProperty},
    LoadCase{"Under64Bytes", [] { return std::string(63, '\x01'); }, false, kErrOpen + "<path>"},
    LoadCase{"CountZero", [] { return SheetBytes(PlainJpeg(20, 10), {1, 2}, 0, 10, 10, 2, 1); }, false,
             kErrProperty},
    LoadCase{"HugeColumns",
             [] { return SheetBytes(PlainJpeg(20, 10), {1, 2}, 2, 10, 10, 0x7FFFFFFF, 1); }, false,
             kErrProperty},
    LoadCase{"NegativeRows",
             [] { return SheetBytes(PlainJpeg(20, 10), {1, 2}, 2, 10, 10, 2, 0xFFFFFFFF); }, false,
             kErrProperty},
    LoadCase{"CountNotColumnsTimesRows",
             [] { return SheetBytes(PlainJpeg(20, 10), {1, 2, 3}, 3, 10, 10, 2, 1); }, false, kErrProperty},
    LoadCase{"ValuesBeyondTheFile",
             [] { return SheetBytes(std::string(), {}, 200, 1, 1, 20, 10); }, false, kErrProperty},
    LoadCase{"GridWiderThanJpegAllows",
             [] { return SheetBytes(PlainJpeg(20, 10), {1, 2}, 2, 40000, 10, 2, 1); }, false, kErrProperty},
    LoadCase{"NegativeWidth",
             [] { return SheetBytes(PlainJpeg(20, 10), {1, 2}, 2, 0xFFFFFFF6, 10, 2, 1); }, false,
             kErrProperty},
    LoadCase{"GridLargerThanTheJpeg",
             [] { return SheetBytes(PlainJpeg(20, 10), {1, 2}, 2, 20, 10, 2, 1); }, true, kErrImage},
    LoadCase{"NoPicture",
             [] { return SheetBytes(std::string(64, 'x'), {1, 2}, 2, 10, 10, 2, 1); }, true, kErrImage},
    LoadCase{"FileLargerThanAnySheetOfItsGrid",
             [] { return SheetBytes(std::string(3 << 20, 'x'), {1}, 1, 16, 16, 1, 1); }, true, kErrTooLarge}),
    [](const ::testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.name); });

TEST(ThumbImage, AFileLargerThanAnySheetIsRefusedWithoutReadingIt)
{
    // Two gigabytes with nothing but a trailer of a small grid at their end, and
    // two gigabytes of nothing: sparse, so the test writes only the trailer.
    TempDir dir;
    // One value and the trailer, 68 bytes in all; the empty picture needs no padding.
    const std::string trailer = SheetBytes(std::string(), {7}, 1, 160, 120, 1, 1);
    // 2147483648, one more than a signed 32-bit number holds, so sizes and offsets have to be 64
    // bits wide.
    const int64_t size = int64_t{2} << 30;
    for (const bool withTrailer : {true, false}) {
        const std::string path = dir.file(withTrailer ? "clip.#0123abcd.jpg" : "zero.#0123abcd.jpg");
        {
            std::FILE* f = std::fopen(path.c_str(), "wb");
            ASSERT_NE(f, nullptr);
            ASSERT_EQ(::ftruncate(::fileno(f), size), 0);
            if (withTrailer) {
                // Placed so that the last byte written is also the last byte of the file, where
                // the trailer is looked for.
                ASSERT_EQ(::fseeko(f, size - static_cast<off_t>(trailer.size()), SEEK_SET), 0);
                ASSERT_EQ(std::fwrite(trailer.data(), 1, trailer.size(), f), trailer.size());
            }
            // Closing writes out what is still buffered, so it has to happen before Load opens the
            // file.
            std::fclose(f);
        }
        for (const bool withPictures : {true, false}) {
            CThumImage sheet;
            EXPECT_FALSE(sheet.Load(path, withPictures));
            // Without a trailer the file ends in zeros, yet the text is the one for size and not
            // the one for bad properties. The answer is also the same whether or not pictures are
            // wanted.
            EXPECT_EQ(sheet.GetErrorText(), kErrTooLarge);
            EXPECT_EQ(sheet.GetCellCount(), 0);
        }
    }
}

TEST(ThumbImage, LoadsASheetWrittenByAnotherProgram)
{
    TempDir dir;
    const std::string jpeg = dir.file("grid.jpg");
    ASSERT_EQ(RunChild({"/usr/bin/ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "color=c=red:s=64x48", "-f", "lavfi",
                        "-i", "color=c=blue:s=64x48", "-filter_complex", "[0][1]hstack", "-frames:v", "1",
                        jpeg})
                  .exitCode,
              0);
    const std::string sheet = dir.file("sheet.jpg");
    // Builds the file without any of the code under test. The outer % 16 keeps a JPEG that is
    // already a whole number of blocks from getting 16 extra bytes. '<2i' packs signed values, and
    // -5 shows that they are read back as signed.
    const std::string script =
        "import struct,sys\n"
        "data=open(sys.argv[1],'rb').read()\n"
        "data+=b'\\0'*((16-len(data)%16)%16)\n"
        "data+=struct.pack('<2i',17,-5)\n"
        "data+=struct.pack('<16I',0x515A472D,2,0,0,64,48,2,1,*[0]*8)\n"
        "open(sys.argv[2],'wb').write(data)\n";
    ASSERT_EQ(RunChild({"/usr/bin/python3", "-c", script, jpeg, sheet}).exitCode, 0);

    CThumImage loaded;
    ASSERT_TRUE(loaded.Load(sheet, true)) << loaded.GetErrorText();
    ASSERT_EQ(loaded.GetCellCount(), 2);
    EXPECT_EQ(loaded.GetCellValue(0)->value, 17);
    EXPECT_EQ(loaded.GetCellValue(1)->value, -5);
    // The tolerance is wider than usual because another encoder made this picture.
    EXPECT_TRUE(Near(MeanColour(*loaded.GetCellValue(0)->picture), qRgb(255, 0, 0), 20));
    EXPECT_TRUE(Near(MeanColour(*loaded.GetCellValue(1)->picture), qRgb(0, 0, 255), 20));
    EXPECT_EQ(loaded.GetCellValue(1)->x, 64);
}

TEST(ThumbImage, TenthCellAndCellsOutsideTheGridFail)
{
    CThumImage sheet(160, 120, 3, 3);
    FillThreeByThree(sheet);
    // The position is a valid one; it is the number of cells that is used up. The loop below shows
    // that the refused cell has overwritten none of the nine.
    EXPECT_FALSE(sheet.AddCell(SolidQzImage(160, 120, qRgb(1, 2, 3)), 0, 0, 99));
    EXPECT_EQ(sheet.GetErrorText(), "確保しているサイズ以上のイメージを登録しょうとした");
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(sheet.GetCellValue(i)->value, i * 10);

    for (int index : {-1, 9}) {
        // A new sheet for each index, so the error text can't be left over from the one before.
        CThumImage fresh(160, 120, 3, 3);
        EXPECT_EQ(fresh.GetCellValue(index), nullptr);
        EXPECT_EQ(fresh.GetErrorText(), "指定IDのプロパティが存在しません");
    }
    CThumImage empty;
    EXPECT_EQ(empty.GetCellValue(0), nullptr);
}

TEST(ThumbImage, FailedSaveLeavesTheOldSheetByteForByte)
{
    TempDir dir;
    const std::string path = dir.file("sheet.jpg");
    {
        CThumImage sheet(160, 120, 3, 3);
        FillThreeByThree(sheet);
        ASSERT_TRUE(sheet.Save(path, 90));
    }
    const std::string before = ReadFileForTest(path);
    // 65501 would still fit the 16-bit width of a JPEG header, but Save fails to make the picture.
    // The old file must outlive that, so it may not be emptied or replaced before the new bytes
    // exist.
    CThumImage wide(65501, 1, 1, 1);
    EXPECT_FALSE(wide.Save(path, 90));
    EXPECT_EQ(wide.GetErrorText(), "ファイル生成エラー");
    EXPECT_EQ(ReadFileForTest(path), before);

    CThumImage fine(16, 16, 1, 1);
    EXPECT_FALSE(fine.Save(dir.file("no-such-folder/sheet.jpg"), 90));
    EXPECT_EQ(fine.GetErrorText(), "ファイル書き込みエラー：" + dir.file("no-such-folder/sheet.jpg"));
    // Still just the first sheet: neither failure has left a partly written file in the folder.
    EXPECT_EQ(FolderEntries(dir.path()).size(), 1u);

    // Without sizes Save refuses with a text of its own, even though the path is a good one.
    CThumImage none;
    EXPECT_FALSE(none.Save(path, 90));
    EXPECT_EQ(none.GetErrorText(), "未初期化");
    EXPECT_EQ(ReadFileForTest(path), before);
}

TEST(ThumbImage, JpegOfWholeSixteenBytesGetsNoPadding)
{
    // Find a quality at which the grid's JPEG length is a multiple of 16.
    for (int quality = 1; quality <= 100; ++quality) {
        // The length of a JPEG can't be chosen, so qualities are tried in turn until one happens
        // to fit.
        CThumImage sheet(32, 24, 2, 1);
        ASSERT_TRUE(sheet.AddCell(SolidQzImage(32, 24, qRgb(200, 30, 30)), 0, 0, 1));
        ASSERT_TRUE(sheet.AddCell(SolidQzImage(32, 24, qRgb(30, 30, 200)), 32, 0, 2));
        // Puts together the same 64 x 24 picture that Save encodes, to learn the JPEG's length
        // beforehand. This relies on equal pixels and quality giving equal bytes, which the
        // comparison with the saved file confirms.
        QzImage grid = QzImage::Black(64, 24);
        sheet.GetCellValue(0)->picture->DrawInto(grid, 0, 0);
        sheet.GetCellValue(1)->picture->DrawInto(grid, 32, 0);
        std::string jpeg;
        ASSERT_TRUE(grid.EncodeJpeg(quality, jpeg));
        if (jpeg.size() % 16 != 0)
            continue;
        TempDir dir;
        ASSERT_TRUE(sheet.Save(dir.file("s.jpg"), quality));
        const std::string bytes = ReadFileForTest(dir.file("s.jpg"));
        // Two values of 4 bytes and the trailer follow at once. Padding computed as 16 - size % 16
        // would add a whole block of 16 here.
        EXPECT_EQ(bytes.size(), jpeg.size() + 8 + 64);
        EXPECT_EQ(bytes.substr(0, jpeg.size()), jpeg);
        return;
    }
    GTEST_SKIP() << "no quality gave a JPEG of a multiple of 16 bytes";
}

TEST(ThumbImage, EmptyCellsAreBlackWithValueZero)
{
    TempDir dir;
    const std::string path = dir.file("partial.jpg");
    CThumImage sheet(40, 30, 2, 2);
    ASSERT_TRUE(sheet.AddCell(SolidQzImage(40, 30, qRgb(255, 255, 255)), 0, 0, 7));
    // A cell without a picture still takes its place and keeps its value, 8. The two cells after
    // it are not added at all, so they come back black with the value 0.
    ASSERT_TRUE(sheet.AddCell(nullptr, 40, 0, 8));
    ASSERT_TRUE(sheet.Save(path, 95));
    CThumImage loaded;
    ASSERT_TRUE(loaded.Load(path, true));
    const int expectedValues[4] = {7, 8, 0, 0};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(loaded.GetCellValue(i)->value, expectedValues[i]);
        EXPECT_TRUE(Near(MeanColour(*loaded.GetCellValue(i)->picture), i == 0 ? qRgb(255, 255, 255) : qRgb(0, 0, 0)))
            << "cell " << i;
    }
}

}  // namespace
