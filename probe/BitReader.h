// A bounded reader of big-endian bit fields over a byte view: the AAC, AC-3,
// DTS and MPEG stream parsers take header fields from it. Bits past the end of
// the view read as 0, so a short or cut header never reads out of bounds.
#pragma once

#include "probe/ValueDecoding.h"

#include <cstddef>
#include <cstdint>

class CBitReader {
public:
    explicit CBitReader(ByteView bytes, std::size_t bitPosition = 0) : m_bytes(bytes), m_position(bitPosition) {}

    // The next `count` bits (0 to 32), most significant first; advances.
    uint32_t Read(int count);
    // The same without advancing.
    uint32_t Peek(int count) const { return Bits(m_bytes, m_position, count); }
    void Skip(std::size_t count) { m_position += count; }
    std::size_t Position() const { return m_position; }
    void SetPosition(std::size_t bitPosition) { m_position = bitPosition; }

    // `count` bits (0 to 32) from bit `position` of `bytes`, bit 0 being the
    // most significant bit of the first byte.
    static uint32_t Bits(ByteView bytes, std::size_t position, int count);

private:
    ByteView m_bytes;
    std::size_t m_position;
};
