// Windows Media files (formats 18 and 112): the walk of the ASF header
// objects, the stream, extended stream and codec-list entries, and the
// "WINDOWSMEDIA" writers. Called by the dispatch of GetFileInfo.
#pragma once

#include "probe/ProbeInfo.h"
#include "probe/RiffStreams.h"
#include "probe/ValueDecoding.h"

#include <cstddef>
#include <cstdint>
#include <string>

class CProbeReader;

struct AsfStreamEntry {
    std::string type;  // the stream type GUID text
    uint32_t number = 0;
    bool video = false;
    BitmapInfoHeader bitmap;
    WaveFormat wave;
};

struct AsfExtStreamEntry {
    uint32_t number = 0;
    double dataBitRate = 0.0;  // bit/s
    double frameRate = 0.0;
};

struct AsfCodecEntry {
    uint16_t type = 0;  // 1 video, 2 audio
    uint16_t nameLength = 0;
    std::string name;
};

struct AsfVideoInfo {
    int32_t width = 0;
    int32_t height = 0;
    uint16_t bitDepth = 0;
    std::string codecName;
    double frameRate = 0.0;
    double bitRate = 0.0;  // bit/s
};

struct AsfAudioInfo {
    std::string codecName;
    double sampleRate = 0.0;
    uint16_t bitsPerSample = 0;
    uint16_t channels = 0;
    double bitRate = 0.0;  // bit/s
};

// True for a video or audio stream, whose entry is then filled.
bool ParseAsfStreamProperties(ByteView body, AsfStreamEntry& entry);
// Walks the header objects from the reader's position to the data object and
// writes the entries, the container and the length into the record.
void WalkAsfHeader(CProbeReader& reader, ProbeInfo& record);

std::string WriteAsfVideoEntry(const AsfVideoInfo& info, std::size_t maxLen = kProbeTextSize);
std::string WriteAsfAudioEntry(const AsfAudioInfo& info, std::size_t maxLen = kProbeTextSize);

void ProbeWindowsMedia(ProbeInfo& info);
