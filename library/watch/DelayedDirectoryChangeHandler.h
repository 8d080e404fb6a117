// The change handler the directory watcher's thread really calls: it copies every
// notice into a DelayedNotice and posts it to the hidden window, which runs it
// on the user-interface thread with the wrapped handler (the document). The
// watcher makes one per watch; notices of a stopped watch are dropped.
#pragma once

#include "library/watch/DirectoryChangeHandler.h"

#include <atomic>
#include <memory>
#include <string>

class CDelayedDirectoryChangeHandler;
class CDelayedNotificationWindow;

// One notice on its way to the user-interface thread.
struct DelayedNotice {
    enum Kind {
        kAdded = 1,
        kRemoved = 2,
        kModified = 3,
        kRenamed = 4,
        kReadError = 5,
        kWatchOpened = 6,
        kWatchClosed = 7,
        kChangesLost = 8,
    };
    // Keeps the handler (and with it the window) alive while the notice waits.
    std::shared_ptr<CDelayedDirectoryChangeHandler> handler;
    unsigned long watchId = 0;
    int kind = 0;
    std::string path;       // the old path of a rename; the watched folder for 5-8
    std::string otherPath;  // the new path of a rename
    unsigned long error = 0;
};

class CDelayedDirectoryChangeHandler : public CDirectoryChangeHandler,
                                       public std::enable_shared_from_this<CDelayedDirectoryChangeHandler> {
public:
    // Kinds 5-8 always pass; the wrapped handler's AcceptNotice decides on the
    // others, on the user-interface thread.
    static constexpr unsigned kFilterAskHandler = 8;

    // `wrapped` must outlive every notice that passes; stopping the watch ends that.
    CDelayedDirectoryChangeHandler(CDirectoryChangeHandler* wrapped, unsigned long watchId,
                                   unsigned filterFlags = kFilterAskHandler);
    ~CDelayedDirectoryChangeHandler() override;

    void OnFileAdded(const std::string& path) override;
    void OnFileRemoved(const std::string& path) override;
    void OnFileRenamed(const std::string& oldPath, const std::string& newPath) override;
    void OnFileModified(const std::string& path) override;
    void OnReadError(unsigned long error, const std::string& folder) override;
    void OnWatchOpened(unsigned long error, const std::string& folder) override;
    void OnChangesLost(const std::string& folder) override;
    // Called by whoever stopped the watch, once the watcher thread is done with
    // it: the wrapped handler hears of it at once, before the stop returns.
    void OnWatchClosed(const std::string& folder) override;

    // The watch is gone: notices still queued for it are dropped when they come.
    void Stop() { m_stopped = true; }
    bool IsStopped() const { return m_stopped; }
    unsigned long WatchId() const { return m_watchId; }
    unsigned FilterFlags() const { return m_filterFlags; }
    CDirectoryChangeHandler* Wrapped() const { return m_wrapped; }

private:
    void Post(int kind, const std::string& path, const std::string& otherPath, unsigned long error);

    std::shared_ptr<CDelayedNotificationWindow> m_window;
    CDirectoryChangeHandler* m_wrapped;
    unsigned long m_watchId;
    unsigned m_filterFlags;
    std::atomic<bool> m_stopped{false};
};

// Runs one notice with its wrapped handler, on the user-interface thread. A
// notice of a stopped watch, one the filter refuses and an unknown kind are
// dropped; a handler that throws is logged, and later notices go on.
void RunDelayedNotice(DelayedNotice& notice);
