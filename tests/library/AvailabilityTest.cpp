/*
 * Checks when the document counts a movie as present, with a made-up mount table and a
 * FakeDriveProbe in place of clock and disk. A path is first matched to its mount; a removable or
 * network mount must then pass a folder test, whose answer is cached; after that the file itself
 * is tested. Where the medium can't be reached, the movie counts as present, so an unplugged stick
 * does not make its movies look deleted. The probe's counters show which of these steps touched
 * the disk.
 */
#include "library/document/QuazelDoc.h"

#include "tests/library/LibraryFixture.h"
#include "tests/support/FakeMountSystem.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <future>
#include <mutex>
#include <set>
#include <string>

namespace {

// The clock and the disk as the document sees them; tests say what is there.
// A test of a folder or file in `hanging` blocks until the test ends.
class FakeDriveProbe : public IDriveProbe {
public:
    FakeDriveProbe() : m_release(m_releasePromise.get_future().share()) {}
    ~FakeDriveProbe() override { Release(); }

    void Release()
    {
        // Runs once although both TearDown and the destructor call it, because setting a promise a
        // second time throws.
        std::call_once(m_released, [this] { m_releasePromise.set_value(); });
    }
    void SetReadable(const std::string& folder, bool readable)
    {
        std::lock_guard lock(m_lock);
        if (readable)
            m_readable.insert(folder);
        else
            m_readable.erase(folder);
    }
    void AddFile(const std::string& path)
    {
        std::lock_guard lock(m_lock);
        m_files.insert(path);
    }
    void Hang(const std::string& path)
    {
        std::lock_guard lock(m_lock);
        m_hanging.insert(path);
    }

    // Time stands still unless a test moves it. These are atomic because the document may call the
    // probe from another thread while the test reads them.
    std::atomic<int64_t> now{1000};
    std::atomic<int> folderTests{0};
    std::atomic<int> fileTests{0};

    int64_t NowSeconds() override { return now; }
    bool IsFolderReadable(const std::string& folder) override
    {
        // Counted before the wait, so a folder test that hangs still shows in the counter.
        ++folderTests;
        WaitIfHanging(folder);
        std::lock_guard lock(m_lock);
        return m_readable.count(folder) != 0;
    }
    bool CanReadAttributes(const std::string& path) override
    {
        ++fileTests;
        WaitIfHanging(path);
        std::lock_guard lock(m_lock);
        return m_files.count(path) != 0;
    }

private:
    void WaitIfHanging(const std::string& path)
    {
        bool hangs = false;
        {
            // The lock is given up before waiting; held any longer, one hanging path would block
            // the other calls that need it.
            std::lock_guard lock(m_lock);
            hangs = m_hanging.count(path) != 0;
        }
        if (hangs)
            m_release.wait();
    }

    std::mutex m_lock;
    std::set<std::string> m_readable;
    std::set<std::string> m_files;
    std::set<std::string> m_hanging;
    // Must stay declared before m_release: members are initialised in this order, and the
    // constructor takes the future from this promise.
    std::promise<void> m_releasePromise;
    std::shared_future<void> m_release;
    std::once_flag m_released;
};

class AvailabilityTest : public LibraryFixture {
protected:
    void SetUp() override
    {
        // The system and DATA partitions are on a fixed disk, USB is removable and /net is a
        // network mount. The table must be complete before MakeApp receives its sources, and the
        // probe must exist before MakeDoc.
        const std::string root = mounts.AddPartition("sda", "sda1", 8, 1, false, "system");
        const std::string data = mounts.AddPartition("sda", "sda2", 8, 2, false, "DATA");
        const std::string usb = mounts.AddPartition("sdb", "sdb1", 8, 17, true, "USB");
        mounts.AddMount("/", root, 8, 1);
        mounts.AddMount("/data", data, 8, 2);
        mounts.AddMount("/media/usb", usb, 8, 17, "vfat");
        mounts.AddMount("/net", "server:/export", 0, 50, "nfs");
        sources = mounts.Sources();
        MakeApp(sources);
        probe = std::make_shared<FakeDriveProbe>();
        MakeDoc(nullptr, probe);
    }
    // Frees calls still blocked in the probe, so that none is left waiting when the test is over.
    void TearDown() override { probe->Release(); }

    // Takes the mount off the table, as when a stick is pulled.
    void Unmount(const std::string& mountPoint)
    {
        std::string text = ReadFileForTest(sources.mountInfo);
        // The spaces on both sides make this match a whole field, so /media/usb does not match
        // /media/usb2.
        const size_t at = text.find(" " + mountPoint + " ");
        ASSERT_NE(at, std::string::npos);
        const size_t begin = text.rfind('\n', at);
        const size_t end = text.find('\n', at);
        // Removes the line with its line break. On the first line there is no break before it, so
        // the erasing starts at 0.
        text.erase(begin == std::string::npos ? 0 : begin + 1, end - (begin == std::string::npos ? 0 : begin + 1) + 1);
        // The stream is a temporary, closed at the end of this statement, so the new table is on
        // disk before it is read again.
        std::ofstream(sources.mountInfo, std::ios::trunc) << text;
        m_app->RefreshMountTable();
    }

