/*
 * Parses a morph tag into a start shape, an end shape and their styles, then blends these into one
 * drawable shape for a given ratio. The styles are stored as interleaved start and end values, so
 * both lists come out equally long and matched by index, which the blending relies on without
 * checking. The edge records are two separate runs, located through an offset in the tag, and are
 * paired up only while blending. The Mix overloads carry one weight from whole styles down to
 * single numbers.
 */
#include "plugins/swf/SwfMorphShape.h"

#include <algorithm>
#include <cmath>

namespace {

// Read as DefineShape3 and 4 styles are: colours with alpha.
int StyleVersion(int morphVersion)
{
    return morphVersion >= 2 ? 4 : 3;
}

// Start and end values alternate in the stream, so the order of the reads must stay as it is. An
// unknown type fails the whole tag, because its length is not known and the next style could not
// be found.
bool ReadMorphFill(SwfByteReader& r, SwfFillStyle& start, SwfFillStyle& end)
{
    const uint8_t type = r.u8();
    switch (type) {
    case 0x00:
        start.kind = end.kind = SwfFillStyle::Kind::Solid;
        start.colour = ReadRgba(r);
        end.colour = ReadRgba(r);
        return r.ok();
    case 0x10:
    case 0x12:
    case 0x13: {
        start.kind = end.kind = type == 0x10   ? SwfFillStyle::Kind::Linear
                                : type == 0x12 ? SwfFillStyle::Kind::Radial
                                               : SwfFillStyle::Kind::Focal;
        start.matrix = ReadMatrix(r);
        end.matrix = ReadMatrix(r);
        // The top two bits are the spread and the low four the stop count: 0x43 gives spread 1 and
        // 3 stops.
        const uint8_t head = r.u8();
        start.spread = end.spread = static_cast<uint8_t>(head >> 6);
        const int count = head & 0x0F;
        for (int i = 0; i < count && r.ok(); ++i) {
            SwfGradientStop a, b;
            a.offset = r.u8() / 255.0;
            a.colour = ReadRgba(r);
            b.offset = r.u8() / 255.0;
            b.colour = ReadRgba(r);
            start.stops.push_back(a);
            end.stops.push_back(b);
        }
        if (type == 0x13) {
            // Signed 8.8 fixed point: 0xFF80 is -128 as an int16_t, giving -0.5. Without the cast
            // it would read as 255.5 and clamp to 1.
            start.focal = std::clamp(static_cast<int16_t>(r.u16()) / 256.0, -1.0, 1.0);
            end.focal = std::clamp(static_cast<int16_t>(r.u16()) / 256.0, -1.0, 1.0);
        }
        return r.ok();
    }
    case 0x40:
    case 0x41:
    case 0x42:
    case 0x43:
        start.kind = end.kind = SwfFillStyle::Kind::Bitmap;
        start.bitmapId = end.bitmapId = r.u16();
        start.matrix = ReadMatrix(r);
        end.matrix = ReadMatrix(r);
        start.repeat = end.repeat = type == 0x40 || type == 0x42;
        start.smooth = end.smooth = type == 0x40 || type == 0x41;
        return r.ok();
    default:
        return false;
    }
}

bool ReadMorphLine(SwfByteReader& r, int version, SwfLineStyle& start, SwfLineStyle& end)
{
    start.width = r.u16();
    end.width = r.u16();
    if (version >= 2) {
        const uint8_t flags0 = r.u8();
        const uint8_t flags1 = r.u8();
        // Two bits can hold 3, which is brought down to 2, the highest style kept here.
        start.startCap = end.startCap = static_cast<uint8_t>(std::min(flags0 >> 6, 2));
        start.join = end.join = static_cast<uint8_t>(std::min((flags0 >> 4) & 3, 2));
        start.endCap = end.endCap = static_cast<uint8_t>(std::min(flags1 & 3, 2));
        // The limit is in the stream only for join 2; reading it for another join would shift
        // everything after it.
        if (start.join == 2)
            start.miterLimit = end.miterLimit = std::max(1.0, r.u16() / 256.0);
        // With this flag a fill takes the place of the two colours. A solid one is reduced to
        // plain colours, so patternFill is set only for gradients and bitmaps, and then on both
        // sides.
        if ((flags0 & 0x08) != 0) {
            SwfFillStyle a, b;
            if (!ReadMorphFill(r, a, b))
                return false;
            start.colour = a.colour;
            end.colour = b.colour;
            if (a.kind != SwfFillStyle::Kind::Solid) {
                start.patternFill = std::move(a);
                end.patternFill = std::move(b);
            }
            return r.ok();
        }
    }
    start.colour = ReadRgba(r);
    end.colour = ReadRgba(r);
    return r.ok();
}

bool ReadMorphStyles(SwfByteReader& r, int version, SwfStyleSet& start, SwfStyleSet& end)
{
    uint32_t fills = r.u8();
    if (fills == 0xFF)
        fills = r.u16();
    // Every style takes at least one byte, so a count above the bytes left cannot be real;
    // refusing it here keeps the resize small.
    if (!r.ok() || fills > r.remaining())
        return false;
    start.fills.resize(fills);
    end.fills.resize(fills);
    for (uint32_t i = 0; i < fills; ++i) {
        if (!ReadMorphFill(r, start.fills[i], end.fills[i]))
            return false;
    }
    uint32_t lines = r.u8();
    if (lines == 0xFF)
        lines = r.u16();
    if (!r.ok() || lines > r.remaining())
        return false;
    start.lines.resize(lines);
    end.lines.resize(lines);
    for (uint32_t i = 0; i < lines; ++i) {
        if (!ReadMorphLine(r, version, start.lines[i], end.lines[i]))
            return false;
    }
    return true;
}

double Mix(double a, double b, double t)
{
    return a + (b - a) * t;
}

int32_t Mix(int32_t a, int32_t b, double t)
{
    // The casts select the double overload; with plain integers this function would call itself
    // forever. Halves round away from zero: 0 and 5 at 0.5 give 3.
    return static_cast<int32_t>(std::lround(Mix(double(a), double(b), t)));
}

SwfPoint Mix(SwfPoint a, SwfPoint b, double t)
{
    return {Mix(a.x, b.x, t), Mix(a.y, b.y, t)};
}

SwfRgba Mix(SwfRgba a, SwfRgba b, double t)
{
    // The result fits a byte only because the weight lies between 0 and 1, which MorphShapeAt
    // ensures.
    auto c = [t](uint8_t x, uint8_t y) { return static_cast<uint8_t>(std::lround(Mix(double(x), double(y), t))); };
    return {c(a.r, b.r), c(a.g, b.g), c(a.b, b.b), c(a.a, b.a)};
}

SwfMatrix Mix(const SwfMatrix& a, const SwfMatrix& b, double t)
{
    // Each element is blended on its own, so a half turn shrinks to nothing midway: a going from 1
    // to -1 is 0 at 0.5.
    return {Mix(a.a, b.a, t), Mix(a.b, b.b, t), Mix(a.c, b.c, t), Mix(a.d, b.d, t), Mix(a.tx, b.tx, t),
            Mix(a.ty, b.ty, t)};
}

SwfFillStyle Mix(const SwfFillStyle& a, const SwfFillStyle& b, double t)
{
    // What cannot be blended, such as the kind, bitmap id, spread and repeat, stays as in the
    // start style.
    SwfFillStyle out = a;
    out.colour = Mix(a.colour, b.colour, t);
    out.matrix = Mix(a.matrix, b.matrix, t);
    out.focal = Mix(a.focal, b.focal, t);
    for (std::size_t i = 0; i < out.stops.size() && i < b.stops.size(); ++i) {
        out.stops[i].offset = Mix(a.stops[i].offset, b.stops[i].offset, t);
        out.stops[i].colour = Mix(a.stops[i].colour, b.stops[i].colour, t);
    }
    return out;
}

// An edge as a curve: a straight one gets its midpoint as control point.
SwfPoint ControlOf(const SwfShapeRecord& edge)
{
    if (edge.curved)
        return edge.control;
    // Summed in 64 bits, as two large coordinates of the same sign could overflow an int32_t
    // before the halving.
    return {static_cast<int32_t>((int64_t{edge.from.x} + edge.to.x) / 2),
            static_cast<int32_t>((int64_t{edge.from.y} + edge.to.y) / 2)};
}

}  // namespace

