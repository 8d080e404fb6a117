// The child program the worker is running right now, published so that stopping
// the worker can end it instead of waiting for it. The program runners publish and
// clear it; CQuazelDoc::StopWorker ends what it holds.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

class ProcessSlot {
public:
    ProcessSlot() = default;
    ProcessSlot(const ProcessSlot&) = delete;
    ProcessSlot& operator=(const ProcessSlot&) = delete;

    // The runner: a child has started; its pid is also its process group.
    void Publish(pid_t pid);
    // The runner: forgets the child before reaping it, so that nobody can signal
    // the pid once the system may give it to another process. Returns whether
    // somebody asked the child to end meanwhile.
    bool Clear();
    // The published child, 0 when none.
    pid_t Get() const;

    // Ends the published child's process group: SIGTERM, then SIGKILL when the
    // runner has not reaped the child within `grace`. Signals are sent only while
    // the slot still holds the pid. False when no child was published.
    bool EndProgram(std::chrono::milliseconds grace = std::chrono::milliseconds(1000));

private:
    mutable std::mutex m_lock;
    std::condition_variable m_cleared;
    pid_t m_pid = 0;
    bool m_ending = false;
};
