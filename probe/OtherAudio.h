// MusePack (format 115), TwinVQ (126), Sun/NeXT AU (104), Standard MIDI files
// (102) and Shockwave Audio (127): one audio entry each, from the sections
// "MUSEPACK", "VQ", "AU" and "MIDI" or the MPEG audio writer. Called by the
// dispatch of GetFileInfo; the parsers and writers are open to the tests.
#pragma once

#include "probe/ProbeInfo.h"

#include <cstddef>
#include <cstdint>
#include <string>

class CProbeReader;

struct MusePackInfo {
    int32_t versionMajor = 0;
    int32_t versionMinor = 0;
    int32_t sampleRate = 0;
    int32_t channels = 2;
    std::string stereoText;
    double bitRate = 0.0;     // bit/s
    double duration = -1.0;   // seconds; -1 without frames
    uint64_t byteCount = 0;   // input: bytes from the header to the end
    bool computeDuration = false;
    std::string error;
};

struct TwinVqInfo {
    int32_t channels = 0;
    int32_t bitRate = 0;  // bit/s
    int32_t sampleRate = 0;
    uint32_t fourth = 0;
    std::string versionText;
    std::string codecName;
    double duration = -1.0;
    std::string error;
    uint64_t byteCount = 0;  // input: the file's size
};

struct AuInfo {
    int32_t sampleRate = 0;
    int32_t channels = 0;
    int32_t bitsPerSample = 0;
    std::string codecName;
    double bitRate = 0.0;  // bit/s
    double duration = -1.0;
    uint64_t dataSize = 0;
    std::string error;
};

// The reader stands where the header begins (behind any ID3v2 tags).
bool ParseMusePackHeader(MusePackInfo& info, CProbeReader& reader);
// The reader stands at offset 0; the chunks are walked up to "DATA".
bool ParseTwinVqHeader(TwinVqInfo& info, CProbeReader& reader);
// The reader stands at offset 0.
bool ParseAuHeader(AuInfo& info, CProbeReader& reader);

std::string WriteMusePackEntry(const MusePackInfo& info, std::size_t maxLen = kProbeTextSize);
std::string WriteTwinVqEntry(const TwinVqInfo& info, std::size_t maxLen = kProbeTextSize);
std::string WriteAuEntry(const AuInfo& info, std::size_t maxLen = kProbeTextSize);

void ProbeMusePack(ProbeInfo& info);
void ProbeTwinVq(ProbeInfo& info);
void ProbeAu(ProbeInfo& info);
void ProbeMidi(ProbeInfo& info);
void ProbeShockwaveAudio(ProbeInfo& info);
