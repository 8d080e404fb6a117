// Bitmap characters: what a DefineBits, DefineBitsJPEG2, 3 or 4, or
// DefineBitsLossless or Lossless2 tag holds, kept as a view into the movie's
// bytes, and its decoding into a premultiplied cairo surface when a fill
// first draws it.
#pragma once

#include "plugins/swf/CairoHandles.h"
#include "plugins/swf/SwfByteReader.h"

#include <cstddef>
#include <cstdint>

// Neither side of a bitmap may pass this many pixels.
inline constexpr int kMaxBitmapSide = 8192;

struct SwfBitmapDef {
    enum class Kind : uint8_t { Lossless, Lossless2, Jpeg, Jpeg2, Jpeg3, Jpeg4 };
    Kind kind = Kind::Lossless;
    SwfBytes data;    // the tag body after the character id
    SwfBytes tables;  // Jpeg: the file's JPEGTables as of this tag
};

// The decoded bitmap (ARGB32, premultiplied, or RGB24); null when it cannot
// be decoded: a damaged or unknown format, a side of 0 or over
// kMaxBitmapSide, or data that does not inflate.
CairoSurface DecodeSwfBitmap(const SwfBitmapDef& def);

// The bytes a decoded surface holds.
std::size_t SurfaceBytes(cairo_surface_t* surface);
