/*
 * Builds and applies a piecewise linear map for each axis, which keeps the borders outside the
 * grid at their own size and stretches the middle. SwfSliceMap::Make has Axis fill four
 * breakpoints in the object's space and four in its parent's, and Map sends x and y through
 * Piecewise separately. That separation is why a rotated or skewed placement gives no map.
 * WarpShape moves path points through the map but adjusts fill matrices by the plain placement.
 */
#include "plugins/swf/SwfScalingGrid.h"

#include <algorithm>
#include <cmath>

namespace {

// Piecewise linear through four breakpoints; beyond the ends, the end
// segments' slopes go on.
double Piecewise(const double (&from)[4], const double (&to)[4], double v)
{
    int segment = v < from[1] ? 0 : v < from[2] ? 1 : 2;
    // An empty segment takes its neighbours' slope.
    while (segment < 2 && from[segment + 1] - from[segment] <= 0 && v >= from[segment + 1])
        ++segment;
    const double span = from[segment + 1] - from[segment];
    // An empty segment has no slope to divide by, so the point takes the value at the segment's
    // start.
    if (span <= 0)
        return to[segment];
    return to[segment] + (v - from[segment]) * (to[segment + 1] - to[segment]) / span;
}

// Breakpoints of one axis: the bounds keep their placed size, the borders
// outside the grid their own size (shrunk in step when the object is placed
// smaller than they are together).
bool Axis(double bMin, double gMin, double gMax, double bMax, double scale, double offset, double (&from)[4],
          double (&to)[4])
{
    if (!(bMax > bMin) || !std::isfinite(scale) || scale == 0)
        return false;
    // Clamping the grid into the bounds, and its end to its start, keeps the breakpoints in
    // ascending order, as Piecewise needs.
    gMin = std::clamp(gMin, bMin, bMax);
    gMax = std::clamp(gMax, gMin, bMax);
    const double start = scale * bMin + offset;
    const double end = scale * bMax + offset;
    double before = gMin - bMin;
    double after = bMax - gMax;
    const double placed = std::fabs(end - start);
    // Borders 20 and 20 placed on a length of 25 give k = 0.625: they shrink to 12.5 each and the
    // middle has no length left.
    if (before + after > placed && before + after > 0) {
        const double k = placed / (before + after);
        before *= k;
        after *= k;
    }
    // In a mirrored placement `end` lies below `start`, so the borders have to be laid inwards
    // with the opposite sign.
    const double sign = scale > 0 ? 1 : -1;
    from[0] = bMin;
    from[1] = gMin;
    from[2] = gMax;
    from[3] = bMax;
    // Bounds 0 to 100 with grid 20 to 80, scale 2 and offset 0 map 0, 20, 80, 100 to 0, 20, 180,
    // 200. A point at 50 then lands at 20 + 30 × 160 / 60 = 100.
    to[0] = start;
    to[1] = start + sign * before;
    to[2] = end - sign * after;
    to[3] = end;
    return true;
}

int32_t ToTwips(double v)
{
    if (!std::isfinite(v))
        return 0;
    return static_cast<int32_t>(std::clamp(std::lround(v), long{INT32_MIN}, long{INT32_MAX}));
}

// Takes in all four corners, since under rotation or skew any of them may be the outermost. The
// first corner seeds the rectangle, or the default 0, 0 would wrongly count as content.
void Extend(SwfRect& into, bool& any, const SwfRect& rect, const SwfMatrix& m)
{
    const double xs[2] = {double(rect.xmin), double(rect.xmax)};
    const double ys[2] = {double(rect.ymin), double(rect.ymax)};
    for (double x : xs) {
        for (double y : ys) {
            const int32_t px = ToTwips(m.a * x + m.c * y + m.tx);
            const int32_t py = ToTwips(m.b * x + m.d * y + m.ty);
            if (!any) {
                into = {px, px, py, py};
                any = true;
            }
            into.xmin = std::min(into.xmin, px);
            into.xmax = std::max(into.xmax, px);
            into.ymin = std::min(into.ymin, py);
            into.ymax = std::max(into.ymax, py);
        }
    }
}

}  // namespace

std::optional<SwfSliceMap> SwfSliceMap::Make(const SwfRect& grid, const SwfRect& bounds, const SwfMatrix& placement)
{
    if (placement.b != 0 || placement.c != 0)
        return std::nullopt;
    SwfSliceMap map;
    map.m_placement = placement;
    if (!Axis(bounds.xmin, grid.xmin, grid.xmax, bounds.xmax, placement.a, placement.tx, map.m_fromX, map.m_toX) ||
        !Axis(bounds.ymin, grid.ymin, grid.ymax, bounds.ymax, placement.d, placement.ty, map.m_fromY, map.m_toY))
        return std::nullopt;
    return map;
}

SwfPoint SwfSliceMap::Map(double x, double y) const
{
    return {ToTwips(Piecewise(m_fromX, m_toX, x)), ToTwips(Piecewise(m_fromY, m_toY, y))};
}

std::optional<SwfRect> ContentBounds(const SwfDisplayObject& object)
{
    if (object.character == nullptr)
        return std::nullopt;
    if (const auto* shape = std::get_if<SwfShape>(&object.character->def))
        return shape->bounds;
    if (!object.sprite)
        return std::nullopt;
    SwfRect bounds;
    bool any = false;
    // Only shapes standing directly in the sprite's list count; a child that is itself a sprite
    // adds nothing.
    for (const auto& [depth, child] : object.sprite->list) {
        if (child.character == nullptr)
            continue;
        if (const auto* shape = std::get_if<SwfShape>(&child.character->def))
            Extend(bounds, any, shape->bounds, child.matrix);
    }
    if (!any)
        return std::nullopt;
    return bounds;
}

SwfShape WarpShape(const SwfShape& shape, const SwfMatrix& inner, const SwfSliceMap& map)
{
    SwfShape out = shape;
    // `inner` comes first, as it takes the shape's points into the object's space, where the map's
    // breakpoints lie.
    auto warp = [&](SwfPoint& p) {
        const double x = p.x, y = p.y;
        p = map.Map(inner.a * x + inner.c * y + inner.tx, inner.b * x + inner.d * y + inner.ty);
    };
    // A fill has a single matrix and cannot follow the slices, so it takes the placement's even
    // scaling over the whole object.
    const SwfMatrix fillPlacement = Concat(map.Placement(), inner);
    for (SwfShapeLayer& layer : out.layers) {
        for (auto& [index, path] : layer.fillPaths) {
            for (SwfPathOp& op : path) {
                warp(op.to);
                warp(op.control);
            }
        }
        for (auto& [index, path] : layer.linePaths) {
            for (SwfPathOp& op : path) {
                warp(op.to);
                warp(op.control);
            }
        }
        for (SwfFillStyle& fill : layer.fills)
            fill.matrix = Concat(fillPlacement, fill.matrix);
        // Only the matrices of patterned lines change; line widths stay as they were stored.
        for (SwfLineStyle& line : layer.lines) {
            if (line.patternFill)
                line.patternFill->matrix = Concat(fillPlacement, line.patternFill->matrix);
        }
    }
    return out;
}
