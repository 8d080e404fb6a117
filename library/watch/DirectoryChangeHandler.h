// The receiver of a directory watcher's notices: files added, removed, renamed
// or modified in a watched folder, and changes lost to an overflow. The document
// is one; each slot does nothing unless a subclass gives it a body.
#pragma once

#include <string>

class CDirectoryChangeHandler {
public:
    // The kinds of notice AcceptNotice is asked about.
    enum Notice { kFileAdded = 1, kFileRemoved = 2, kFileModified = 3, kFileRenamed = 4 };

    virtual ~CDirectoryChangeHandler() = default;
    virtual void OnFileAdded(const std::string& /*path*/) {}
    virtual void OnFileRemoved(const std::string& /*path*/) {}
    virtual void OnFileRenamed(const std::string& /*oldPath*/, const std::string& /*newPath*/) {}
    virtual void OnFileModified(const std::string& /*path*/) {}
    virtual void OnReadError(unsigned long /*error*/, const std::string& /*folder*/) {}
    virtual void OnWatchOpened(unsigned long /*error*/, const std::string& /*folder*/) {}
    virtual void OnWatchClosed(const std::string& /*folder*/) {}
    virtual bool AcceptNotice(Notice /*kind*/, const std::string& /*path*/, const std::string& /*otherPath*/)
    {
        return true;
    }
    // The kernel dropped changes; everything under the watched folder needs a rescan.
    virtual void OnChangesLost(const std::string& /*folder*/) {}
};
