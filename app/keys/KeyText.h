// The key text notation of key-map files ("^N", "!LEFT", "+F5") and the display
// text of menus ("Ctrl+N"). The key map, the frame's menus and the key
// customisation read and write keys through these.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

constexpr std::uint32_t kKeyShift = 0x10000;
constexpr std::uint32_t kKeyCtrl = 0x20000;
constexpr std::uint32_t kKeyAlt = 0x40000;
constexpr std::uint32_t kKeyCodeMask = 0xFFFF;

// The key value of a key text: marks anywhere, letter case and surrounding
// blanks ignored. A name that is no letter, digit or known key gives code 0.
std::uint32_t ParseKeyText(std::string_view text);
// "+", "^", "!" for the modifiers, then the key's name ("" for a code without one).
std::string FormatKeyText(std::uint32_t key);
// "Shift+Ctrl+Alt+" as set, then the name with all but its first letter lowered.
std::string FormatKeyDisplayText(std::uint32_t key);
// The codes of the named keys ("UP", "DOWN", ... "NUM9"), in the order of the
// name table; the key customisation lists them so.
std::vector<std::uint16_t> GetNamedKeyCodes();
