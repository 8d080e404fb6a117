/*
 * Runs start functions handed over by other threads on one thread of its own and returns their
 * results. Launch and Serve pass the work through m_start, m_done and m_result under m_lock.
 */
#include "library/jobs/ChildLauncher.h"

namespace {

thread_local ChildLauncher* t_launcher = nullptr;

}  // namespace

// The thread uses the other members at once, so they must be constructed before it.
ChildLauncher::ChildLauncher() : m_thread([this] { Serve(); }) {}

ChildLauncher::~ChildLauncher()
{
    {
        std::lock_guard lock(m_lock);
        m_stop = true;
    }
    m_signal.notify_all();
    m_thread.join();
}

pid_t ChildLauncher::Launch(const std::function<pid_t()>& start)
{
    // There is one slot for a start and its result, so callers take turns.
    std::lock_guard launch(m_launchLock);
    std::unique_lock lock(m_lock);
    // A pointer is enough, because Launch does not return before the start has run.
    m_start = &start;
    m_done = false;
    m_signal.notify_all();
    m_signal.wait(lock, [this] { return m_done; });
    m_start = nullptr;
    return m_result;
}

void ChildLauncher::Serve()
{
    std::unique_lock lock(m_lock);
    for (;;) {
        m_signal.wait(lock, [this] { return m_stop || (m_start != nullptr && !m_done); });
        // A start already asked for still runs: its caller waits for it.
        if (m_start != nullptr && !m_done) {
            // Runs with m_lock held: a start must not call Launch on this launcher, which would
            // deadlock.
            m_result = (*m_start)();
            m_done = true;
            m_signal.notify_all();
            continue;
        }
        if (m_stop)
            return;
    }
}

ChildLauncher* ChildLauncher::ForCurrentThread()
{
    return t_launcher;
}

ChildLauncher::Use::Use(ChildLauncher& launcher) : m_previous(t_launcher)
{
    t_launcher = &launcher;
}

ChildLauncher::Use::~Use()
{
    // Restoring the previous launcher lets uses nest on a thread.
    t_launcher = m_previous;
}
