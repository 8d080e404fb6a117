// MPEG system streams: program streams of MPEG-1 (format 13) and MPEG-2 (16)
// and transport streams (17). Head and tail windows are searched for the video
// sequence header, the first packet of each audio stream and the time stamps
// that give the length. The RIFF analyser hands VideoCD data chunks to the
// MPEG-1 parser; the sequence-header reader also serves Matroska.
#pragma once

#include "probe/ProbeInfo.h"
#include "probe/RiffStreams.h"
#include "probe/ValueDecoding.h"

#include <cstddef>
#include <cstdint>
#include <string>

class CProbeReader;

struct MpegVideoInfo {
    uint16_t width = 0;
    uint16_t height = 0;
    std::string aspect;
    double frameRate = 0.0;
    double bitRate = 0.0;  // bit/s; 104,857,200 marks a variable rate
};

// The bit rate of an all-ones bit-rate field: a variable-rate stream.
inline constexpr double kMpegVariableBitRate = 104857200.0;

// Index of the first sequence header start code 00 00 01 B3, or -1.
int64_t FindSequenceHeader(ByteView buffer);
// Decodes the 7 bytes after the start code; bytes past the view read as 0.
// The aspect text comes from the MPEG-2 table when the view also holds the
// sequence extension that follows an MPEG-2 sequence header.
void ParseSequenceHeader(MpegVideoInfo& info, ByteView afterStartCode);
// True when a sequence extension follows the sequence header whose bytes
// after the start code the view holds.
bool IsMpeg2Sequence(ByteView afterStartCode);
// The same from the reader, which stands behind the start code and moves on
// by the header's 8 bytes; false when fewer than 7 bytes could be read.
bool ReadMpegSequenceHeader(MpegVideoInfo& info, CProbeReader& reader);

std::string WriteMpegVideoEntry(const MpegVideoInfo& info, std::size_t limit = kProbeTextSize);
std::string WriteMpegPsAudioEntry(const RiffAudioInfo& info, std::size_t limit = kProbeTextSize);

// Lengths in seconds, or -1 when they cannot be told: from the first pack
// header of `head` and the last of `tail`; from the first and last GOP time
// codes; from a byte count and a bit rate in bit/s.
double PackClockDuration(ByteView head, ByteView tail);
double GopTimecodeDuration(ByteView head, ByteView tail, double frameRate);
double SizeBitRateDuration(uint64_t bytes, double bitRate);

struct TsPacketStart {
    int size = 0;         // 188 or 192; 0 when no packet was found
    int64_t offset = -1;  // of the first packet
};
TsPacketStart DetectTsPacketSize(ByteView buffer);

// Analyse `length` bytes of the open file from `start` and fill the record.
// The program-stream parsers return the reader to where it stood.
bool ParseMpeg1ProgramStream(CProbeReader& reader, ProbeInfo& info, uint64_t start, uint64_t length);
bool ParseMpeg2ProgramStream(CProbeReader& reader, ProbeInfo& info, uint64_t start, uint64_t length);
bool ParseMpeg2TransportStream(CProbeReader& reader, ProbeInfo& info, uint64_t start, uint64_t length);

// The analysers of formats 13, 16 and 17.
void ProbeMpeg1(ProbeInfo& info);
void ProbeMpeg2(ProbeInfo& info);
void ProbeMpeg2Ts(ProbeInfo& info);
