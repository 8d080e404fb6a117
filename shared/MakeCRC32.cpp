/*
 * Computes a CRC-32 byte by byte through a 256-entry table that is built at compile time. The base
 * class's Update drives ProcessBlocks, which moves m_state over whole 64-byte blocks; what is left
 * waits in the base's buffer until Finish runs it through the same Step and inverts the state.
 */
#include "shared/MakeCRC32.h"

#include <array>
#include <string>

namespace {

constexpr std::array<uint32_t, 256> MakeTable()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        // Eight rounds shift one byte out, lowest bit first: i = 128 reaches 1 after seven shifts,
        // so the eighth makes table[128] 0xEDB88320.
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        table[i] = c;
    }
    return table;
}

constexpr std::array<uint32_t, 256> kTable = MakeTable();

inline uint32_t Step(uint32_t state, uint8_t b)
{
    return (state >> 8) ^ kTable[(state ^ b) & 0xFF];
}

} // namespace

CMakeCRC32::CMakeCRC32()
{
    Reset();
}

void CMakeCRC32::Reset()
{
    CMakeHashAlgorithm::Reset();
    m_state = 0xFFFFFFFFu;
}

uint32_t CMakeCRC32::TransformBlocks(const uint8_t* data, uint32_t& state, uint32_t length)
{
    // With length 100, 64 bytes are run and 36 reported as left over for the base to buffer.
    const uint32_t whole = length - length % 64;
    uint32_t s = state;
    for (uint32_t i = 0; i < whole; ++i)
        s = Step(s, data[i]);
    state = s;
    return length % 64;
}

uint32_t CMakeCRC32::ProcessBlocks(const uint8_t* data, uint32_t length)
{
    return TransformBlocks(data, m_state, length);
}

void CMakeCRC32::Finish(uint8_t* digest)
{
    const uint8_t* tail = BufferedData();
    for (uint32_t i = 0; i < BufferedCount(); ++i)
        m_state = Step(m_state, tail[i]);
    const uint32_t crc = m_state ^ 0xFFFFFFFFu;
    // High byte first, so "abc" reads as 352441c2 in hex.
    digest[0] = static_cast<uint8_t>(crc >> 24);
    digest[1] = static_cast<uint8_t>(crc >> 16);
    digest[2] = static_cast<uint8_t>(crc >> 8);
    digest[3] = static_cast<uint8_t>(crc);
}

bool CMakeCRC32::SelfTest()
{
    struct Vector {
        std::string input;
        const char* hex;
    };
    const Vector vectors[] = {
        {"", "00000000"},
        {"abc", "352441c2"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "171a3f5f"},
        {std::string(1000000, 'a'), "dc25bfbc"},
    };
    Reset();
    // CompareHexDigest ends in a reset here, so each vector starts afresh.
    for (const Vector& v : vectors) {
        Update(v.input.data(), static_cast<uint32_t>(v.input.size()));
        if (CompareHexDigest(v.hex) != 0)
            return false;
    }
    return true;
}
