// The fields block tagpeek prints: the root "fields" and the nine tag children
// in their fixed order, one per line, each line ending in "\r\n".
#pragma once

#include "tools/tagpeek/ReadMusicTags.h"

#include <string>

// Every child is present, empty ones as "<name/>"; "\r" is deleted from each
// value and "\n" becomes a blank, so that each child stays on one line.
std::string MakeTagFieldsBlock(const MusicTags& tags);
