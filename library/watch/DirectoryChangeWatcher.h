// Follows the watched folders of the open library through inotify and hands their
// changes to a handler. The document owns one; it starts watches when a library is
// opened or a folder is added, and stops them all when the library is left.
#pragma once

#include "shared/UniqueFd.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CDirectoryChangeHandler;
class CDelayedDirectoryChangeHandler;

// One record of an inotify read; wd is -1 for a queue overflow.
struct InotifyEvent {
    int wd = -1;
    uint32_t mask = 0;
    uint32_t cookie = 0;
    std::string name;
    bool operator==(const InotifyEvent&) const = default;
};

// Splits a raw inotify read into its records; a truncated last record is dropped.
std::vector<InotifyEvent> ParseInotifyBuffer(const char* data, std::size_t size);

class CDirectoryChangeWatcher {
public:
    // Where the handlers run. The program carries every notice to the user-
    // interface thread through a delayed handler made for each watch; tests of
    // the watcher alone take them on its own thread.
    enum class Delivery { UiThread, WatcherThread };

    explicit CDirectoryChangeWatcher(Delivery delivery = Delivery::UiThread) : m_delivery(delivery) {}
    virtual ~CDirectoryChangeWatcher();
    CDirectoryChangeWatcher(const CDirectoryChangeWatcher&) = delete;
    CDirectoryChangeWatcher& operator=(const CDirectoryChangeWatcher&) = delete;

    // 0, or an errno: EINVAL for an empty folder or no handler, ENOTDIR or ENOENT
    // when the path is no folder, ENOSPC at the watch limit, or that of the failed call.
    // The handler must outlive its watch; no notice reaches it once it is stopped,
    // also none that was still on its way to the user-interface thread.
    virtual unsigned long WatchDirectory(const std::string& folder, CDirectoryChangeHandler* handler,
                                         bool subtree);
    // True when a watch of the folder existed and was stopped.
    virtual bool StopWatching(const std::string& folder);
    virtual bool StopWatchingHandler(CDirectoryChangeHandler* handler);
    // Stops every watch and waits for the watching thread; false when none ran.
    virtual bool UnwatchAllDirectories();
    virtual bool IsWatching(const std::string& folder) const;

    // The watching thread hands every read here; tests feed crafted events.
    void HandleEvents(const std::vector<InotifyEvent>& events);
    // Moves out of the tree whose partner did not come in time become removals.
    void FlushPendingMoves(bool all);

private:
    struct Root {
        std::string folder;
        CDirectoryChangeHandler* handler = nullptr;  // the caller's
        // What the watcher thread calls: the delayed handler made for the watch,
        // or the caller's own (not owned) when notices stay on the watcher thread.
        std::shared_ptr<CDirectoryChangeHandler> delivery;
        std::shared_ptr<CDelayedDirectoryChangeHandler> delayed;
        bool subtree = false;
        bool dead = false;  // its folder went away; kept until stopped
    };
    struct Watch {
        std::string path;
        int root = 0;
    };
    struct PendingMove {
        uint32_t cookie = 0;
        std::string path;
        int root = 0;
        bool isDir = false;
        bool old = false;
    };
    struct Notice {
        int root = 0;
        int kind = 0;
        std::string path;
        std::string other;
    };

    bool EnsureThreadLocked();
    int AddTreeLocked(int root, const std::string& folder, bool subtree, bool isRoot);
    // `appeared`: the folder was created or moved in after its tree was watched.
    void AssignWatchLocked(int wd, const std::string& path, int root, bool appeared);
    // A live watch other than `root` whose tree holds the path; 0 when none.
    int OtherRootOfLocked(int root, const std::string& path) const;
    void DropRootLocked(int root);
    void DropBelowLocked(int root, const std::string& folder);
    void RenameBelowLocked(const std::string& from, const std::string& to);
    void Deliver(std::vector<Notice>& notices);
    void StopRoots(const std::vector<int>& roots);
    void ThreadMain();

    const Delivery m_delivery;
    mutable std::mutex m_lock;
    std::condition_variable m_acked;
    UniqueFd m_inotify;
    UniqueFd m_wake;
    std::thread m_thread;
    std::thread::id m_threadId;
    bool m_quit = false;
    uint64_t m_requests = 0;
    uint64_t m_answered = 0;
    int m_nextRoot = 1;
    std::map<int, Root> m_roots;
    std::map<int, Watch> m_watches;
    std::vector<PendingMove> m_pending;
};
