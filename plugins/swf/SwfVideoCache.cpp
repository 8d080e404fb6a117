/*
 * Keeps decoders keyed by their stream's address; Get marks one as used, and EndFrame drops the
 * unmarked.
 */
#include "plugins/swf/SwfVideoCache.h"

CSwfVideoDecoder* CSwfVideoCache::Get(const SwfVideoStream& stream)
{
    auto it = m_entries.find(&stream);
    if (it == m_entries.end()) {
        if (m_entries.size() >= kMaxVideoDecoders)
            return nullptr;
        it = m_entries.emplace(&stream, Entry{std::make_unique<CSwfVideoDecoder>(stream), false}).first;
    }
    it->second.used = true;
    return it->second.decoder.get();
}

void CSwfVideoCache::EndFrame()
{
    std::erase_if(m_entries, [](const auto& item) { return !item.second.used; });
    // Marks are cleared only after the sweep; clearing them first would drop every decoder.
    for (auto& [stream, entry] : m_entries)
        entry.used = false;
}
