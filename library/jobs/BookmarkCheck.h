// The worker's bookmark check: once after a management file was opened, the rows
// of table bookmark whose picture is gone from the bookmark folder are deleted.
#pragma once

class CQuazelDoc;

// Serves the check request once (it is cleared when taken). The folder is walked
// only when it is a readable folder on a drive that is there, and a row goes
// only when its picture does not exist; a picture that cannot be looked at keeps
// its row. True when the walk was finished; false when there was no request, no
// folder to walk, or the stop or hold flag cut it short.
bool CheckBookmarks(CQuazelDoc& doc);
