// A thumbnail sheet: a grid of cell pictures with one 32-bit value per cell (for
// videos the frame's time in seconds), stored as a JPEG followed by the values
// and a 64-byte trailer. The thumbnail job, the script commands, qzgrab and
// qzthumb write sheets; the views and qzthumb read them back.
#pragma once

#include "shared/QzImage.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CThumImage {
public:
    // The trailer's first word, the bytes "-GZQ".
    static constexpr uint32_t kMagic = 0x515A472D;
    static constexpr int kTrailerSize = 64;
    // The largest side a JPEG can have.
    static constexpr int kMaxGridSide = 65500;

    struct Cell {
        std::unique_ptr<QzImage> picture;  // none: the cell stays black
        int x = 0;                         // top-left corner in the grid picture
        int y = 0;
        int32_t value = 0;
    };

    CThumImage(int width = 0, int height = 0, int columns = 0, int rows = 0);
    virtual ~CThumImage();
    CThumImage(const CThumImage&) = delete;
    CThumImage& operator=(const CThumImage&) = delete;

    // Frees every cell and makes columns × rows empty ones for the geometry;
    // none when either count is not positive or there would be too many.
    void Init(int width, int height, int columns, int rows);
    // Fills the next cell and advances; the sheet owns the picture (null leaves
    // the cell black). False, with nothing changed, when every cell is used.
    bool AddCell(std::unique_ptr<QzImage> picture, int x, int y, int32_t value);
    // Fills the cell at `index`, replacing what it held, without moving the
    // storing index; a negative index means the storing index, as above. False,
    // with nothing changed, when the index is at or past the cell count.
    bool AddCell(std::unique_ptr<QzImage> picture, int x, int y, int32_t value, int index);
    // The cell, or null when the index is outside the cells.
    const Cell* GetCellValue(int index);
    // Reads a sheet: geometry and values from the end of the file and, when
    // asked, the cell pictures cut out of its JPEG. A file larger than any sheet,
    // or than the largest sheet of the geometry it names, is refused with
    // "入力ファイル不正" before its picture is read.
    bool Load(const std::string& path, bool withPictures);
    // Writes the sheet: the cells drawn on black as a JPEG of the quality, zero
    // padding to a multiple of 16 bytes, the values and the trailer. The file is
    // written beside the path and renamed into place, so a reader never sees a
    // sheet without its trailer and a failed save leaves the old sheet whole.
    bool Save(const std::string& path, int quality);

    // The message of the last failure.
    const std::string& GetErrorText() const { return m_strError; }
    int GetCellCount() const { return m_cellCount; }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    int GetColumns() const { return m_columns; }
    int GetRows() const { return m_rows; }

private:
    bool Fail(std::string text);

    std::vector<Cell> m_cells;
    int m_cellCount = 0;
    int m_nextCell = 0;
    int m_width = 0;
    int m_height = 0;
    int m_columns = 0;
    int m_rows = 0;
    std::string m_strError;
};
