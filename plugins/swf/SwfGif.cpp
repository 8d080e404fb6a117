/*
 * Decodes the first image of a GIF held in memory into an ARGB32 cairo surface the size of the
 * logical screen. giflib pulls its input through ReadGif from a GifSource, DecodeSwfGif walks the
 * records up to the first image descriptor, and RowOrder then maps the decoded lines to their
 * rows. A failure before the pixels yields null, while one among them keeps the rows drawn so far.
 */
#include "plugins/swf/SwfGif.h"

#include "plugins/swf/SwfBitmap.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

struct GifSource {
    SwfBytes data;
    std::size_t pos = 0;
};

// giflib takes a count below the requested length as a failed read, so running out of data
// surfaces as an error of the DGif calls. A negative length counts as 0, and pos never passes the
// end of data.
int ReadGif(GifFileType* gif, GifByteType* out, int length)
{
    auto* source = static_cast<GifSource*>(gif->UserData);
    const std::size_t n = std::min<std::size_t>(length < 0 ? 0 : static_cast<std::size_t>(length),
                                                source->data.size() - source->pos);
    std::memcpy(out, source->data.data() + source->pos, n);
    source->pos += n;
    return static_cast<int>(n);
}

struct GifCloser {
    void operator()(GifFileType* gif) const
    {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};
using GifFile = std::unique_ptr<GifFileType, GifCloser>;

bool SideOk(int side)
{
    return side >= 1 && side <= kMaxBitmapSide;
}

// The image's rows in the order the file stores them: 0, 8, 16 ... then 4,
// 12 ... then 2, 6 ... then the odd rows, for an interlaced image.
std::vector<int> RowOrder(int height, bool interlaced)
{
    std::vector<int> rows;
    rows.reserve(static_cast<std::size_t>(height));
    if (!interlaced) {
        for (int y = 0; y < height; ++y)
            rows.push_back(y);
        return rows;
    }
    // Height 10 gives 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9; a pass whose start is past the
    // last row adds nothing.
    static const int kStart[4] = {0, 4, 2, 1};
    static const int kStep[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
        for (int y = kStart[pass]; y < height; y += kStep[pass])
            rows.push_back(y);
    }
    return rows;
}

}  // namespace

CairoSurface DecodeSwfGif(SwfBytes data)
{
    // giflib holds a pointer to source while gif is open, so source is declared first and
    // destroyed last.
    GifSource source{data, 0};
    int error = 0;
    GifFile gif(DGifOpen(&source, ReadGif, &error));
    if (!gif || !SideOk(gif->SWidth) || !SideOk(gif->SHeight))
        return nullptr;
    // -1 matches no pixel, since indices run from 0 to 255. A later graphic control block replaces
    // what an earlier one set.
    int transparent = -1;
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif.get(), &type) != GIF_OK)
            return nullptr;
        if (type == TERMINATE_RECORD_TYPE)
            return nullptr;  // no image
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif.get(), &code, &block) != GIF_OK)
                return nullptr;
            // Graphic control: flags, delay (2 bytes), transparent index.
            if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4)
                transparent = (block[1] & 0x01) != 0 ? block[4] : -1;
            // The remaining sub-blocks have to be read off, or the next record type would be taken
            // from the middle of the extension.
            while (block != nullptr) {
                if (DGifGetExtensionNext(gif.get(), &block) != GIF_OK)
                    return nullptr;
            }
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE)
            continue;
        if (DGifGetImageDesc(gif.get()) != GIF_OK)
            return nullptr;
        break;
    }
    const GifImageDesc& image = gif->Image;
    const ColorMapObject* map = image.ColorMap != nullptr ? image.ColorMap : gif->SColorMap;
    if (map == nullptr || map->Colors == nullptr || !SideOk(image.Width) || !SideOk(image.Height))
        return nullptr;
    CairoSurface surface = MakeImageSurface(CAIRO_FORMAT_ARGB32, gif->SWidth, gif->SHeight);
    if (!surface)
        return nullptr;
    cairo_surface_flush(surface.get());
    uint8_t* pixels = cairo_image_surface_get_data(surface.get());
    const std::size_t stride = static_cast<std::size_t>(cairo_image_surface_get_stride(surface.get()));
    std::memset(pixels, 0, stride * static_cast<std::size_t>(gif->SHeight));  // clear outside the image
    std::vector<GifPixelType> line(static_cast<std::size_t>(image.Width));
    for (int y : RowOrder(image.Height, image.Interlace)) {
        // Lines outside the screen are decoded too, because the next line can only be read after
        // them.
        if (DGifGetLine(gif.get(), line.data(), image.Width) != GIF_OK)
            break;  // a cut image keeps the rows it has
        const int sy = image.Top + y;
        if (sy < 0 || sy >= gif->SHeight)
            continue;
        auto* row = reinterpret_cast<uint32_t*>(pixels + static_cast<std::size_t>(sy) * stride);
        for (int x = 0; x < image.Width; ++x) {
            const int sx = image.Left + x;
            const int index = line[static_cast<std::size_t>(x)];
            if (sx < 0 || sx >= gif->SWidth || index == transparent || index >= map->ColorCount)
                continue;
            const GifColorType& c = map->Colors[index];
            // With alpha 255 the premultiplied colour equals the plain one: red 0x12, green 0x34,
            // blue 0x56 become 0xFF123456.
            row[sx] = 0xFF000000u | (uint32_t{c.Red} << 16) | (uint32_t{c.Green} << 8) | c.Blue;
        }
    }
    cairo_surface_mark_dirty(surface.get());
    return surface;
}
