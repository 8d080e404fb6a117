// The analyser for files no other analyser takes (code 1, the play lists and
// every code without an analyser): reports an unsupported container and shows
// the file's first bytes. Called by the dispatch of GetFileInfo.
#pragma once

#include "probe/ProbeInfo.h"

void ProbeUnknown(ProbeInfo& info);
