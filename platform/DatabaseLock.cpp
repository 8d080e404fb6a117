/*
 * Wraps a recursive mutex and records its holder. Each successful lock or try_lock passes through
 * Acquired and needs one unlock on the same thread.
 */
#include "platform/DatabaseLock.h"

namespace {
// How many database-lock levels the current thread holds, over all locks.
thread_local int t_heldLevels = 0;
}  // namespace

void DatabaseLock::lock()
{
    m_mutex.lock();
    Acquired();
}

bool DatabaseLock::try_lock()
{
    if (!m_mutex.try_lock())
        return false;
    Acquired();
    return true;
}

void DatabaseLock::Acquired()
{
    if (m_depth++ == 0)
        m_owner.store(std::this_thread::get_id());
    ++t_heldLevels;
}

void DatabaseLock::unlock()
{
    --t_heldLevels;
    // The owner is cleared before the mutex is released; afterwards it could erase the next
    // owner's id.
    if (--m_depth == 0)
        m_owner.store(std::thread::id());
    m_mutex.unlock();
}

bool DatabaseLock::IsHeldByCurrentThread() const noexcept
{
    return m_owner.load() == std::this_thread::get_id();
}

bool DatabaseLock::IsAnyHeldByCurrentThread() noexcept
{
    return t_heldLevels > 0;
}
