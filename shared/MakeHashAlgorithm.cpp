/*
 * Cuts input of any length into the blocks a derived digest works on and turns the result into
 * bytes or hex text. Update hands whole blocks to ProcessBlocks and keeps the remainder in
 * m_buffer, which later input fills up or Finish consumes. Both hex methods take their digest
 * through Final, which resets the object.
 */
#include "shared/MakeHashAlgorithm.h"

#include "shared/TextConvert.h"

#include <cassert>
#include <cstring>

void CMakeHashAlgorithm::Reset()
{
    m_bufferedCount = 0;
    m_totalLength = 0;
}

void CMakeHashAlgorithm::Update(const void* data, uint32_t length)
{
    if (length == 0)
        return;
    const uint32_t blockSize = GetBlockSize();
    assert(blockSize > 0 && blockSize <= kMaxBlockSize);
    auto bytes = static_cast<const uint8_t*>(data);
    m_totalLength += length;

    // Buffered bytes must go first to keep the input in order. With 64-byte blocks, 60 buffered
    // and 10 arriving, 4 complete the block and 6 go on below.
    if (m_bufferedCount > 0) {
        if (m_bufferedCount + length < blockSize) {
            std::memcpy(m_buffer + m_bufferedCount, bytes, length);
            m_bufferedCount += length;
            return;
        }
        const uint32_t fill = blockSize - m_bufferedCount;
        std::memcpy(m_buffer + m_bufferedCount, bytes, fill);
        ProcessBlocks(m_buffer, blockSize);
        m_bufferedCount = 0;
        bytes += fill;
        length -= fill;
        if (length == 0)
            return;
    }

    const uint32_t tail = ProcessBlocks(bytes, length);
    if (tail > 0) {
        // The tail is shorter than one block, so it fits the buffer, which is empty at this point.
        std::memcpy(m_buffer, bytes + (length - tail), tail);
        m_bufferedCount = tail;
    }
}

std::vector<uint8_t> CMakeHashAlgorithm::Final()
{
    std::vector<uint8_t> digest(GetDigestSize());
    Finish(digest.data());
    // The virtual call clears the derived state too.
    Reset();
    return digest;
}

std::string CMakeHashAlgorithm::GetHexDigest(bool lowerCase)
{
    const char* digits = lowerCase ? "0123456789abcdef" : "0123456789ABCDEF";
    std::string text;
    for (uint8_t b : Final()) {
        text += digits[b >> 4];
        text += digits[b & 0x0F];
    }
    return text;
}

int CMakeHashAlgorithm::CompareHexDigest(std::string_view hex)
{
    const std::vector<uint8_t> expected = ParseHex(hex);
    if (expected.size() != GetDigestSize())
        return -10000;
    const std::vector<uint8_t> digest = Final();
    return std::memcmp(digest.data(), expected.data(), digest.size());
}

std::vector<uint8_t> CMakeHashAlgorithm::ParseHex(std::string_view hex)
{
    std::vector<uint8_t> bytes;
    // Comparing i + 1 keeps hex[i + 1] in range: "abc" yields the single byte 0xab.
    for (size_t i = 0; i + 1 < hex.size() && bytes.size() < kMaxParsedBytes; i += 2) {
        const int high = HexDigitValue(hex[i]);
        const int low = HexDigitValue(hex[i + 1]);
        if (high < 0 || low < 0)
            break;
        bytes.push_back(static_cast<uint8_t>(high << 4 | low));
    }
    return bytes;
}
