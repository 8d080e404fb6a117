// DTS core audio in its four packings (14- or 16-bit words, either byte
// order): the frame header rendered from FORMAT.INI section "DTS". The
// analyser of formats 120 to 123; the pieces serve Matroska, MPEG program
// streams and the WAVE payload probe.
#pragma once

#include "probe/ProbeInfo.h"
#include "probe/ValueDecoding.h"

#include <cstddef>
#include <cstdint>
#include <string>

class CProbeReader;

// One DTS stream. The caller zeroes it and sets byteCount and
// computeDuration.
struct DtsInfo {
    std::string channelOrder;
    double channels = 0.0;  // plus 0.1 with the LFE channel
    int32_t sampleRate = 0;  // doubled with the X96 extension
    int32_t bitRate = 0;     // bit/s; 0 when bitRateText is set
    std::string bitRateText;  // "Open", "VBR", "LossLess" or empty
    int32_t bitDepth = 0;
    bool es = false;
    bool xch = false;
    bool x96 = false;
    std::string endian;  // "14BitLE", "14BitBE", "16BitLE" or "16BitBE"
    double duration = 0.0;
    uint64_t byteCount = 0;  // input: bytes from the first frame to the end
    bool computeDuration = false;
    std::string error;
};

// The packing whose sync pattern begins `bytes` ("16BitBE" and so on), or an
// empty text.
std::string DtsPacking(ByteView bytes);

// The first index from `start` at which a sync pattern begins with more than
// 20 bytes of `buffer` from it, or -1.
int64_t FindDtsSync(ByteView buffer, int64_t start);

// The reader stands at a sync pattern; reads 20 bytes. True with the reader
// back where it stood; false leaves it behind the 20 bytes and the reason in
// error.
bool ParseDtsFrameHeader(DtsInfo& info, CProbeReader& reader);
// The same over 20 bytes already in memory.
bool ParseDtsHeaderBytes(DtsInfo& info, ByteView header);

std::string WriteDtsEntry(const DtsInfo& info, std::size_t maxLen = kProbeTextSize);

// The analyser of formats 120 to 123.
void ProbeDts(ProbeInfo& info);
