// Character ids over the course of a movie. An id may be defined, freed and
// defined again (a video stores every picture under one id), so a lookup
// names the tag position it is made from and finds the definition in force
// there.
#pragma once

#include "plugins/swf/SwfTimeline.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

class CSwfDictionary {
public:
    void Define(uint16_t id, uint32_t position, const SwfCharacter* character);
    void Free(uint16_t id, uint32_t position);
    // The definition of `id` in force at tag `position`; null when none is.
    const SwfCharacter* Find(uint16_t id, uint32_t position) const;

private:
    struct Entry {
        uint32_t position;
        const SwfCharacter* character;  // null: freed
    };
    std::unordered_map<uint16_t, std::vector<Entry>> m_entries;  // by position
};
