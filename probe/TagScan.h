// Finding the metadata blocks of audio files, so that analysers can skip them
// and name them in one extra entry ("ID3v1 / ID3v2"). Used by the audio
// analysers.
#pragma once

#include "probe/ProbeInfo.h"
#include "probe/TagInfo.h"

#include <cstddef>

class CProbeReader;

// Fills the tag fields from the reader's position (ID3v2) and, with scanEnd,
// from the end of the file. The reader's position and end flag are kept.
void ScanTags(CProbeReader& reader, TagInfo& tags);

// Appends the names of the kinds found as one extra entry, when there are any;
// returns the entry's length (0 when nothing was appended).
std::size_t WriteTagList(ProbeInfo& info, const TagInfo& tags);
