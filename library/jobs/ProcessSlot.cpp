#include "library/jobs/ProcessSlot.h"

#include <signal.h>

void ProcessSlot::Publish(pid_t pid)
{
    std::lock_guard lock(m_lock);
    m_pid = pid;
    m_ending = false;
}

bool ProcessSlot::Clear()
{
    bool ending = false;
    {
        std::lock_guard lock(m_lock);
        ending = m_pid != 0 && m_ending;
        m_pid = 0;
        m_ending = false;
    }
    m_cleared.notify_all();
    return ending;
}

pid_t ProcessSlot::Get() const
{
    std::lock_guard lock(m_lock);
    return m_pid;
}

bool ProcessSlot::EndProgram(std::chrono::milliseconds grace)
{
    std::unique_lock lock(m_lock);
    const pid_t pid = m_pid;
    if (pid == 0)
        return false;
    m_ending = true;
    ::killpg(pid, SIGTERM);
    // The runner clears the slot before it reaps, so while the slot still holds
    // this pid the group cannot belong to anybody else.
    if (!m_cleared.wait_for(lock, grace, [&] { return m_pid != pid; }))
        ::killpg(pid, SIGKILL);
    return true;
}
