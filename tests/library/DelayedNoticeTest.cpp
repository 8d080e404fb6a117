// The delayed notices: posted from any thread, run on the user-interface thread
// in order, dropped once their watch stopped, filtered by the wrapped handler,
// and carried through one window that lives as long as a handler needs it.
#include "library/watch/DelayedDirectoryChangeHandler.h"
#include "library/watch/DelayedNotificationWindow.h"
#include "platform/UiThread.h"
#include "tests/library/LogCapture.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// Each override turns its call into one text line, so a test checks calls, order and arguments
// with a single vector comparison. There is no lock: the lines may be touched by one thread at a
// time, which holds as long as the notices run on the test's own thread.
class Recorder : public CDirectoryChangeHandler {
public:
    std::vector<std::string> lines;
    // Sticky: one line added on a wrong thread keeps it true, whatever follows.
    bool offUiThread = false;
    std::string throwOn;   // a path whose added-notice throws
    bool refuse = false;   // AcceptNotice answers false

    void OnFileAdded(const std::string& path) override
    {
        // Recorded before the throw, so a call that fails still shows up in the lines.
        Add("added " + path);
        if (path == throwOn)
            throw std::runtime_error("broken handler");
    }
    void OnFileRemoved(const std::string& path) override { Add("removed " + path); }
    void OnFileRenamed(const std::string& from, const std::string& to) override { Add("renamed " + from + " " + to); }
    void OnFileModified(const std::string& path) override { Add("modified " + path); }
    void OnReadError(unsigned long error, const std::string& folder) override
    {
        Add("error " + std::to_string(error) + " " + folder);
    }
    void OnWatchOpened(unsigned long error, const std::string& folder) override
    {
        Add("opened " + std::to_string(error) + " " + folder);
    }
    void OnWatchClosed(const std::string& folder) override { Add("closed " + folder); }
    void OnChangesLost(const std::string& folder) override { Add("lost " + folder); }
    bool AcceptNotice(Notice kind, const std::string& path, const std::string&) override
    {
        // The question is recorded whatever the answer, so a refused notice leaves an "accept"
        // line with no action line behind it. The last argument is left out: a rename shows its
        // old path alone, as in "accept 4 /w/d".
        Add("accept " + std::to_string(kind) + " " + path);
        return !refuse;
    }

private:
    void Add(const std::string& line)
    {
        offUiThread = offUiThread || !IsUiThread();
        lines.push_back(line);
    }
};

// Delivers what is queued for the calling thread and returns, with no event loop running. Until a
// test calls it, posted notices stay pending.
void RunPosted()
{
    QCoreApplication::sendPostedEvents();
}

TEST(DelayedNoticeTest, EveryKindRunsOnTheUserInterfaceThreadInOrder)
{
    Recorder recorder;
    auto handler = std::make_shared<CDelayedDirectoryChangeHandler>(&recorder, 7);
    // Posted from another thread, as the watcher thread does.
    std::thread poster([&] {
        handler->OnWatchOpened(0, "/w");
        handler->OnFileAdded("/w/a");
        handler->OnFileRemoved("/w/b");
        handler->OnFileModified("/w/c");
        handler->OnFileRenamed("/w/d", "/w/e");
        handler->OnReadError(2, "/w");
        handler->OnChangesLost("/w");
    });
    // After the join all the notices are queued and the poster no longer uses the handler it
    // captured by reference.
    poster.join();
    EXPECT_TRUE(recorder.lines.empty());
    // One pending notice for each of the seven calls above; the watch id 7 has no part in the
    // count.
    EXPECT_EQ(CDelayedNotificationWindow::PendingNotices(), 7u);
    RunPosted();
    EXPECT_EQ(CDelayedNotificationWindow::PendingNotices(), 0u);
    // The four file notices are put to AcceptNotice first and give two lines each; opened, error
    // and lost are not asked about and give one. That makes 4 * 2 + 3 = 11 lines.
    EXPECT_EQ(recorder.lines,
              (std::vector<std::string>{"opened 0 /w", "accept 1 /w/a", "added /w/a", "accept 2 /w/b", "removed /w/b",
                                        "accept 3 /w/c", "modified /w/c", "accept 4 /w/d", "renamed /w/d /w/e",
                                        "error 2 /w", "lost /w"}));
    EXPECT_FALSE(recorder.offUiThread);
}

TEST(DelayedNoticeTest, ARefusedNoticeIsDroppedButWatchNoticesPass)
{
    Recorder recorder;
    recorder.refuse = true;
    auto handler = std::make_shared<CDelayedDirectoryChangeHandler>(&recorder, 1);
    handler->OnFileAdded("/w/a");
    handler->OnReadError(5, "/w");
    RunPosted();
    EXPECT_EQ(recorder.lines, (std::vector<std::string>{"accept 1 /w/a", "error 5 /w"}));
}

