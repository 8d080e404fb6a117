// Ogg files (formats 15, 109, 110, 111): the page walks that find every
// logical stream and its last granule position, the Vorbis, Theora, Speex and
// OGM stream headers, the comment scan and the "OGG" writers. The Vorbis and
// Theora pieces also serve Matroska and MP4, the comment scan FLAC.
#pragma once

#include "probe/ProbeInfo.h"
#include "probe/TagInfo.h"
#include "probe/ValueDecoding.h"

#include <cstddef>
#include <cstdint>
#include <string>

class CProbeReader;

struct OggPageHeader {
    uint64_t pageStart = 0;
    uint32_t version = 0;
    bool continued = false;
    bool firstPage = false;
    bool lastPage = false;
    uint64_t granule = 0;
    uint32_t serial = 0;
    uint32_t sequence = 0;
    uint32_t crc = 0;
    uint32_t segmentCount = 0;
    uint32_t bodySize = 0;
    uint64_t bodyStart = 0;
    uint64_t nextPage = 0;
    uint32_t lacing[255] = {};
};

inline constexpr int kOggMaxStreams = 16;

struct OggStreamSlot {
    uint32_t serial = 0;
    uint64_t firstPos = 0;  // body of the stream's first page; 0: not found
    uint32_t firstSize = 0;
    uint64_t secondPos = 0;  // body of its second page; 0: not found
    uint32_t secondSize = 0;
    uint64_t granule = 0;
};

struct OggStreamTable {
    OggStreamSlot slots[kOggMaxStreams];
    int count = 0;
};

// The granule position that marks a page on which no packet ends.
inline constexpr uint64_t kOggNoGranule = ~uint64_t{0};

struct VorbisIdHeader {
    int channels = 0;
    uint32_t sampleRate = 0;
    double maxBitRate = 0.0;
    double nominalBitRate = 0.0;
    double minBitRate = 0.0;
    double meanBitRate = 0.0;
    std::string bitRateMode;  // "VBR", "QB", "CBR" or "ABR"
};

struct TheoraIdHeader {
    int major = 0;
    int minor = 0;
    int revision = 0;
    uint32_t width = 0;   // picture size
    uint32_t height = 0;
    uint32_t frameRateNumerator = 0;
    uint32_t frameRateDenominator = 0;
    uint32_t aspectNumerator = 0;
    uint32_t aspectDenominator = 0;
    uint32_t nominalBitRate = 0;
    int granuleShift = 0;
    uint64_t frameCount = 0;  // set by the caller
};

struct SpeexHeader {
    std::string versionText;
    uint32_t versionId = 0;
    uint32_t headerSize = 0;
    uint32_t rate = 0;
    uint32_t mode = 0;
    uint32_t modeBitstreamVersion = 0;
    uint32_t channels = 0;
    int32_t bitRate = 0;  // bit/s; -1 in the file when not given
    uint32_t frameSize = 0;
    bool vbr = false;
    uint32_t framesPerPacket = 0;
    uint32_t extraHeaders = 0;
    std::string modeName;  // "Narrow", "Wide", "Ultra-wide" or empty
};

struct OgmVideoHeader {
    std::string subtype;  // four characters, NUL bytes as blanks
    uint32_t size = 0;
    uint64_t timeUnit = 0;  // 100 ns units per frame
    uint64_t samplesPerUnit = 0;
    uint32_t defaultLength = 0;
    uint32_t bufferSize = 0;
    uint16_t bitsPerSample = 0;
    uint16_t padding = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    std::string codecName;
    double frameRate = 0.0;
    uint64_t frameCount = 0;
};

struct OgmAudioHeader {
    std::string subtype;  // the WAVE format tag in hexadecimal digits
    uint32_t size = 0;
    uint64_t timeUnit = 0;
    uint64_t samplesPerUnit = 0;
    uint32_t defaultLength = 0;
    uint32_t bufferSize = 0;
    uint16_t bitsPerSample = 0;
    uint16_t padding = 0;
    uint16_t channels = 0;
    uint16_t blockAlign = 0;
    uint32_t avgBytesPerSec = 0;
    uint16_t formatTag = 0;  // the subtype read as a hexadecimal number
};

// Decodes the page header at the reader's position and leaves the reader at
// the page body; false when fewer than 27 bytes are left.
bool ReadOggPageHeader(CProbeReader& reader, OggPageHeader& page);
// The header pass: first and second pages of every stream, comment pages.
void ScanOggHeaders(CProbeReader& reader, OggStreamTable& table, TagInfo& tags);
// The tail pass over the last 1,024,000 bytes: the last granule position of
// each stream of `headers`, into the same slots of `ends`. Returns the number
// of slots it filled.
int ScanOggTail(CProbeReader& reader, OggStreamTable& ends, const OggStreamTable& headers);

// A Vorbis comment block (vendor, count, comments), never read past its end.
void ScanVorbisComments(ByteView block, TagInfo& tags);

void ParseVorbisIdHeader(ByteView packet, VorbisIdHeader& header);
void ParseTheoraIdHeader(ByteView packet, TheoraIdHeader& header);
void ParseSpeexHeader(ByteView packet, SpeexHeader& header);
void ParseOgmVideoHeader(ByteView packet, OgmVideoHeader& header);
void ParseOgmAudioHeader(ByteView packet, OgmAudioHeader& header);

// Frames of a Theora stream whose last granule position is `granule`:
// bitstreams from 3.2.1 on count frames from 1.
uint64_t TheoraFrameCount(const TheoraIdHeader& header, uint64_t granule);

std::string WriteOgmVideoEntry(const OgmVideoHeader& header, std::size_t maxLen = kProbeTextSize);
std::string WriteTheoraEntry(const TheoraIdHeader& header, std::size_t maxLen = kProbeTextSize);
std::string WriteVorbisEntry(const VorbisIdHeader& header, std::size_t maxLen = kProbeTextSize);
std::string WriteSpeexEntry(const SpeexHeader& header, std::size_t maxLen = kProbeTextSize);

// The analyser of formats 15 and 109 to 111.
void ProbeOgg(ProbeInfo& info);
