#include "plugins/swf/SwfFilterImage.h"

#include "plugins/swf/SwfPixels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

// The layer's pixels, a row of `stride` words after another.
struct Pixels {
    uint32_t* data = nullptr;
    int width = 0, height = 0;
    std::size_t stride = 0;

    uint32_t& At(int x, int y) { return data[static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x)]; }
};

Pixels View(cairo_surface_t* layer)
{
    cairo_surface_flush(layer);
    Pixels p;
    p.data = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(layer));
    p.width = cairo_image_surface_get_width(layer);
    p.height = cairo_image_surface_get_height(layer);
    p.stride = static_cast<std::size_t>(cairo_image_surface_get_stride(layer)) / 4;
    return p;
}

// One value a pixel, row after row.
class Plane {
public:
    Plane(int width, int height) : m_width(width), m_height(height), m_values(std::size_t(width) * height) {}

    float& At(int x, int y) { return m_values[std::size_t(y) * m_width + x]; }
    float At(int x, int y) const { return m_values[std::size_t(y) * m_width + x]; }

    // The plane moved by (dx, dy): each value mixed from the four around
    // the point it came from, with the same weights everywhere as the move
    // is the same; `outside` comes in from beyond the edges.
    Plane Moved(double dx, double dy, float outside) const
    {
        Plane out(m_width, m_height);
        const double sx = std::floor(-dx), sy = std::floor(-dy);
        const float tx = static_cast<float>(-dx - sx), ty = static_cast<float>(-dy - sy);
        // A move past the plane brings in nothing but what lies beyond it.
        const bool away = !(std::fabs(sx) < m_width + 2 && std::fabs(sy) < m_height + 2);
        const int ix = away ? 0 : static_cast<int>(sx), iy = away ? 0 : static_cast<int>(sy);
        auto at = [&](int x, int y) {
            return away || x < 0 || y < 0 || x >= m_width || y >= m_height ? outside : At(x, y);
        };
        for (int y = 0; y < m_height; ++y) {
            for (int x = 0; x < m_width; ++x) {
                const int x0 = x + ix, y0 = y + iy;
                out.At(x, y) = (at(x0, y0) * (1 - tx) + at(x0 + 1, y0) * tx) * (1 - ty) +
                               (at(x0, y0 + 1) * (1 - tx) + at(x0 + 1, y0 + 1) * tx) * ty;
            }
        }
        return out;
    }

    // `passes` passes of a box `boxX` pixels wide along each row and
    // `boxY` high down each column; `pad` stands beyond the edges.
    void Blur(double boxX, double boxY, int passes, float pad)
    {
        std::vector<float> line;
        std::vector<double> sums;
        for (int pass = 0; pass < passes; ++pass) {
            if (boxX > 1) {
                for (int y = 0; y < m_height; ++y)
                    BoxLine(&At(0, y), m_width, 1, boxX, pad, line, sums);
            }
            if (boxY > 1) {
                for (int x = 0; x < m_width; ++x)
                    BoxLine(&At(x, 0), m_height, std::size_t(m_width), boxY, pad, line, sums);
            }
        }
    }

private:
    // The values at `v`, `step` apart, each replaced by the mean over a box
    // `width` wide around it: whole pixels within (width - 1) / 2, and the
    // fraction left over from the next pixel on each side.
    static void BoxLine(float* v, int n, std::size_t step, double width, float pad, std::vector<float>& line,
                        std::vector<double>& sums)
    {
        const double half = (width - 1) / 2;
        const int k = static_cast<int>(std::floor(half));
        const double fraction = half - k;
        // The line with k + 1 pads on each side, and its running sums.
        const std::size_t extended = std::size_t(n) + 2 * std::size_t(k) + 2;
        line.assign(extended, pad);
        for (int i = 0; i < n; ++i)
            line[std::size_t(i) + k + 1] = v[std::size_t(i) * step];
        sums.assign(extended + 1, 0);
        for (std::size_t j = 0; j < extended; ++j)
            sums[j + 1] = sums[j] + line[j];
        for (int i = 0; i < n; ++i) {
            const std::size_t at = std::size_t(i);
            const double whole = sums[at + 2 * k + 2] - sums[at + 1];
            const double edges = fraction * (double(line[at]) + line[at + 2 * k + 2]);
            v[at * step] = static_cast<float>((whole + edges) / width);
        }
    }

