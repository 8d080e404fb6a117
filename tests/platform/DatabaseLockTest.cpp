// The database lock: re-entrant for its owner, exclusive against other threads,
// released by its guard on every way out.
#include "platform/DatabaseLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

namespace {

bool TryFromAnotherThread(DatabaseLock& lock)
{
    bool acquired = false;
    std::thread other([&] {
        acquired = lock.try_lock();
        if (acquired)
            lock.unlock();
    });
    other.join();
    return acquired;
}

TEST(DatabaseLock, ReentersOnTheOwningThread)
{
    DatabaseLock lock;
    EXPECT_FALSE(lock.IsHeldByCurrentThread());
    EXPECT_FALSE(DatabaseLock::IsAnyHeldByCurrentThread());
    {
        DatabaseLockGuard outer(lock);
        {
            DatabaseLockGuard inner(lock);
            EXPECT_TRUE(lock.IsHeldByCurrentThread());
        }
        // Leaving the inner level keeps the lock.
        EXPECT_TRUE(lock.IsHeldByCurrentThread());
        EXPECT_TRUE(DatabaseLock::IsAnyHeldByCurrentThread());
        EXPECT_FALSE(TryFromAnotherThread(lock));
    }
    EXPECT_FALSE(lock.IsHeldByCurrentThread());
    EXPECT_FALSE(DatabaseLock::IsAnyHeldByCurrentThread());
    EXPECT_TRUE(TryFromAnotherThread(lock));
}

TEST(DatabaseLock, BlocksASecondThreadUntilReleased)
{
    DatabaseLock lock;
    std::atomic<bool> released{false};
    std::atomic<bool> sawRelease{false};
    std::atomic<bool> otherHeldIt{false};
    std::thread other;
    {
        DatabaseLockGuard guard(lock);
        other = std::thread([&] {
            DatabaseLockGuard waiting(lock);  // blocks until the main thread lets go
            sawRelease = released.load();
            otherHeldIt = lock.IsHeldByCurrentThread();
        });
        // The other thread cannot have it while this one holds it, whenever it runs.
        EXPECT_TRUE(lock.IsHeldByCurrentThread());
        released = true;
    }
    other.join();
    EXPECT_TRUE(sawRelease.load()) << "the second thread got the lock before it was released";
    EXPECT_TRUE(otherHeldIt.load());
    EXPECT_FALSE(lock.IsHeldByCurrentThread());
}

TEST(DatabaseLock, GuardReleasesOnException)
{
    DatabaseLock lock;
    try {
        DatabaseLockGuard guard(lock);
        DatabaseLockGuard again(lock);
        throw std::runtime_error("statement failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(lock.IsHeldByCurrentThread());
    EXPECT_FALSE(DatabaseLock::IsAnyHeldByCurrentThread());
    EXPECT_TRUE(TryFromAnotherThread(lock));
}

}  // namespace
