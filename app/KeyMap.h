// The key map: which key runs which built-in command or script. The main view's
// key filter asks it through Find. No key is bound yet; the key-map file and its
// defaults come with the main window.
#pragma once

#include <cstdint>
#include <string>

class CKeyMap {
public:
    // `key` is a virtual-key code plus 0x10000 Shift, 0x20000 Ctrl, 0x40000 Alt.
    // True for a bound key, with its command id (not 0) or its script text.
    bool Find(std::uint32_t key, std::string& script, unsigned& commandId) const;
};

// The program's key map.
extern CKeyMap g_keyMap;
