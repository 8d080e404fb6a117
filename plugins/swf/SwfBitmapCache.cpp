/*
 * Finds decoded bitmaps by the address of their definition, so a definition must stay in place
 * while its entry lives. Get stamps each use with a clock that picks what to evict, and EndFrame
 * drops the entries no Get has marked since the previous EndFrame.
 */
#include "plugins/swf/SwfBitmapCache.h"

#include <algorithm>

cairo_surface_t* CSwfBitmapCache::Get(const SwfBitmapDef& def)
{
    ++m_clock;
    if (auto it = m_entries.find(&def); it != m_entries.end()) {
        it->second.used = true;
        it->second.lastUse = m_clock;
        return it->second.surface.get();
    }
    CairoSurface surface = DecodeSwfBitmap(def);
    const std::size_t bytes = SurfaceBytes(surface.get());
    // The least recently used go first until the new one fits.
    while (!m_entries.empty() && m_bytes + bytes > kMaxDecodedBytes) {
        auto oldest = std::min_element(m_entries.begin(), m_entries.end(), [](const auto& a, const auto& b) {
            return a.second.lastUse < b.second.lastUse;
        });
        m_bytes -= oldest->second.bytes;
        m_entries.erase(oldest);
    }
    // A failed decode is kept too, as a null surface of 0 bytes, so later fills in the frame do
    // not retry it.
    Entry& entry = m_entries[&def];
    entry.surface = std::move(surface);
    entry.bytes = bytes;
    entry.lastUse = m_clock;
    entry.used = true;
    m_bytes += bytes;
    return entry.surface.get();
}

void CSwfBitmapCache::EndFrame()
{
    std::erase_if(m_entries, [this](const auto& item) {
        if (item.second.used)
            return false;
        m_bytes -= item.second.bytes;
        return true;
    });
    for (auto& [def, entry] : m_entries)
        entry.used = false;
}
