/*
 * Serves bit fields from a 64-bit buffer that Fill tops up byte by byte. PeekBits extracts,
 * ReadBits peeks and then consumes, and the signed, skip and align calls go through ReadBits.
 * Overrun and offsets follow the bits consumed, not the bytes loaded, so peeking past the end
 * marks nothing.
 */
#include "plugins/swf/SwfBitReader.h"

#include <cassert>

void SwfBitReader::Init(std::span<const uint8_t> range)
{
    m_range = range;
    m_bitsHeld = 0;
    m_bitBuffer = 0;
    m_totalBits = 0;
    m_bytePos = 0;
}

void SwfBitReader::Fill(int count)
{
    // Loads whole bytes until `count` bits are held; past the range, zeros.
    while (m_bitsHeld < count) {
        const uint8_t byte = m_bytePos < m_range.size() ? m_range[m_bytePos] : 0;
        ++m_bytePos;
        // A load starts with at most 31 bits held, so the buffer never passes 39 of its 64 bits.
        m_bitBuffer = (m_bitBuffer << 8) | byte;
        m_bitsHeld += 8;
    }
}

uint32_t SwfBitReader::PeekBits(int count)
{
    assert(count >= 0 && count <= 32);
    if (count <= 0)
        return 0;
    Fill(count);
    return static_cast<uint32_t>((m_bitBuffer >> (m_bitsHeld - count)) & ((uint64_t{1} << count) - 1));
}

uint32_t SwfBitReader::ReadBits(int count)
{
    const uint32_t value = PeekBits(count);
    if (count > 0) {
        m_bitsHeld -= count;
        m_bitBuffer &= (uint64_t{1} << m_bitsHeld) - 1;
        m_totalBits += static_cast<uint64_t>(count);
    }
    return value;
}

int32_t SwfBitReader::ReadSignedBits(int count)
{
    const uint32_t value = ReadBits(count);
    if (count <= 0 || count > 32)
        return 0;
    // A set top bit means negative: 5 bits holding 30 give 30 - 32 = -2.
    if (count < 32 && (value & (uint32_t{1} << (count - 1))) != 0)
        return static_cast<int32_t>(static_cast<int64_t>(value) - (int64_t{1} << count));
    return static_cast<int32_t>(value);
}

void SwfBitReader::SkipBits(uint64_t count)
{
    if (count <= static_cast<uint64_t>(m_bitsHeld)) {
        ReadBits(static_cast<int>(count));
        return;
    }
    count -= static_cast<uint64_t>(m_bitsHeld);
    m_totalBits += static_cast<uint64_t>(m_bitsHeld);
    m_bitsHeld = 0;
    m_bitBuffer = 0;
    // Whole bytes are stepped over, never looped through; a skip far past the
    // end stops one byte past it, which still reads as overrun.
    const uint64_t bytes = count / 8;
    // Bytes to one past the end: 7 for a range of 10 at position 4, and 1 at or past the end.
    const uint64_t left = m_range.size() + 1 - (m_bytePos < m_range.size() ? m_bytePos : m_range.size());
    const uint64_t step = bytes < left ? bytes : left;
    m_bytePos += static_cast<std::size_t>(step);
    m_totalBits += step * 8;
    if (step < bytes)
        return;
    ReadBits(static_cast<int>(count % 8));
}

std::size_t SwfBitReader::AlignBits()
{
    // Loads are whole bytes, so 13 held bits mean 5 are left of the current byte.
    ReadBits(m_bitsHeld % 8);
    return static_cast<std::size_t>(m_totalBits / 8);
}
