// A bounded reader of little-endian values over a byte view: every SWF tag,
// style array and bitmap header is read through one. Reading past the end
// gives zeros and turns ok() false; a length taken from the file becomes a
// sub-view only when that many bytes are left.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

using SwfBytes = std::span<const uint8_t>;

class SwfByteReader {
public:
    explicit SwfByteReader(SwfBytes data) : m_data(data) {}

    uint8_t u8()
    {
        if (m_pos >= m_data.size())
            return Fail(), 0;
        return m_data[m_pos++];
    }
    uint16_t u16()
    {
        const uint16_t lo = u8();
        return static_cast<uint16_t>(lo | (u8() << 8));
    }
    uint32_t u32()
    {
        const uint32_t lo = u16();
        return lo | (static_cast<uint32_t>(u16()) << 16);
    }
    // The next `n` bytes as a sub-view; empty (and not ok) when fewer are left.
    SwfBytes take(std::size_t n)
    {
        if (n > remaining()) {
            Fail();
            m_pos = m_data.size();
            return {};
        }
        const SwfBytes part = m_data.subspan(m_pos, n);
        m_pos += n;
        return part;
    }
    void skip(std::size_t n) { take(n); }
    // A zero-terminated text without its zero; when no zero is left, what
    // there was (and not ok).
    std::string text()
    {
        const std::size_t start = m_pos;
        const bool ended = skipText();
        const std::size_t end = ended ? m_pos - 1 : m_pos;
        return std::string(reinterpret_cast<const char*>(m_data.data()) + start, end - start);
    }
    // Skips a zero-terminated text; false (and not ok) when no zero is left.
    bool skipText()
    {
        while (m_pos < m_data.size()) {
            if (m_data[m_pos++] == 0)
                return true;
        }
        Fail();
        return false;
    }

    std::size_t remaining() const { return m_data.size() - m_pos; }
    std::size_t position() const { return m_pos; }
    SwfBytes rest() const { return m_data.subspan(m_pos); }
    bool ok() const { return m_ok; }
    // Marks the reader as run out, for records that found their own fault.
    void Fail() { m_ok = false; }

private:
    SwfBytes m_data;
    std::size_t m_pos = 0;
    bool m_ok = true;
};
