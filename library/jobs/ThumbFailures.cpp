/*
 * Keeps for each path a stamp of existence, size and modification time, and compares it with a
 * fresh one to tell whether a failed file has changed. The stamp is taken before the lock, so that
 * a slow drive does not hold up other threads.
 */
#include "library/jobs/ThumbFailures.h"

#include "shared/FileStatus.h"

bool ThumbFailures::Stamp::operator==(const Stamp& other) const
{
    return exists == other.exists && size == other.size && modified.tv_sec == other.modified.tv_sec &&
           modified.tv_nsec == other.modified.tv_nsec;
}

ThumbFailures::Stamp ThumbFailures::StampOf(const std::string& path)
{
    // Without a status the defaults stay, so a file that is still gone counts as unchanged.
    Stamp stamp;
    if (const std::optional<struct stat> st = StatPath(path)) {
        stamp.exists = true;
        stamp.size = st->st_size;
        stamp.modified = st->st_mtim;
    }
    return stamp;
}

bool ThumbFailures::Remember(const std::string& path)
{
    const Stamp now = StampOf(path);
    std::lock_guard lock(m_lock);
    const auto [it, added] = m_failed.try_emplace(path, now);
    if (added)
        return true;
    const bool changed = !(it->second == now);
    it->second = now;
    return changed;
}

void ThumbFailures::Forget(const std::string& path)
{
    std::lock_guard lock(m_lock);
    m_failed.erase(path);
}

bool ThumbFailures::FailedUnchanged(const std::string& path) const
{
    const Stamp now = StampOf(path);
    std::lock_guard lock(m_lock);
    const auto it = m_failed.find(path);
    return it != m_failed.end() && it->second == now;
}
