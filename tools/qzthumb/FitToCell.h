// Fits a picture into one cell of a thumbnail sheet the way qzthumb's merge
// does: cut to the cell's shape, contrast raised a little, resampled to the
// cell's size.
#pragma once

#include "shared/QzImage.h"

// Crops `picture` to the aspect of a width × height cell when the two aspects
// differ by more than 0.1 (the middle part is kept), applies light with
// brightness 0 and contrast 8 and resamples it bilinearly to width × height.
// False, with the picture left as it may be, when a cell of that size cannot
// be made.
bool FitToCell(QzImage& picture, int width, int height);
