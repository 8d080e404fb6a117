// Pixel arithmetic on cairo's 32-bit pixels (alpha, red, green, blue in one
// native word, colours premultiplied by alpha), shared by the colour
// transform of pictures and layers, the blend modes cairo has no operator
// for, and the filters.
#pragma once

#include "plugins/swf/CairoHandles.h"
#include "plugins/swf/SwfRecords.h"

#include <cstdint>

// a × b / 255, rounded, for a and b in 0 to 255.
inline uint32_t Mul255(uint32_t a, uint32_t b)
{
    const uint32_t t = a * b + 128;
    return (t + (t >> 8)) >> 8;
}

inline uint32_t PackPixel(uint32_t a, uint32_t r, uint32_t g, uint32_t b)
{
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// The straight (not premultiplied) colour of a pixel.
SwfRgba Unpremultiply(uint32_t pixel);
uint32_t Premultiply(SwfRgba colour);

// A copy of an RGB24 or ARGB32 picture (as ARGB32) with the colour transform
// applied to every pixel; null when it cannot be made.
CairoSurface TintedCopy(cairo_surface_t* source, const SwfCxform& cxform);
// The colour transform applied to the pixels of an ARGB32 surface that are
// not fully transparent; transparent ones stay so, as they hold no colour.
void TintInPlace(cairo_surface_t* surface, const SwfCxform& cxform);