TEST(DelayedNoticeTest, AHandlerThatThrowsDoesNotStopTheNextNotice)
{
    LogCapture log;
    Recorder recorder;
    recorder.throwOn = "/w/a";
    auto handler = std::make_shared<CDelayedDirectoryChangeHandler>(&recorder, 1);
    // Both notices are queued before either runs, so the first one throws while the second is
    // still waiting in the same pass.
    handler->OnFileAdded("/w/a");
    handler->OnFileAdded("/w/b");
    RunPosted();
    EXPECT_EQ(recorder.lines, (std::vector<std::string>{"accept 1 /w/a", "added /w/a", "accept 1 /w/b", "added /w/b"}));
    bool logged = false;
    // Looks for the exception's own text anywhere in a line, so the wording around it is free to
    // change.
    for (const LogCapture::Line& line : log.Lines())
        logged = logged || line.text.find("broken handler") != std::string::npos;
    EXPECT_TRUE(logged);
}

TEST(DelayedNoticeTest, NoticesOfAStoppedWatchAreDropped)
{
    Recorder recorder;
    auto handler = std::make_shared<CDelayedDirectoryChangeHandler>(&recorder, 3);
    for (int i = 0; i < 10; ++i)
        handler->OnFileAdded("/w/f" + std::to_string(i));
    // The stopper hears of the close at once, before the queued notices run.
    handler->OnWatchClosed("/w");
    // The close line is there without RunPosted, so this call goes straight to the recorder and
    // not through the queue.
    EXPECT_EQ(recorder.lines, std::vector<std::string>{"closed /w"});
    handler->OnFileAdded("/w/late");
    // The notices keep the handler alive after its watch let it go.
    handler.reset();
    RunPosted();
    // Neither the ten earlier notices nor the late one left even an "accept" line: they are
    // dropped before the wrapped handler is asked.
    EXPECT_EQ(recorder.lines, std::vector<std::string>{"closed /w"});
    EXPECT_EQ(CDelayedNotificationWindow::PendingNotices(), 0u);
}

TEST(DelayedNoticeTest, ANoticeOfAnotherWatchIdIsDropped)
{
    Recorder recorder;
    auto handler = std::make_shared<CDelayedDirectoryChangeHandler>(&recorder, 4);
    // A notice filled by hand and run directly needs no queue, and can carry an id or a kind that
    // does not fit its handler.
    DelayedNotice notice;
    notice.handler = handler;
    notice.watchId = 5;
    notice.kind = DelayedNotice::kAdded;
    notice.path = "/w/a";
    RunDelayedNotice(notice);
    // The id fits now, so the unknown kind alone explains why nothing is recorded.
    notice.watchId = 4;
    notice.kind = 99;
    RunDelayedNotice(notice);
    EXPECT_TRUE(recorder.lines.empty());
    // The same notice with a fitting id and a known kind gets through, which shows that the two
    // before it were dropped for those values.
    notice.kind = DelayedNotice::kAdded;
    RunDelayedNotice(notice);
    EXPECT_EQ(recorder.lines, (std::vector<std::string>{"accept 1 /w/a", "added /w/a"}));
}

TEST(DelayedNoticeTest, TheWindowGoesWithTheLastHandlerAndComesBack)
{
    // A notice left over from an earlier test could keep a handler, and with it the window, alive
    // and spoil the checks below.
    RunPosted();
    Recorder recorder;
    auto first = std::make_shared<CDelayedDirectoryChangeHandler>(&recorder, 1);
    auto second = std::make_shared<CDelayedDirectoryChangeHandler>(&recorder, 2);
    EXPECT_TRUE(CDelayedNotificationWindow::Exists());
    first.reset();
    EXPECT_TRUE(CDelayedNotificationWindow::Exists());
    second.reset();
    EXPECT_FALSE(CDelayedNotificationWindow::Exists());
    auto third = std::make_shared<CDelayedDirectoryChangeHandler>(&recorder, 3);
    EXPECT_TRUE(CDelayedNotificationWindow::Exists());
    // Shows that the window made anew also delivers, and does not merely exist.
    third->OnFileAdded("/w/a");
    RunPosted();
    EXPECT_EQ(recorder.lines, (std::vector<std::string>{"accept 1 /w/a", "added /w/a"}));
}

TEST(DelayedNoticeTest, TheLastNoticeMayTakeTheWindowWithIt)
{
    RunPosted();
    Recorder recorder;
    auto handler = std::make_shared<CDelayedDirectoryChangeHandler>(&recorder, 4);
    handler->OnFileAdded("/w/last");
    // The queued notice now holds the only reference to its handler and window.
    handler.reset();
    EXPECT_TRUE(CDelayedNotificationWindow::Exists());
    // Running the notice gives up the last reference to the handler, so the window may go during
    // its own delivery. The recorder must still get both lines.
    RunPosted();
    EXPECT_FALSE(CDelayedNotificationWindow::Exists());
    EXPECT_EQ(recorder.lines, (std::vector<std::string>{"accept 1 /w/last", "added /w/last"}));
}

} // namespace
