// The drawing surface of one open file: the movie draws into a cairo
// surface of the stage size, which is turned into a bottom-up 24-bit BGR
// picture with rows padded to four bytes, whose rows are then copied into
// the host's buffer by the host's pitch.
#pragma once

#include "plugins/swf/CairoHandles.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class CSwfMovie;

class CDibRenderer {
public:
    // Makes the surfaces; IsMade() tells whether that worked.
    CDibRenderer(int width, int height);
    bool IsMade() const { return m_made; }

    // Draws the movie's current frame and copies it to `buffer`: the top
    // row first, each row min(|pitch|, 3 × width) bytes, the next row
    // `pitch` bytes further (a negative pitch fills a bottom-up buffer from
    // its last row). False, with the buffer untouched, when the frame could
    // not be drawn.
    bool Draw(CSwfMovie& movie, uint8_t* buffer, int32_t pitch);

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    std::size_t Stride() const { return m_stride; }
    // ((3 × width + 3) / 4) × 4.
    static std::size_t StrideFor(int width);
    // The bottom-up picture of the last frame drawn.
    const std::vector<uint8_t>& Bits() const { return m_bits; }

private:
    int m_width;
    int m_height;
    std::size_t m_stride;
    bool m_made = false;
    std::vector<uint8_t> m_bits;
    CairoSurface m_surface;  // RGB24, the stage size
};
