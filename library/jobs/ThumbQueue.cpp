/*
 * Keeps the jobs in a list and maps each key to its job's place there, changing both together. The
 * map can hold list iterators because they stay valid while other jobs are inserted or removed.
 */
#include "library/jobs/ThumbQueue.h"

#include <functional>
#include <utility>

std::size_t ThumbQueue::KeyHash::operator()(const Key& key) const
{
    std::size_t hash = 0;
    for (const int part : {key.movieId, key.width, key.height, key.columns, key.rows})
        hash = hash * 1000003u ^ std::hash<int>()(part);
    return hash;
}

ThumbQueue::Key ThumbQueue::KeyOf(const ThumbJob& job)
{
    return Key{job.m_movieId, job.m_width, job.m_height, job.m_columns, job.m_rows};
}

void ThumbQueue::clear()
{
    m_keys.clear();
    m_jobs.clear();
}

ThumbQueue::const_iterator ThumbQueue::erase(const_iterator at)
{
    const auto key = m_keys.find(KeyOf(*at));
    // The entry goes only when it points at this very job; one that a later insert pointed at
    // another job of the same key stays.
    if (key != m_keys.end() && key->second == at)
        m_keys.erase(key);
    return m_jobs.erase(at);
}

bool ThumbQueue::EraseSame(const ThumbJob& job)
{
    const auto key = m_keys.find(KeyOf(job));
    if (key == m_keys.end())
        return false;
    const const_iterator at = key->second;
    m_keys.erase(key);
    m_jobs.erase(at);
    return true;
}

void ThumbQueue::insert(const_iterator at, ThumbJob job)
{
    const Key key = KeyOf(job);
    const const_iterator added = m_jobs.insert(at, std::move(job));
    m_keys.insert_or_assign(key, added);
}

void ThumbQueue::push_front(ThumbJob job)
{
    insert(m_jobs.begin(), std::move(job));
}
