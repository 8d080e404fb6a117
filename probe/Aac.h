// MPEG-2 and MPEG-4 AAC: raw files of ADTS frames or with an ADIF header
// (format 117), the first ADTS header of streams inside MPEG program and
// transport streams, and the AudioSpecificConfig of Matroska and MP4 files;
// each rendered from FORMAT.INI section "AAC".
#pragma once

#include "probe/ProbeInfo.h"
#include "probe/ValueDecoding.h"

#include <cstddef>
#include <cstdint>
#include <string>

class CProbeReader;

// One AAC stream. The caller zeroes it and sets countFrames and byteCount.
struct AacInfo {
    std::string format;  // "ADTS", "ADIF" or empty after an AudioSpecificConfig
    int32_t sampleRate = 0;
    double channels = 0.0;  // 5.1 and 7.1 for the layouts with LFE
    std::string channelConfig;
    std::string channelOrder;
    double bitRate = 0.0;  // bit/s; 0 when not known
    uint32_t avgBitRate = 0;
    uint32_t maxBitRate = 0;
    bool sbr = false;
    bool ps = false;
    int32_t frameCount = 0;
    std::string profile;  // at most 19 characters
    int32_t objectType = 0;
    double duration = 0.0;
    bool countFrames = false;  // input: walk every ADTS frame
    uint64_t byteCount = 0;    // input: where the stream ends in the file
    std::string error;         // a non-empty error is written instead of a description
};

// 96000 Hz down to 7350 Hz for indexes 0 to 12; 0 for any other index.
int32_t AacSampleRateFromIndex(int index);
// The profile text of an audio object type.
std::string AacProfileName(int objectType);
// Fills channelConfig, channelOrder and channels from a channel configuration.
void AacChannelConfig(int configuration, AacInfo& info);

// The reader stands at an ADTS header and is back there on return. Without
// countFrames only the first header is decoded.
bool ParseAdtsStream(AacInfo& info, CProbeReader& reader);
// The reader stands at "ADIF"; it is back there on success.
bool ParseAdifHeader(AacInfo& info, CProbeReader& reader);
void ParseAacAudioSpecificConfig(ByteView config, AacInfo& info);

std::string WriteAacEntry(const AacInfo& info, std::size_t maxLen = kProbeTextSize);

// The analyser of format 117.
void ProbeAac(ProbeInfo& info);