    int m_width, m_height;
    std::vector<float> m_values;
};

// A premultiplied colour in 0 to 255, alpha last.
struct Colour {
    double r = 0, g = 0, b = 0, a = 0;

    Colour operator*(double k) const { return {r * k, g * k, b * k, a * k}; }
    Colour operator+(const Colour& o) const { return {r + o.r, g + o.g, b + o.b, a + o.a}; }
};

Colour FromPixel(uint32_t p)
{
    return {double((p >> 16) & 0xFF), double((p >> 8) & 0xFF), double(p & 0xFF), double(p >> 24)};
}

Colour FromStraight(SwfRgba c, double coverage = 1)
{
    const double a = c.a * coverage;
    return {c.r * a / 255, c.g * a / 255, c.b * a / 255, a};
}

uint32_t ToPixel(const Colour& c)
{
    auto level = [](double v) { return static_cast<uint32_t>(std::clamp(v, 0.0, 255.0) + 0.5); };
    const uint32_t a = level(c.a);
    return PackPixel(a, std::min(level(c.r), a), std::min(level(c.g), a), std::min(level(c.b), a));
}

// `top` over `bottom`; `top` inside or outside `shape`'s alpha; `top` on
// `shape`, keeping the shape's alpha.
Colour Over(const Colour& top, const Colour& bottom)
{
    return top + bottom * (1 - top.a / 255);
}

Colour In(const Colour& top, const Colour& shape)
{
    return top * (shape.a / 255);
}

Colour Out(const Colour& top, const Colour& shape)
{
    return top * (1 - shape.a / 255);
}

Colour Atop(const Colour& top, const Colour& shape)
{
    const Colour c = top * (shape.a / 255) + shape * (1 - top.a / 255);
    return {c.r, c.g, c.b, shape.a};
}

// A gradient's colours at 256 ratios, straight.
std::array<SwfRgba, 256> GradientTable(const SwfFilter& f)
{
    std::array<SwfRgba, 256> table{};
    const auto& stops = f.gradient;
    for (int i = 0; i < 256; ++i) {
        std::size_t next = 0;
        while (next < stops.size() && stops[next].first < i)
            ++next;
        if (next == 0 || next == stops.size()) {
            table[std::size_t(i)] = stops[next == 0 ? 0 : stops.size() - 1].second;
            continue;
        }
        const auto& [r0, c0] = stops[next - 1];
        const auto& [r1, c1] = stops[next];
        const double t = r1 > r0 ? double(i - r0) / (r1 - r0) : 1;
        auto mix = [t](uint8_t a, uint8_t b) { return static_cast<uint8_t>(std::lround(a + (b - a) * t)); };
        table[std::size_t(i)] = {mix(c0.r, c1.r), mix(c0.g, c1.g), mix(c0.b, c1.b), mix(c0.a, c1.a)};
    }
    return table;
}

Plane AlphaPlane(Pixels& px, bool inverted)
{
    Plane plane(px.width, px.height);
    for (int y = 0; y < px.height; ++y) {
        for (int x = 0; x < px.width; ++x) {
            const float a = float(px.At(x, y) >> 24) / 255.0f;
            plane.At(x, y) = inverted ? 1 - a : a;
        }
    }
    return plane;
}

void Blur(const SwfFilter& f, Pixels& px)
{
    std::vector<uint32_t> out(std::size_t(px.width) * px.height, 0);
    for (int shift = 0; shift < 32; shift += 8) {
        Plane plane(px.width, px.height);
        for (int y = 0; y < px.height; ++y) {
            for (int x = 0; x < px.width; ++x)
                plane.At(x, y) = float((px.At(x, y) >> shift) & 0xFF);
        }
        plane.Blur(f.blurX, f.blurY, f.passes, 0);
        for (int y = 0; y < px.height; ++y) {
            for (int x = 0; x < px.width; ++x) {
                const auto level = static_cast<uint32_t>(std::lround(std::clamp(plane.At(x, y), 0.0f, 255.0f)));
                out[std::size_t(y) * px.width + x] |= level << shift;
            }
        }
    }
    for (int y = 0; y < px.height; ++y) {
        for (int x = 0; x < px.width; ++x) {
            const uint32_t p = out[std::size_t(y) * px.width + x];
            const uint32_t a = p >> 24;
            // Rounding may leave a colour a level above its alpha.
            px.At(x, y) = PackPixel(a, std::min((p >> 16) & 0xFF, a), std::min((p >> 8) & 0xFF, a), std::min(p & 0xFF, a));
        }
    }
}

