// Dolby AC-3: the synchronisation information and the start of the bit-stream
// information of the first frame, rendered from FORMAT.INI section "AC3". The
// analyser of format 113; the pieces serve Matroska, MPEG program streams and
// the WAVE payload probe.
#pragma once

#include "probe/ProbeInfo.h"
#include "probe/ValueDecoding.h"

#include <cstddef>
#include <cstdint>
#include <string>

class CProbeReader;

// One AC-3 stream. The caller zeroes it and sets byteCount and
// computeDuration.
struct Ac3Info {
    int32_t sampleRate = 0;
    double channels = 0.0;  // plus 0.1 with the LFE channel
    std::string serviceType;
    std::string channelConfig;
    std::string channelOrder;
    int32_t bitRate = 0;  // bit/s
    double duration = 0.0;
    uint64_t byteCount = 0;  // input: bytes from the first frame to the end
    bool computeDuration = false;
    std::string error;
};

// The first index from `start` of the sync word 0B 77 with at least six bytes
// of `buffer` from it, or -1.
int64_t FindAc3Sync(ByteView buffer, int64_t start);

// The reader stands at a sync word; reads 16 bytes without advancing. False
// leaves the reason in error.
bool ParseAc3SyncInfo(Ac3Info& info, CProbeReader& reader);
// The same over bytes already in memory.
bool ParseAc3SyncBytes(Ac3Info& info, ByteView frame);

// The three bytes of the AC-3 specific box ("dac3") of an MP4 sample entry:
// sample rate, nominal bit rate, service type and channel layout. False, with
// the record untouched, when the box is short or holds a value outside the
// tables.
bool ParseAc3SpecificBox(Ac3Info& info, ByteView payload);

std::string WriteAc3Entry(const Ac3Info& info, std::size_t maxLen = kProbeTextSize);

// The analyser of format 113.
void ProbeAc3(ProbeInfo& info);
