// The indexed form of CThumImage::AddCell that qzthumb's merge uses: a cell
// named by its index is replaced in place, a negative index stands for the
// storing index, and an index past the cells changes nothing.
#include "shared/ThumbImage.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace {

std::unique_ptr<QzImage> Solid(int width, int height, QRgb colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return std::make_unique<QzImage>(image);
}

// 0 means no cell or no picture. It can't be mistaken for a black picture, since qRgb and RGB32
// pixels have full alpha and black is 0xFF000000.
QRgb CellColour(CThumImage& sheet, int index)
{
    const CThumImage::Cell* cell = sheet.GetCellValue(index);
    if (!cell || !cell->picture)
        return 0;
    return cell->picture->GetQImage().pixel(0, 0);
}

const char kFull[] = "確保しているサイズ以上のイメージを登録しょうとした";

}  // namespace

TEST(ThumbCellIndex, ReplacesTheNamedCellWithoutMovingTheStoringIndex)
{
    CThumImage sheet(10, 10, 3, 1);
    // The arguments after the picture are the x, y and value kept with the cell, then the index.
    // Cell 1 is filled here and replaced by the next call, while cell 0 stays free for the storing
    // in order further down.
    ASSERT_TRUE(sheet.AddCell(Solid(10, 10, qRgb(255, 0, 0)), 10, 0, 5, 1));
    ASSERT_TRUE(sheet.AddCell(Solid(10, 10, qRgb(0, 255, 0)), 11, 2, 6, 1));
    const CThumImage::Cell* cell = sheet.GetCellValue(1);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->x, 11);
    EXPECT_EQ(cell->y, 2);
    EXPECT_EQ(cell->value, 6);
    EXPECT_EQ(CellColour(sheet, 1), qRgb(0, 255, 0));

    // Storing in order still begins at the first cell.
    ASSERT_TRUE(sheet.AddCell(Solid(10, 10, qRgb(0, 0, 255)), 0, 0, 7));
    EXPECT_EQ(CellColour(sheet, 0), qRgb(0, 0, 255));
    EXPECT_EQ(sheet.GetCellValue(0)->value, 7);
    EXPECT_EQ(CellColour(sheet, 1), qRgb(0, 255, 0));
}

TEST(ThumbCellIndex, NegativeIndexStoresInOrderUntilTheCellsAreUsed)
{
    CThumImage sheet(10, 10, 2, 1);
    ASSERT_TRUE(sheet.AddCell(Solid(10, 10, qRgb(255, 0, 0)), 0, 0, 1, -1));
    // -5 acts like -1: how far below zero the index lies makes no difference.
    ASSERT_TRUE(sheet.AddCell(Solid(10, 10, qRgb(0, 255, 0)), 10, 0, 2, -5));
    EXPECT_EQ(sheet.GetCellValue(0)->value, 1);
    EXPECT_EQ(sheet.GetCellValue(1)->value, 2);
    // Both cells are used by now, so storing in order is refused and the earlier pictures stay.
    EXPECT_FALSE(sheet.AddCell(Solid(10, 10, qRgb(0, 0, 255)), 0, 0, 3, -1));
    EXPECT_EQ(sheet.GetErrorText(), kFull);
    EXPECT_EQ(CellColour(sheet, 0), qRgb(255, 0, 0));
    EXPECT_EQ(CellColour(sheet, 1), qRgb(0, 255, 0));
}

TEST(ThumbCellIndex, IndexAtOrPastTheCellCountChangesNothing)
{
    CThumImage sheet(10, 10, 2, 2);
    ASSERT_TRUE(sheet.AddCell(Solid(10, 10, qRgb(255, 0, 0)), 10, 10, 9, 3));
    // Two by two cells have the indexes 0 to 3, so 4 is the first to be refused. 1 << 30 overflows
    // an int as soon as it is doubled, which would catch a range check done after such a
    // calculation.
    for (const int index : {4, 5, 1 << 30}) {
        EXPECT_FALSE(sheet.AddCell(Solid(10, 10, qRgb(0, 0, 255)), 0, 0, 1, index)) << index;
        EXPECT_EQ(sheet.GetErrorText(), kFull);
    }
    EXPECT_EQ(sheet.GetCellValue(3)->value, 9);
    EXPECT_EQ(CellColour(sheet, 3), qRgb(255, 0, 0));
    // A sheet without cells refuses every index.
    CThumImage empty;
    EXPECT_FALSE(empty.AddCell(Solid(10, 10, qRgb(0, 0, 255)), 0, 0, 1, 0));
}

TEST(ThumbCellIndex, ReplacedCellIsWhatTheSheetSaves)
{
    CThumImage sheet(8, 8, 2, 1);
    ASSERT_TRUE(sheet.AddCell(Solid(8, 8, qRgb(255, 255, 255)), 0, 0, 1, 0));
    // A null picture is accepted and empties the cell, but the new value, 4, is still stored.
    ASSERT_TRUE(sheet.AddCell(nullptr, 0, 0, 4, 0));
    TempDir dir;
    const std::string path = dir.file("sheet.jpg");
    ASSERT_TRUE(sheet.Save(path, 90));
    CThumImage loaded;
    ASSERT_TRUE(loaded.Load(path, true));
    // The value comes back from the saved file, so Save writes the cells' values along with the
    // picture.
    EXPECT_EQ(loaded.GetCellValue(0)->value, 4);
    // JPEG is lossy, so the cell is only required to be nearly black. The white first stored there
    // would give 255.
    EXPECT_LT(qGray(CellColour(loaded, 0)), 16);  // emptied: black
}
