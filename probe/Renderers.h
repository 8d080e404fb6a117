// Text renderers behind ConvertOne and ConvertFull: a filled ProbeInfo as a
// one-line summary or as a full description. They only read the record, and
// read it within its capacities, however badly it was filled.
#pragma once

#include "probe/ProbeInfo.h"

#include <string>

// Both append to `out`; a record with a message replaces `out` by the message.
void RenderRecordOneLine(const ProbeInfo& info, std::string& out);
void RenderRecordFull(const ProbeInfo& info, std::string& out);
