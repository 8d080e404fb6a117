// Where a placed object may draw, in the pixels of the surface it is drawn
// on: its character's bounds (a sprite's: its children's, with what their
// filters add) under its matrix.
// The painter sizes an object's own layer by it, when the object is drawn
// apart for its filters or blend mode.
#pragma once

#include "plugins/swf/SwfDisplayList.h"

#include <cstdint>
#include <optional>

// A box in pixels; empty when it has no area.
struct SwfBox {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;

    bool Empty() const { return !(x2 > x1 && y2 > y1); }
    // The smallest box holding this one and `other`.
    void Add(const SwfBox& other);
    SwfBox Grown(double dx, double dy) const { return {x1 - dx, y1 - dy, x2 + dx, y2 + dy}; }
};

// A whole-pixel rectangle of a surface, and what the surface's pixel (0, 0)
// stands for.
struct SwfPixelRect {
    int left = 0, top = 0, width = 0, height = 0;

    bool Empty() const { return width <= 0 || height <= 0; }
    int64_t Pixels() const { return Empty() ? 0 : int64_t{width} * height; }
    // The part of `box` in this rectangle, rounded out to whole pixels.
    SwfPixelRect Clip(const SwfBox& box) const;
};

// The box `object` may draw in when drawn by `matrix` (its parents' and its
// own). Empty when it draws nothing; nothing when that cannot be told, so
// that the caller takes all the surface.
std::optional<SwfBox> ObjectBounds(const SwfDisplayObject& object, const SwfMatrix& matrix, int nesting);

// `rect` (twips) by `matrix`: the box around its four corners.
SwfBox MapRect(const SwfRect& rect, const SwfMatrix& matrix);
