// Stream descriptions of RIFF files: the BITMAPINFOHEADER and WAVEFORMATEX
// decoders, the DivX and XviD user-data namers and the writers of RIFF, AIFF
// and MPEG program-stream audio entries. Used by the RIFF and MPEG stream
// analysers and by the Matroska, QuickTime, Ogg and ASF analysers.
#pragma once

#include "probe/ProbeInfo.h"
#include "probe/ValueDecoding.h"

#include <cstddef>
#include <cstdint>
#include <string>

struct RiffVideoInfo {
    int32_t width = 0;
    int32_t height = 0;
    uint16_t bitCount = 0;
    std::string codec;
    double frameRate = 0.0;
    uint32_t frameCount = 0;
    double bitRate = 0.0;  // bit/s
};

struct RiffAudioInfo {
    std::string codec;
    double sampleRate = 0.0;  // Hz
    uint16_t bitsPerSample = 0;
    uint16_t channels = 0;
    double bitRate = 0.0;  // bit/s
};

// The 40 bytes of a BITMAPINFOHEADER, little-endian.
struct BitmapInfoHeader {
    uint32_t size = 0;
    int32_t width = 0;
    int32_t height = 0;
    uint16_t planes = 0;
    uint16_t bitCount = 0;
    std::string compression;  // four characters, each NUL a blank
    uint32_t imageSize = 0;
    uint32_t xPelsPerMeter = 0;
    uint32_t yPelsPerMeter = 0;
    uint32_t colorsUsed = 0;
};

// The first 16 bytes of a WAVEFORMATEX, little-endian.
struct WaveFormat {
    uint16_t formatTag = 0;
    uint16_t channels = 0;
    uint32_t samplesPerSec = 0;
    uint32_t avgBytesPerSec = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
};

// Bytes past the end of the view read as zero.
void ParseBitmapInfoHeader(ByteView bytes, BitmapInfoHeader& header);
void ParseWaveFormat(ByteView bytes, WaveFormat& format);

// Names the encoder from the user data of a video frame through CODECS.INI
// "AVI-DIVX" or "AVI-XVID"; true when `name` was written.
bool DescribeDivxUserData(std::string& name, ByteView bytes);
bool DescribeXvidUserData(std::string& name, ByteView bytes);

std::string WriteRiffVideoEntry(const RiffVideoInfo& info, std::size_t limit = kProbeTextSize);
std::string WriteRiffAudioEntry(const RiffAudioInfo& info, std::size_t limit = kProbeTextSize);
std::string WriteAiffAudioEntry(const RiffAudioInfo& info, std::size_t limit = kProbeTextSize);
