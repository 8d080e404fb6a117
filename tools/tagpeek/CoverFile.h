// Writes a cover picture for tagpeek: to a temporary file beside the target,
// renamed into place, so that the target is either the whole picture or as it was.
#pragma once

#include <string>
#include <string_view>

// True when `path` now holds exactly `bytes`. On failure no temporary file is
// left behind and whatever stood at `path` is untouched.
bool WriteCoverFile(const std::string& path, std::string_view bytes);