std::optional<SwfMorphShape> ParseSwfMorphShape(SwfBytes body, int version, std::size_t& opBudget)
{
    SwfByteReader r(body);
    SwfMorphShape morph;
    morph.startBounds = ReadRect(r);
    morph.endBounds = ReadRect(r);
    if (version >= 2) {
        ReadRect(r);  // start and end edge bounds
        ReadRect(r);
        r.u8();  // stroke scaling flags
    }
    const uint32_t offset = r.u32();  // from here to the end edges
    if (!r.ok())
        return std::nullopt;
    // The offset counts from here. If it is 100 and the styles take 40 bytes, the start records
    // are bytes 40 to 99 and the end records begin at 100.
    const std::size_t offsetBase = r.position();
    const SwfBytes rest = r.rest();
    if (offset > rest.size())
        return std::nullopt;
    morph.start.styleSets.emplace_back();
    if (!ReadMorphStyles(r, version, morph.start.styleSets.front(), morph.endStyles))
        return std::nullopt;
    const std::size_t startEdges = r.position() - offsetBase;
    // Styles reaching past the end edges would make the length below wrap round to a huge number.
    if (startEdges > offset)
        return std::nullopt;
    const int styleVersion = StyleVersion(version);
    if (!ReadSwfShapeRecords(rest.subspan(startEdges, offset - startEdges), styleVersion, false, opBudget,
                             morph.start))
        return std::nullopt;
    SwfShapeRecords end;
    // The end records draw on what the start records left of the same budget.
    if (!ReadSwfShapeRecords(rest.subspan(offset), styleVersion, false, opBudget, end))
        return std::nullopt;
    morph.end = std::move(end.records);
    return morph;
}

