// Where the borderless pop-ups of a thumbnail cell (the preview player and the
// thumbnail attach dialog) go: over the cell, at least 200 pixels wide and 60
// pixels taller than it, with the cell's content at its place on the screen.
#pragma once

#include <QRect>

struct CellPopupLayout {
    QRect window;     // on the screen
    int contentLeft;  // the left edge of the video or picture in the window
};

// For a cell W wide: below 200, off = (200 - W) / 2 (whole numbers), and the
// window lies at x = left - off + 20, 200 wide, with the content at off - 20
// (left of the window for cells of 161 to 199 pixels); otherwise the window
// lies at the cell's left edge, W wide, content at 0. Always at the cell's top,
// H + 60 high.
CellPopupLayout LayOutCellPopup(const QRect& cell);
