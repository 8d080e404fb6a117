/*
 * Converts between key texts and key values, which hold the key code in the low 16 bits and the
 * modifiers as bits above them. ParseKeyText and FormatKeyText use the same name table, so a named
 * key that is written can be read back. The display text is for showing only: ParseKeyText would
 * take the "+" in "Ctrl+N" for Shift and find no key "CTRLN".
 */
#include "app/keys/KeyText.h"

#include <array>

namespace {

struct KeyName {
    std::string_view name;
    std::uint16_t code;
};

// The order shows outside through GetNamedKeyCodes. The array size has to follow the number of
// entries: too small does not compile, too large adds entries with an empty name and code 0.
constexpr std::array<KeyName, 42> kKeyNames = {{
    {"UP", 0x26},    {"DOWN", 0x28}, {"LEFT", 0x25},  {"RIGHT", 0x27}, {"HOME", 0x24}, {"END", 0x23},
    {"PGUP", 0x21},  {"PGDN", 0x22}, {"ENTER", 0x0D}, {"SPACE", 0x20}, {"TAB", 0x09},  {"ESC", 0x1B},
    {"APPS", 0x5D},  {"BS", 0x08},   {"INS", 0x2D},   {"DELETE", 0x2E}, {"ADD", 0x6B}, {"SUB", 0x6D},
    {"DIV", 0x6F},   {"MUL", 0x6A},  {"F1", 0x70},    {"F2", 0x71},    {"F3", 0x72},   {"F4", 0x73},
    {"F5", 0x74},    {"F6", 0x75},   {"F7", 0x76},    {"F8", 0x77},    {"F9", 0x78},   {"F10", 0x79},
    {"F11", 0x7A},   {"F12", 0x7B},  {"NUM0", 0x60},  {"NUM1", 0x61},  {"NUM2", 0x62}, {"NUM3", 0x63},
    {"NUM4", 0x64},  {"NUM5", 0x65}, {"NUM6", 0x66},  {"NUM7", 0x67},  {"NUM8", 0x68}, {"NUM9", 0x69},
}};

bool IsLetterOrDigit(unsigned c)
{
    // Only capitals count, because small letters have the codes of other keys: "a" is 0x61, which
    // is NUM1. ParseKeyText therefore raises the letters first.
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string KeyName(std::uint16_t code)
{
    if (IsLetterOrDigit(code))
        return std::string(1, static_cast<char>(code));
    for (const auto& entry : kKeyNames) {
        if (entry.code == code)
            return std::string(entry.name);
    }
    return {};
}

}  // namespace

std::uint32_t ParseKeyText(std::string_view text)
{
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && IsSpace(text[first]))
        ++first;
    while (last > first && IsSpace(text[last - 1]))
        --last;

    std::string name;
    std::uint32_t modifiers = 0;
    // Marks are taken out wherever they stand and the rest forms the name. "^!left" gives "LEFT"
    // with 0x20000 and 0x40000, so the result is 0x60025.
    for (char c : text.substr(first, last - first)) {
        if (c == '+')
            modifiers |= kKeyShift;
        else if (c == '^')
            modifiers |= kKeyCtrl;
        else if (c == '!')
            modifiers |= kKeyAlt;
        else
            name += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }

    std::uint32_t code = 0;
    if (name.size() == 1) {
        // Only a letter or digit is its own code; "." or "-" would name unrelated
        // keys (Delete, Insert), so they bind nothing.
        const auto c = static_cast<unsigned char>(name[0]);
        code = IsLetterOrDigit(c) ? c : 0;
    } else {
        for (const auto& entry : kKeyNames) {
            if (entry.name == name) {
                code = entry.code;
                break;
            }
        }
    }
    // An unknown name keeps its modifiers, so the result can be non-zero without a key. Callers
    // test the part under kKeyCodeMask.
    return modifiers | code;
}

std::string FormatKeyText(std::uint32_t key)
{
    std::string text;
    if (key & kKeyShift)
        text += '+';
    if (key & kKeyCtrl)
        text += '^';
    if (key & kKeyAlt)
        text += '!';
    return text + KeyName(static_cast<std::uint16_t>(key & kKeyCodeMask));
}

std::string FormatKeyDisplayText(std::uint32_t key)
{
    std::string text;
    auto add = [&text](const char* word) {
        if (!text.empty())
            text += '+';
        text += word;
    };
    if (key & kKeyShift)
        add("Shift");
    if (key & kKeyCtrl)
        add("Ctrl");
    if (key & kKeyAlt)
        add("Alt");
    if (!text.empty())
        text += '+';
    std::string name = KeyName(static_cast<std::uint16_t>(key & kKeyCodeMask));
    // Starts at 1 to keep the first letter: LEFT becomes "Left", NUM0 "Num0". With Shift and Ctrl,
    // 0x3004E gives "Shift+Ctrl+N".
    for (std::size_t i = 1; i < name.size(); ++i) {
        if (name[i] >= 'A' && name[i] <= 'Z')
            name[i] = static_cast<char>(name[i] - 'A' + 'a');
    }
    return text + name;
}

std::vector<std::uint16_t> GetNamedKeyCodes()
{
    std::vector<std::uint16_t> codes;
    codes.reserve(kKeyNames.size());
    for (const auto& entry : kKeyNames)
        codes.push_back(entry.code);
    return codes;
}
