// The lossless audio analysers: FLAC (format 116), Monkey's Audio (114),
// WavPack (124), TTA (119) and OptimFROG (125), each with its header parser
// and its FORMAT.INI writer. The WavPack writer also serves Matroska.
#pragma once

#include "probe/ProbeInfo.h"
#include "probe/RiffStreams.h"
#include "probe/TagInfo.h"
#include "probe/ValueDecoding.h"

#include <cstddef>
#include <cstdint>
#include <string>

class CProbeReader;

struct FlacInfo {
    int32_t sampleRate = 0;
    int32_t channels = 0;
    int32_t bitsPerSample = 0;
    uint64_t totalSamples = 0;  // 36 bits in the file; 0 when unknown
    double bitRate = 0.0;       // bit/s
    int32_t pictureCount = 0;
    int32_t cueSheetCount = 0;
    TagInfo tags;          // filled only from the Vorbis comment block
    double duration = -1.0;  // seconds; -1 when it cannot be told
    uint64_t byteCount = 0;
    bool computeDuration = false;
    std::string error;
};

struct ApeInfo {
    uint16_t version = 0;
    uint32_t sampleRate = 0;
    uint16_t bitsPerSample = 0;
    uint16_t channels = 0;
    double bitRate = 0.0;
    uint32_t totalFrames = 0;
    std::string compressionText;
    double duration = -1.0;
    uint64_t byteCount = 0;
    TagInfo tags;
    bool computeDuration = false;
    std::string error;
};

struct WavPackInfo {
    std::string versionText;  // "4", or "4(Hybrid)" beside a correction file
    bool hybrid = false;
    bool jointStereo = false;
    double bitRate = 0.0;
    WaveFormat waveFormat;
    std::string path;  // input: the file's path, for the correction file
    TagInfo tags;
    double duration = -1.0;
    std::string codecName;
    uint64_t byteCount = 0;
    bool computeDuration = false;
    std::string error;
};

struct TtaInfo {
    int16_t version = 0;  // 1, 2 or 3
    uint16_t format = 0;
    int16_t channels = 0;
    int16_t bitsPerSample = 0;
    uint32_t sampleRate = 0;
    uint32_t dataLength = 0;  // samples
    uint16_t field4 = 0;      // the two words of the version 2 header
    uint16_t field6 = 0;
    uint32_t crc = 0;
    double bitRate = 0.0;
    double duration = -1.0;
    TagInfo tags;
    bool computeDuration = false;
    uint64_t byteCount = 0;
    std::string error;
};

struct OfrInfo {
    std::string streamText;  // "SingleStream", or "DualStream" beside a correction file
    uint16_t bitsPerSample = 0;
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    uint64_t totalSamples = 0;  // all channels counted
    double bitRate = 0.0;
    std::string compressionText;
    std::string speedText;
    std::string path;  // input: the file's path, for the correction file
    double duration = -1.0;
    std::string error;
};

// The correction file of a hybrid file: the name's extension (from the last
// '.' after the last '/') replaced by ".<ext>", or ".<ext>" appended to a
// name without one; with an upper-case extension the upper-case name is tried
// too. True when one of them opens.
bool CorrectionFileOpens(const std::string& path, const std::string& lowerExtension);
// The first candidate name of the above: the lower-case one.
std::string CorrectionFilePath(const std::string& path, const std::string& lowerExtension);

// The readers stand at the format's header (behind leading ID3v2 tags).
bool ParseFlacMetadata(FlacInfo& info, CProbeReader& reader);
bool ParseApeHeader(ApeInfo& info, CProbeReader& reader);
bool ParseWavPackBlocks(WavPackInfo& info, CProbeReader& reader);
bool ParseTtaHeader(ByteView header, TtaInfo& info);
bool ParseOfrBlocks(OfrInfo& info, CProbeReader& reader);

std::string WriteFlacEntry(const FlacInfo& info, std::size_t maxLen = kProbeTextSize);
std::string WriteApeEntry(const ApeInfo& info, std::size_t maxLen = kProbeTextSize);
std::string WriteWavPackEntry(const WavPackInfo& info, std::size_t maxLen = kProbeTextSize);
std::string WriteTtaEntry(const TtaInfo& info, std::size_t maxLen = kProbeTextSize);
std::string WriteOfrEntry(const OfrInfo& info, std::size_t maxLen = kProbeTextSize);

void ProbeFlac(ProbeInfo& info);
void ProbeMonkeysAudio(ProbeInfo& info);
void ProbeWavPack(ProbeInfo& info);
void ProbeTta(ProbeInfo& info);
void ProbeOptimFrog(ProbeInfo& info);
