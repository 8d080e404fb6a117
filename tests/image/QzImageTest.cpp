/*
 * Drives QzImage from pictures built in memory, pixel by pixel or in one colour, and compares
 * sizes and colours after each operation. Where a file is needed, SaveAs writes one into a TempDir
 * and the path goes to Load or LoadFitted. PNG and BMP are used where exact colours are compared,
 * since both keep them without loss. The tests share no state, so they can run in any order.
 */
#include "shared/QzImage.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <QImage>

#include <sys/stat.h>

#include <string>

namespace {

QImage Solid(int w, int h, QRgb color)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// The name and the format are independent, so a caller can write a PNG under a .jpg name. A failed
// save is recorded, but the path is still returned.
std::string SaveAs(const TempDir& dir, const std::string& name, const QImage& image, const char* format)
{
    const std::string path = dir.file(name);
    EXPECT_TRUE(image.save(QString::fromStdString(path), format));
    return path;
}

// The expected value is (value - 128) * (100 + contrast) / 100 + 128 + brightness, rounded and
// held to 0..255. Brightness comes after the scaling: 100 with 10 and 8 gives -30.24 + 128 + 10 =
// 107.76, so 108; added first it would give 108.56.
struct LightCase {
    int value, brightness, contrast, expected;
};

class QzImageLight : public ::testing::TestWithParam<LightCase> {};

// One pixel per channel, so a channel that is skipped or swapped shows up on its own.
TEST_P(QzImageLight, ScalesEachChannelAboutMidGrey)
{
    const LightCase& c = GetParam();
    QImage source(3, 1, QImage::Format_RGB32);
    source.setPixel(0, 0, qRgb(c.value, 0, 0));
    source.setPixel(1, 0, qRgb(0, c.value, 0));
    source.setPixel(2, 0, qRgb(0, 0, c.value));
    QzImage image(source);
    image.Light(c.brightness, c.contrast);
    EXPECT_EQ(qRed(image.GetQImage().pixel(0, 0)), c.expected);
    EXPECT_EQ(qGreen(image.GetQImage().pixel(1, 0)), c.expected);
    EXPECT_EQ(qBlue(image.GetQImage().pixel(2, 0)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, QzImageLight, ::testing::Values(
    LightCase{128, 0, 8, 128},
    LightCase{200, 0, 8, 206},    // 72 * 1.08 = 77.76
    LightCase{0, 0, 8, 0},        // -10.24 clamps to 0
    LightCase{255, 0, 8, 255},    // 265.16 clamps to 255
    LightCase{100, 0, 8, 98},     // -28 * 1.08 = -30.24
    LightCase{100, 10, 8, 108},
    LightCase{100, 0, 0, 100},
    LightCase{10, -20, 0, 0}));

TEST(QzImage, ResampleGivesTheExactSizeAndInterpolates)
{
    QImage source(2, 1, QImage::Format_RGB32);
    source.setPixel(0, 0, qRgb(0, 0, 0));
    source.setPixel(1, 0, qRgb(200, 100, 40));
    QzImage image(source);
    ASSERT_TRUE(image.Resample(4, 3));
    ASSERT_EQ(image.GetWidth(), 4);
    ASSERT_EQ(image.GetHeight(), 3);
    // Centres at source x -0.25, 0.25, 0.75, 1.25: clamped ends, a quarter and three quarters between.
    const int expected[4] = {0, 50, 150, 200};
    // The source has a single row, so all three result rows must be equal.
    for (int x = 0; x < 4; ++x) {
        for (int y = 0; y < 3; ++y)
            EXPECT_EQ(qRed(image.GetQImage().pixel(x, y)), expected[x]) << x << "," << y;
    }
    EXPECT_FALSE(image.Resample(0, 3));
}

// The scale is the smaller of the two side ratios, and the rest is split evenly. For 400 x 300 in
// 160 x 90 it is min(0.4, 0.3) = 0.3, giving 120 x 90 with (160 - 120) / 2 = 20 black columns on
// each side.
TEST(QzImage, ThumbnailFitsInsideAndCentresOnBlack)
{
    struct Case {
        int w, h, boxW, boxH, left, top, right, bottom;  // the picture's area in the box
    } cases[] = {
        {400, 300, 160, 90, 20, 0, 140, 90},     // wider box: bands left and right
        {400, 100, 160, 90, 0, 25, 160, 65},     // flatter picture: bands top and bottom
        {40, 30, 160, 120, 0, 0, 160, 120},      // small pictures are enlarged
        {160, 120, 160, 120, 0, 0, 160, 120},
    };
    for (const Case& c : cases) {
        QzImage image(Solid(c.w, c.h, qRgb(250, 250, 250)));
        ASSERT_TRUE(image.Thumbnail(c.boxW, c.boxH));
        ASSERT_EQ(image.GetWidth(), c.boxW);
        ASSERT_EQ(image.GetHeight(), c.boxH);
        for (int y = 0; y < c.boxH; ++y) {
            for (int x = 0; x < c.boxW; ++x) {
                const bool inside = x >= c.left && x < c.right && y >= c.top && y < c.bottom;
                const int red = qRed(image.GetQImage().pixel(x, y));
                // The source is 250 throughout; the limit of 200 leaves room for resampling at the
                // borders, while the bands must be exactly black.
                if (inside)
                    ASSERT_GT(red, 200) << c.w << "x" << c.h << " at " << x << "," << y;
                else
                    ASSERT_EQ(red, 0) << c.w << "x" << c.h << " at " << x << "," << y;
            }
        }
    }
}

// Right and bottom are excluded: 2..6 by 3..8 is 4 x 5, and its first pixel is the source's (2,
// 3), thus 2 * 20 and 3 * 20.
TEST(QzImage, CropKeepsTheRectangleInsideThePicture)
{
    QImage source(10, 10, QImage::Format_RGB32);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            source.setPixel(x, y, qRgb(x * 20, y * 20, 0));
    QzImage image(source);
    QzImage part = image.Crop(2, 3, 6, 8);
    ASSERT_EQ(part.GetWidth(), 4);
    ASSERT_EQ(part.GetHeight(), 5);
    EXPECT_EQ(part.GetQImage().pixel(0, 0), qRgb(40, 60, 0));
    // A rectangle reaching past the picture is cut to it, here columns 8 and 9. With no column
    // left, as in the next two calls, the result is an invalid picture and not an error.
    EXPECT_EQ(image.Crop(8, 8, 20, 20).GetWidth(), 2);
    EXPECT_FALSE(image.Crop(5, 5, 5, 9).IsValid());
    EXPECT_FALSE(image.Crop(12, 0, 20, 5).IsValid());
}

TEST(QzImage, LoadsByContentWhateverTheName)
{
    TempDir dir;
    const std::string png = SaveAs(dir, "really-png.jpg", Solid(30, 20, qRgb(0, 0, 255)), "PNG");
    const std::string bmp = SaveAs(dir, "picture.png", Solid(30, 20, qRgb(0, 255, 0)), "BMP");
    QzImage image;
    ASSERT_TRUE(image.Load(png));
    EXPECT_EQ(image.GetWidth(), 30);
    EXPECT_EQ(image.GetQImage().pixel(3, 3), qRgb(0, 0, 255));
    ASSERT_TRUE(image.Load(png, "jpeg"));  // the hint fails, the content decides
    EXPECT_EQ(image.GetQImage().pixel(3, 3), qRgb(0, 0, 255));
    // The same object is loaded again, so green here also shows that a later Load replaces the
    // picture.
    ASSERT_TRUE(image.Load(bmp));
    EXPECT_EQ(image.GetQImage().pixel(3, 3), qRgb(0, 255, 0));
}

TEST(QzImage, RefusesWhatIsNoPicture)
{
    TempDir dir;
    const std::string fifo = dir.file("pipe.jpg");
    // Mode 0600 lets the owner read the pipe, so the refusal comes from the kind of file and not
    // from its permissions.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    QzImage image;
    EXPECT_FALSE(image.Load(fifo));  // returns at once instead of waiting for a writer
    EXPECT_FALSE(image.Load(dir.path()));
    EXPECT_FALSE(image.Load(dir.file("missing.png")));
    EXPECT_FALSE(image.Load(dir.write("text.png", "not a picture at all")));
    EXPECT_FALSE(image.IsValid());
}

TEST(QzImage, LoadFittedDecodesLargePicturesSmall)
{
    TempDir dir;
    const std::string jpeg = SaveAs(dir, "big.jpg", Solid(1600, 1200, qRgb(200, 0, 0)), "JPEG");
    QzImage image;
    ASSERT_TRUE(image.LoadFitted(jpeg, 160, 90));
    EXPECT_EQ(image.GetWidth(), 120);
    EXPECT_EQ(image.GetHeight(), 90);
    const std::string small = SaveAs(dir, "small.png", Solid(50, 40, qRgb(0, 0, 0)), "PNG");
    ASSERT_TRUE(image.LoadFitted(small, 160, 90));
    EXPECT_EQ(image.GetWidth(), 50);  // never enlarged while decoding
}

TEST(QzImage, JpegOfGreyPicturesHasOneChannel)
{
    std::string grey, colour;
    ASSERT_TRUE(QzImage(Solid(16, 16, qRgb(90, 90, 90))).EncodeJpeg(90, grey));
    ASSERT_TRUE(QzImage(Solid(16, 16, qRgb(90, 10, 90))).EncodeJpeg(90, colour));
    // The frame header (SOF0, FF C0) carries the number of components at offset 9.
    auto components = [](const std::string& jpeg) {
        // Offset 9 follows from the marker (2 bytes), length (2), precision (1), height (2) and
        // width (2). The result is -1 when there is no such header or the data ends before that
        // byte.
        const size_t sof = jpeg.find("\xFF\xC0");
        return sof == std::string::npos || sof + 9 >= jpeg.size() ? -1 : static_cast<int>(jpeg[sof + 9]);
    };
    EXPECT_EQ(components(grey), 1);
    EXPECT_EQ(components(colour), 3);
    EXPECT_TRUE(QzImage(Solid(4, 4, qRgb(7, 7, 7))).IsGrayScale());
    EXPECT_FALSE(QzImage(Solid(4, 4, qRgb(7, 8, 7))).IsGrayScale());
}

// At (8, -2) the 4 x 4 square covers columns 8..11 and rows -2..1. Columns 8..9 and rows 0..1 lie
// inside, hence four white pixels.
TEST(QzImage, DrawIntoClipsAtTheEdges)
{
    QzImage target = QzImage::Black(10, 10);
    QzImage(Solid(4, 4, qRgb(255, 255, 255))).DrawInto(target, 8, -2);
    int white = 0;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            white += target.GetQImage().pixel(x, y) == qRgb(255, 255, 255) ? 1 : 0;
    EXPECT_EQ(white, 4);
    EXPECT_EQ(target.GetQImage().pixel(9, 1), qRgb(255, 255, 255));
    EXPECT_FALSE(QzImage::Black(0, 5).IsValid());
}

}  // namespace
