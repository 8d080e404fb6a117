/*
 * Parses shape data into records and turns them into fill and stroke paths. ParseSwfShape reads
 * the bounds and the first style set as bytes, ReadSwfShapeRecords reads the rest as bits, and
 * ShapeBuilder replays the records in order with the current styles as its state. New styles close
 * one layer and open another, because style numbers count within their own set. Fill edges are
 * gathered per style and joined by ChainEdges when the layer ends, as pieces of an outline may
 * come in any order. opBudget is the caller's and is drawn down, so one budget can span several
 * shapes.
 */
#include "plugins/swf/SwfShape.h"

#include "plugins/swf/SwfBitReader.h"

#include <algorithm>
#include <unordered_map>

namespace {

// Callers add in 64 bits first, so a delta that would overflow stops at the int32 limit instead of
// wrapping.
int32_t Clamp32(int64_t v)
{
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// x takes the high half and y the low. Going through uint32_t keeps a negative y from spreading
// its sign over x: (1, -1) gives 0x00000001FFFFFFFF.
uint64_t PointKey(SwfPoint p)
{
    return (static_cast<uint64_t>(static_cast<uint32_t>(p.x)) << 32) | static_cast<uint32_t>(p.y);
}

// Direction matters: ChainEdges matches the `to` of one edge with the `from` of the next.
// `control` has a meaning only when `curved` is set.
struct Edge {
    SwfPoint from;
    SwfPoint control;
    SwfPoint to;
    bool curved = false;
};

SwfPathOp OpOf(const Edge& e)
{
    return {e.curved ? SwfPathOp::Curve : SwfPathOp::Line, e.control, e.to};
}

// Joins edges into closed paths: each path starts at an unused edge and
// follows edges that start where the last one ended until it comes back.
SwfPath ChainEdges(const std::vector<Edge>& edges)
{
    // Edge indices by start point. Edges A to B, C to D, B to C and D to A, numbered 0 to 3, are
    // taken in the order 0, 2, 1, 3 and close at A.
    std::unordered_map<uint64_t, std::vector<uint32_t>> starts;
    // Filled from the last edge to the first, so back() is the lowest index and edges from a
    // shared point are followed in drawing order.
    for (uint32_t i = static_cast<uint32_t>(edges.size()); i-- > 0;)
        starts[PointKey(edges[i].from)].push_back(i);
    std::vector<bool> used(edges.size(), false);
    SwfPath path;
    path.reserve(edges.size() + 8);
    for (uint32_t i = 0; i < edges.size(); ++i) {
        if (used[i])
            continue;
        used[i] = true;
        const SwfPoint start = edges[i].from;
        path.push_back({SwfPathOp::Move, {}, start});
        path.push_back(OpOf(edges[i]));
        SwfPoint at = edges[i].to;
        // An edge that ends where it began skips the loop and is a path by itself.
        while (!(at == start)) {
            auto it = starts.find(PointKey(at));
            // A dead end leaves the path open; no closing edge is added.
            if (it == starts.end())
                break;
            auto& candidates = it->second;
            // An edge that opened a path was marked used but never taken out of its list, so it is
            // dropped here.
            while (!candidates.empty() && used[candidates.back()])
                candidates.pop_back();
            if (candidates.empty())
                break;
            const uint32_t next = candidates.back();
            candidates.pop_back();
            used[next] = true;
            path.push_back(OpOf(edges[next]));
            at = edges[next].to;
        }
    }
    return path;
}

bool ReadLineStyle(SwfByteReader& r, int version, SwfLineStyle& style)
{
    style.width = r.u16();
    if (version < 4) {
        style.colour = version >= 3 ? ReadRgba(r) : ReadRgb(r);
        return r.ok();
    }
    const uint8_t flags0 = r.u8();
    const uint8_t flags1 = r.u8();
    // The two-bit fields for caps and join can hold 3, which is taken as 2.
    style.startCap = static_cast<uint8_t>(std::min(flags0 >> 6, 2));
    style.join = static_cast<uint8_t>(std::min((flags0 >> 4) & 3, 2));
    const bool hasFill = (flags0 & 0x08) != 0;
    style.endCap = static_cast<uint8_t>(std::min(flags1 & 3, 2));
    // The limit takes up two bytes only with this join; reading them for another would shift
    // everything after. It is 8.8 fixed point, so 768 gives 3, and values under 1 are raised to 1.
    if (style.join == 2)
        style.miterLimit = std::max(1.0, r.u16() / 256.0);
    if (hasFill) {
        SwfFillStyle fill;
        if (!ReadSwfFillStyle(r, version, fill))
            return false;
        style.colour = fill.colour;
        // A solid fill is fully told by its colour, so only gradients and bitmaps are kept as a
        // pattern.
        if (fill.kind != SwfFillStyle::Kind::Solid)
            style.patternFill = std::move(fill);
    } else {
        style.colour = ReadRgba(r);
    }
    return r.ok();
}

// Turns records into layers: per style set, the edges gathered for each fill
// style and the strokes drawn with each line style.
class ShapeBuilder {
public:
    explicit ShapeBuilder(const SwfShapeRecords& records) : m_records(records) {}

    SwfShape Build(const SwfRect& bounds);

private:
    void StartLayer(uint32_t set);
    void EndLayer();
    void EndLine();
    void AddEdge(const Edge& edge);

    // Held by reference, so the records must outlive the builder.
    const SwfShapeRecords& m_records;
    SwfShape m_shape;
    // The layer being gathered, moved into m_shape by EndLayer.
    SwfShapeLayer m_layer;
    std::vector<std::vector<Edge>> m_fillEdges;  // per fill style
    SwfPath m_linePath;                          // the stroke being drawn
    uint32_t m_lineStyle = 0;                    // 1-based; 0 none
    // The fills on the two sides of the edges now drawn, 1-based within the current layer; 0 is
    // none.
    uint32_t m_fill0 = 0;
    uint32_t m_fill1 = 0;
};

void ShapeBuilder::StartLayer(uint32_t set)
{
    m_layer = SwfShapeLayer{};
    if (set < m_records.styleSets.size()) {
        m_layer.fills = m_records.styleSets[set].fills;
        m_layer.lines = m_records.styleSets[set].lines;
    }
    m_fillEdges.assign(m_layer.fills.size(), {});
    // The numbers chosen so far refer to the old set, so they must not carry over to the new one.
    m_lineStyle = m_fill0 = m_fill1 = 0;
}

// Files the stroke under the current line style, so it has to run before m_lineStyle changes.
void ShapeBuilder::EndLine()
{
    // A lone move draws nothing and is dropped. More than one op means AddEdge saw a line style of
    // at least 1, so the subtraction cannot wrap.
    if (m_linePath.size() > 1)
        m_layer.linePaths.emplace_back(m_lineStyle - 1, std::move(m_linePath));
    m_linePath.clear();
}

void ShapeBuilder::AddEdge(const Edge& edge)
{
    // Fill 1 takes the edge as drawn and fill 0 takes it turned round, so each fill's outline
    // keeps its area on the same side and can be chained end to start. An edge from A to B with
    // fill1 = 1 and fill0 = 2 goes to style index 0 as A to B and to index 1 as B to A. Numbers
    // beyond the layer's styles are ignored.
    if (m_fill1 > 0 && m_fill1 <= m_fillEdges.size())
        m_fillEdges[m_fill1 - 1].push_back(edge);
    if (m_fill0 > 0 && m_fill0 <= m_fillEdges.size())
        m_fillEdges[m_fill0 - 1].push_back({edge.to, edge.control, edge.from, edge.curved});
    if (m_lineStyle > 0 && m_lineStyle <= m_layer.lines.size()) {
        // The stroke goes on while each edge starts where the last one ended; a gap begins a new
        // path with its own move.
        if (m_linePath.empty() || !(m_linePath.back().to == edge.from)) {
            EndLine();
            m_linePath.push_back({SwfPathOp::Move, {}, edge.from});
        }
        m_linePath.push_back(OpOf(edge));
    }
}

void ShapeBuilder::EndLayer()
{
    EndLine();
    // Going by index puts the fill paths in the order of their styles, and styles without edges
    // get no path.
    for (uint32_t i = 0; i < m_fillEdges.size(); ++i) {
        if (m_fillEdges[i].empty())
            continue;
        m_layer.fillPaths.emplace_back(i, ChainEdges(m_fillEdges[i]));
    }
    m_fillEdges.clear();
    m_shape.layers.push_back(std::move(m_layer));
    m_layer = SwfShapeLayer{};
}

SwfShape ShapeBuilder::Build(const SwfRect& bounds)
{
    m_shape.bounds = bounds;
    StartLayer(0);
    for (const SwfShapeRecord& record : m_records.records) {
        if (record.edge) {
            AddEdge({record.from, record.control, record.to, record.curved});
            continue;
        }
        if (record.move)
            EndLine();
        // Done before the fill and line choices of the same record, which number the new set and
        // would be wiped by StartLayer if they came first. 0 means no new styles, as set 0 is
        // opened above.
        if (record.newStyles != 0) {
            EndLayer();
            StartLayer(record.newStyles);
        }
        if (record.hasFill0)
            m_fill0 = record.fill0;
        if (record.hasFill1)
            m_fill1 = record.fill1;
        if (record.hasLine) {
            EndLine();
            m_lineStyle = record.line;
        }
    }
    EndLayer();
    // A member is not moved from on return unless told to be. It leaves m_shape emptied, so a
    // builder serves for one Build.
    return std::move(m_shape);
}

}  // namespace

bool ReadSwfFillStyle(SwfByteReader& r, int version, SwfFillStyle& style)
{
    const uint8_t type = r.u8();
    switch (type) {
    case 0x00:
        style.kind = SwfFillStyle::Kind::Solid;
        style.colour = version >= 3 ? ReadRgba(r) : ReadRgb(r);
        return r.ok();
    case 0x10:
    case 0x12:
    case 0x13: {
        style.kind = type == 0x10 ? SwfFillStyle::Kind::Linear
                   : type == 0x12 ? SwfFillStyle::Kind::Radial
                                  : SwfFillStyle::Kind::Focal;
        style.matrix = ReadMatrix(r);
        const uint8_t head = r.u8();
        // The top two bits are the spread and the low four the number of stops: 0x43 means spread
        // 1 and three stops.
        style.spread = static_cast<uint8_t>(head >> 6);
        const int count = head & 0x0F;
        for (int i = 0; i < count && r.ok(); ++i) {
            SwfGradientStop stop;
            stop.offset = r.u8() / 255.0;
            stop.colour = version >= 3 ? ReadRgba(r) : ReadRgb(r);
            style.stops.push_back(stop);
        }
        // Signed 8.8 fixed point, hence the cast: 0xFF80 is -128 and gives -0.5.
        if (type == 0x13)
            style.focal = std::clamp(static_cast<int16_t>(r.u16()) / 256.0, -1.0, 1.0);
        return r.ok();
    }
    case 0x40:
    case 0x41:
    case 0x42:
    case 0x43:
        style.kind = SwfFillStyle::Kind::Bitmap;
        style.bitmapId = r.u16();
        style.matrix = ReadMatrix(r);
        // So 0x40 repeats and smooths, 0x41 only smooths, 0x42 only repeats, and 0x43 does
        // neither.
        style.repeat = type == 0x40 || type == 0x42;
        style.smooth = type == 0x40 || type == 0x41;
        return r.ok();
    default:
        return false;  // an unknown style has no known length: the rest cannot be read
    }
}

bool ReadSwfStyles(SwfByteReader& r, int version, SwfStyleSet& styles)
{
    uint32_t fills = r.u8();
    // 255 announces a 16-bit count, except for fills in version 1, where it is the count itself.
    // Line counts below take the long form in any version.
    if (fills == 0xFF && version >= 2)
        fills = r.u16();
    // Every style takes at least one byte: a count beyond what is left is damage.
    if (!r.ok() || fills > r.remaining())
        return false;
    styles.fills.resize(fills);
    for (auto& style : styles.fills) {
        if (!ReadSwfFillStyle(r, version, style))
            return false;
    }
    uint32_t lines = r.u8();
    if (lines == 0xFF)
        lines = r.u16();
    if (!r.ok() || lines > r.remaining())
        return false;
    styles.lines.resize(lines);
    for (auto& style : styles.lines) {
        if (!ReadLineStyle(r, version, style))
            return false;
    }
    return r.ok();
}

// Gives true only on reaching the end record. On failure `out` keeps the records read so far and
// opBudget stays reduced, so the caller has to discard the result.
bool ReadSwfShapeRecords(SwfBytes records, int version, bool newStyles, std::size_t& opBudget,
                         SwfShapeRecords& out)
{
    SwfBitReader bits(records);
    std::size_t base = 0;  // offset of the bit reader's range within `records`
    int fillBits = static_cast<int>(bits.ReadBits(4));
    int lineBits = static_cast<int>(bits.ReadBits(4));
    SwfPoint pen;
    for (;;) {
        if (bits.Overrun())
            return false;
        SwfShapeRecord record;
        if (bits.ReadBits(1) == 0) {
            const uint32_t flags = bits.ReadBits(5);
            if (flags == 0)
                return true;  // end of shape
            if (flags & 0x01) {
                const int n = static_cast<int>(bits.ReadBits(5));
                // A move gives an absolute position, not a step from the pen as edges do.
                pen.x = bits.ReadSignedBits(n);
                pen.y = bits.ReadSignedBits(n);
                record.move = true;
                record.to = pen;
            }
            // These numbers are read with the old field sizes even when the same record brings new
            // styles, because the new sizes come after them in the data.
            if (flags & 0x02) {
                record.hasFill0 = true;
                record.fill0 = bits.ReadBits(fillBits);
            }
            if (flags & 0x04) {
                record.hasFill1 = true;
                record.fill1 = bits.ReadBits(fillBits);
            }
            if (flags & 0x08) {
                record.hasLine = true;
                record.line = bits.ReadBits(lineBits);
            }
            if (flags & 0x10) {
                // Shape kinds that may not change their styles fail here, as the arrays that
                // follow could not be used.
                if (!newStyles)
                    return false;
                // New styles: byte-aligned style arrays, then new field sizes.
                const std::size_t at = base + bits.AlignBits();
                // Checked before subspan, whose offset must not go past the end.
                if (bits.Overrun() || at > records.size())
                    return false;
                SwfByteReader styles(records.subspan(at));
                SwfStyleSet set;
                if (!ReadSwfStyles(styles, version, set))
                    return false;
                out.styleSets.push_back(std::move(set));
                // 0 stands for no new styles, so a caller that allows them must have put the first
                // set into out.styleSets beforehand, as ParseSwfShape does.
                record.newStyles = static_cast<uint32_t>(out.styleSets.size() - 1);
                // The style reader counts from `at`, so the sum is again an offset into `records`:
                // styles of 12 bytes at 40 move the base to 52.
                base = at + styles.position();
                bits.Init(records.subspan(base));
                fillBits = static_cast<int>(bits.ReadBits(4));
                lineBits = static_cast<int>(bits.ReadBits(4));
            }
            if (bits.Overrun() || opBudget < 6)
                return false;
            opBudget -= 6;  // a record costs what an edge does
            out.records.push_back(record);
            continue;
        }
        record.edge = true;
        record.from = pen;
        const bool straight = bits.ReadBits(1) != 0;
        // The width is stored less 2, so 0 to 15 stand for 2 to 17 bits.
        const int n = static_cast<int>(bits.ReadBits(4)) + 2;
        if (straight) {
            int32_t dx = 0, dy = 0;
            // A set bit means both deltas follow. Otherwise a second bit tells which one does, dy
            // when set and dx when clear, and the other stays 0.
            if (bits.ReadBits(1) != 0) {
                dx = bits.ReadSignedBits(n);
                dy = bits.ReadSignedBits(n);
            } else if (bits.ReadBits(1) != 0) {
                dy = bits.ReadSignedBits(n);
            } else {
                dx = bits.ReadSignedBits(n);
            }
            record.to = {Clamp32(int64_t{pen.x} + dx), Clamp32(int64_t{pen.y} + dy)};
        } else {
            const int32_t cdx = bits.ReadSignedBits(n);
            const int32_t cdy = bits.ReadSignedBits(n);
            const int32_t adx = bits.ReadSignedBits(n);
            const int32_t ady = bits.ReadSignedBits(n);
            record.curved = true;
            // The control point is relative to the pen, but the end is relative to the control
            // point. From (100, 100), steps (20, 0) and (20, 30) give control (120, 100) and end
            // (140, 130).
            record.control = {Clamp32(int64_t{pen.x} + cdx), Clamp32(int64_t{pen.y} + cdy)};
            record.to = {Clamp32(int64_t{record.control.x} + adx), Clamp32(int64_t{record.control.y} + ady)};
        }
        if (bits.Overrun())
            return false;
        // An edge becomes a step of each of its two fill paths and its stroke,
        // each perhaps with a move before it: six steps bound what it adds.
        if (opBudget < 6)
            return false;
        opBudget -= 6;
        out.records.push_back(record);
        pen = record.to;
    }
}

SwfShape BuildSwfShape(const SwfShapeRecords& records, const SwfRect& bounds)
{
    ShapeBuilder builder(records);
    return builder.Build(bounds);
}

std::optional<SwfShape> ParseSwfShape(SwfBytes body, int version, std::size_t& opBudget)
{
    SwfByteReader r(body);
    const SwfRect bounds = ReadRect(r);
    // Read only to get past them, so that the styles start at the right byte.
    if (version >= 4) {
        ReadRect(r);  // edge bounds
        r.u8();       // flags
    }
    SwfShapeRecords records;
    // The first set must take index 0 before the records are read, since Build opens its first
    // layer with it and later sets are numbered after it.
    records.styleSets.emplace_back();
    if (!r.ok() || !ReadSwfStyles(r, version, records.styleSets.front()))
        return std::nullopt;
    if (!ReadSwfShapeRecords(r.rest(), version, true, opBudget, records))
        return std::nullopt;
    return BuildSwfShape(records, bounds);
}
