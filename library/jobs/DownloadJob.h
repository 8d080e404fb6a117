// One video waiting in the document's download queue; the download-URL lookup
// queues it, the worker downloads it, the download pane lists it.
#pragma once

#include <cstdint>
#include <string>

struct DownloadJob {
    std::string m_strPageUrl;      // the video page the user asked for
    std::string m_strDownloadUrl;  // the video file itself; the job's identity
    std::string m_strTitle;
    std::string m_strThumbUrl;     // a preview picture
    std::uint64_t m_serial = 0;    // given when queued: which item a job took
};
