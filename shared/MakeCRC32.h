// CRC-32 (the one of zip and PNG) as a CMakeHashAlgorithm. The content hash of
// a library file is this digest of its first bytes (see FileHash.h).
#pragma once

#include "shared/MakeHashAlgorithm.h"

class CMakeCRC32 : public CMakeHashAlgorithm {
public:
    CMakeCRC32();

    const char* GetName() const override { return "CRC32"; }
    uint32_t GetDigestSize() const override { return 4; }
    uint32_t GetBlockSize() const override { return 64; }
    void Reset() override;
    bool SelfTest() override;

protected:
    uint32_t ProcessBlocks(const uint8_t* data, uint32_t length) override;
    void Finish(uint8_t* digest) override;

private:
    // The state is a parameter so that the same loop can run on a copy.
    static uint32_t TransformBlocks(const uint8_t* data, uint32_t& state, uint32_t length);

    uint32_t m_state = 0xFFFFFFFFu;
};
