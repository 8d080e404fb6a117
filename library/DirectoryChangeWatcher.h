// Follows the watched folders of the open library and hands their changes to a
// handler. The document owns one; it starts watches when a library is opened or a
// folder is added, and stops them all when the library is left.
#pragma once

#include <string>

class CDirectoryChangeHandler;

class CDirectoryChangeWatcher {
public:
    // Results of WatchDirectory besides 0.
    static constexpr unsigned long kErrorNotSupported = 50;
    static constexpr unsigned long kErrorInvalidParameter = 87;
    static constexpr unsigned long kErrorBadPathName = 161;

    CDirectoryChangeWatcher() = default;
    virtual ~CDirectoryChangeWatcher() = default;
    CDirectoryChangeWatcher(const CDirectoryChangeWatcher&) = delete;
    CDirectoryChangeWatcher& operator=(const CDirectoryChangeWatcher&) = delete;

    // 0, or the reason the folder is not watched: an empty folder or no handler,
    // a path that is no folder, or no way to watch here (with a warning line).
    virtual unsigned long WatchDirectory(const std::string& folder, CDirectoryChangeHandler* handler,
                                         bool subtree);
    // True when a watch of the folder existed and was stopped.
    virtual bool StopWatching(const std::string& folder);
    virtual bool StopWatchingHandler(CDirectoryChangeHandler* handler);
    // Stops every watch and waits for the watching thread; false when none ran.
    virtual bool UnwatchAllDirectories();
    virtual bool IsWatching(const std::string& folder) const;
};
