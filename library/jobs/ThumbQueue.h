// The document's thumbnail queue: the jobs in the order the worker takes them,
// and beside them the set of their keys (movie and sheet size), so that finding
// the queued job a new request replaces costs the same however long the queue
// is. Queuing a sheet for every movie of a large library stays linear. The
// document guards it with its queue lock; the jobs cannot be changed in place,
// so the keys always match.
#pragma once

#include "library/jobs/ThumbJob.h"

#include <cstddef>
#include <list>
#include <unordered_map>

class ThumbQueue {
public:
    using value_type = ThumbJob;
    using const_iterator = std::list<ThumbJob>::const_iterator;

    const_iterator begin() const { return m_jobs.begin(); }
    const_iterator end() const { return m_jobs.end(); }
    std::size_t size() const { return m_jobs.size(); }
    bool empty() const { return m_jobs.empty(); }
    const ThumbJob& front() const { return m_jobs.front(); }

    void clear();
    // Removes the job at `at`; returns the one after it.
    const_iterator erase(const_iterator at);
    // Removes the queued job for the same movie and sheet size, if any; true when
    // there was one.
    bool EraseSame(const ThumbJob& job);
    // Queues the job in front of `at` (end(): at the back), or first. The caller
    // has removed the job of the same key first.
    void insert(const_iterator at, ThumbJob job);
    void push_front(ThumbJob job);

private:
    struct Key {
        int movieId;
        int width;
        int height;
        int columns;
        int rows;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const;
    };
    static Key KeyOf(const ThumbJob& job);

    std::list<ThumbJob> m_jobs;
    std::unordered_map<Key, const_iterator, KeyHash> m_keys;
};
