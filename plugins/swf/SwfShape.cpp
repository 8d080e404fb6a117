#include "plugins/swf/SwfShape.h"

#include "plugins/swf/SwfBitReader.h"

#include <algorithm>
#include <unordered_map>

namespace {

struct Edge {
    SwfPoint from;
    SwfPoint control;
    SwfPoint to;
    bool curved = false;
};

// Styles of the current layer and the edges gathered for each.
struct LayerBuilder {
    SwfShapeLayer layer;
    std::vector<std::vector<Edge>> fillEdges;  // per fill style
    SwfPath linePath;                          // the stroke being drawn
    uint32_t lineStyle = 0;                    // 1-based; 0 none
};

int32_t Clamp32(int64_t v)
{
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

uint64_t PointKey(SwfPoint p)
{
    return (static_cast<uint64_t>(static_cast<uint32_t>(p.x)) << 32) | static_cast<uint32_t>(p.y);
}

SwfPathOp OpOf(const Edge& e)
{
    return {e.curved ? SwfPathOp::Curve : SwfPathOp::Line, e.control, e.to};
}

// Joins edges into closed paths: each path starts at an unused edge and
// follows edges that start where the last one ended until it comes back.
SwfPath ChainEdges(const std::vector<Edge>& edges)
{
    std::unordered_map<uint64_t, std::vector<uint32_t>> starts;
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
        while (!(at == start)) {
            auto it = starts.find(PointKey(at));
            if (it == starts.end())
                break;
            auto& candidates = it->second;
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

class ShapeParser {
public:
    ShapeParser(int version, std::size_t& budget) : m_version(version), m_budget(budget) {}

    std::optional<SwfShape> Parse(SwfBytes body);

private:
    bool ReadStyles(SwfByteReader& r);
    bool ReadFillStyle(SwfByteReader& r, SwfFillStyle& style);
    bool ReadLineStyle(SwfByteReader& r, SwfLineStyle& style);
    bool Spend(std::size_t ops);
    void AddEdge(const Edge& edge);
    void EndLine();
    bool EndLayer();

    const int m_version;
    std::size_t& m_budget;
    SwfShape m_shape;
    LayerBuilder m_layer;
    uint32_t m_fill0 = 0;
    uint32_t m_fill1 = 0;
};

bool ShapeParser::Spend(std::size_t ops)
{
    if (ops > m_budget)
        return false;
    m_budget -= ops;
    return true;
}

bool ShapeParser::ReadFillStyle(SwfByteReader& r, SwfFillStyle& style)
{
    const uint8_t type = r.u8();
    switch (type) {
    case 0x00:
        style.kind = SwfFillStyle::Kind::Solid;
        style.colour = m_version >= 3 ? ReadRgba(r) : ReadRgb(r);
        return r.ok();
    case 0x10:
    case 0x12:
    case 0x13: {
        style.kind = type == 0x10 ? SwfFillStyle::Kind::Linear
                   : type == 0x12 ? SwfFillStyle::Kind::Radial
                                  : SwfFillStyle::Kind::Focal;
        style.matrix = ReadMatrix(r);
        const uint8_t head = r.u8();
        style.spread = static_cast<uint8_t>(head >> 6);
        const int count = head & 0x0F;
        for (int i = 0; i < count && r.ok(); ++i) {
            SwfGradientStop stop;
            stop.offset = r.u8() / 255.0;
            stop.colour = m_version >= 3 ? ReadRgba(r) : ReadRgb(r);
            style.stops.push_back(stop);
        }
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
        style.repeat = type == 0x40 || type == 0x42;
        style.smooth = type == 0x40 || type == 0x41;
        return r.ok();
    default:
        return false;  // an unknown style has no known length: the rest cannot be read
    }
}

bool ShapeParser::ReadLineStyle(SwfByteReader& r, SwfLineStyle& style)
{
    style.width = r.u16();
    if (m_version < 4) {
        style.colour = m_version >= 3 ? ReadRgba(r) : ReadRgb(r);
        return r.ok();
    }
    const uint8_t flags0 = r.u8();
    const uint8_t flags1 = r.u8();
    style.startCap = static_cast<uint8_t>(std::min(flags0 >> 6, 2));
    style.join = static_cast<uint8_t>(std::min((flags0 >> 4) & 3, 2));
    const bool hasFill = (flags0 & 0x08) != 0;
    style.endCap = static_cast<uint8_t>(std::min(flags1 & 3, 2));
    if (style.join == 2)
        style.miterLimit = std::max(1.0, r.u16() / 256.0);
    if (hasFill) {
        SwfFillStyle fill;
        if (!ReadFillStyle(r, fill))
            return false;
        style.colour = fill.colour;
        if (fill.kind != SwfFillStyle::Kind::Solid)
            style.patternFill = std::move(fill);
    } else {
        style.colour = ReadRgba(r);
    }
    return r.ok();
}

bool ShapeParser::ReadStyles(SwfByteReader& r)
{
    uint32_t fills = r.u8();
    if (fills == 0xFF && m_version >= 2)
        fills = r.u16();
    // Every style takes at least one byte: a count beyond what is left is damage.
    if (!r.ok() || fills > r.remaining())
        return false;
    m_layer.layer.fills.resize(fills);
    for (auto& style : m_layer.layer.fills) {
        if (!ReadFillStyle(r, style))
            return false;
    }
    uint32_t lines = r.u8();
    if (lines == 0xFF)
        lines = r.u16();
    if (!r.ok() || lines > r.remaining())
        return false;
    m_layer.layer.lines.resize(lines);
    for (auto& style : m_layer.layer.lines) {
        if (!ReadLineStyle(r, style))
            return false;
    }
    m_layer.fillEdges.assign(fills, {});
    return r.ok();
}

void ShapeParser::EndLine()
{
    if (m_layer.linePath.size() > 1)
        m_layer.layer.linePaths.emplace_back(m_layer.lineStyle - 1, std::move(m_layer.linePath));
    m_layer.linePath.clear();
}

void ShapeParser::AddEdge(const Edge& edge)
{
    auto& fills = m_layer.fillEdges;
    if (m_fill1 > 0 && m_fill1 <= fills.size())
        fills[m_fill1 - 1].push_back(edge);
    if (m_fill0 > 0 && m_fill0 <= fills.size())
        fills[m_fill0 - 1].push_back({edge.to, edge.control, edge.from, edge.curved});
    if (m_layer.lineStyle > 0 && m_layer.lineStyle <= m_layer.layer.lines.size()) {
        if (m_layer.linePath.empty() || !(m_layer.linePath.back().to == edge.from)) {
            EndLine();
            m_layer.linePath.push_back({SwfPathOp::Move, {}, edge.from});
        }
        m_layer.linePath.push_back(OpOf(edge));
    }
}

bool ShapeParser::EndLayer()
{
    EndLine();
    for (uint32_t i = 0; i < m_layer.fillEdges.size(); ++i) {
        auto& edges = m_layer.fillEdges[i];
        if (edges.empty())
            continue;
        SwfPath path = ChainEdges(edges);
        m_layer.layer.fillPaths.emplace_back(i, std::move(path));
        edges.clear();
    }
    m_shape.layers.push_back(std::move(m_layer.layer));
    m_layer = LayerBuilder{};
    return true;
}

std::optional<SwfShape> ShapeParser::Parse(SwfBytes body)
{
    SwfByteReader r(body);
    m_shape.bounds = ReadRect(r);
    if (m_version >= 4) {
        ReadRect(r);  // edge bounds
        r.u8();       // flags
    }
    if (!r.ok() || !ReadStyles(r))
        return std::nullopt;
    SwfBytes records = r.rest();
    SwfBitReader bits(records);
    std::size_t base = 0;  // offset of the bit reader's range within `records`
    int fillBits = static_cast<int>(bits.ReadBits(4));
    int lineBits = static_cast<int>(bits.ReadBits(4));
    SwfPoint pen;
    for (;;) {
        if (bits.Overrun())
            return std::nullopt;
        if (bits.ReadBits(1) == 0) {
            const uint32_t flags = bits.ReadBits(5);
            if (flags == 0)
                break;  // end of shape
            if (flags & 0x01) {
                const int n = static_cast<int>(bits.ReadBits(5));
                pen.x = bits.ReadSignedBits(n);
                pen.y = bits.ReadSignedBits(n);
                EndLine();
            }
            std::optional<uint32_t> fill0, fill1, line;
            if (flags & 0x02)
                fill0 = bits.ReadBits(fillBits);
            if (flags & 0x04)
                fill1 = bits.ReadBits(fillBits);
            if (flags & 0x08)
                line = bits.ReadBits(lineBits);
            if (flags & 0x10) {
                // New styles: byte-aligned style arrays, then new field sizes.
                if (!EndLayer())
                    return std::nullopt;
                const std::size_t at = base + bits.AlignBits();
                if (bits.Overrun() || at > records.size())
                    return std::nullopt;
                SwfByteReader styles(records.subspan(at));
                if (!ReadStyles(styles))
                    return std::nullopt;
                base = at + styles.position();
                bits.Init(records.subspan(base));
                fillBits = static_cast<int>(bits.ReadBits(4));
                lineBits = static_cast<int>(bits.ReadBits(4));
                m_fill0 = m_fill1 = 0;
            }
            if (fill0)
                m_fill0 = *fill0;
            if (fill1)
                m_fill1 = *fill1;
            if (line) {
                EndLine();
                m_layer.lineStyle = *line;
            }
            continue;
        }
        Edge edge;
        edge.from = pen;
        const bool straight = bits.ReadBits(1) != 0;
        const int n = static_cast<int>(bits.ReadBits(4)) + 2;
        if (straight) {
            int32_t dx = 0, dy = 0;
            if (bits.ReadBits(1) != 0) {
                dx = bits.ReadSignedBits(n);
                dy = bits.ReadSignedBits(n);
            } else if (bits.ReadBits(1) != 0) {
                dy = bits.ReadSignedBits(n);
            } else {
                dx = bits.ReadSignedBits(n);
            }
            edge.to = {Clamp32(int64_t{pen.x} + dx), Clamp32(int64_t{pen.y} + dy)};
        } else {
            const int32_t cdx = bits.ReadSignedBits(n);
            const int32_t cdy = bits.ReadSignedBits(n);
            const int32_t adx = bits.ReadSignedBits(n);
            const int32_t ady = bits.ReadSignedBits(n);
            edge.curved = true;
            edge.control = {Clamp32(int64_t{pen.x} + cdx), Clamp32(int64_t{pen.y} + cdy)};
            edge.to = {Clamp32(int64_t{edge.control.x} + adx), Clamp32(int64_t{edge.control.y} + ady)};
        }
        if (bits.Overrun())
            return std::nullopt;
        // An edge becomes a step of each of its two fill paths and its stroke,
        // each perhaps with a move before it: six steps bound what it adds.
        if (!Spend(6))
            return std::nullopt;
        AddEdge(edge);
        pen = edge.to;
    }
    EndLayer();
    return std::move(m_shape);
}

}  // namespace

std::optional<SwfShape> ParseSwfShape(SwfBytes body, int version, std::size_t& opBudget)
{
    ShapeParser parser(version, opBudget);
    return parser.Parse(body);
}
