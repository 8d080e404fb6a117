// Standard MIDI file headers: format, track count, time division and the first
// track name, rendered from FORMAT.INI section "MIDI". Used by the RIFF
// analyser for RMID files and by the analyser of format 102.
#pragma once

#include "probe/ProbeInfo.h"

#include <cstddef>
#include <cstdint>
#include <string>

class CProbeReader;

struct MidiInfo {
    uint16_t format = 0;
    uint16_t tracks = 0;  // the header's track count less the tempo track
    uint32_t division = 0;
    std::string title;
};

// Reads 256 bytes from the reader's position, finds "MThd" and the first
// sequence or track name, and returns the entry text; the reader is back
// where it stood.
std::string ParseMidiHeader(CProbeReader& reader);

std::string WriteMidiEntry(const MidiInfo& info, std::size_t maxLen = kProbeTextSize);
