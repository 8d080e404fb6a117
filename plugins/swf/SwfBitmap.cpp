#include "plugins/swf/SwfBitmap.h"

#include "plugins/swf/SwfGif.h"
#include "plugins/swf/SwfInflate.h"
#include "plugins/swf/SwfJpeg.h"

#include <algorithm>
#include <cstdlib>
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
    if (format != 3 && format != 4 && format != 5)
        return nullptr;
    if (format == 4 && withAlpha)
        return nullptr;  // 15-bit pixels carry no alpha
    const std::size_t w = static_cast<std::size_t>(width);
    const std::size_t h = static_cast<std::size_t>(height);
    std::size_t tableEntries = 0;
    std::size_t entryBytes = withAlpha ? 4 : 3;
    std::size_t rowBytes = 0;
    if (format == 3) {
        tableEntries = std::size_t{r.u8()} + 1;
        rowBytes = (w + 3) & ~std::size_t{3};
    } else if (format == 4) {
        rowBytes = (2 * w + 3) & ~std::size_t{3};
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
            } else if (format == 4) {
                // One reserved bit, then five bits each of red, green and
                // blue, most significant first; widened by repeating the top bits.
                const uint32_t v = (uint32_t{in[2 * x]} << 8) | in[2 * x + 1];
                auto widen = [](uint32_t c) { return (c << 3) | (c >> 2); };
                line[x] = Premultiplied(255, widen((v >> 10) & 31), widen((v >> 5) & 31), widen(v & 31));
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

// Smooths the seams of the 8 × 8 blocks of a decoded JPEG: across each block
// edge, a step smaller than the threshold is shared out between the two
// pixels on either side. `strength` is the tag's 8.8 deblocking value (256:
// full strength); 0 leaves the picture as decoded.
void Deblock(cairo_surface_t* surface, uint32_t strength)
{
    if (strength == 0)
        return;
    const double s = std::min(1.0, strength / 256.0);
    const int threshold = static_cast<int>(8 + 24 * s);
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    const std::size_t stride = static_cast<std::size_t>(cairo_image_surface_get_stride(surface));
    cairo_surface_flush(surface);
    uint8_t* data = cairo_image_surface_get_data(surface);
    auto smooth = [&](uint8_t* p, uint8_t* q) {
        for (int c = 0; c < 3; ++c) {  // B, G, R; alpha is left alone
            const int step = q[c] - p[c];
            if (step == 0 || std::abs(step) >= threshold)
                continue;
            const int move = static_cast<int>(step * s / 4);
            p[c] = static_cast<uint8_t>(p[c] + move);
            q[c] = static_cast<uint8_t>(q[c] - move);
        }
    };
    for (int y = 0; y < height; ++y) {
        uint8_t* row = data + static_cast<std::size_t>(y) * stride;
        for (int x = 8; x < width; x += 8)
            smooth(row + 4 * (x - 1), row + 4 * x);
    }
    for (int y = 8; y < height; y += 8) {
        uint8_t* above = data + static_cast<std::size_t>(y - 1) * stride;
        uint8_t* below = above + stride;
        for (int x = 0; x < width; ++x)
            smooth(above + 4 * x, below + 4 * x);
    }
    cairo_surface_mark_dirty(surface);
}

CairoSurface DecodePicture(SwfBytes tables, SwfBytes data)
{
    if (IsPngData(data))
        return DecodeSwfPng(data);
    if (IsGifData(data))
        return DecodeSwfGif(data);
    return DecodeSwfJpeg(tables, data);
}

// A JPEG, PNG or GIF picture with, for a JPEG, an alpha plane after it and
// the deblocking strength of its tag.
CairoSurface DecodePictureWithAlpha(SwfBytes picture, SwfBytes alpha, uint32_t deblock)
{
    const bool isJpeg = !IsPngData(picture) && !IsGifData(picture);
    CairoSurface surface = DecodePicture({}, picture);
    if (surface && isJpeg) {
        Deblock(surface.get(), deblock);
        ApplyAlphaPlane(surface.get(), alpha);
    }
    return surface;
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
        return DecodePictureWithAlpha(picture, r.rest(), 0);
    }
    case SwfBitmapDef::Kind::Jpeg4: {
        SwfByteReader r(def.data);
        const uint32_t jpegLength = r.u32();
        const uint32_t deblock = r.u16();
        const SwfBytes picture = r.take(jpegLength);
        if (!r.ok())
            return nullptr;
        return DecodePictureWithAlpha(picture, r.rest(), deblock);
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
