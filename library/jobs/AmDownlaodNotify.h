// What the download job tells the main window about a download's progress. The
// frame implements it; the worker's download job calls it on its own thread,
// through the document, which holds the frame's notifier while it exists.
#pragma once

#include <cstdint>

class CAmDownlaodNotify {
public:
    virtual ~CAmDownlaodNotify() = default;
    // `itemKey` names the download item (the job's serial), 0 the list as a
    // whole; `done` and `total` are bytes. Any thread: it only posts.
    virtual void OnDownloadProgress(std::uint32_t itemKey, std::int64_t done, std::int64_t total) = 0;
};

// Whole percent done, truncated toward zero, in 64 bits; a total of 0 (or less)
// gives 0.
int DownloadPercent(std::int64_t done, std::int64_t total);
