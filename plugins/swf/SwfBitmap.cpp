#include "plugins/swf/SwfBitmap.h"

#include "plugins/swf/SwfInflate.h"
#include "plugins/swf/SwfJpeg.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

uint32_t Premultiplied(uint32_t a, uint32_t r, uint32_t g, uint32_t b)
{
    // Stored premultiplied already; a colour above its alpha is damage and
    // is held to it, so that cairo never sees an impossible value.
    return (a << 24) | (std::min(r, a) << 16) | (std::min(g, a) << 8) | std::min(b, a);
}

CairoSurface DecodeLossless(SwfBytes data, bool withAlpha)
{
    SwfByteReader r(data);
    const uint8_t format = r.u8();
    const int width = r.u16();
    const int height = r.u16();
    if (!r.ok() || width < 1 || height < 1 || width > kMaxBitmapSide || height > kMaxBitmapSide)
        return nullptr;
    if (format != 3 && format != 5)
        return nullptr;  // 15-bit pixels are not drawn
    const std::size_t w = static_cast<std::size_t>(width);
    const std::size_t h = static_cast<std::size_t>(height);
    std::size_t tableEntries = 0;
    std::size_t entryBytes = withAlpha ? 4 : 3;
    std::size_t rowBytes = 0;
    if (format == 3) {
        tableEntries = std::size_t{r.u8()} + 1;
        rowBytes = (w + 3) & ~std::size_t{3};
    } else {
        rowBytes = 4 * w;
    }
    if (!r.ok())
        return nullptr;
    const std::size_t expected = tableEntries * entryBytes + rowBytes * h;
    std::vector<uint8_t> pixels;
    if (!InflateCapped(r.rest(), expected, pixels))
        return nullptr;
    pixels.resize(expected);  // a short stream leaves the rest at zero

    CairoSurface surface = MakeImageSurface(CAIRO_FORMAT_ARGB32, width, height);
    if (!surface)
        return nullptr;
    cairo_surface_flush(surface.get());
    uint8_t* out = cairo_image_surface_get_data(surface.get());
    const std::size_t stride = static_cast<std::size_t>(cairo_image_surface_get_stride(surface.get()));
    std::vector<uint32_t> table(256, 0);
    for (std::size_t i = 0; i < tableEntries; ++i) {
        const uint8_t* e = pixels.data() + i * entryBytes;
        table[i] = withAlpha ? Premultiplied(e[3], e[0], e[1], e[2]) : Premultiplied(255, e[0], e[1], e[2]);
    }
    const uint8_t* rows = pixels.data() + tableEntries * entryBytes;
    for (std::size_t y = 0; y < h; ++y) {
        const uint8_t* in = rows + y * rowBytes;
        uint32_t* line = reinterpret_cast<uint32_t*>(out + y * stride);
        for (std::size_t x = 0; x < w; ++x) {
            if (format == 3) {
                line[x] = table[in[x]];
            } else {
                const uint8_t* p = in + 4 * x;  // A (or unused), R, G, B
                line[x] = Premultiplied(withAlpha ? p[0] : 255, p[1], p[2], p[3]);
            }
        }
    }
    cairo_surface_mark_dirty(surface.get());
    return surface;
}

// Multiplies the alpha plane of a DefineBitsJPEG3 into the decoded picture.
// A plane that does not inflate leaves the picture opaque.
void ApplyAlphaPlane(cairo_surface_t* surface, SwfBytes zlibAlpha)
{
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    std::vector<uint8_t> alpha;
    if (zlibAlpha.empty() || !InflateCapped(zlibAlpha, count, alpha))
        return;
    cairo_surface_flush(surface);
    uint8_t* data = cairo_image_surface_get_data(surface);
    const std::size_t stride = static_cast<std::size_t>(cairo_image_surface_get_stride(surface));
    for (std::size_t i = 0; i < alpha.size(); ++i) {
        const std::size_t y = i / static_cast<std::size_t>(width);
        const std::size_t x = i % static_cast<std::size_t>(width);
        uint8_t* p = data + y * stride + 4 * x;  // B, G, R, A
        const uint32_t a = alpha[i];
        for (int c = 0; c < 3; ++c)
            p[c] = static_cast<uint8_t>((p[c] * a + 127) / 255);
        p[3] = static_cast<uint8_t>(a);
    }
    cairo_surface_mark_dirty(surface);
}

CairoSurface DecodePicture(SwfBytes tables, SwfBytes data)
{
    if (IsPngData(data))
        return DecodeSwfPng(data);
    if (IsGifData(data))
        return nullptr;  // GIF pictures are not drawn
    return DecodeSwfJpeg(tables, data);
}

}  // namespace

CairoSurface DecodeSwfBitmap(const SwfBitmapDef& def)
{
    switch (def.kind) {
    case SwfBitmapDef::Kind::Lossless:
        return DecodeLossless(def.data, false);
    case SwfBitmapDef::Kind::Lossless2:
        return DecodeLossless(def.data, true);
    case SwfBitmapDef::Kind::Jpeg:
        return DecodeSwfJpeg(def.tables, def.data);
    case SwfBitmapDef::Kind::Jpeg2:
        return DecodePicture({}, def.data);
    case SwfBitmapDef::Kind::Jpeg3: {
        SwfByteReader r(def.data);
        const uint32_t jpegLength = r.u32();
        const SwfBytes picture = r.take(jpegLength);
        if (!r.ok())
            return nullptr;
        const bool isJpeg = !IsPngData(picture) && !IsGifData(picture);
        CairoSurface surface = DecodePicture({}, picture);
        if (surface && isJpeg)
            ApplyAlphaPlane(surface.get(), r.rest());
        return surface;
    }
    }
    return nullptr;
}

std::size_t SurfaceBytes(cairo_surface_t* surface)
{
    if (surface == nullptr)
        return 0;
    return static_cast<std::size_t>(cairo_image_surface_get_stride(surface)) *
           static_cast<std::size_t>(cairo_image_surface_get_height(surface));
}
