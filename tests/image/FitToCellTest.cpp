// Fitting a picture into a sheet cell: which part of it is kept before it is
// resampled, and the sizes that change nothing.
#include "shared/FitToCell.h"

#include <gtest/gtest.h>

#include <QImage>

#include <string>
#include <utility>

namespace {

// A picture whose every pixel differs from its neighbours, so that a crop one
// column or row off gives a different result.
QzImage Pattern(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb((x * 7 + y * 3) % 256, (x * 13 + y * 29) % 256, (x * y) % 256));
    }
    return QzImage(image);
}

struct FitCase {
    std::string name;
    int pictureWidth, pictureHeight;
    int cellWidth, cellHeight;
    // The kept part: left, top, right and bottom (right and bottom excluded).
    int left, top, right, bottom;
};

class FitToCellTable : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitToCellTable, KeepsTheMiddlePartThenResamples)
{
    const FitCase& c = GetParam();
    QzImage picture = Pattern(c.pictureWidth, c.pictureHeight);
    QzImage expected = picture.Crop(c.left, c.top, c.right, c.bottom);
    expected.Light(0, 8);
    ASSERT_TRUE(expected.Resample(c.cellWidth, c.cellHeight));

    ASSERT_TRUE(FitToCell(picture, c.cellWidth, c.cellHeight));
    EXPECT_EQ(picture.GetWidth(), c.cellWidth);
    EXPECT_EQ(picture.GetHeight(), c.cellHeight);
    EXPECT_TRUE(picture.GetQImage() == expected.GetQImage());
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, FitToCellTable,
    ::testing::Values(
        // 400 x 100 on 160 x 120: 133 columns kept, 133 cut on each side.
        FitCase{"WideIsCutLeftAndRight", 400, 100, 160, 120, 133, 0, 267, 100},
        // 100 x 400 on 160 x 120: 75 rows kept, 162 cut above and below.
        FitCase{"TallIsCutTopAndBottom", 100, 400, 160, 120, 0, 162, 100, 238},
        // Aspects 1.417 and 1.333 differ by less than 0.1: only resampled.
        FitCase{"CloseAspectIsOnlyResampled", 170, 120, 160, 120, 0, 0, 170, 120},
        FitCase{"NarrowerWithinTheSlack", 150, 120, 160, 120, 0, 0, 150, 120},
        FitCase{"SameShapeSmaller", 80, 60, 160, 120, 0, 0, 80, 60}),
    [](const auto& info) { return info.param.name; });

TEST(FitToCell, ZeroSizesChangeNothing)
{
    const QzImage original = Pattern(40, 30);
    for (const auto& [width, height] : {std::pair{160, 0}, std::pair{0, 120}, std::pair{-5, 120}}) {
        QzImage picture = original;
        EXPECT_FALSE(FitToCell(picture, width, height)) << width << "x" << height;
        EXPECT_TRUE(picture.GetQImage() == original.GetQImage()) << width << "x" << height;
    }
    QzImage empty;
    EXPECT_FALSE(FitToCell(empty, 160, 120));
    EXPECT_FALSE(empty.IsValid());
}

}  // namespace
