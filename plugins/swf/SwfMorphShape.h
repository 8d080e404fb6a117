// Morph shapes (DefineMorphShape and DefineMorphShape2): a start and an end
// shape with the same records and paired styles, kept as parsed; the
// painter asks for the shape at a placement's ratio, which interpolates
// every point, colour, width, gradient and matrix between the two.
#pragma once

#include "plugins/swf/SwfShape.h"

#include <cstddef>
#include <optional>

struct SwfMorphShape {
    SwfRect startBounds, endBounds;
    SwfShapeRecords start;  // with the start styles
    SwfStyleSet endStyles;  // paired with start's style set 0
    std::vector<SwfShapeRecord> end;
};

// The morph of a DefineMorphShape (`version` 1) or DefineMorphShape2 (2) tag
// body, after its id; nothing when it is damaged or its edges would pass
// `opBudget`, which is lowered by what it takes.
std::optional<SwfMorphShape> ParseSwfMorphShape(SwfBytes body, int version, std::size_t& opBudget);

// The shape at `ratio` (0: the start, 1: the end).
SwfShape MorphShapeAt(const SwfMorphShape& morph, double ratio);
