// Base of the block-oriented digests: buffers input into whole blocks for the
// derived class and turns the finished digest into text. The content hash of
// library files (CMakeCRC32) derives from it; the program and qzthumb use it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CMakeHashAlgorithm {
public:
    virtual ~CMakeHashAlgorithm() = default;
    CMakeHashAlgorithm(const CMakeHashAlgorithm&) = delete;
    CMakeHashAlgorithm& operator=(const CMakeHashAlgorithm&) = delete;

    virtual const char* GetName() const = 0;
    virtual uint32_t GetDigestSize() const = 0;
    // At most kMaxBlockSize bytes.
    virtual uint32_t GetBlockSize() const = 0;
    // Forgets every byte fed in; derived classes reset their state after this part.
    virtual void Reset();
    // Checks the digest against its published test vectors.
    virtual bool SelfTest() = 0;

    void Update(const void* data, uint32_t length);
    // The digest of everything fed in; the object is reset for the next input.
    std::vector<uint8_t> Final();
    // Final() as hexadecimal text, high nibble first.
    std::string GetHexDigest(bool lowerCase);
    // Finishes the digest and compares it byte by byte with the hex text:
    // 0 when equal. A text that does not parse into exactly one digest gives
    // -10000 and leaves the input fed so far untouched.
    int CompareHexDigest(std::string_view hex);
    // Pairs of hex digits (either case) up to the first pair holding anything
    // else, the end of the text or 1024 bytes; an odd trailing digit is dropped.
    static std::vector<uint8_t> ParseHex(std::string_view hex);

    static constexpr uint32_t kMaxBlockSize = 512;
    static constexpr size_t kMaxParsedBytes = 1024;

protected:
    CMakeHashAlgorithm() = default;

    // Runs the largest whole number of blocks of the data into the state and
    // returns how many bytes were left over.
    virtual uint32_t ProcessBlocks(const uint8_t* data, uint32_t length) = 0;
    // Runs the buffered tail into the state and writes GetDigestSize() bytes.
    virtual void Finish(uint8_t* digest) = 0;

    // The tail waiting for a whole block, for Finish().
    const uint8_t* BufferedData() const { return m_buffer; }
    uint32_t BufferedCount() const { return m_bufferedCount; }

private:
    uint32_t m_bufferedCount = 0;
    uint64_t m_totalLength = 0;
    uint8_t m_buffer[kMaxBlockSize] = {};
};
