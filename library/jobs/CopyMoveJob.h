// One copy or move of a registered file waiting in the document's queue; the
// main view's commands and the script bridge queue it, the worker carries it out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

class CQuazelDoc;

struct CopyMoveJob {
    std::string m_strFolder;     // destination folder
    int m_movieId = 0;
    bool m_bMove = false;        // move, else copy
    std::uint64_t m_serial = 0;  // given when queued: which item a job took
};

// The worker's copy-and-move job: copies or moves the first queued movie's file
// into its folder under the same name, and for a move writes the new place into
// the movie's row. Within one file system a move is a rename; otherwise the data
// goes in 16 MiB blocks, with progress, into a staging file beside the target,
// which is put in place once complete. A move never replaces a file; a copy
// replaces one in a single rename. The row is written before the source goes,
// and a row that cannot be written takes the file back. A move across file
// systems is recorded (StagingRecord), so that one killed after its copy was
// whole is finished or taken back at the next open of its library. True when a job was
// handled, whatever its outcome; false when there was none, or when the stop or
// hold flag cut the copy short (the job then stays queued and its staging file
// is removed).
bool ProcessCopyMoveQueue(CQuazelDoc& doc);

// The movie's file as a drive path; nothing when the movie has no row.
std::optional<std::string> ReadMoviePath(int movieId);
// Writes the movie's new place into its row; false, logged, when it cannot.
bool WriteMoviePath(int movieId, const std::string& path);
