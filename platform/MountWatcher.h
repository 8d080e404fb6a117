// Keeps a current MountTable: a thread watches the mount table and, when it
// changed, swaps in a new snapshot and calls the change callback. The
// application owns one; volume paths and drive checks read Snapshot().
#pragma once

#include "platform/MountTable.h"
#include "shared/UniqueFd.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class MountWatcher {
public:
    // Called after a new snapshot is in place, on the thread that noticed the
    // change (the watcher thread, or the caller of Refresh). It should only post
    // a notice; it must not call StopAndWait.
    using ChangeCallback = std::function<void()>;

    // Reads the first snapshot at once. Files the kernel cannot signal (tests'
    // injected tables) are compared every `pollInterval`.
    explicit MountWatcher(MountSources sources = {}, ChangeCallback onChange = {},
                          std::chrono::milliseconds pollInterval = std::chrono::seconds(2));
    ~MountWatcher();
    MountWatcher(const MountWatcher&) = delete;
    MountWatcher& operator=(const MountWatcher&) = delete;

    // The current snapshot; any thread. It stays valid while the caller holds it.
    std::shared_ptr<const MountTable> Snapshot() const;

    // Reads the mount table now; when it changed, swaps the snapshot, calls the
    // callback and returns true. Any thread.
    bool Refresh();

    // Starts the watching thread; false when it cannot. A second call does nothing.
    bool StartAsync();
    // Ends the watching thread and waits for it; safe to call twice.
    void StopAndWait();

private:
    void Run();

    const MountSources m_sources;
    const ChangeCallback m_onChange;
    const std::chrono::milliseconds m_pollInterval;

    std::atomic<std::shared_ptr<const MountTable>> m_snapshot;
    std::mutex m_refreshLock;      // serialises Refresh; guards m_lastText
    std::string m_lastText;
    UniqueFd m_wakeFd;             // eventfd that ends the thread's wait
    std::thread m_thread;
};
