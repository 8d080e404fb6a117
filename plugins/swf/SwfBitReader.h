// A most-significant-bit-first reader of SWF bit fields over a byte range:
// the stage rectangle, matrices, colour transforms and shape records. The
// range ends at the bytes that exist; bits past it read as zero and mark the
// reader as overrun, so a cut record never reads out of bounds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

class SwfBitReader {
public:
    SwfBitReader() = default;
    explicit SwfBitReader(std::span<const uint8_t> range) { Init(range); }

    // Sets the range and starts at its first bit.
    void Init(std::span<const uint8_t> range);
    // The next `count` bits (0 to 32) as an unsigned number.
    uint32_t ReadBits(int count);
    // The next `count` bits as a two's complement number of that width.
    int32_t ReadSignedBits(int count);
    // The next `count` bits (0 to 32) without advancing.
    uint32_t PeekBits(int count);
    void SkipBits(uint64_t count);
    // Drops the bits up to the next byte boundary; the offset of the next
    // whole byte within the range.
    std::size_t AlignBits();

    uint64_t TotalBitsRead() const { return m_totalBits; }
    // True once a bit past the end of the range was read.
    bool Overrun() const { return m_totalBits > static_cast<uint64_t>(m_range.size()) * 8; }

private:
    void Fill(int count);

    int m_bitsHeld = 0;
    uint64_t m_bitBuffer = 0;  // the held bits, in the low m_bitsHeld bits
    uint64_t m_totalBits = 0;
    std::size_t m_bytePos = 0;  // next byte to load into the buffer
    std::span<const uint8_t> m_range;
};
