/*
 * Converts between a picture's own pixels and the place where it is shown: ToPicturePoint goes
 * from a shown point to the picture, ToShownRect from a picture cell to the shown area. Both pass
 * their results through ToPixel, which keeps them within int.
 */
#include "skinhost/mainview/PictureScale.h"

#include <algorithm>
#include <cmath>

namespace {

// Far beyond any picture or screen, and far inside int.
constexpr double kPixelLimit = 1 << 24;

}  // namespace

int ToPixel(double value)
{
    // NaN would pass through the clamp, and its conversion to int is undefined. Infinities are
    // caught by the clamp. The floor takes -0.5 to -1, not 0.
    if (std::isnan(value))
        return 0;
    return static_cast<int>(std::floor(std::clamp(value, -kPixelLimit, kPixelLimit)));
}

PicturePoint ToPicturePoint(const PictureBox& box, double x, double y)
{
    // Without a positive size there is no scale to divide by, so the point comes back unscaled.
    if (!(box.pictureWidth > 0 && box.pictureHeight > 0 && box.width > 0 && box.height > 0))
        return {ToPixel(x), ToPixel(y)};
    const double zoom = box.zoom > 0 ? box.zoom : 1;
    return {ToPixel((x / zoom - box.left) * box.pictureWidth / box.width),
            ToPixel((y / zoom - box.top) * box.pictureHeight / box.height)};
}

ShownRect ToShownRect(int pictureWidth, int pictureHeight, int shownLeft, int shownTop, int shownWidth,
                      int shownHeight, int left, int top, int right, int bottom)
{
    const double sx = pictureWidth > 0 ? static_cast<double>(shownWidth) / pictureWidth : 1.0;
    const double sy = pictureHeight > 0 ? static_cast<double>(shownHeight) / pictureHeight : 1.0;
    // The edges are rounded, not the size, so neighbouring cells meet without a gap: at half scale
    // from 0, cells 0-25 and 25-50 become 0-13 and 13-25.
    const int shownRight = ToPixel(std::round(shownLeft + right * sx));
    const int shownBottom = ToPixel(std::round(shownTop + bottom * sy));
    ShownRect rect;
    rect.left = ToPixel(std::round(shownLeft + left * sx));
    rect.top = ToPixel(std::round(shownTop + top * sy));
    rect.width = shownRight - rect.left;
    rect.height = shownBottom - rect.top;
    return rect;
}
