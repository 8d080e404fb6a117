// Matroska files (format 25): one walk over the EBML elements that finds the
// segment information, the track entries, the chapters and the first block of
// every track, then a description of each track through the parsers and
// writers of the formats it carries.
#pragma once

#include "probe/ProbeInfo.h"

#include <cstddef>
#include <cstdint>
#include <string>

class CProbeReader;

inline constexpr int kMatroskaMaxTracks = 30;

struct MatroskaScan {
    uint64_t fileSize = 0;
    double segmentDuration = 0.0;  // timecode units; 0 when absent
    uint64_t timecodeScale = 0;    // 0 when absent
    uint64_t trackEntryPos[kMatroskaMaxTracks] = {};
    uint64_t trackEntrySize[kMatroskaMaxTracks] = {};
    int trackEntryCount = 0;
    // By track number 0 to 29: the body of the first Block or SimpleBlock.
    uint64_t firstBlockPos[kMatroskaMaxTracks] = {};
    uint64_t firstBlockSize[kMatroskaMaxTracks] = {};
    int blockTrackCount = 0;
    // ChapterDisplay elements less one per hidden chapter that has one.
    int chapterCount = 0;
    std::string wvcPath;  // the WavPack correction file beside the file
};

// An element identifier (1 to 4 bytes, marker bit kept) at the reader's
// position, with advance; false for a first byte of 0 or a longer identifier.
bool ReadEbmlId(CProbeReader& reader, uint32_t& id);
// A size (1 to 8 bytes, marker bit removed), with advance; false for a first
// byte of 0.
bool ReadEbmlSize(CProbeReader& reader, uint64_t& size);
// At the start of a block body: steps over the track number, the timecode,
// the flags and the lacing sizes, leaving the reader at the first frame.
// Returns the lacing (0 none, 1 Xiph, 2 fixed, 3 EBML).
int SkipBlockHeader(CProbeReader& reader);

void WalkMatroskaElements(CProbeReader& reader, MatroskaScan& scan);
void DescribeMatroskaTracks(CProbeReader& reader, const MatroskaScan& scan, ProbeInfo& record);

std::string WriteMatroskaAudioEntry(std::size_t limit, double samplingFrequency, unsigned bitDepth, unsigned channels,
                                    const std::string& codec);

// The analyser of format 25.
void ProbeMatroska(ProbeInfo& info);
