/*
 * Places a cell's pop-up in one of two ways, depending on whether the cell reaches the minimum
 * width.
 */
#include "app/player/CellPopupLayout.h"

namespace {

constexpr int kMinimumWidth = 200;
constexpr int kControlsHeight = 60;

}  // namespace

CellPopupLayout LayOutCellPopup(const QRect& cell)
{
    const int width = cell.width();
    const int height = cell.height();
    if (width < kMinimumWidth) {
        // A cell 120 wide at x 500 gives off 40: window at 480, content at 20, so again at 500.
        const int off = (kMinimumWidth - width) / 2;
        return {QRect(cell.left() - off + 20, cell.top(), kMinimumWidth, height + kControlsHeight), off - 20};
    }
    return {QRect(cell.left(), cell.top(), width, height + kControlsHeight), 0};
}
