// Flash Video (format 26): the tag walk, the small AMF reader of the script
// tags' metadata and the "FLASHVIDEO" writers. Called by the dispatch of
// GetFileInfo; the AMF readers are open to the tests.
#pragma once

#include "probe/ProbeInfo.h"
#include "probe/ValueDecoding.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct AmfPair {
    std::string key;    // at most 255 bytes
    int type = 0;       // 1 number, 2 text
    double number = 0.0;
    std::string text;   // at most 255 bytes
};

// The metadata pairs of one analysis, kept across script tags. `next` is the
// pair being read: a property name sets its key, the value that follows
// stores it.
struct AmfStore {
    static constexpr std::size_t kMaxPairs = 256;
    std::vector<AmfPair> pairs;
    AmfPair next;
};

// Every reader takes only the bytes left in the script tag and fails (0) when
// a value would run past them; pairs stored before a failure stay.
std::size_t ReadAmfValue(ByteView bytes, AmfStore& store, int depth = 0);
// A property name (u16 length and text) as the next key, then its value; 0
// when the name is empty.
std::size_t ReadAmfProperty(ByteView bytes, AmfStore& store, int depth = 0);
// A u16 or u32 big-endian length and that many bytes copied into `target`;
// 2 or 4 + length, or 0 for an empty text or one past the bytes left.
std::size_t ReadAmfString16(ByteView bytes, std::string& target);
std::size_t ReadAmfString32(ByteView bytes, std::string& target);
// At every place the key name stands (ASCII case ignored), stores a pair under
// that name with the value behind it.
void FindAmfKey(ByteView data, std::string_view key, AmfStore& store);

struct FlvVideoInfo {
    int32_t width = 0;
    int32_t height = 0;
    std::string codecName;
    double frameRate = 0.0;
    double bitRate = 0.0;  // bit/s
    uint16_t avcProfile = 0;
    uint16_t avcLevel = 0;
    std::string profile;
};

struct FlvAudioInfo {
    std::string codecName;
    double sampleRate = 0.0;
    uint16_t bitsPerSample = 0;
    uint16_t channels = 0;
    double bitRate = 0.0;  // bit/s
};

std::string WriteFlvVideoEntry(const FlvVideoInfo& info, std::size_t maxLen = kProbeTextSize);
std::string WriteFlvAudioEntry(const FlvAudioInfo& info, std::size_t maxLen = kProbeTextSize);

void ProbeFlashVideo(ProbeInfo& info);
