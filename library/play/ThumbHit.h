// Where a click into a thumbnail sheet landed: the cell, its frame time and the
// sheet's grid. The main view's hit test fills it; playback from the clicked
// frame reads it.
#pragma once

#include <string>

struct ThumbHit {
    int m_time = 0;      // the hit cell's stored frame time in seconds; 0 when nothing was hit
    int m_index = -1;    // row * columns + column; -1 when nothing was hit
    int m_width = 0;     // the sheet's grid, from the name of its size folder
    int m_height = 0;
    int m_columns = 0;
    int m_rows = 0;
    int m_left = 0;      // the hit cell in sheet pixels
    int m_top = 0;
    int m_right = 0;
    int m_bottom = 0;
    std::string m_strSource;  // the sheet file the clicked image shows
    std::string m_strError;   // why the hit test failed; empty on success
};