// Drop shadows, glows and gradient glows: the object's alpha (inverted for
// an inner one) blurred, moved by the distance along the angle, made
// stronger, coloured, and put behind the object, or on it for an inner one.
void Shadow(const SwfFilter& f, Pixels& px)
{
    const bool gradient = f.kind == SwfFilter::Kind::GradientGlow;
    const float outside = f.inner ? 1.0f : 0.0f;
    Plane plane = AlphaPlane(px, f.inner);
    plane.Blur(f.blurX, f.blurY, f.passes, outside);
    const double distance = f.kind == SwfFilter::Kind::Glow ? 0 : f.distance;
    const Plane moved = plane.Moved(std::cos(f.angle) * distance, std::sin(f.angle) * distance, outside);
    const std::array<SwfRgba, 256> table = gradient ? GradientTable(f) : std::array<SwfRgba, 256>{};
    for (int y = 0; y < px.height; ++y) {
        for (int x = 0; x < px.width; ++x) {
            const double v = std::clamp(moved.At(x, y) * f.strength, 0.0, 1.0);
            Colour shadow;
            if (!gradient)
                shadow = FromStraight(f.colour, v);
            else if (v > 0)
                shadow = FromStraight(table[std::size_t(std::lround(v * 255))]);
            const Colour source = FromPixel(px.At(x, y));
            Colour out;
            if (f.inner)
                out = f.knockout || !f.compositeSource ? In(shadow, source) : Atop(shadow, source);
            else if (f.onTop)
                out = f.knockout || !f.compositeSource ? shadow : Over(shadow, source);
            else if (f.knockout)
                out = Out(shadow, source);
            else
                out = f.compositeSource ? Over(source, shadow) : shadow;
            px.At(x, y) = ToPixel(out);
        }
    }
}

// Bevels and gradient bevels: where the blurred alpha rises towards the
// light the edge is lit, where it falls it is in shadow. The light comes
// from against the angle: a shadow falls along it.
void Bevel(const SwfFilter& f, Pixels& px)
{
    const bool gradient = f.kind == SwfFilter::Kind::GradientBevel;
    Plane plane = AlphaPlane(px, false);
    plane.Blur(f.blurX, f.blurY, f.passes, 0);
    const double dx = std::cos(f.angle) * f.distance, dy = std::sin(f.angle) * f.distance;
    const Plane ahead = plane.Moved(-dx, -dy, 0), behind = plane.Moved(dx, dy, 0);
    const std::array<SwfRgba, 256> table = gradient ? GradientTable(f) : std::array<SwfRgba, 256>{};
    const bool hideSource = f.knockout || !f.compositeSource;
    for (int y = 0; y < px.height; ++y) {
        for (int x = 0; x < px.width; ++x) {
            const double rise = ahead.At(x, y) - behind.At(x, y);
            const double s = std::clamp(rise * f.strength, -1.0, 1.0);
            Colour bevel;
            if (std::fabs(s) >= 1.0 / 512) {  // flat ground has no edge to light
                if (!gradient)
                    bevel = s > 0 ? FromStraight(f.highlight, s) : FromStraight(f.colour, -s);
                else  // the lit end of the ramp first, its shadow end last
                    bevel = FromStraight(table[std::size_t(std::lround((1 - s) / 2 * 255))]);
            }
            const Colour source = FromPixel(px.At(x, y));
            Colour out;
            if (f.inner)
                out = hideSource ? In(bevel, source) : Atop(bevel, source);
            else if (f.onTop)
                out = hideSource ? bevel : Over(bevel, source);
            else
                out = hideSource ? Out(bevel, source) : Over(source, bevel);
            px.At(x, y) = ToPixel(out);
        }
    }
}

