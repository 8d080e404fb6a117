/*
 * Cuts a grid's four numbers off the front of the folder name in a sheet's path, and turns a pixel
 * into a cell number by integer division. Zeros pass the parse, so FindSheetCell checks the cell
 * size itself before dividing.
 */
#include "library/search/SheetCell.h"

#include <charconv>
#include <string>

namespace {

// One decimal number made only of digits, up to `end` or the text's end.
bool ReadNumber(std::string_view& text, char end, int& value)
{
    const std::size_t stop = end == '\0' ? text.size() : text.find(end);
    if (stop == 0 || stop == std::string_view::npos)
        return false;
    // from_chars would take a leading minus sign, so digits are checked first; a number too big
    // for int fails there.
    for (std::size_t i = 0; i < stop; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
    }
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + stop, value);
    if (ec != std::errc() || ptr != text.data() + stop)
        return false;
    text.remove_prefix(stop == text.size() ? stop : stop + 1);
    return true;
}

}  // namespace

std::optional<SheetGrid> ReadSheetGrid(std::string_view sheetPath)
{
    const std::size_t nameStart = sheetPath.rfind('/');
    if (nameStart == std::string_view::npos || nameStart == 0)
        return std::nullopt;
    // In "/t/160x120x3x2/a.jpg" the slashes found are at 14 and 2, so the folder is the 11
    // characters from 3.
    const std::size_t folderStart = sheetPath.rfind('/', nameStart - 1);
    std::string_view folder = sheetPath.substr(folderStart == std::string_view::npos ? 0 : folderStart + 1,
                                               nameStart - (folderStart == std::string_view::npos ? 0 : folderStart + 1));
    SheetGrid grid;
    if (!ReadNumber(folder, 'x', grid.width) || !ReadNumber(folder, 'x', grid.height)
        || !ReadNumber(folder, 'x', grid.columns) || !ReadNumber(folder, '\0', grid.rows) || !folder.empty())
        return std::nullopt;
    return grid;
}

std::int64_t FindSheetCell(const SheetGrid& grid, int x, int y)
{
    if (grid.width <= 0 || grid.height <= 0 || x < 0 || y < 0)
        return -1;
    const std::int64_t column = x / grid.width;
    const std::int64_t row = y / grid.height;
    // Without the column test, column 3 of row 0 in a three-column sheet would give 3, the first
    // cell of row 1.
    if (column >= grid.columns || row >= grid.rows)
        return -1;
    return row * grid.columns + column;
}
