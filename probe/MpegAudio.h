// MPEG-1, MPEG-2 and MPEG-2.5 audio of Layers I to III: the frame sync search,
// the header decoder, the VBR headers (Xing or Info, VBRI, the LAME tag) and
// the "MP3" description. The analyser of format 106; the pieces also serve the
// RIFF, MPEG stream, Matroska, Flash Video and Shockwave Audio analysers.
#pragma once

#include "probe/ProbeInfo.h"
#include "probe/TagInfo.h"
#include "probe/ValueDecoding.h"

#include <cstddef>
#include <cstdint>
#include <string>

class CProbeReader;

// One MPEG audio stream. The caller zeroes it and sets junk, byteCount and
// computeDuration; the parsers fill the rest.
struct MpegAudioInfo {
    int16_t version = 0;  // 1, 2 or 25 (MPEG-2.5)
    int16_t layer = 0;    // 1, 2 or 3
    double sampleRate = 0.0;
    int32_t padding = 0;
    double bitRate = 0.0;     // kbit/s; the mean rate of a VBR stream
    std::string bitRateMode;  // "VBR", "CBR" or empty after a header alone
    std::string channelMode;
    std::string modeExtension;
    bool hasXing = false;
    bool hasLameTag = false;
    bool hasVbri = false;
    std::string vbrHeaderName;  // "VBRI", "Xing" or "LAME-Info"
    int32_t cbrFrameCount = 0;
    int32_t vbriQuality = 0;
    int32_t vbriFrameCount = 0;
    int32_t xingFrameCount = 0;
    std::string lameVersion;  // "LAME3.100"
    int32_t lameTagRevision = 0;
    std::string lameVbrMethod;
    std::string lameStereoMode;
    int32_t lameAbrBitRate = 0;  // kbit/s
    int32_t lameMinBitRate = 0;  // kbit/s
    TagInfo tags;
    std::string encoderName;  // at most 20 characters
    int32_t junk = 0;         // input: bytes before the first frame
    double duration = 0.0;    // seconds; -1 when it cannot be told
    uint64_t byteCount = 0;   // input: the stream's size, 0 when not known
    bool computeDuration = false;
    // input: the stream runs to the end of the file (less the tags there).
    // Without a VBR header, frames of differing bit rates are then counted to
    // that end for the length and the mean bit rate.
    bool walkFrames = false;
};

// Bit rates of a run of frames that share the first frame's version, layer
// and sampling rate.
struct MpegFrameRates {
    int frames = 0;
    int firstBitRate = 0;  // kbit/s
    bool differ = false;   // a frame's bit rate differed from the first's
    double sum = 0.0;      // kbit/s of all frames, for their mean
};

// How many first frames are looked at to tell a variable from a constant bit
// rate when no VBR header says which.
inline constexpr int kMpegRateSurveyFrames = 64;

// The first index from `start` holding "ID3" or a plausible frame header, or
// -1. Only bytes inside `buffer` are looked at; a header must begin before its
// last four bytes.
int64_t FindMpegAudioSync(ByteView buffer, int64_t start);

// Decodes the 4-byte frame header into version, layer, bitRate, sampleRate,
// padding, channelMode and modeExtension. False without the frame sync, for a
// reserved version or layer, free format or bit-rate index 15, or
// sampling-rate index 3.
bool DecodeMpegAudioHeader(ByteView header, MpegAudioInfo& info);

// Bytes of one frame with the decoded header's values (0 when not decoded).
int MpegAudioFrameLength(const MpegAudioInfo& info);
int MpegAudioSamplesPerFrame(const MpegAudioInfo& info);

// The reader stands at the audio data (junk bytes before the first frame).
// Reads the first frame and its VBR headers, derives bit rate, frame count and
// length. True with the reader back where it stood; false when the header
// does not decode.
bool ParseMpegAudioVbrHeader(MpegAudioInfo& info, CProbeReader& reader);

// Adds the bit rates of the frames that follow each other in `bytes` from
// `offset` (a header must decode and match `first`), until `rates` holds
// `maxFrames` frames or the next header lies outside the bytes. Returns the
// offset behind the last frame added (a frame may end beyond the bytes).
std::size_t AddMpegFrameRates(ByteView bytes, std::size_t offset, const MpegAudioInfo& first, MpegFrameRates& rates,
                              int maxFrames = kMpegRateSurveyFrames);

// The description from FORMAT.INI section "MP3", cut below maxLen bytes.
std::string WriteMpegAudioEntry(const MpegAudioInfo& info, std::size_t maxLen = kProbeTextSize);

// The analyser of format 106.
void ProbeMpegAudio(ProbeInfo& info);
