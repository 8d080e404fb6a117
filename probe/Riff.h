// The analyser of the RIFF family and of AIFF: AVI (12), VideoCD (14), WAVE
// (101), RMID (103), AIFF and AIFC (105), CD audio tracks (107) and RMP3
// (108). Walks the chunks, names the container and writes one entry per
// stream and the tag list. Called by the dispatch of GetFileInfo.
#pragma once

#include "probe/ProbeInfo.h"

void ProbeRiff(ProbeInfo& info);
