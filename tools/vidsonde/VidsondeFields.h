// The fields block the vidsonde console prints for a probed file: container,
// first video, audio and extra descriptions, length in seconds and size in KiB.
// Called by the console's main function; the tests check it row by row.
#pragma once

#include "probe/ProbeInfo.h"

#include <string>
#include <string_view>

// Every "C空" (the probe's mark of a text looked up in a missing INI file)
// removed, so that the bare key remains.
std::string RemoveMissingIniMark(std::string_view text);

// Whole seconds, truncated; "-1" when the length is not a finite number of
// seconds that is not negative and fits the field.
std::string FormatMovieLength(double duration);

// The block: "<fields>", the six children and "</fields>", each line ending
// in "\r\n".
std::string BuildVidsondeFields(const ProbeInfo& info);
