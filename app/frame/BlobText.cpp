/*
 * Shifts the bytes by an offset chosen to make the three forbidden values rare and writes those
 * that remain as two-byte escapes; decoding reads the offset back and undoes both. The offset byte
 * itself may be neither 0x00 nor 0x27, which both directions enforce.
 */
#include "app/frame/BlobText.h"

#include <array>

std::string EncodeBlobText(const std::string& bytes)
{
    std::array<std::size_t, 256> count{};
    for (unsigned char c : bytes)
        ++count[c];
    // The offset that leaves the fewest bytes needing an escape.
    int offset = 1;
    // One more than the highest possible sum, so the first candidate is sure to replace it.
    std::size_t least = bytes.size() + 1;
    for (int i = 1; i < 256; ++i) {
        if (i == 0x27)
            continue;
        // Counts the bytes that would become 0x00, 0x01 and 0x27. The mask wraps: with offset 255
        // a byte 0x00 becomes 0x01.
        const std::size_t sum = count[static_cast<std::size_t>(i)] + count[static_cast<std::size_t>((i + 1) & 0xFF)] +
                                count[static_cast<std::size_t>((i + 0x27) & 0xFF)];
        if (sum < least) {
            least = sum;
            offset = i;
            if (sum == 0)
                break;
        }
    }
    std::string text;
    // The exact length: one character per byte, one more per escape, and the offset.
    text.reserve(bytes.size() + least + 1);
    text += static_cast<char>(offset);
    for (unsigned char c : bytes) {
        const auto x = static_cast<unsigned char>(c - offset);
        if (x == 0x00)
            text += "\x01\x01";
        else if (x == 0x01)
            text += "\x01\x02";
        else if (x == 0x27)
            text += "\x01\x03";
        else
            text += static_cast<char>(x);
    }
    return text;
}

bool DecodeBlobText(const std::string& text, std::string& bytes, std::string& error)
{
    error = "Cannot decode binary";
    if (text.empty())
        return false;
    const auto offset = static_cast<unsigned char>(text[0]);
    if (offset == 0x00 || offset == 0x27)
        return false;
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 1; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c == 0x00 || c == 0x27)
            return false;
        if (c == 0x01) {
            if (++i >= text.size())
                return false;
            const auto escaped = static_cast<unsigned char>(text[i]);
            if (escaped == 0x01)
                c = 0x00;
            else if (escaped == 0x02)
                c = 0x01;
            else if (escaped == 0x03)
                c = 0x27;
            else
                return false;
        }
        // With offset 5 a stored 0x3C gives back 0x41.
        out += static_cast<char>(static_cast<unsigned char>(c + offset));
    }
    // The caller's bytes change only after the whole text has decoded.
    bytes = std::move(out);
    error.clear();
    return true;
}
