/*
 * Keeps, for each id, its definitions and frees in one list and searches that by halves, so calls
 * to Define and Free for an id must come in rising position order.
 */
#include "plugins/swf/SwfDictionary.h"

#include <algorithm>

void CSwfDictionary::Define(uint16_t id, uint32_t position, const SwfCharacter* character)
{
    m_entries[id].push_back({position, character});
}

void CSwfDictionary::Free(uint16_t id, uint32_t position)
{
    // Freeing an id that was never defined adds no list for it.
    auto it = m_entries.find(id);
    if (it != m_entries.end())
        it->second.push_back({position, nullptr});
}

const SwfCharacter* CSwfDictionary::Find(uint16_t id, uint32_t position) const
{
    const auto it = m_entries.find(id);
    if (it == m_entries.end())
        return nullptr;
    const auto& entries = it->second;
    // Entries were added in tag order: the last one at or before `position`.
    const auto after = std::upper_bound(entries.begin(), entries.end(), position,
                                        [](uint32_t p, const Entry& e) { return p < e.position; });
    if (after == entries.begin())
        return nullptr;
    // With entries at 5 and 9, position 7 gives the one at 5.
    return std::prev(after)->character;
}