void ColourMatrix(const SwfFilter& f, Pixels& px)
{
    const auto& m = f.matrix;
    for (int y = 0; y < px.height; ++y) {
        for (int x = 0; x < px.width; ++x) {
            const SwfRgba c = Unpremultiply(px.At(x, y));
            const double in[4] = {double(c.r), double(c.g), double(c.b), double(c.a)};
            uint8_t out[4];
            for (std::size_t row = 0; row < 4; ++row) {
                const double* k = &m[row * 5];
                const double v = k[0] * in[0] + k[1] * in[1] + k[2] * in[2] + k[3] * in[3] + k[4];
                out[row] = static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 255.0)));
            }
            px.At(x, y) = Premultiply({out[0], out[1], out[2], out[3]});
        }
    }
}

void Convolution(const SwfFilter& f, Pixels& px)
{
    std::vector<SwfRgba> straight(std::size_t(px.width) * px.height);
    for (int y = 0; y < px.height; ++y) {
        for (int x = 0; x < px.width; ++x)
            straight[std::size_t(y) * px.width + x] = Unpremultiply(px.At(x, y));
    }
    const int cx = f.columns / 2, cy = f.rows / 2;
    for (int y = 0; y < px.height; ++y) {
        for (int x = 0; x < px.width; ++x) {
            double sum[4] = {0, 0, 0, 0};
            for (int j = 0; j < f.rows; ++j) {
                for (int i = 0; i < f.columns; ++i) {
                    int sx = x + i - cx, sy = y + j - cy;
                    const bool inside = sx >= 0 && sy >= 0 && sx < px.width && sy < px.height;
                    if (!inside && f.clamp) {
                        sx = std::clamp(sx, 0, px.width - 1);
                        sy = std::clamp(sy, 0, px.height - 1);
                    }
                    const SwfRgba c = inside || f.clamp ? straight[std::size_t(sy) * px.width + sx] : f.defaultColour;
                    const double w = f.kernel[std::size_t(j) * f.columns + i];
                    sum[0] += w * c.r;
                    sum[1] += w * c.g;
                    sum[2] += w * c.b;
                    sum[3] += w * c.a;
                }
            }
            auto level = [&](double v) {
                const double out = v / f.divisor + f.bias;
                return static_cast<uint8_t>(std::lround(std::isfinite(out) ? std::clamp(out, 0.0, 255.0) : 0.0));
            };
            const uint8_t alpha = f.preserveAlpha ? straight[std::size_t(y) * px.width + x].a : level(sum[3]);
            px.At(x, y) = Premultiply({level(sum[0]), level(sum[1]), level(sum[2]), alpha});
        }
    }
}

// What a filter costs on a layer of `width` × `height`: each pixel touched
// once a pass, and each pass of a box along a line the box's width more.
int64_t Cost(const SwfFilter& f, int64_t width, int64_t height)
{
    const int64_t pixels = width * height;
    const int64_t blur = f.passes * ((width + int64_t(f.blurX) + 2) * height + (height + int64_t(f.blurY) + 2) * width);
    switch (f.kind) {
    case SwfFilter::Kind::Blur:
        return (blur + 2 * pixels) * 4;
    case SwfFilter::Kind::ColourMatrix:
        return pixels;
    case SwfFilter::Kind::Convolution:
        return pixels * (int64_t(f.columns) * f.rows + 1);
    default:
        return blur + 4 * pixels;
    }
}

}  // namespace

bool ApplySwfFilter(const SwfFilter& filter, cairo_surface_t* layer, int64_t& work)
{
    if (cairo_image_surface_get_format(layer) != CAIRO_FORMAT_ARGB32)
        return false;
    Pixels px = View(layer);
    if (px.data == nullptr || px.width <= 0 || px.height <= 0)
        return false;
    const int64_t cost = Cost(filter, px.width, px.height);
    if (cost > work)
        return false;
    work -= cost;
    switch (filter.kind) {
    case SwfFilter::Kind::Blur:
        Blur(filter, px);
        break;
    case SwfFilter::Kind::DropShadow:
    case SwfFilter::Kind::Glow:
    case SwfFilter::Kind::GradientGlow:
        Shadow(filter, px);
        break;
    case SwfFilter::Kind::Bevel:
    case SwfFilter::Kind::GradientBevel:
        Bevel(filter, px);
        break;
    case SwfFilter::Kind::ColourMatrix:
        ColourMatrix(filter, px);
        break;
    case SwfFilter::Kind::Convolution:
        Convolution(filter, px);
        break;
    }
    cairo_surface_mark_dirty(layer);
    return true;
}
