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

// The fill and line styles a shape's records choose from.
struct SwfStyleSet {
    std::vector<SwfFillStyle> fills;
    std::vector<SwfLineStyle> lines;
};

// One shape record, in absolute twips: a change of styles (perhaps with a
// move of the pen to `to`), or an edge from `from` to `to`.
struct SwfShapeRecord {
    bool edge = false;
    bool curved = false;
    bool move = false;
    bool hasFill0 = false, hasFill1 = false, hasLine = false;
    uint32_t fill0 = 0, fill1 = 0, line = 0;  // 1-based; 0 none
    uint32_t newStyles = 0;                   // not 0: the style set of that index begins
    SwfPoint from, control, to;
};

// A shape's records with the style sets they use; set 0 comes before them.
struct SwfShapeRecords {
    std::vector<SwfStyleSet> styleSets;
    std::vector<SwfShapeRecord> records;
};

// The style arrays of a DefineShape `version` (1 to 4): fills, then lines.
bool ReadSwfStyles(SwfByteReader& r, int version, SwfStyleSet& styles);
bool ReadSwfFillStyle(SwfByteReader& r, int version, SwfFillStyle& style);
// SHAPE records from their fill and line bit counts on, appended to `out`
// (whose style set 0 is already there). New style sets are taken only when
// `newStyles` allows them. Each record lowers `opBudget`; false when the
// records are damaged or the budget runs out.
bool ReadSwfShapeRecords(SwfBytes records, int version, bool newStyles, std::size_t& opBudget,
                         SwfShapeRecords& out);
// The drawable shape of records: edges joined into closed fill paths and strokes.
SwfShape BuildSwfShape(const SwfShapeRecords& records, const SwfRect& bounds);

// The shape of a DefineShape `version` (1 to 4) tag body, after its id.
// Nothing when the body is damaged or its paths would take more than
// `opBudget` path steps, which is lowered by what the shape takes.
std::optional<SwfShape> ParseSwfShape(SwfBytes body, int version, std::size_t& opBudget);
