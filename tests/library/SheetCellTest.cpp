// The cell of a sheet under a point, and the grid read from the sheet's folder.
#include "library/search/SheetCell.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(SheetCell, ReadsTheGridFromTheSizeFolderOnly)
{
    // The file name holds a blank, "#", "%" and extra dots, none of which may disturb reading the
    // folder before it.
    const auto grid = ReadSheetGrid("/t/160x120x3x2/a b #%.#0123abcd.jpg");
    ASSERT_TRUE(grid.has_value());
    EXPECT_EQ(grid->width, 160);
    EXPECT_EQ(grid->height, 120);
    EXPECT_EQ(grid->columns, 3);
    EXPECT_EQ(grid->rows, 2);
    EXPECT_TRUE(ReadSheetGrid("160x120x3x2/a.jpg").has_value());
    // Two thousand million still fits a 32-bit int, whose maximum is 2147483647; the 99999999999
    // in the list below does not, and is refused.
    EXPECT_EQ(ReadSheetGrid("/t/1x1x2000000000x2000000000/a.jpg")->rows, 2000000000);

    for (const char* path : {"/t/160x120x3/a.jpg", "/t/160x120x3x2x1/a.jpg", "/t/160x120x3x2 /a.jpg",
                             "/t/ 160x120x3x2/a.jpg", "/t/+160x120x3x2/a.jpg", "/t/-160x120x3x2/a.jpg",
                             "/t/160x120xx2/a.jpg", "/t/160X120X3X2/a.jpg", "/t/99999999999x1x1x1/a.jpg",
                             "/t/thumbs/a.jpg", "a.jpg", "/a.jpg", ""})
        EXPECT_FALSE(ReadSheetGrid(path).has_value()) << path;
}

TEST(SheetCell, TakesColumnAndRowByDivision)
{
    // Three columns of 160 and two rows of 120 cover x 0 to 479 and y 0 to 239. The point (479,
    // 239) is in column 2 and row 1, so its cell is 1 * 3 + 2 = 5.
    const SheetGrid grid{160, 120, 3, 2};
    const struct {
        int x, y;
        std::int64_t cell;
    } points[] = {
        {0, 0, 0},     {159, 10, 0},  {160, 10, 1},   {170, 10, 1},  {479, 119, 2}, {0, 120, 3},
        {479, 239, 5}, {480, 10, -1}, {10, 240, -1},  {-1, 10, -1},  {10, -1, -1},
        {std::numeric_limits<int>::max(), 0, -1},
    };
    for (const auto& p : points)
        EXPECT_EQ(FindSheetCell(grid, p.x, p.y), p.cell) << p.x << "," << p.y;

    // A size or count that is not positive gives -1; a zero width must be caught before the
    // division.
    EXPECT_EQ(FindSheetCell({0, 120, 3, 2}, 10, 10), -1);
    EXPECT_EQ(FindSheetCell({160, -5, 3, 2}, 10, 10), -1);
    EXPECT_EQ(FindSheetCell({160, 120, 0, 2}, 10, 10), -1);
    // A grid of four thousand million cells answers at once.
    const SheetGrid huge{1, 1, 2000000000, 2000000000};
    // The cell number, 3999999999999999999, needs 64 bits, so the first operand is widened before
    // the multiplication.
    EXPECT_EQ(FindSheetCell(huge, 1999999999, 1999999999), std::int64_t{1999999999} * 2000000000 + 1999999999);
}

}  // namespace
