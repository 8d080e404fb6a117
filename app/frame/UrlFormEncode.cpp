/*
 * Encodes text byte by byte for a form query, so a UTF-8 character outside ASCII becomes several
 * escapes.
 */
#include "app/frame/UrlFormEncode.h"

namespace {

bool IsKept(unsigned char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    switch (c) {
    case '!':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '-':
    case '.':
    case '/':
    case ':':
    case '_':
    case '~':
        return true;
    default:
        return false;
    }
}

}  // namespace

std::string UrlFormEncode(std::string_view text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string encoded;
    // Room for the worst case, three characters per byte.
    encoded.reserve(text.size() * 3);
    for (const char byte : text) {
        // Unsigned, since a negative char would give a negative index below. 0xE3 splits into 14
        // and 3 and becomes "%e3".
        const auto c = static_cast<unsigned char>(byte);
        if (IsKept(c)) {
            encoded += byte;
        } else if (c == ' ') {
            encoded += '+';
        } else {
            encoded += '%';
            encoded += kHex[c >> 4];
            encoded += kHex[c & 0x0F];
        }
    }
    return encoded;
}
