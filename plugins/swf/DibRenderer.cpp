#include "plugins/swf/DibRenderer.h"

#include "plugins/swf/SwfMovie.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

std::size_t CDibRenderer::StrideFor(int width)
{
    return (3 * static_cast<std::size_t>(width) + 3) / 4 * 4;
}

CDibRenderer::CDibRenderer(int width, int height) : m_width(width), m_height(height), m_stride(StrideFor(width))
{
    if (width < 1 || height < 1)
        return;
    try {
        m_bits.assign(m_stride * static_cast<std::size_t>(height), 0);
    } catch (const std::bad_alloc&) {
        return;
    }
    m_surface = MakeImageSurface(CAIRO_FORMAT_RGB24, width, height);
    m_made = static_cast<bool>(m_surface);
}

bool CDibRenderer::Draw(CSwfMovie& movie, uint8_t* buffer, int32_t pitch)
{
    if (!m_made || buffer == nullptr)
        return false;
    const bool drawn = movie.Draw(m_surface.get());
    if (cairo_surface_status(m_surface.get()) != CAIRO_STATUS_SUCCESS) {
        // A surface cairo failed on stays failed: the next frame gets a new one.
        m_surface = MakeImageSurface(CAIRO_FORMAT_RGB24, m_width, m_height);
        m_made = static_cast<bool>(m_surface);
        return false;
    }
    if (!drawn)
        return false;
    // Cairo's rows, top first, 0xXXRRGGBB words, into the bottom-up BGR rows.
    const uint8_t* pixels = cairo_image_surface_get_data(m_surface.get());
    const std::size_t surfaceStride = static_cast<std::size_t>(cairo_image_surface_get_stride(m_surface.get()));
    const std::size_t width = static_cast<std::size_t>(m_width);
    const std::size_t height = static_cast<std::size_t>(m_height);
    for (std::size_t y = 0; y < height; ++y) {
        const uint32_t* in = reinterpret_cast<const uint32_t*>(pixels + y * surfaceStride);
        uint8_t* out = m_bits.data() + (height - 1 - y) * m_stride;
        for (std::size_t x = 0; x < width; ++x) {
            const uint32_t p = in[x];
            out[3 * x] = static_cast<uint8_t>(p);
            out[3 * x + 1] = static_cast<uint8_t>(p >> 8);
            out[3 * x + 2] = static_cast<uint8_t>(p >> 16);
        }
    }
    // Only a row's pixels are copied, never its padding: the host's last row
    // may end right after them.
    const std::size_t rowBytes = std::min<std::size_t>(static_cast<std::size_t>(std::abs(int64_t{pitch})), 3 * width);
    for (std::size_t row = 0; row < height; ++row) {
        const uint8_t* source = m_bits.data() + (height - 1 - row) * m_stride;  // top image row first
        uint8_t* target = buffer + static_cast<std::ptrdiff_t>(row) * pitch;
        std::memcpy(target, source, rowBytes);
    }
    return true;
}
