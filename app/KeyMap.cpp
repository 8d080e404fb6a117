/*
 * Holds the program's shared key map, whose lookup currently reports any key as unbound.
 */
#include "app/KeyMap.h"

CKeyMap g_keyMap;

bool CKeyMap::Find(std::uint32_t, std::string&, unsigned&) const
{
    return false;
}
