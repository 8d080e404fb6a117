/*
 * Works out which area an object may paint, as an upright box in the space its matrix maps to, and
 * cuts such boxes to whole pixels. ObjectBounds picks the rectangle by kind of character and maps
 * it with MapRect; for a sprite it calls itself on the children and joins their boxes with Add. An
 * empty box stands for nothing to paint and leaves a union unchanged.
 */
#include "plugins/swf/SwfObjectBounds.h"

#include "plugins/swf/SwfPlayer.h"

#include <algorithm>
#include <cmath>

void SwfBox::Add(const SwfBox& other)
{
    if (other.Empty())
        return;
    if (Empty()) {
        *this = other;
        return;
    }
    x1 = std::min(x1, other.x1);
    y1 = std::min(y1, other.y1);
    x2 = std::max(x2, other.x2);
    y2 = std::max(y2, other.y2);
}

SwfPixelRect SwfPixelRect::Clip(const SwfBox& box) const
{
    if (box.Empty() || Empty())
        return {};
    // Clamped in doubles first: a box from a huge matrix never overflows an int.
    const double right = double(left) + width, bottom = double(top) + height;
    // Edges round outwards so that partly covered pixels count: 2.3 to 5.1 becomes 2 to 6, a width
    // of 4.
    const double x1 = std::clamp(std::floor(box.x1), double(left), right);
    const double y1 = std::clamp(std::floor(box.y1), double(top), bottom);
    const double x2 = std::clamp(std::ceil(box.x2), double(left), right);
    const double y2 = std::clamp(std::ceil(box.y2), double(top), bottom);
    // A box wholly outside collapses to zero size in the clamping. The negated test also catches
    // NaN, which fails every comparison.
    if (!(x2 > x1 && y2 > y1))
        return {};
    return {int(x1), int(y1), int(x2 - x1), int(y2 - y1)};
}

SwfBox MapRect(const SwfRect& rect, const SwfMatrix& m)
{
    const double xs[2] = {double(rect.xmin), double(rect.xmax)};
    const double ys[2] = {double(rect.ymin), double(rect.ymax)};
    SwfBox box{HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    for (double x : xs) {
        for (double y : ys) {
            // All four corners are needed, since a rotation changes which are outermost: a quarter
            // turn takes x 0 to 10, y 0 to 20 to x -20 to 0, y 0 to 10.
            const double px = m.a * x + m.c * y + m.tx, py = m.b * x + m.d * y + m.ty;
            if (!std::isfinite(px) || !std::isfinite(py))
                return {};  // such a matrix draws nothing
            box.x1 = std::min(box.x1, px);
            box.y1 = std::min(box.y1, py);
            box.x2 = std::max(box.x2, px);
            box.y2 = std::max(box.y2, py);
        }
    }
    return box;
}

// The matrix must already include the object's own. The object's own filters are not counted here;
// the sprite loop below adds those of each child.
std::optional<SwfBox> ObjectBounds(const SwfDisplayObject& object, const SwfMatrix& matrix, int nesting)
{
    if (object.character == nullptr)
        return SwfBox{};
    const auto& def = object.character->def;
    if (const auto* shape = std::get_if<SwfShape>(&def))
        return MapRect(shape->bounds, matrix);
    if (const auto* morph = std::get_if<SwfMorphShape>(&def)) {
        SwfBox box = MapRect(morph->startBounds, matrix);
        // Blended bounds lie between the two, so their union holds at any ratio.
        box.Add(MapRect(morph->endBounds, matrix));
        return box;
    }
    if (const auto* text = std::get_if<SwfText>(&def)) {
        // The bounds are meant in the text's own space; some movies give
        // them before its matrix.
        SwfBox box = MapRect(text->bounds, matrix);
        box.Add(MapRect(text->bounds, Concat(matrix, text->matrix)));
        return box;
    }
    if (const auto* field = std::get_if<SwfEditText>(&def))
        return MapRect(field->bounds, matrix);
    // Video sizes are in pixels and bounds in twips, 20 to a pixel: a width of 320 becomes 6400.
    if (const auto* video = std::get_if<SwfVideoStream>(&def))
        return MapRect(SwfRect{0, video->width * 20, 0, video->height * 20}, matrix);
    if (!object.sprite)
        return SwfBox{};
    if (nesting + 1 >= kMaxSpriteNesting)
        return SwfBox{};  // drawn no deeper
    SwfBox box;
    for (const auto& [depth, child] : object.sprite->list) {
        // A child with a clip depth is a mask and paints nothing itself. Its clipping is ignored,
        // which can only leave the box too large.
        if (child.clipDepth > 0 || !child.visible)
            continue;
        const std::optional<SwfBox> inner = ObjectBounds(child, Concat(matrix, child.matrix), nesting + 1);
        if (!inner)
            return std::nullopt;
        // Growing an empty box would give area to a child that paints nothing.
        if (child.filters != nullptr && !inner->Empty()) {
            const SwfReach reach = FilterReach(*child.filters);
            box.Add(inner->Grown(reach.x, reach.y));
        } else {
            box.Add(*inner);
        }
    }
    return box;
}
