// Where the metadata blocks of an audio file lie (ID3v2 at the start; ID3v1,
// Lyrics3 version 2 and APE at the end) and which other kinds an analyser
// found. Filled by ScanTags and the analysers, read by WriteTagList.
#pragma once

#include <cstdint>

struct TagInfo {
    bool scanEnd = false;  // input: also look for tags at the end of the file
    bool scanned = false;
    bool hasId3v1 = false;
    uint64_t id3v1Pos = 0;
    uint32_t id3v1Size = 0;
    bool hasId3v2 = false;
    uint64_t id3v2Pos = 0;
    uint64_t id3v2Size = 0;  // all consecutive tags, headers included
    int32_t id3v2Count = 0;
    bool hasApe = false;
    uint64_t apePos = 0;
    uint32_t apeSize = 0;
    bool hasLyrics3 = false;
    uint64_t lyrics3Pos = 0;
    uint32_t lyrics3Size = 0;
    bool hasInfoTag = false;
    bool hasVorbisComment = false;
    bool hasCueSheet = false;
    bool hasChapters = false;
    uint32_t chapterCount = 0;
    bool hasMetaData = false;
    bool hasChapters2 = false;
    uint32_t chapterCount2 = 0;
};
