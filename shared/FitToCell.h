// Fits a picture into one cell of a thumbnail sheet: cut to the cell's shape,
// contrast raised a little, resampled to the cell's size. qzthumb's merge and
// the thumbnail attach dialog fit their pictures with it.
#pragma once

#include "shared/QzImage.h"

// Crops `picture` to the aspect of a width × height cell when the two aspects
// differ by more than 0.1 (the middle part is kept), applies light with
// brightness 0 and contrast 8 and resamples it bilinearly to width × height.
// False, with the picture unchanged, when the picture is empty or a cell of
// that size cannot be made (a zero width or height included).
bool FitToCell(QzImage& picture, int width, int height);
