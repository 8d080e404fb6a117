// The dispatch from a format code to the analyser that fills the record: the
// body of GetFileInfo. The table is a parameter, so that a test can give one
// whose analyser throws.
#pragma once

#include "probe/ProbeInfo.h"

#include <cstdint>
#include <span>

using Analyser = void (*)(ProbeInfo&);

struct AnalyserEntry {
    uint32_t code;
    Analyser analyser;
};

// The analysers built into the library. Codes without a row go to
// ProbeUnknown.
std::span<const AnalyserEntry> BuiltInAnalysers();

// Code 2 writes the open-failure message; a code with a row runs its analyser;
// every other code runs ProbeUnknown. An exception that escapes an analyser
// becomes "[Exception] 例外終了(code)" in `message`. A record that ends with a
// message has the length -1.0: nothing was told.
void DispatchFileInfo(ProbeInfo& info, std::span<const AnalyserEntry> analysers);
