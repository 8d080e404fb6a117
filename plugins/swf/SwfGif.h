// GIF pictures inside DefineBitsJPEG2 and 3 tags, decoded with giflib: the
// first image of the file on its logical screen, its transparent index (from
// the graphic control block before it) and what lies outside it left clear.
#pragma once

#include "plugins/swf/CairoHandles.h"
#include "plugins/swf/SwfByteReader.h"

// The GIF as a premultiplied ARGB32 surface; null when it is damaged, holds
// no image, or its screen or image is larger than kMaxBitmapSide.
CairoSurface DecodeSwfGif(SwfBytes data);
