#include "platform/MountWatcher.h"

#include "tests/support/FakeMountSystem.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

// Counts change notices and lets a test wait for the next one.
class NoticeCounter {
public:
    void Notice()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        ++m_count;
        m_changed.notify_all();
    }
    int Count()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_count;
    }
    // A safety bound only, so that a broken watcher fails instead of hanging.
    bool WaitFor(int count)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::seconds(60), [&] { return m_count >= count; });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    int m_count = 0;
};

} // namespace

TEST(MountWatcher, RefreshSwapsTheSnapshotAndNotifiesOnce)
{
    FakeMountSystem fake;
    const std::string sdb1 = fake.AddPartition("sdb", "sdb1", 8, 17, true, "USB16");
    fake.AddMount("/", "/dev/root", 8, 1);
    NoticeCounter notices;
    MountWatcher watcher(fake.Sources(), [&] { notices.Notice(); });
    const auto before = watcher.Snapshot();
    ASSERT_EQ(before->Mounts().size(), 1u);
    EXPECT_FALSE(watcher.Refresh());
    EXPECT_EQ(notices.Count(), 0);

    fake.AddMount("/media/usb", sdb1, 8, 17, "vfat");
    fake.Sources();
    EXPECT_TRUE(watcher.Refresh());
    EXPECT_EQ(notices.Count(), 1);
    EXPECT_FALSE(watcher.Refresh());
    EXPECT_EQ(notices.Count(), 1);

    const auto after = watcher.Snapshot();
    ASSERT_EQ(after->Mounts().size(), 2u);
    EXPECT_EQ(after->FindMount("/media/usb/a.mp4")->label, "USB16");
    // A snapshot a caller still holds never changes underneath it.
    EXPECT_EQ(before->Mounts().size(), 1u);
}

TEST(MountWatcher, ItsThreadNoticesAChangedTable)
{
    FakeMountSystem fake;
    fake.AddMount("/", "/dev/root", 8, 1);
    NoticeCounter notices;
    MountWatcher watcher(fake.Sources(), [&] { notices.Notice(); }, std::chrono::milliseconds(20));
    ASSERT_TRUE(watcher.StartAsync());
    fake.AddMount("/media/cam", "/dev/sdc1", 8, 33, "vfat");
    fake.Sources();
    ASSERT_TRUE(notices.WaitFor(1));
    watcher.StopAndWait();
    EXPECT_NE(watcher.Snapshot()->FindMount("/media/cam/x"), nullptr);
    EXPECT_EQ(watcher.Snapshot()->FindMount("/media/cam/x")->mountPoint, "/media/cam");
}

// The thread's wait is long; stopping must wake it rather than wait it out.
TEST(MountWatcher, StopsWithoutWaitingForThePollInterval)
{
    MountWatcher watcher({}, {}, std::chrono::hours(1));
    ASSERT_TRUE(watcher.StartAsync());
    EXPECT_TRUE(watcher.StartAsync());
    watcher.StopAndWait();
    watcher.StopAndWait();
    EXPECT_FALSE(watcher.Snapshot()->Mounts().empty());
}
