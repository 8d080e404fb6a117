// Format detection: sorts a file into the format code that chooses its
// analyser, from play-list extensions, the first bytes of the file (behind one
// ID3v2 tag) and last the extension. The body of GetFileFormat.
#pragma once

#include "probe/ProbeInfo.h"

#include <cstdint>
#include <string>

class CProbeReader;

// Writes `format` and, once the file is open, `fileSize`; nothing else.
void DetectFileFormat(ProbeInfo& info);

// Walks the objects of an ASF header: 18 with a video stream, 112 with audio
// only, 1 without a file properties object or streams, 2 when the file does
// not open.
uint32_t DetectAsfStreams(const ProbeInfo& info);

// The record's path, or an empty text when the field holds no NUL (a cut path
// could name another file).
std::string RecordPath(const ProbeInfo& info);

// Opens the record's file for an analyser and stores its size in the record;
// when it does not open, the record's message says so and false is returned.
bool OpenRecordFile(ProbeInfo& record, CProbeReader& reader);
