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

// The first 16 bytes of a WAVEFORMATEX, little-endian, and the sub-format of
// a WAVE_FORMAT_EXTENSIBLE (tag 0xFFFE) behind them.
struct WaveFormat {
    uint16_t formatTag = 0;
    uint16_t channels = 0;
    uint32_t samplesPerSec = 0;
    uint32_t avgBytesPerSec = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
    // The format tag that the sub-format GUID carries in its first two bytes;
    // 0 without one.
    uint16_t subFormatTag = 0;
};

inline constexpr uint16_t kWaveFormatExtensible = 0xFFFE;

// Bytes past the end of the view read as zero. The sub-format of an
// extensible format is read when the view holds its 40 bytes, the extra size
// at 16 counts its 22 bytes and the GUID is one of those made from a format
// tag.
void ParseBitmapInfoHeader(ByteView bytes, BitmapInfoHeader& header);
void ParseWaveFormat(ByteView bytes, WaveFormat& format);

// The tag that names the codec: the sub-format's tag of an extensible format,
// otherwise the format tag.
uint16_t WaveCodecTag(const WaveFormat& format);

// Names the encoder from the user data of a video frame through CODECS.INI
// "AVI-DIVX" or "AVI-XVID"; true when `name` was written.
bool DescribeDivxUserData(std::string& name, ByteView bytes);
bool DescribeXvidUserData(std::string& name, ByteView bytes);

std::string WriteRiffVideoEntry(const RiffVideoInfo& info, std::size_t limit = kProbeTextSize);
std::string WriteRiffAudioEntry(const RiffAudioInfo& info, std::size_t limit = kProbeTextSize);
std::string WriteAiffAudioEntry(const RiffAudioInfo& info, std::size_t limit = kProbeTextSize);
