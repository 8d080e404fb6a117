// The worker's leftover check: once after a management file was created or
// opened, the staging files and job folders that killed runs of the program left
// behind are removed (StagingRecord, JobTempFolder), and the moves of the open
// library that were killed after their copy was whole are finished or taken
// back, each with a line in the run log.
#pragma once

class CQuazelDoc;

// Serves the request once (it is cleared when taken). True when it was served;
// false when there was none, or the stop or hold flag is set.
bool RemoveLeftovers(CQuazelDoc& doc);
