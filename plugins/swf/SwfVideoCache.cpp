#include "plugins/swf/SwfVideoCache.h"

CSwfVideoDecoder& CSwfVideoCache::Get(const SwfVideoStream& stream)
{
    Entry& entry = m_entries[&stream];
    if (!entry.decoder)
        entry.decoder = std::make_unique<CSwfVideoDecoder>(stream);
    entry.used = true;
    return *entry.decoder;
}

void CSwfVideoCache::EndFrame()
{
    std::erase_if(m_entries, [](const auto& item) { return !item.second.used; });
    for (auto& [stream, entry] : m_entries)
        entry.used = false;
}
