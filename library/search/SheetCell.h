// The cell of a thumbnail sheet under a point of its image. A sheet's grid is
// read from the name of the size folder that holds it ("160x120x3x2": cell
// width, cell height, columns, rows). Used by the script command that reads a
// sheet's frame times and by the view's hit test of a click into a sheet.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

struct SheetGrid {
    int width = 0;
    int height = 0;
    int columns = 0;
    int rows = 0;
};

// The grid named by the sheet's folder: exactly four decimal numbers joined by
// "x", each within int; nothing for any other name.
std::optional<SheetGrid> ReadSheetGrid(std::string_view sheetPath);

// The number (row x columns + column) of the cell that holds the point: the
// column is x / width and the row y / height, so the left and top edges of a
// cell belong to it and its right and bottom edges to the next. -1 for a point
// left of or above the sheet or beyond its columns or rows, and for a grid
// whose width or height is 0 or less.
std::int64_t FindSheetCell(const SheetGrid& grid, int x, int y);
