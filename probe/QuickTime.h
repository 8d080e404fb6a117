// QuickTime movies (format 20) and ISO/MP4 files (21): the atom walks, the
// sample descriptions with their elementary-stream and AVC configurations, the
// profile tables and the "QUICKTIME" and "MPEG4" writers. The sample-entry
// parser, the AVC profile text and the writers also serve Matroska and Flash
// Video.
#pragma once

#include "probe/ProbeInfo.h"
#include "probe/TagInfo.h"
#include "probe/ValueDecoding.h"

#include <cstddef>
#include <cstdint>
#include <string>

class CProbeReader;

struct QtVideoInfo {
    int32_t width = 0;
    int32_t height = 0;
    int16_t depth = 0;
    std::string codecName;
    std::string profile;  // AVC or MPEG-4 Visual profile; empty otherwise
    double frameRate = 0.0;
    int32_t frameCount = 0;
    double bitRate = 0.0;  // bit/s
};

struct QtAudioInfo {
    std::string codecName;
    double sampleRate = 0.0;  // Hz
    int16_t sampleSize = 0;   // bits
    int16_t channels = 0;
    double bitRate = 0.0;  // bit/s
    int16_t compressionId = 0;
    int16_t packetSize = 0;
};

struct QtTrackInfo {
    uint64_t trakSize = 0;
    uint64_t trakPos = 0;
    int32_t sampleCount = 0;  // sum of the stts sample counts
    std::string handler;      // subtype of the first hdlr: "vide", "soun", "mpeg", ...
    QtVideoInfo video;
    QtAudioInfo audio;
    std::string payloadEntry;  // a finished audio entry of a nested parser
    uint64_t firstChunkOffset = 0;
    int32_t firstSampleSize = 0;
    uint64_t totalBytes = 0;  // sum of the stsz sample sizes
    double bitRate = 0.0;     // bit/s over the movie's duration
    double frameRate = 0.0;   // samples per second of the movie's duration
};

inline constexpr int kQtMaxTracks = 10;

struct QtMovieInfo {
    bool compressedHeader = false;
    uint64_t moovSize = 0;
    uint64_t moovPos = 0;
    bool mdatSeen = false;
    uint64_t mdatSize = 0;
    uint64_t mdatPos = 0;
    QtTrackInfo tracks[kQtMaxTracks];
    int32_t trackCount = 0;
    TagInfo tags;
    std::string majorBrand;  // four characters, empty without ftyp
    double movieDuration = 0.0;  // seconds
};

enum class QtSampleKind { Video = 0, Sound = 1 };

// Fills the track's video or sound description from a whole stsd atom (header
// included). With a reader, the track's first sample may be read for the
// payload probe.
void ParseQtSampleDescription(ByteView stsd, QtSampleKind kind, QtTrackInfo& track, CProbeReader* reader);
// The payload of an esds box (version and flags first).
void ParseEsDescriptor(ByteView payload, QtSampleKind kind, QtTrackInfo& track, CProbeReader* reader);
// Sets the video profile from an avcC payload; a payload shorter than four
// bytes reads zeros.
void DescribeAvcConfig(ByteView payload, QtTrackInfo& track);

// "High@4.1" for profile_idc 100 and level_idc 41.
std::string AvcProfileLevelName(int profileIdc, int levelIdc);
// "Adv Simple@L5" for profile_and_level_indication 0xF5.
std::string MpegVisualProfileName(int indication);

std::string WriteQtVideoEntry(const QtVideoInfo& info, std::size_t maxLen = kProbeTextSize);
std::string WriteQtAudioEntry(const QtAudioInfo& info, std::size_t maxLen = kProbeTextSize);

// The analyser of formats 20 and 21.
void ProbeQuickTime(ProbeInfo& info);
