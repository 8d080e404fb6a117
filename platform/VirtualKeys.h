// The key codes the key-map file stores (the old platform's virtual-key codes)
// and the one table between them and Qt's keys. The main view's key filter, the
// find box and the key map translate every key through it.
#pragma once

#include <cstdint>

constexpr std::uint16_t VK_BACK = 0x08;
constexpr std::uint16_t VK_TAB = 0x09;
constexpr std::uint16_t VK_RETURN = 0x0D;
constexpr std::uint16_t VK_SHIFT = 0x10;
constexpr std::uint16_t VK_CONTROL = 0x11;
constexpr std::uint16_t VK_MENU = 0x12;
constexpr std::uint16_t VK_PAUSE = 0x13;
constexpr std::uint16_t VK_CAPITAL = 0x14;
constexpr std::uint16_t VK_ESCAPE = 0x1B;
constexpr std::uint16_t VK_SPACE = 0x20;
constexpr std::uint16_t VK_PRIOR = 0x21;
constexpr std::uint16_t VK_NEXT = 0x22;
constexpr std::uint16_t VK_END = 0x23;
constexpr std::uint16_t VK_HOME = 0x24;
constexpr std::uint16_t VK_LEFT = 0x25;
constexpr std::uint16_t VK_UP = 0x26;
constexpr std::uint16_t VK_RIGHT = 0x27;
constexpr std::uint16_t VK_DOWN = 0x28;
constexpr std::uint16_t VK_SNAPSHOT = 0x2C;
constexpr std::uint16_t VK_INSERT = 0x2D;
constexpr std::uint16_t VK_DELETE = 0x2E;
// '0'..'9' are 0x30..0x39 and 'A'..'Z' 0x41..0x5A.
constexpr std::uint16_t VK_LWIN = 0x5B;
constexpr std::uint16_t VK_APPS = 0x5D;
constexpr std::uint16_t VK_NUMPAD0 = 0x60;   // to VK_NUMPAD9 0x69
constexpr std::uint16_t VK_MULTIPLY = 0x6A;
constexpr std::uint16_t VK_ADD = 0x6B;
constexpr std::uint16_t VK_SUBTRACT = 0x6D;
constexpr std::uint16_t VK_DECIMAL = 0x6E;
constexpr std::uint16_t VK_DIVIDE = 0x6F;
constexpr std::uint16_t VK_F1 = 0x70;        // to VK_F24 0x87
constexpr std::uint16_t VK_F5 = 0x74;
constexpr std::uint16_t VK_NUMLOCK = 0x90;
constexpr std::uint16_t VK_SCROLL = 0x91;
constexpr std::uint16_t VK_OEM_1 = 0xBA;      // ;:
constexpr std::uint16_t VK_OEM_PLUS = 0xBB;   // =+
constexpr std::uint16_t VK_OEM_COMMA = 0xBC;  // ,<
constexpr std::uint16_t VK_OEM_MINUS = 0xBD;  // -_
constexpr std::uint16_t VK_OEM_PERIOD = 0xBE; // .>
constexpr std::uint16_t VK_OEM_2 = 0xBF;      // /?
constexpr std::uint16_t VK_OEM_3 = 0xC0;      // `~
constexpr std::uint16_t VK_OEM_4 = 0xDB;      // [{
constexpr std::uint16_t VK_OEM_5 = 0xDC;      // \|
constexpr std::uint16_t VK_OEM_6 = 0xDD;      // ]}
constexpr std::uint16_t VK_OEM_7 = 0xDE;      // '"

// The code of the physical key that gives the Qt key (Qt::Key), the keypad's
// own codes when `keypad` is set; 0 for a key without one. A shifted symbol
// gives the code of the key it is on (on a US layout "!" is on "1"), so that
// Shift+1 arrives as the code of "1" with Shift, as the key map stores it.
std::uint16_t VirtualKeyFromQtKey(int qtKey, bool keypad);

// The Qt key of a code (the unshifted symbol of its key); 0 for none.
int QtKeyFromVirtualKey(std::uint16_t virtualKey);
