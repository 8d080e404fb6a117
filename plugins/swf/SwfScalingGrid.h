// Nine-slice scaling (DefineScalingGrid): a sprite, button or shape scaled
// with a grid keeps its corners at their own size, stretches its edges along
// one axis only, and its middle along both. The painter warps each shape of
// such an object point by point through the slice map before drawing it.
#pragma once

#include "plugins/swf/SwfDisplayList.h"
#include "plugins/swf/SwfShape.h"

#include <optional>

// Maps points of an object's own space into its parent's space.
class SwfSliceMap {
public:
    // The map for `grid` inside `bounds` (the object's content), placed by
    // `placement`; nothing when the placement rotates or skews, or the grid
    // or bounds are empty.
    static std::optional<SwfSliceMap> Make(const SwfRect& grid, const SwfRect& bounds, const SwfMatrix& placement);

    SwfPoint Map(double x, double y) const;
    const SwfMatrix& Placement() const { return m_placement; }

private:
    double m_fromX[4] = {}, m_toX[4] = {};  // breakpoints: bounds, grid, grid, bounds
    double m_fromY[4] = {}, m_toY[4] = {};
    SwfMatrix m_placement;
};

// The content bounds of a placed object in its own space: a shape's bounds,
// or those of a sprite's (or button's) shapes under their matrices.
std::optional<SwfRect> ContentBounds(const SwfDisplayObject& object);

// `shape` as drawn at `inner` inside an object sliced by `map`: every point
// mapped into the object's parent space; fills keep their look stretched
// with the object.
SwfShape WarpShape(const SwfShape& shape, const SwfMatrix& inner, const SwfSliceMap& map);
