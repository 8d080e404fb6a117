/*
 * Guards one flag with a mutex; Wait tests the flag itself, so a Set that came earlier still
 * counts.
 */
#include "plugins/swf/ManualResetEvent.h"

void CManualResetEvent::Set()
{
    {
        std::lock_guard lock(m_mutex);
        m_set = true;
    }
    m_changed.notify_all();
}

void CManualResetEvent::Reset()
{
    std::lock_guard lock(m_mutex);
    m_set = false;
}

void CManualResetEvent::Wait()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_set; });
}
