// Open files and their render threads under concurrent use: two files read
// interleaved from two threads, a file opened and closed without a request,
// and a close while another thread reads. Run under ThreadSanitizer too.
#include "tests/swf/SwfTestSupport.h"

#include "tests/support/TempDir.h"

#include "plugins/swf/SwfSource.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// The colours of the three frames of three.swf at (15, 15), by frame number.
const Rgb kThree[3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};

// The render threads of this process, by the name they give themselves.
int RenderThreadCount()
{
    int count = 0;
    if (DIR* dir = ::opendir("/proc/self/task")) {
        while (const dirent* e = ::readdir(dir)) {
            if (e->d_name[0] == '.')
                continue;
            const std::string name = ReadFileForTest(std::string("/proc/self/task/") + e->d_name + "/comm");
            // The kernel ends the comm file with a newline, so the expected name gets one as well.
            // Linux keeps at most 15 bytes of a thread's name; a longer constant would match no
            // thread.
            if (name == std::string(kRenderThreadName) + "\n")
                ++count;
        }
        ::closedir(dir);
    }
    return count;
}

TEST(SwfThreads, TwoFilesReadInterleavedFromTwoThreadsKeepTheirOwnFrames)
{
    OpenSwf three(SwfFixture("three.swf"));
    OpenSwf sprite(SwfFixture("sprite.swf"));
    ASSERT_TRUE(three.ok());
    ASSERT_TRUE(sprite.ok());
    // Both readers count wrong colours in one atomic, which is compared after the joins.
    std::atomic<int> wrong{0};
    auto reader = [&](int offset) {
        for (int i = 0; i < 40; ++i) {
            const uint32_t a = static_cast<uint32_t>((i + offset) % 3);
            // Multiplying by 5 modulo 6 steps backwards: offset 0 asks for 0, 5, 4, 3, 2, 1 while
            // the other file runs forwards. Main frames 4 and 5 show the sprite's colours 0 and 1
            // again, hence the % 4 below.
            const uint32_t b = static_cast<uint32_t>((i * 5 + offset) % 6);
            if (!(three.Read(a).At(15, 15) == kThree[a]))
                ++wrong;
            if (!(sprite.Read(b).At(20, 20) == kSprite[b % 4]))
                ++wrong;
        }
    };
    std::thread first(reader, 0);
    std::thread second(reader, 1);
    first.join();
    second.join();
    EXPECT_EQ(wrong.load(), 0);
}

// One file stays on frame 0 while the other alternates between two frames on its own thread. A
// background colour held in state common to both files would show up as the other file's colour.
TEST(SwfThreads, TwoBackgroundsOpenAtOnce)
{
    OpenSwf one(SwfFixture("background.swf"));
    OpenSwf two(SwfFixture("background2.swf"));
    ASSERT_TRUE(one.ok());
    ASSERT_TRUE(two.ok());
    std::thread reader([&] {
        for (int i = 0; i < 20; ++i)
            EXPECT_EQ(two.Read(static_cast<uint32_t>(i % 2)).At(3, 3), (Rgb{220, 40, 90}));
    });
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(one.Read(0).At(3, 3), (Rgb{10, 120, 200}));
    reader.join();
}

TEST(SwfThreads, OpenThenCloseWithoutARequestEndsTheThread)
{
    {
        OpenSwf file(SwfFixture("rect.swf"));
        ASSERT_TRUE(file.ok());
        // The count covers the whole process, so it is 1 only if files opened by earlier tests
        // have ended their threads.
        EXPECT_EQ(RenderThreadCount(), 1);
    }
    EXPECT_EQ(RenderThreadCount(), 0);  // and LeakSanitizer finds nothing left at exit
}

TEST(SwfThreads, FailedOpenLeavesNoThread)
{
    // The source is still alive when the threads are counted, so Open itself has to clean up, not
    // the destructor.
    CSwfSource source;
    EXPECT_FALSE(source.Open(SwfFixture("count-mismatch.swf").c_str()));
    EXPECT_EQ(RenderThreadCount(), 0);
}

TEST(SwfThreads, CloseWhileAnotherThreadReadsReturns)
{
    CSwfSource source;
    ASSERT_TRUE(source.Open(SwfFixture("sprite.swf").c_str()));
    std::mutex mutex;
    std::condition_variable changed;
    int framesRead = 0;
    bool refused = false;
    std::thread reader([&] {
        std::vector<uint8_t> pixels(3 * 40 * 40);
        // The loop ends only when RenderFrame returns false. If Close did not make requests fail,
        // the join below would hang.
        for (int32_t frame = 0;; frame = (frame + 1) % 6) {
            const bool drawn = source.RenderFrame(frame, pixels.data(), 3 * 40);
            std::lock_guard lock(mutex);
            if (!drawn) {
                refused = true;
                break;
            }
            ++framesRead;
            changed.notify_all();
        }
        changed.notify_all();
    });
    {
        // Close only once the reader is well under way.
        std::unique_lock lock(mutex);
        // A refusal also ends the wait, so an early failure does not cost 30 seconds. This is an
        // EXPECT because returning here would destroy a joinable std::thread, which terminates the
        // program.
        EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return framesRead >= 3 || refused; }));
    }
    source.Close();
    reader.join();
    EXPECT_TRUE(refused);  // requests after the close fail instead of waiting
    std::vector<uint8_t> pixels(3 * 40 * 40);
    EXPECT_FALSE(source.RenderFrame(0, pixels.data(), 3 * 40));
}

TEST(SwfThreads, ReopeningAfterCloseServesTheNewFile)
{
    CSwfSource source;
    ASSERT_TRUE(source.Open(SwfFixture("background.swf").c_str()));
    // The second Open comes while the first file is still open, so it has to replace that file and
    // its frames.
    ASSERT_TRUE(source.Open(SwfFixture("three.swf").c_str()));
    std::vector<uint8_t> pixels(3 * 30 * 30);
    ASSERT_TRUE(source.RenderFrame(2, pixels.data(), 3 * 30));
    const std::size_t at = (15 * 30 + 15) * 3;
    EXPECT_EQ((Rgb{pixels[at + 2], pixels[at + 1], pixels[at]}), (Rgb{0, 0, 255}));
}

}  // namespace