    FakeMountSystem mounts;
    MountSources sources;
    std::shared_ptr<FakeDriveProbe> probe;
};

TEST_F(AvailabilityTest, OnAReadyRemovableMediumTheFileTestDecides)
{
    probe->SetReadable("/media/usb", true);
    probe->AddFile("/media/usb/a.mp4");
    EXPECT_TRUE(m_doc->IsMovieAvailable("/media/usb/a.mp4", false));
    EXPECT_FALSE(m_doc->IsMovieAvailable("/media/usb/b.mp4", false));
    // Each call tests its file; the answer for a file is not cached like that for a drive.
    EXPECT_EQ(probe->fileTests, 2);
}

TEST_F(AvailabilityTest, FilesOfAMediumThatIsNotReadyCountAsPresent)
{
    EXPECT_FALSE(m_doc->IsDriveReady("/media/usb"));
    EXPECT_TRUE(m_doc->IsMovieAvailable("/media/usb/b.mp4", false));
    EXPECT_EQ(probe->fileTests, 0);
}

TEST_F(AvailabilityTest, FilesOfAMediumGoneFromTheTableCountAsPresent)
{
    probe->SetReadable("/media/usb", true);
    EXPECT_FALSE(m_doc->IsMovieAvailable("/media/usb/b.mp4", false));
    Unmount("/media/usb");
    // The drive cache still says ready, but the path now lies on the root file
    // system, in the empty folder the medium was mounted on.
    EXPECT_TRUE(m_doc->IsMovieAvailable("/media/usb/b.mp4", false));
    // Nothing is mounted here either. The count of 1 comes from the call before Unmount, so
    // neither path was looked up on the root file system.
    EXPECT_TRUE(m_doc->IsMovieAvailable("/run/media/me/STICK/c.mp4", false));
    EXPECT_EQ(probe->fileTests, 1);
}

TEST_F(AvailabilityTest, PathsStillInVolumeFormCountAsPresent)
{
    EXPECT_TRUE(m_doc->IsMovieAvailable("::USB/a.mp4", false));
    EXPECT_TRUE(m_doc->IsMovieAvailable("::USB/a.mp4", true));
    EXPECT_EQ(probe->fileTests + probe->folderTests, 0);
}

TEST_F(AvailabilityTest, OnAFixedDiskOnlyTheFileCounts)
{
    probe->AddFile("/data/x.mkv");
    EXPECT_TRUE(m_doc->IsMovieAvailable("/data/x.mkv", false));
    EXPECT_FALSE(m_doc->IsMovieAvailable("/data/y.mkv", false));
    // A fixed disk needs no folder test before its files are asked for.
    EXPECT_EQ(probe->folderTests, 0);
}

TEST_F(AvailabilityTest, WithoutTheExistenceCheckOnlyForcedCallsTouchTheDisk)
{
    m_doc->m_bCheckExist = false;
    EXPECT_TRUE(m_doc->IsMovieAvailable("/data/y.mkv", false));
    EXPECT_EQ(probe->fileTests + probe->folderTests, 0);
    EXPECT_FALSE(m_doc->IsMovieAvailable("/data/y.mkv", true));
    EXPECT_EQ(probe->fileTests, 1);
}

TEST_F(AvailabilityTest, ADriveIsTestedAgainOnlyAfterAMinute)
{
    probe->SetReadable("/media/usb", true);
    EXPECT_TRUE(m_doc->IsDriveReady("/media/usb"));
    probe->SetReadable("/media/usb", false);
    // The first answer dates from 1000. At 1059 it is 59 seconds old and still holds; at 1060 it
    // is tested anew. The answer "not ready" is cached in the same way, as the call at 1100 shows.
    probe->now = 1059;
    EXPECT_TRUE(m_doc->IsDriveReady("/media/usb"));
    EXPECT_EQ(probe->folderTests, 1);
    probe->now = 1060;
    EXPECT_FALSE(m_doc->IsDriveReady("/media/usb"));
    EXPECT_EQ(probe->folderTests, 2);
    probe->now = 1100;
    EXPECT_FALSE(m_doc->IsDriveReady("/media/usb"));
    EXPECT_EQ(probe->folderTests, 2);
    // The cache is guarded by this lock, so it is held while the entries are read.
    std::lock_guard lock(m_doc->m_queueLock);
    ASSERT_EQ(m_doc->m_driveCache.size(), 1u);
    EXPECT_EQ(m_doc->m_driveCache[0].root, "/media/usb");
    // Not 1100: using a cached answer does not extend its life.
    EXPECT_EQ(m_doc->m_driveCache[0].testedAt, 1060);
}

TEST_F(AvailabilityTest, AMountPointNotInTheTableIsNotReady)
{
    // Readable on purpose, so that the refusal can come only from the mount table.
    probe->SetReadable("/media/other", true);
    EXPECT_FALSE(m_doc->IsDriveReady("/media/other"));
    EXPECT_EQ(probe->folderTests, 0);
}

TEST_F(AvailabilityTest, AHungNetworkMountIsGivenUpAndItsFilesCountAsPresent)
{
    probe->Hang("/net");
    // The folder test blocks until TearDown, so this returns only if the document stops waiting
    // for it. The second call must not start another test, hence the count of 1.
    EXPECT_FALSE(m_doc->IsDriveReady("/net"));
    EXPECT_TRUE(m_doc->IsMovieAvailable("/net/a.mp4", false));
    EXPECT_EQ(probe->folderTests, 1);
    EXPECT_EQ(probe->fileTests, 0);
}

TEST_F(AvailabilityTest, AHungNetworkFileCountsAsPresent)
{
    probe->SetReadable("/net", true);
    probe->AddFile("/net/a.mp4");
    EXPECT_TRUE(m_doc->IsMovieAvailable("/net/a.mp4", false));
    EXPECT_FALSE(m_doc->IsMovieAvailable("/net/b.mp4", false));
    // This file was not added to the probe, so "present" here can come only from giving up the
    // wait; b.mp4, tested normally, is reported missing.
    probe->Hang("/net/c.mp4");
    EXPECT_TRUE(m_doc->IsMovieAvailable("/net/c.mp4", false));
}

} // namespace
