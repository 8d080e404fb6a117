// Decoded bitmaps of one movie, held while frames use them. A bitmap is
// decoded when a fill first draws it; what the frame just drawn did not use
// is dropped, and all that is held never passes the cap, so a video stored
// as thousands of pictures holds only the ones on screen.
#pragma once

#include "plugins/swf/CairoHandles.h"
#include "plugins/swf/SwfBitmap.h"

#include <cstddef>
#include <cstdint>
#include <unordered_map>

// Decoded bitmap bytes one movie may hold at once.
inline constexpr std::size_t kMaxDecodedBytes = std::size_t{256} << 20;

class CSwfBitmapCache {
public:
    // The decoded surface of `def`; null when it cannot be decoded. Valid
    // until the next Get or EndFrame.
    cairo_surface_t* Get(const SwfBitmapDef& def);
    // Drops every bitmap the frame did not use.
    void EndFrame();
    std::size_t HeldBytes() const { return m_bytes; }

private:
    struct Entry {
        CairoSurface surface;  // null: could not be decoded
        std::size_t bytes = 0;
        uint64_t lastUse = 0;
        bool used = false;
    };
    std::unordered_map<const SwfBitmapDef*, Entry> m_entries;
    std::size_t m_bytes = 0;
    uint64_t m_clock = 0;
};
