#include "plugins/swf/SwfFilter.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace {

// FIXED: signed 16.16; FIXED8: signed 8.8; FLOAT: IEEE single.
double Fixed(SwfByteReader& r)
{
    return static_cast<int32_t>(r.u32()) / 65536.0;
}

double Fixed8(SwfByteReader& r)
{
    return static_cast<int16_t>(r.u16()) / 256.0;
}

double Float(SwfByteReader& r)
{
    return static_cast<double>(std::bit_cast<float>(r.u32()));
}

double Blur(SwfByteReader& r)
{
    return std::clamp(Fixed(r), 0.0, kMaxFilterBlur);
}

void ReadBlurs(SwfByteReader& r, SwfFilter& f)
{
    f.blurX = Blur(r);
    f.blurY = Blur(r);
}

void ReadPlacement(SwfByteReader& r, SwfFilter& f)
{
    f.angle = Fixed(r);
    f.distance = std::clamp(Fixed(r), -kMaxFilterDistance, kMaxFilterDistance);
}

void ReadStrength(SwfByteReader& r, SwfFilter& f)
{
    f.strength = std::clamp(Fixed8(r), 0.0, kMaxFilterStrength);
}

// The flags byte that ends shadows, glows and bevels: inner, knockout,
// composite source, then on top and four bits of passes for bevels and the
// gradient filters, five bits of passes for the others.
void ReadFlags(SwfByteReader& r, SwfFilter& f, bool hasOnTop)
{
    const uint8_t flags = r.u8();
    f.inner = (flags & 0x80) != 0;
    f.knockout = (flags & 0x40) != 0;
    f.compositeSource = (flags & 0x20) != 0;
    f.onTop = hasOnTop && (flags & 0x10) != 0;
    f.passes = std::min<int>(hasOnTop ? flags & 0x0F : flags & 0x1F, kMaxFilterPasses);
}

// The one filter at the reader; false when it is to be left out.
bool ReadFilter(SwfByteReader& r, SwfFilter& f)
{
    switch (f.kind) {
    case SwfFilter::Kind::DropShadow:
        f.colour = ReadRgba(r);
        ReadBlurs(r, f);
        ReadPlacement(r, f);
        ReadStrength(r, f);
        ReadFlags(r, f, false);
        return true;
    case SwfFilter::Kind::Blur:
        ReadBlurs(r, f);
        f.passes = std::min<int>(r.u8() >> 3, kMaxFilterPasses);
        return true;
    case SwfFilter::Kind::Glow:
        f.colour = ReadRgba(r);
        ReadBlurs(r, f);
        ReadStrength(r, f);
        ReadFlags(r, f, false);
        return true;
    case SwfFilter::Kind::Bevel:
        f.colour = ReadRgba(r);
        f.highlight = ReadRgba(r);
        ReadBlurs(r, f);
        ReadPlacement(r, f);
        ReadStrength(r, f);
        ReadFlags(r, f, true);
        return true;
    case SwfFilter::Kind::GradientGlow:
    case SwfFilter::Kind::GradientBevel: {
        const std::size_t count = r.u8();
        std::vector<SwfRgba> colours;
        for (std::size_t i = 0; i < count && r.ok(); ++i)
            colours.push_back(ReadRgba(r));
        uint8_t last = 0;
        for (std::size_t i = 0; i < count && r.ok(); ++i) {
            last = std::max(last, r.u8());  // ratios never fall
            f.gradient.emplace_back(last, colours[i]);
        }
        ReadBlurs(r, f);
        ReadPlacement(r, f);
        ReadStrength(r, f);
        ReadFlags(r, f, true);
        return count > 0;
    }
    case SwfFilter::Kind::Convolution: {
        f.columns = r.u8();
        f.rows = r.u8();
        f.divisor = Float(r);
        f.bias = Float(r);
        const std::size_t cells = std::size_t(f.columns) * std::size_t(f.rows);
        const bool keep = f.columns > 0 && f.rows > 0 && f.columns <= kMaxKernelSide && f.rows <= kMaxKernelSide;
        bool finite = std::isfinite(f.divisor) && std::isfinite(f.bias);
        for (std::size_t i = 0; i < cells && r.ok(); ++i) {
            const double v = Float(r);
            finite = finite && std::isfinite(v);
            if (keep)
                f.kernel.push_back(v);
        }
        f.defaultColour = ReadRgba(r);
        const uint8_t flags = r.u8();
        f.clamp = (flags & 0x02) != 0;
        f.preserveAlpha = (flags & 0x01) != 0;
        if (f.divisor == 0)
            f.divisor = 1;  // no divisor: the sum as it is
        return keep && finite;
    }
    case SwfFilter::Kind::ColourMatrix: {
        bool finite = true;
        for (double& v : f.matrix) {
            v = Float(r);
            finite = finite && std::isfinite(v);
        }
        return finite;
    }
    }
    return false;
}

}  // namespace

bool ReadSwfFilterList(SwfByteReader& r, std::size_t& budget, SwfFilterList& filters)
{
    const uint8_t count = r.u8();
    for (int i = 0; i < count && r.ok(); ++i) {
        const uint8_t id = r.u8();
        if (id > 7) {
            r.Fail();
            break;
        }
        SwfFilter filter;
        filter.kind = static_cast<SwfFilter::Kind>(id);
        const bool keep = ReadFilter(r, filter);
        if (keep && r.ok() && budget > 0) {
            --budget;
            filters.push_back(std::move(filter));
        }
    }
    return r.ok();
}

SwfReach FilterReach(const SwfFilterList& filters)
{
    // Each pass of a box spreads by half its width; an offset moves it all.
    // Inner shadows and bevels are counted too: the layer they are drawn on
    // must hold what lies around the object's edge.
    double x = 0, y = 0;
    for (const SwfFilter& f : filters) {
        switch (f.kind) {
        case SwfFilter::Kind::Convolution:
            x += f.columns / 2 + 1;
            y += f.rows / 2 + 1;
            break;
        case SwfFilter::Kind::ColourMatrix:
            break;
        default: {
            x += f.passes * std::ceil(f.blurX / 2) + 1;
            y += f.passes * std::ceil(f.blurY / 2) + 1;
            if (f.kind != SwfFilter::Kind::Blur && f.kind != SwfFilter::Kind::Glow) {
                x += std::ceil(std::fabs(std::cos(f.angle) * f.distance));
                y += std::ceil(std::fabs(std::sin(f.angle) * f.distance));
            }
            break;
        }
        }
    }
    // Within what an int holds, whatever a list of 255 filters adds up to.
    return {static_cast<int>(std::min(x, 1e6)), static_cast<int>(std::min(y, 1e6))};
}
