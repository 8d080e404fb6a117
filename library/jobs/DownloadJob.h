// One video waiting in the document's download queue; the download-URL lookup
// queues it, the worker downloads it (ProcessDownloadQueue), the download pane
// lists it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class CQuazelDoc;

struct DownloadJob {
    std::string m_strPageUrl;      // the video page the user asked for
    std::string m_strDownloadUrl;  // the video file itself; the job's identity
    std::string m_strTitle;
    std::string m_strThumbUrl;     // a preview picture
    std::uint64_t m_serial = 0;    // given when queued: which item a job took
};

// The worker's download job: fetches the first queued video into the library's
// download folder under a name made from its title, never replacing a file;
// the folder's watch then registers it. The body streams into "<name>.part"
// and is kept only when a 2xx reply brought exactly its announced length.
// Progress goes to the document's download notifier, keyed by the job's
// serial. True when a job was handled, whatever its outcome; false when held
// or stopped (an interrupted job stays queued and starts again from byte 0) or
// when nothing is queued.
bool ProcessDownloadQueue(CQuazelDoc& doc);

// The file name a title is saved under: the characters file names may not hold,
// control characters and broken UTF-8 become "_", a name of nothing, "." or ".."
// becomes "_", and a long name is cut at a character boundary (its extension
// kept) so that a "~<n>" and ".part" still fit in a file name.
std::string MakeDownloadFileName(std::string_view title);
