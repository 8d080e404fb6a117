// RealMedia files (format 19) and bare RealAudio files (118): the chunk walk,
// the RealVideo and RealAudio stream headers and the "REAL" writers. The
// header parsers and writers also describe Matroska's V_REAL and A_REAL
// tracks.
#pragma once

#include "probe/ProbeInfo.h"
#include "probe/ValueDecoding.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct RealVideoInfo {
    uint32_t bitRate = 0;  // bit/s, set by the caller
    uint32_t headerSize = 0;
    std::string tag;     // "VIDO"
    std::string fourCc;  // "RV40"
    uint16_t values[13] = {};  // type-specific offsets 12 to 36
    std::string codecName;  // set by the caller

    uint16_t Width() const { return values[0]; }
    uint16_t Height() const { return values[1]; }
    uint16_t BitDepth() const { return values[2]; }
    uint16_t FrameRate() const { return values[5]; }  // whole frames per second
};

struct RealAudioInfo {
    double bitRate = 0.0;   // bit/s, set by the caller
    std::string codecName;  // set by the caller
    uint16_t version = 0;
    std::string signature;  // ".ra4", ".ra5"
    uint32_t bitsPerSample = 0;
    uint32_t sampleRate = 0;
    uint32_t headerSize = 0;
    uint16_t channels = 0;
    uint32_t bytesPerMinute = 0;
    uint32_t dataSize = 0;
    std::vector<uint8_t> header;  // version 3: up to 256 bytes of the header
    std::string fourCc;           // empty for the lossless header
    bool lossless = false;
    uint16_t flavour = 0;
    uint32_t codedFrameSize = 0;
    uint16_t subPacketHeight = 0;
    uint16_t frameSize = 0;
    uint16_t subPacketSize = 0;
    std::string interleaver;
};

// Type-specific data of a RealVideo stream; bytes past the view read zero.
void ParseRealVideoHeader(ByteView data, RealVideoInfo& info);
// A RealAudio header of version 3, 4 or 5, or a lossless header; false for
// anything else. Fields past the view read zero.
bool ParseRealAudioHeader(ByteView data, RealAudioInfo& info);

std::string WriteRealVideoEntry(const RealVideoInfo& info, std::size_t maxLen = kProbeTextSize);
std::string WriteRealAudioEntry(const RealAudioInfo& info, std::size_t maxLen = kProbeTextSize);

// The analysers of formats 19 and 118.
void ProbeRealMedia(ProbeInfo& info);
void ProbeRealAudio(ProbeInfo& info);