SwfShape MorphShapeAt(const SwfMorphShape& morph, double ratio)
{
    // A ratio that is not finite counts as the start; std::clamp would let a NaN through into
    // every coordinate.
    const double t = std::isfinite(ratio) ? std::clamp(ratio, 0.0, 1.0) : 0.0;
    SwfShapeRecords mixed;
    // Needs a morph from ParseSwfMorphShape, which always makes this first style set.
    const SwfStyleSet& startStyles = morph.start.styleSets.front();
    SwfStyleSet& styles = mixed.styleSets.emplace_back();
    for (std::size_t i = 0; i < startStyles.fills.size(); ++i)
        styles.fills.push_back(Mix(startStyles.fills[i], morph.endStyles.fills[i], t));
    for (std::size_t i = 0; i < startStyles.lines.size(); ++i) {
        const SwfLineStyle& a = startStyles.lines[i];
        const SwfLineStyle& b = morph.endStyles.lines[i];
        SwfLineStyle line = a;
        line.width = static_cast<uint16_t>(std::lround(Mix(double(a.width), double(b.width), t)));
        line.colour = Mix(a.colour, b.colour, t);
        // Caps, join and miter limit stay those of the start line; only width, colour and pattern
        // are blended.
        if (a.patternFill && b.patternFill)
            line.patternFill = Mix(*a.patternFill, *b.patternFill, t);
        styles.lines.push_back(std::move(line));
    }
    // Records pair up in order; the end shape holds only moves and edges, so
    // a change of styles at the start pairs with a move at the end, if any.
    mixed.records.reserve(morph.start.records.size());
    std::size_t j = 0;
    for (const SwfShapeRecord& a : morph.start.records) {
        SwfShapeRecord record = a;
        if (!a.edge) {
            // If the end shape has an edge next, j stays put, so a style change found only in the
            // start does not push later edges out of step.
            if (j < morph.end.size() && !morph.end[j].edge) {
                if (a.move && morph.end[j].move)
                    record.to = Mix(a.to, morph.end[j].to, t);
                ++j;
            }
            mixed.records.push_back(record);
            continue;
        }
        // Moves the start has no partner for are passed over, so that an edge is only ever blended
        // with an edge.
        while (j < morph.end.size() && !morph.end[j].edge)
            ++j;
        // With no end edges left, the start edge is kept unblended.
        if (j >= morph.end.size()) {
            mixed.records.push_back(record);
            continue;
        }
        const SwfShapeRecord& b = morph.end[j++];
        record.from = Mix(a.from, b.from, t);
        record.to = Mix(a.to, b.to, t);
        // One curved side makes the result curved. A straight edge from 0 to 100 counts as having
        // its control at 50; against a control at 80, the halfway value is 65.
        record.curved = a.curved || b.curved;
        if (record.curved)
            record.control = Mix(ControlOf(a), ControlOf(b), t);
        mixed.records.push_back(record);
    }
    SwfRect bounds;
    bounds.xmin = Mix(morph.startBounds.xmin, morph.endBounds.xmin, t);
    bounds.xmax = Mix(morph.startBounds.xmax, morph.endBounds.xmax, t);
    bounds.ymin = Mix(morph.startBounds.ymin, morph.endBounds.ymin, t);
    bounds.ymax = Mix(morph.startBounds.ymax, morph.endBounds.ymax, t);
    return BuildSwfShape(mixed, bounds);
}
