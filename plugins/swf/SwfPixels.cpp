/*
 * Runs colour transforms over cairo image surfaces. Pixels are divided back to straight colour,
 * transformed and multiplied by alpha again, because the transform's adds and clamps work on
 * straight channels. TintedCopy writes into a new surface and TintInPlace rewrites the one it is
 * given. Before touching the bytes both flush the surface, and afterwards they mark what they
 * wrote as dirty, as cairo asks of direct access.
 */
#include "plugins/swf/SwfPixels.h"

#include <algorithm>

SwfRgba Unpremultiply(uint32_t p)
{
    const uint32_t a = p >> 24;
    if (a == 0)
        return {0, 0, 0, 0};
    // Adding half of `a` rounds to nearest, and the min holds a channel larger than its alpha at
    // 255. With a = 128, a stored 64 gives (16320 + 64) / 128 = 128.
    auto straight = [a](uint32_t c) { return static_cast<uint8_t>(std::min<uint32_t>(255, (c * 255 + a / 2) / a)); };
    return {straight((p >> 16) & 0xFF), straight((p >> 8) & 0xFF), straight(p & 0xFF), static_cast<uint8_t>(a)};
}

uint32_t Premultiply(SwfRgba c)
{
    return PackPixel(c.a, Mul255(c.r, c.a), Mul255(c.g, c.a), Mul255(c.b, c.a));
}

CairoSurface TintedCopy(cairo_surface_t* source, const SwfCxform& cxform)
{
    const cairo_format_t format = cairo_image_surface_get_format(source);
    if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24)
        return nullptr;
    const int width = cairo_image_surface_get_width(source);
    const int height = cairo_image_surface_get_height(source);
    CairoSurface out = MakeImageSurface(CAIRO_FORMAT_ARGB32, width, height);
    if (!out)
        return nullptr;
    cairo_surface_flush(source);
    cairo_surface_flush(out.get());
    const uint8_t* in = cairo_image_surface_get_data(source);
    uint8_t* to = cairo_image_surface_get_data(out.get());
    const std::size_t inStride = static_cast<std::size_t>(cairo_image_surface_get_stride(source));
    const std::size_t outStride = static_cast<std::size_t>(cairo_image_surface_get_stride(out.get()));
    for (int y = 0; y < height; ++y) {
        const uint32_t* src = reinterpret_cast<const uint32_t*>(in + static_cast<std::size_t>(y) * inStride);
        uint32_t* dst = reinterpret_cast<uint32_t*>(to + static_cast<std::size_t>(y) * outStride);
        for (int x = 0; x < width; ++x) {
            // The top byte of an RGB24 pixel is undefined, so it is forced opaque before
            // Unpremultiply takes it for alpha.
            const uint32_t p = format == CAIRO_FORMAT_RGB24 ? src[x] | 0xFF000000u : src[x];
            dst[x] = Premultiply(cxform.Apply(Unpremultiply(p)));
        }
    }
    cairo_surface_mark_dirty(out.get());
    return out;
}

void TintInPlace(cairo_surface_t* surface, const SwfCxform& cxform)
{
    if (cxform.IsIdentity() || cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32)
        return;
    cairo_surface_flush(surface);
    uint8_t* data = cairo_image_surface_get_data(surface);
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    const std::size_t stride = static_cast<std::size_t>(cairo_image_surface_get_stride(surface));
    for (int y = 0; y < height; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(data + static_cast<std::size_t>(y) * stride);
        for (int x = 0; x < width; ++x) {
            // Without this test a transform that adds to alpha would make clear pixels visible, as
            // it does in TintedCopy.
            if ((row[x] >> 24) != 0)
                row[x] = Premultiply(cxform.Apply(Unpremultiply(row[x])));
        }
    }
    cairo_surface_mark_dirty(surface);
}
