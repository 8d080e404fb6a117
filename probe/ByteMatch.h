// Matching and taking short texts inside byte buffers read from media files:
// letter patterns compared without regard to ASCII case, and encoder names
// kept as printable ASCII. Used by the audio and container analysers.
#pragma once

#include "probe/ValueDecoding.h"

#include <cstddef>
#include <string>
#include <string_view>

// True when `pattern` stands at `offset` of `bytes`, ASCII letters compared
// without case; false when the bytes end first.
inline bool MatchNoCase(ByteView bytes, std::size_t offset, std::string_view pattern)
{
    if (offset > bytes.size() || bytes.size() - offset < pattern.size())
        return false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        char c = static_cast<char>(bytes[offset + i]);
        char p = pattern[i];
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        if (p >= 'a' && p <= 'z')
            p = static_cast<char>(p - 'a' + 'A');
        if (c != p)
            return false;
    }
    return true;
}

// Exact comparison of `pattern` at `offset`.
inline bool MatchExact(ByteView bytes, std::size_t offset, std::string_view pattern)
{
    if (offset > bytes.size() || bytes.size() - offset < pattern.size())
        return false;
    for (std::size_t i = 0; i < pattern.size(); ++i)
        if (bytes[offset + i] != static_cast<uint8_t>(pattern[i]))
            return false;
    return true;
}

// Up to `count` bytes from `offset`, ending at the first NUL, with every byte
// that is not printable ASCII left out: encoder names and similar labels.
inline std::string PrintableAscii(ByteView bytes, std::size_t offset, std::size_t count)
{
    std::string text;
    for (std::size_t i = offset; i < bytes.size() && i - offset < count; ++i) {
        const uint8_t b = bytes[i];
        if (b == 0)
            break;
        if (b >= 0x20 && b <= 0x7E)
            text += static_cast<char>(b);
    }
    return text;
}
