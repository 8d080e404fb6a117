// The actions of a sprite's frame (DoAction) as far as they move the
// sprite's own timeline: stop, play, gotoFrame, gotoLabel, nextFrame,
// prevFrame, and gotoFrame2 of a frame number or label pushed as a constant.
// gotoFrame and gotoLabel stop the timeline where they land; gotoFrame2
// plays on or stops as its flag says.
// Nothing else of the script is run: what it would compute is not known,
// so a jump to a computed frame is left out, and reading ends where the
// script branches, calls or sets another target for what follows.
#pragma once

#include "plugins/swf/SwfByteReader.h"
#include "plugins/swf/SwfTimeline.h"

#include <cstddef>
#include <vector>

// Appends to `ops` what the action records in `actions` do to their
// timeline. Each op kept lowers `budget`; none is kept once it is 0. A
// record cut short ends the reading, keeping what came before it.
void ReadSwfFrameScript(SwfBytes actions, std::size_t& budget, std::vector<SwfTimelineOp>& ops);
