#include "plugins/swf/SwfJpeg.h"

#include "plugins/swf/SwfBitmap.h"

#include <bit>
#include <csetjmp>
#include <cstdio>
#include <cstring>

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

static_assert(std::endian::native == std::endian::little,
              "libjpeg's BGRA output is cairo's ARGB32 only on little-endian machines");

namespace {

// A progressive JPEG may hold any number of scans, each a pass over the
// whole picture; real ones have a dozen.
constexpr int kMaxJpegScans = 500;

bool IsRestart(uint8_t marker)
{
    return marker >= 0xD0 && marker <= 0xD7;
}

bool IsStandalone(uint8_t marker)
{
    return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD9);
}

struct JpegErrorJump {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

[[noreturn]] void OnJpegError(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegErrorJump*>(info->err)->jump, 1);
}

void OnJpegMessage(j_common_ptr, int) {}
void OnJpegOutput(j_common_ptr) {}

void OnJpegProgress(j_common_ptr info)
{
    if (info->is_decompressor && reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > kMaxJpegScans)
        OnJpegError(info);
}

// Decodes a plain JPEG stream. Holds no object with a destructor, since a
// libjpeg error jumps out of the middle of it.
cairo_surface_t* DecodeJpegStream(const uint8_t* data, unsigned long size)
{
    jpeg_decompress_struct info;
    JpegErrorJump error;
    jpeg_progress_mgr progress;
    std::memset(&info, 0, sizeof info);
    std::memset(&progress, 0, sizeof progress);
    cairo_surface_t* volatile surface = nullptr;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = OnJpegError;
    error.manager.emit_message = OnJpegMessage;
    error.manager.output_message = OnJpegOutput;
    if (setjmp(error.jump) != 0) {
        jpeg_destroy_decompress(&info);
        if (surface != nullptr)
            cairo_surface_destroy(surface);
        return nullptr;
    }
    jpeg_create_decompress(&info);
    progress.progress_monitor = OnJpegProgress;
    info.progress = &progress;
    jpeg_mem_src(&info, data, size);
    jpeg_read_header(&info, TRUE);
    if (info.image_width < 1 || info.image_height < 1 || info.image_width > kMaxBitmapSide ||
        info.image_height > kMaxBitmapSide) {
        jpeg_destroy_decompress(&info);
        return nullptr;
    }
    // Chroma is repeated, not interpolated: cheaper for every picture of a
    // stored video, and how video decoders commonly show such pictures.
    info.do_fancy_upsampling = FALSE;
    info.out_color_space = JCS_EXT_BGRA;  // cairo's ARGB32 byte order, alpha 255
    jpeg_start_decompress(&info);
    surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(info.output_width),
                                         static_cast<int>(info.output_height));
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS || info.output_components != 4) {
        jpeg_destroy_decompress(&info);
        cairo_surface_destroy(surface);
        return nullptr;
    }
    unsigned char* pixels = cairo_image_surface_get_data(surface);
    const std::size_t stride = static_cast<std::size_t>(cairo_image_surface_get_stride(surface));
    cairo_surface_flush(surface);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = pixels + info.output_scanline * stride;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    cairo_surface_mark_dirty(surface);
    return surface;
}

struct PngSource {
    SwfBytes data;
    std::size_t pos = 0;
};

cairo_status_t ReadPng(void* closure, unsigned char* out, unsigned int length)
{
    auto* source = static_cast<PngSource*>(closure);
    if (length > source->data.size() - source->pos)
        return CAIRO_STATUS_READ_ERROR;
    std::memcpy(out, source->data.data() + source->pos, length);
    source->pos += length;
    return CAIRO_STATUS_SUCCESS;
}

uint32_t Be32(SwfBytes data, std::size_t at)
{
    return (uint32_t{data[at]} << 24) | (uint32_t{data[at + 1]} << 16) | (uint32_t{data[at + 2]} << 8) |
           data[at + 3];
}

}  // namespace

std::vector<uint8_t> JoinJpegStreams(SwfBytes tables, SwfBytes image)
{
    std::vector<uint8_t> in(tables.begin(), tables.end());
    in.insert(in.end(), image.begin(), image.end());
    std::vector<uint8_t> out{0xFF, 0xD8};
    out.reserve(in.size() + 4);
    const std::size_t n = in.size();
    std::size_t pos = 0;
    while (pos + 1 < n) {
        if (in[pos] != 0xFF)
            return {};
        const uint8_t marker = in[pos + 1];
        if (marker == 0xFF) {  // a fill byte before a marker
            ++pos;
            continue;
        }
        pos += 2;
        // Start and end markers between the parts are dropped; one pair
        // frames the joined stream.
        if (marker == 0x00 || IsStandalone(marker))
            continue;
        if (pos + 2 > n)
            break;
        const std::size_t length = (std::size_t{in[pos]} << 8) | in[pos + 1];
        if (length < 2)
            return {};
        const std::size_t end = pos + length > n ? n : pos + length;  // a cut segment ends the data
        out.push_back(0xFF);
        out.push_back(marker);
        out.insert(out.end(), in.begin() + static_cast<std::ptrdiff_t>(pos),
                   in.begin() + static_cast<std::ptrdiff_t>(end));
        pos = end;
        if (marker == 0xDA) {
            // Entropy-coded data runs to the next marker that is neither a
            // stuffed zero nor a restart marker.
            const std::size_t start = pos;
            while (pos + 1 < n && !(in[pos] == 0xFF && in[pos + 1] != 0x00 && !IsRestart(in[pos + 1])))
                ++pos;
            if (pos + 1 >= n)
                pos = n;
            out.insert(out.end(), in.begin() + static_cast<std::ptrdiff_t>(start),
                       in.begin() + static_cast<std::ptrdiff_t>(pos));
        }
    }
    out.push_back(0xFF);
    out.push_back(0xD9);
    return out;
}

CairoSurface DecodeSwfJpeg(SwfBytes tables, SwfBytes image)
{
    const std::vector<uint8_t> stream = JoinJpegStreams(tables, image);
    if (stream.size() <= 4)
        return nullptr;
    return CairoSurface(DecodeJpegStream(stream.data(), stream.size()));
}

bool IsPngData(SwfBytes data)
{
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    return data.size() >= 8 && std::memcmp(data.data(), kSignature, 8) == 0;
}

bool IsGifData(SwfBytes data)
{
    return data.size() >= 6 && std::memcmp(data.data(), "GIF8", 4) == 0;
}

CairoSurface DecodeSwfPng(SwfBytes data)
{
    // The size is checked before cairo allocates for it: the IHDR chunk
    // comes first, its width and height at bytes 16 and 20.
    if (data.size() < 33 || std::memcmp(data.data() + 12, "IHDR", 4) != 0)
        return nullptr;
    const uint32_t width = Be32(data, 16);
    const uint32_t height = Be32(data, 20);
    if (width < 1 || height < 1 || width > kMaxBitmapSide || height > kMaxBitmapSide)
        return nullptr;
    PngSource source{data, 0};
    CairoSurface surface(cairo_image_surface_create_from_png_stream(ReadPng, &source));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        return nullptr;
    return surface;
}
