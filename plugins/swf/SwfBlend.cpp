/*
 * Maps blend modes to cairo operators and computes the four that are not mapped pixel by pixel. A
 * caller asks BlendsWithCairo first, then uses either CairoOperator or BlendPixels. BlendPixels
 * walks the target, lines the layer up with it through their rectangles, and changes the target's
 * pixels in place through BlendPixel.
 */
#include "plugins/swf/SwfBlend.h"

#include "plugins/swf/SwfPixels.h"

#include <algorithm>

namespace {

uint32_t Channel(uint32_t pixel, int shift)
{
    return (pixel >> shift) & 0xFF;
}

// One pixel of the layer `s` over the target's `d`, both premultiplied. An
// opaque target (RGB24) has an alpha of 255 whatever its top byte holds.
uint32_t BlendPixel(uint32_t s, uint32_t d, SwfBlendMode mode)
{
    const uint32_t as = s >> 24, ad = d >> 24;
    uint32_t out[3];
    uint32_t alpha = ad;
    for (int i = 0; i < 3; ++i) {
        // Shifts 16, 8 and 0 take red, green and blue in turn, the order PackPixel is given them
        // below.
        const int shift = 16 - 8 * i;
        const uint32_t cs = Channel(s, shift), cd = Channel(d, shift);
        switch (mode) {
        case SwfBlendMode::Subtract: {
            // The separable blend max(0, backdrop - source) in its
            // premultiplied form: where one of the two is transparent the
            // other shows as it is.
            const uint32_t both = Mul255(as, cd), taken = Mul255(ad, cs);
            // With both pixels opaque only the last term counts: backdrop 200 less source 50 gives
            // 150, and 50 less 200 stops at 0.
            out[i] = Mul255(cs, 255 - ad) + Mul255(cd, 255 - as) + (both > taken ? both - taken : 0);
            alpha = as + ad - Mul255(as, ad);
            break;
        }
        // Alpha stays the backdrop's, and the layer's colour is ignored: under an opaque layer, an
        // opaque backdrop's 200 becomes 55.
        case SwfBlendMode::Invert:
            // The backdrop inverted where the layer covers it.
            out[i] = Mul255(cd, 255 - as) + Mul255(as, ad - std::min(cd, ad));
            break;
        case SwfBlendMode::Alpha:
            out[i] = Mul255(cd, as);
            alpha = Mul255(ad, as);
            break;
        // Any mode not named above lands here too, so passing one that cairo handles would erase
        // the backdrop.
        default:  // Erase
            out[i] = Mul255(cd, 255 - as);
            alpha = Mul255(ad, 255 - as);
            break;
        }
    }
    // Premultiplied pixels need every channel at or below alpha, however the separately rounded
    // products add up.
    alpha = std::min<uint32_t>(alpha, 255);
    return PackPixel(alpha, std::min(out[0], alpha), std::min(out[1], alpha), std::min(out[2], alpha));
}

}  // namespace

bool BlendsWithCairo(SwfBlendMode mode)
{
    // These are the modes BlendPixel computes; a new one must be added in both places.
    return mode != SwfBlendMode::Subtract && mode != SwfBlendMode::Invert && mode != SwfBlendMode::Alpha &&
           mode != SwfBlendMode::Erase;
}

cairo_operator_t CairoOperator(SwfBlendMode mode)
{
    switch (mode) {
    case SwfBlendMode::Multiply:
        return CAIRO_OPERATOR_MULTIPLY;
    case SwfBlendMode::Screen:
        return CAIRO_OPERATOR_SCREEN;
    case SwfBlendMode::Lighten:
        return CAIRO_OPERATOR_LIGHTEN;
    case SwfBlendMode::Darken:
        return CAIRO_OPERATOR_DARKEN;
    case SwfBlendMode::Difference:
        return CAIRO_OPERATOR_DIFFERENCE;
    case SwfBlendMode::Add:
        return CAIRO_OPERATOR_ADD;
    case SwfBlendMode::Overlay:
        return CAIRO_OPERATOR_OVERLAY;
    case SwfBlendMode::Hardlight:
        return CAIRO_OPERATOR_HARD_LIGHT;
    // The pixel-computed modes also end up here and would draw as plain OVER, hence the need to
    // ask BlendsWithCairo first.
    default:
        return CAIRO_OPERATOR_OVER;
    }
}

void BlendPixels(const SwfSurfaceView& target, const SwfSurfaceView& layer, SwfBlendMode mode)
{
    const bool opaque = cairo_image_surface_get_format(target.surface) == CAIRO_FORMAT_RGB24;
    // Cairo must finish pending drawing before the pixels are accessed directly.
    cairo_surface_flush(target.surface);
    cairo_surface_flush(layer.surface);
    uint8_t* to = cairo_image_surface_get_data(target.surface);
    const uint8_t* from = cairo_image_surface_get_data(layer.surface);
    if (to == nullptr || from == nullptr)
        return;
    const std::size_t toStride = static_cast<std::size_t>(cairo_image_surface_get_stride(target.surface));
    const std::size_t fromStride = static_cast<std::size_t>(cairo_image_surface_get_stride(layer.surface));
    // Both rectangles share one coordinate space, and each surface's first pixel lies at its
    // rectangle's left and top.
    const SwfPixelRect& t = target.rect;
    const SwfPixelRect& l = layer.rect;
    for (int y = t.top; y < t.top + t.height; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(to + static_cast<std::size_t>(y - t.top) * toStride);
        const bool layerRow = y >= l.top && y < l.top + l.height;
        const uint32_t* source =
            layerRow ? reinterpret_cast<const uint32_t*>(from + static_cast<std::size_t>(y - l.top) * fromStride)
                     : nullptr;
        // Only alpha changes the target where the layer is not.
        const int x1 = mode == SwfBlendMode::Alpha ? t.left : std::max(t.left, l.left);
        // For a target at 10, 20 wide, and a layer at 25, 10 wide, x runs from 25 to 29, or from
        // 10 to 29 for Alpha.
        const int x2 = mode == SwfBlendMode::Alpha ? t.left + t.width : std::min(t.left + t.width, l.left + l.width);
        if (!layerRow && mode != SwfBlendMode::Alpha)
            continue;
        for (int x = x1; x < x2; ++x) {
            const bool inLayer = layerRow && x >= l.left && x < l.left + l.width;
            // Outside the layer the source counts as transparent, which makes Alpha clear the
            // target there.
            const uint32_t s = inLayer ? source[x - l.left] : 0;
            uint32_t& d = row[x - t.left];
            // On an RGB24 target the stored alpha is ignored, so Alpha and Erase darken towards
            // black instead of turning transparent.
            d = BlendPixel(s, opaque ? d | 0xFF000000u : d, mode);
        }
    }
    cairo_surface_mark_dirty(target.surface);
}
