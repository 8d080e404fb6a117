/*
 * Collects bit fields from a byte view one bit at a time, with Read advancing a position over the
 * stateless Bits.
 */
#include "probe/BitReader.h"

uint32_t CBitReader::Read(int count)
{
    const uint32_t value = Bits(m_bytes, m_position, count);
    if (count > 0)
        m_position += static_cast<std::size_t>(count);
    return value;
}

uint32_t CBitReader::Bits(ByteView bytes, std::size_t position, int count)
{
    uint32_t value = 0;
    for (int i = 0; i < count && i < 32; ++i) {
        const std::size_t bit = position + static_cast<std::size_t>(i);
        const std::size_t byte = bit / 8;
        uint32_t b = 0;
        // The second test catches a position so large that the addition wrapped round to the
        // front.
        if (byte < bytes.size() && bit >= position)
            b = (bytes[byte] >> (7 - bit % 8)) & 1u;
        value = (value << 1) | b;
    }
    return value;
}
