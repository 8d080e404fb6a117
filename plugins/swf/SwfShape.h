// Shapes of DefineShape 1 to 4, parsed once when a movie is loaded into
// what the painter draws: per style group ("layer"), the fill styles with the
// closed paths each one fills, and the line styles with the strokes each one
// draws. Edges are joined into closed paths from their fill0 and fill1 sides.
#pragma once

#include "plugins/swf/SwfByteReader.h"
#include "plugins/swf/SwfRecords.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

struct SwfPoint {
    int32_t x = 0, y = 0;  // twips
    bool operator==(const SwfPoint&) const = default;
};

struct SwfPathOp {
    enum Kind : uint8_t { Move, Line, Curve };
    Kind kind = Move;
    SwfPoint control;  // Curve only: the quadratic control point
    SwfPoint to;
};
using SwfPath = std::vector<SwfPathOp>;

struct SwfGradientStop {
    double offset = 0;  // 0 to 1
    SwfRgba colour;
};

struct SwfFillStyle {
    enum class Kind : uint8_t { Solid, Linear, Radial, Focal, Bitmap };
    Kind kind = Kind::Solid;
    SwfRgba colour;
    // Gradients: maps the 32768-twip gradient square onto the shape.
    // Bitmaps: maps bitmap pixels onto the shape.
    SwfMatrix matrix;
    std::vector<SwfGradientStop> stops;
    uint8_t spread = 0;  // 0 pad, 1 reflect, 2 repeat
    double focal = 0;    // -1 to 1
    uint16_t bitmapId = 0;
    bool repeat = false;
    bool smooth = false;
};

struct SwfLineStyle {
    uint16_t width = 0;  // twips
    SwfRgba colour;
    // A DefineShape4 line filled with a gradient or a bitmap instead of a colour.
    std::optional<SwfFillStyle> patternFill;
    uint8_t startCap = 0;  // 0 round, 1 none, 2 square
    uint8_t endCap = 0;
    uint8_t join = 0;  // 0 round, 1 bevel, 2 miter
    double miterLimit = 3;
};

struct SwfShapeLayer {
    std::vector<SwfFillStyle> fills;
    std::vector<SwfLineStyle> lines;
    // Index into fills (or lines) and the path drawn with it.
    std::vector<std::pair<uint32_t, SwfPath>> fillPaths;
    std::vector<std::pair<uint32_t, SwfPath>> linePaths;
};

struct SwfShape {
    SwfRect bounds;
    std::vector<SwfShapeLayer> layers;
};

// The shape of a DefineShape `version` (1 to 4) tag body, after its id.
// Nothing when the body is damaged or its paths would take more than
// `opBudget` path steps, which is lowered by what the shape takes.
std::optional<SwfShape> ParseSwfShape(SwfBytes body, int version, std::size_t& opBudget);
