// The lock around the one database connection: every statement block of every
// thread runs under it. Re-entrant for its owner, and it knows that owner, so that
// prompts and blocking waits can refuse a caller that still holds it.
#pragma once

#include <atomic>
#include <mutex>
#include <thread>

class DatabaseLock {
public:
    DatabaseLock() = default;
    DatabaseLock(const DatabaseLock&) = delete;
    DatabaseLock& operator=(const DatabaseLock&) = delete;

    // Take it with a DatabaseLockGuard; these exist for the guard and std::unique_lock.
    void lock();
    bool try_lock();
    void unlock();

    bool IsHeldByCurrentThread() const noexcept;
    // True while the calling thread holds any database lock: it must not wait
    // for the user or for another thread now.
    static bool IsAnyHeldByCurrentThread() noexcept;

private:
    void Acquired();

    std::recursive_mutex m_mutex;
    std::atomic<std::thread::id> m_owner{};
    int m_depth = 0;  // only touched by the owner
};

// Holds a DatabaseLock for one scope, released on every way out, exceptions included.
class DatabaseLockGuard {
public:
    explicit DatabaseLockGuard(DatabaseLock& lock) : m_lock(lock) { m_lock.lock(); }
    ~DatabaseLockGuard() { m_lock.unlock(); }
    DatabaseLockGuard(const DatabaseLockGuard&) = delete;
    DatabaseLockGuard& operator=(const DatabaseLockGuard&) = delete;

private:
    DatabaseLock& m_lock;
};
