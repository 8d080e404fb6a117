#include "shared/FitToCell.h"

#include <QImageReader>

#include <algorithm>
#include <cstdint>

namespace {

// Aspects closer than this are close enough: the picture is only squeezed.
constexpr double kAspectSlack = 0.1;

// Whether a cell of this size fits within what the picture reader would
// allocate; a larger one could never be drawn into a sheet either.
bool CellFits(int width, int height)
{
    if (width <= 0 || height <= 0)
        return false;
    const int64_t limitMb = QImageReader::allocationLimit();
    return limitMb <= 0 || static_cast<int64_t>(width) * height * 4 <= limitMb * 1024 * 1024;
}

}  // namespace

bool FitToCell(QzImage& picture, int width, int height)
{
    if (!picture.IsValid() || !CellFits(width, height))
        return false;
    const int64_t pictureWidth = picture.GetWidth();
    const int64_t pictureHeight = picture.GetHeight();
    const double cellAspect = static_cast<double>(width) / height;
    const double pictureAspect = static_cast<double>(pictureWidth) / static_cast<double>(pictureHeight);
    // The kept part is computed in whole numbers, an exact truncation; at least
    // one row or column is kept, so that a sliver of a picture still leaves
    // something to resample.
    if (cellAspect + kAspectSlack < pictureAspect) {
        const int64_t kept = std::max<int64_t>(1, pictureHeight * width / height);
        const auto margin = static_cast<int>((pictureWidth - kept) / 2);
        picture = picture.Crop(margin, 0, static_cast<int>(pictureWidth) - margin,
                               static_cast<int>(pictureHeight));
    } else if (pictureAspect + kAspectSlack < cellAspect) {
        const int64_t kept = std::max<int64_t>(1, pictureWidth * height / width);
        const auto margin = static_cast<int>((pictureHeight - kept) / 2);
        picture = picture.Crop(0, margin, static_cast<int>(pictureWidth),
                               static_cast<int>(pictureHeight) - margin);
    }
    picture.Light(0, 8);
    return picture.Resample(width, height);
}
