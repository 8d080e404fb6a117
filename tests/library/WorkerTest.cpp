// The background worker with test jobs in its slots: the order of the jobs, the
// notices of idle passes, the hold flag, and stopping it while it sleeps, while
// its program runs and while it waits for an answer.
#include "library/jobs/ProgramRunners.h"
#include "library/document/QuazelDoc.h"
#include "library/jobs/WorkerMessages.h"
#include "platform/MessageBoxPrompt.h"
#include "platform/Messages.h"
#include "tests/library/LibraryFixture.h"
#include "tests/library/WorkerNotices.h"
#include "tests/support/WaitFor.h"

#include <QCoreApplication>

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

class WorkerTest : public LibraryFixture {
protected:
    WorkerTest()
    {
        // The document is made after the shell is in place, so that it and its worker find this
        // recording shell from the start.
        m_app->SetShellHost(&m_shell);
        MakeDoc();
        m_doc->SetWorkerIdleSleep(1ms);
    }
    ~WorkerTest() override
    {
        // The jobs installed by the tests use members of this class. The worker has to end before
        // those are destroyed, and the last notices are delivered while m_shell still exists.
        // Stopping here also covers a test that a failed assertion ended early.
        if (m_doc)
            m_doc->StopWorker();
        DeliverPosted();
    }

    // Handles events until `done` holds; gives up (failing) after a minute.
    void PumpUntil(const std::function<bool()>& done)
    {
        // Notices reach the recorders through events of this thread, so a wait without
        // processEvents would not see them. Giving up records a failure but does not end the test;
        // the lines after the call still run.
        const auto limit = std::chrono::steady_clock::now() + 60s;
        while (!done()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (std::chrono::steady_clock::now() > limit) {
                ADD_FAILURE() << "gave up waiting";
                return;
            }
            std::this_thread::sleep_for(1ms);
        }
    }

    void Record(const std::string& what)
    {
        // The jobs write the list on the worker's thread while the test reads it on its own.
        std::lock_guard lock(m_doneLock);
        m_done.push_back(what);
    }
    std::vector<std::string> Done()
    {
        std::lock_guard lock(m_doneLock);
        return m_done;
    }

    // A registration job that notes each path and queues its sheet, as the real
    // one does, and a rendering job that notes each sheet.
    void InstallRecordingJobs()
    {
        m_doc->SetWorkerJob(CQuazelDoc::WorkerJob::Registration, [this] {
            if (m_doc->IsWorkerHeld())
                return false;
            // PeekJob leaves the item in the queue, and FinishJob takes it out when the work is
            // done. A job returns true when it did something and false when there was nothing to
            // do, by which the worker tells an idle pass.
            const auto job = m_doc->PeekJob(m_doc->m_registerQueue);
            if (!job)
                return false;
            Record("register " + job->m_strPath);
            // The path has just been recorded, so the first one gives the sheet id 101 and the
            // second 102 when nothing was recorded before.
            m_doc->QueueThumbnail(job->m_strPath, 100 + static_cast<int>(Done().size()), false, 160, 120, 1, 1);
            m_doc->FinishJob(m_doc->m_registerQueue, *job);
            return true;
        });
        m_doc->SetWorkerJob(CQuazelDoc::WorkerJob::RenderThumbnail, [this] {
            if (m_doc->IsWorkerHeld())
                return false;
            const auto job = m_doc->PeekJob(m_doc->m_thumbQueue);
            if (!job)
                return false;
            // The element id follows the number directly: movie 7 for element "thum7" gives
            // "render 7thum7", and without an element it is "render 7".
            Record("render " + std::to_string(job->m_movieId) + job->m_strElementId);
            m_doc->FinishJob(m_doc->m_thumbQueue, *job);
            return true;
        });
    }

    std::vector<NoticeRecorder::Notice> StatusTexts() const
    {
        std::vector<NoticeRecorder::Notice> out;
        // No lock is needed: notices are added when this thread delivers them, not when the worker
        // posts them.
        for (const auto& n : m_shell.frame.notices) {
            if (n.message == WM_QZ_STATUS_TEXT)
                out.push_back(n);
        }
        return out;
    }
    std::size_t IdlePasses() const
    {
        std::size_t count = 0;
        // Parameter 0 with an empty text marks an idle pass. The texts with parameters 1 to 4 are
        // the queue lengths and are not counted.
        for (const auto& n : StatusTexts())
            count += n.lParam == 0 && n.text.empty() ? 1 : 0;
        return count;
    }

    NoticeShellHost m_shell;
    std::mutex m_doneLock;
    std::vector<std::string> m_done;
};

TEST_F(WorkerTest, RegistersEveryQueuedPathBeforeRenderingASheet)
{
    InstallRecordingJobs();
    // The sheets are queued ahead of the paths on purpose: their earlier arrival must not let them
    // run first.
    for (int id = 1; id <= 10; ++id)
        m_doc->QueueThumbnail("/m/" + std::to_string(id) + ".avi", id, false, 160, 120, 1, 1);
    m_doc->QueueRegistration("/m/a.avi", false);
    m_doc->QueueRegistration("/m/b.avi", false);
    m_doc->StartWorker();
    // Fourteen entries: two registrations, the ten sheets queued here and one more sheet from each
    // registration.
    PumpUntil([&] { return Done().size() == 14; });
    ASSERT_TRUE(m_doc->StopWorker());
    const std::vector<std::string> done = Done();
    ASSERT_EQ(done.size(), 14u);
    EXPECT_EQ(done[0], "register /m/a.avi");
    EXPECT_EQ(done[1], "register /m/b.avi");
    for (std::size_t i = 2; i < done.size(); ++i)
        EXPECT_TRUE(done[i].starts_with("render ")) << done[i];
}

TEST_F(WorkerTest, RunsAtALowNormalPriorityAndItsProgramsAtTheProgramsOwn)
{
    // getpriority may return -1 as a real nice value, so errno, cleared beforehand, is what tells
    // an error. With the thread's id it reads the value of this one thread, which Linux keeps for
    // each thread separately.
    errno = 0;
    const int programNice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
    ASSERT_EQ(errno, 0);
    // Start values that neither call gives as a valid result, so a job that did not run cannot
    // pass the checks.
    std::atomic<int> policy{-1};
    std::atomic<int> workerNice{-100};
    std::string childNice;
    std::atomic<bool> ran{false};
    m_doc->SetWorkerJob(CQuazelDoc::WorkerJob::CheckBookmarks, [&] {
        if (ran)
            return false;
        policy = ::sched_getscheduler(0);
        workerNice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
        RunConsoleCapture(nullptr, "/usr/bin/nice", {}, 60000, childNice);
        // Set last. childNice is a plain string written on the worker's thread, and the test goes
        // on to read it after it has seen this flag.
        ran = true;
        return false;
    });
    m_doc->StartWorker();
    PumpUntil([&] { return ran.load(); });
    ASSERT_TRUE(m_doc->StopWorker());
    EXPECT_EQ(policy.load(), SCHED_OTHER);
    // A program started at 0 gives 10. One started at 15 gives 19, because Linux has no higher
    // nice value.
    EXPECT_EQ(workerNice.load(), std::min(programNice + 10, 19));
    // "nice" without arguments prints the nice value it runs with.
    EXPECT_EQ(childNice, std::to_string(programNice) + "\n");
}


TEST_F(WorkerTest, IdlePassesPostTheEmptyTextEachTimeAndTheQueueLengthsOnce)
{
    m_doc->StartWorker();
    PumpUntil([&] { return IdlePasses() >= 5; });
    ASSERT_TRUE(m_doc->StopWorker());
    DeliverPosted();
    const auto texts = StatusTexts();
    // Four queue lengths and at least five empty texts.
    ASSERT_GE(texts.size(), 9u);
    for (int pane = 1; pane <= 4; ++pane) {
        EXPECT_EQ(texts[pane - 1].lParam, pane);
        EXPECT_EQ(texts[pane - 1].text, "0");
    }
    // From the fifth notice on there are empty texts alone: lengths that have not changed are not
    // posted again by later idle passes.
    for (std::size_t i = 4; i < texts.size(); ++i) {
        EXPECT_EQ(texts[i].lParam, 0);
        EXPECT_EQ(texts[i].text, "");
    }
}

TEST_F(WorkerTest, QueueLengthsFollowEveryPassThatDidWork)
{
    InstallRecordingJobs();
    m_doc->QueueRegistration("/m/a.avi", false);
    m_doc->StartWorker();
    // Waits for a second idle pass, so that lengths wrongly repeated by it would appear in the
    // list.
    PumpUntil([&] { return IdlePasses() >= 2; });
    ASSERT_TRUE(m_doc->StopWorker());
    DeliverPosted();
    // Pass 1 (registration), pass 2 (the sheet it queued), pass 3 (idle), each
    // preceded by the lengths: registration, thumbnail, copy and move, download.
    std::vector<std::string> lengths;
    for (const auto& n : StatusTexts()) {
        if (n.lParam != 0)
            lengths.push_back(std::to_string(n.lParam) + ":" + n.text);
    }
    // The lengths are posted before the pass does its work: "1:1" still counts the path that pass
    // 1 is about to register. Its sheet then shows as "2:1" in pass 2, and pass 3 finds both
    // queues empty.
    EXPECT_EQ(lengths, (std::vector<std::string>{"1:1", "2:0", "3:0", "4:0", "1:0", "2:1", "3:0", "4:0", "1:0",
                                                 "2:0", "3:0", "4:0"}));
}

TEST_F(WorkerTest, OneIdlePassClearsTheHoldFlag)
{
    // Opening a library while a job works sets the flag; the job does the same here.
    std::vector<bool> heldAtCall;
    std::mutex lock;
    m_doc->SetWorkerJob(CQuazelDoc::WorkerJob::CheckBookmarks, [&] {
        const bool held = m_doc->IsWorkerHeld();
        std::lock_guard guard(lock);
        heldAtCall.push_back(held);
        // The first call sets the flag and reports work done, so its pass is not idle and the flag
        // lasts into the second call. That one reports nothing done, the pass is idle, and from
        // the third call on the flag is down.
        if (heldAtCall.size() == 1) {
            std::lock_guard queue(m_doc->m_queueLock);
            m_doc->m_bHoldJobs = true;
            return true;
        }
        return false;
    });
    m_doc->StartWorker();
    PumpUntil([&] {
        std::lock_guard guard(lock);
        // Four calls: the one that sets the flag, the one that sees it, and two more to show that
        // it stays cleared.
        return heldAtCall.size() >= 4;
    });
    ASSERT_TRUE(m_doc->StopWorker());
    EXPECT_EQ(heldAtCall[0], false);
    EXPECT_EQ(heldAtCall[1], true);
    for (std::size_t i = 2; i < heldAtCall.size(); ++i)
        EXPECT_EQ(heldAtCall[i], false) << i;
    EXPECT_FALSE(m_doc->m_bHoldJobs);
}

TEST_F(WorkerTest, StopWakesASleepingWorker)
{
    // A sleep far longer than StopWorker's wait: only the wake-up can end it in time.
    m_doc->SetWorkerIdleSleep(std::chrono::hours(1));
    m_doc->StartWorker();
    // Waits until the worker says it is idle, so that the stop meets it in its sleep and not in a
    // pass.
    PumpUntil([&] { return m_doc->m_bWorkerIdle.load(); });
    EXPECT_TRUE(m_doc->StopWorker());
    EXPECT_FALSE(m_doc->m_pWorker);
}

TEST_F(WorkerTest, StopEndsTheRunningProgramAndKeepsTheItemQueued)
{
    const std::string background = m_tmp.file("background.pid");
    std::atomic<bool> gaveUp{false};
    m_doc->SetWorkerJob(CQuazelDoc::WorkerJob::Registration, [&] {
        if (m_doc->IsWorkerHeld())
            return false;
        const auto job = m_doc->PeekJob(m_doc->m_registerQueue);
        if (!job)
            return false;
        // The shell starts one sleep in the background and writes its process id to the file
        // passed as $1; the "sh" before it fills $0. Then exec replaces the shell with the second
        // sleep, so the helper's id belongs to a running program. With no time limit, the stop has
        // to end both, since neither would finish by itself for 100 seconds.
        const bool ok = RunAndWait(&m_doc->m_hHelperProcess, "/bin/sh",
                                   {"-c", "sleep 100 & echo $! > \"$1\"; exec sleep 100", "sh", background},
                                   kInfiniteTimeout);
        // A program cut off by the stop must not count as done: FinishJob is left out, which keeps
        // the path in the queue.
        if (m_doc->m_bStopWorker) {
            gaveUp = !ok;
            return false;  // the item stays for the next run
        }
        m_doc->FinishJob(m_doc->m_registerQueue, *job);
        return true;
    });
    m_doc->QueueRegistration("/m/a.avi", false);
    m_doc->StartWorker();
    pid_t child = 0;
    PumpUntil([&] {
        child = m_doc->m_hHelperProcess.Get();
        // Both conditions are needed: the process id is known before the shell has written the
        // file.
        return child != 0 && !ReadFileForTest(background).empty();
    });
    ASSERT_NE(child, 0);
    const pid_t sleeper = static_cast<pid_t>(std::stoi(ReadFileForTest(background)));
    EXPECT_TRUE(m_doc->StopWorker());
    EXPECT_TRUE(gaveUp.load());
    EXPECT_EQ(m_doc->m_hHelperProcess.Get(), 0);
    // A process that has ended keeps its entry in /proc until its parent collects it. The missing
    // entry shows that the child was also waited for.
    EXPECT_FALSE(std::filesystem::exists("/proc/" + std::to_string(child)));
    // The background sleep was in the group: it dies (and may wait for its reaper).
    std::string state;
    const auto limit = std::chrono::steady_clock::now() + 10s;
    do {
        // In the stat file the state letter follows the name in brackets, so ") Z" means ended but
        // not yet collected. The background sleep lost its parent, and collecting it is up to
        // another process; an empty text means that it is gone already.
        state = ReadFileForTest("/proc/" + std::to_string(sleeper) + "/stat");
        if (state.empty() || state.find(") Z") != std::string::npos)
            break;
        std::this_thread::sleep_for(10ms);
    } while (std::chrono::steady_clock::now() < limit);
    EXPECT_TRUE(state.empty() || state.find(") Z") != std::string::npos) << state;
    std::lock_guard lock(m_doc->m_queueLock);
    ASSERT_EQ(m_doc->m_registerQueue.size(), 1u);
    EXPECT_EQ(m_doc->m_registerQueue.front().m_strPath, "/m/a.avi");
}

TEST_F(WorkerTest, StopAnswersTheWorkersPendingQuestion)
{
    // A real message box service takes the place of the scripted one, which would answer by itself
    // and leave nothing pending.
    MessageBoxPrompt boxes;
    PromptService* scripted = PromptService::Install(&boxes);
    std::atomic<bool> asking{false};
    std::atomic<int> answer{-1};
    m_doc->SetWorkerJob(CQuazelDoc::WorkerJob::Registration, [&] {
        // The answer is -1 until the question has returned, so the job asks once and later passes
        // find nothing to do.
        if (m_doc->IsWorkerHeld() || answer != -1)
            return false;
        asking = true;
        answer = PromptService::Current().Ask("重複と思われるファイルを検出しました。", "", PromptIcon::Information,
                                              PromptButtons::Ok);
        return true;
    });
    m_doc->StartWorker();
    // The user-interface thread handles no event from here on, as while it closes.
    EXPECT_TRUE(WaitFor([&] { return asking.load(); }));
    EXPECT_TRUE(m_doc->StopWorker());
    EXPECT_EQ(answer.load(), IDOK);
    PromptService::Install(scripted);
    // The late request to show the box shows nothing.
    QCoreApplication::processEvents();
}

TEST_F(WorkerTest, RequestQueuedWhileItsEqualRunsIsServedAfterwards)
{
    bool requeued = false;
    m_doc->SetWorkerJob(CQuazelDoc::WorkerJob::RenderThumbnail, [&] {
        if (m_doc->IsWorkerHeld())
            return false;
        const auto job = m_doc->PeekJob(m_doc->m_thumbQueue);
        if (!job)
            return false;
        if (!requeued) {
            // A script asks for the same sheet, for its element, while it is rendered.
            requeued = true;
            // Differs from the running request in its element alone. It must neither be dropped as
            // a duplicate nor be removed when the running one is finished.
            m_doc->QueueThumbnail("/m/a.avi", 7, false, 160, 120, 1, 1, "thum7");
        }
        Record("render " + std::to_string(job->m_movieId) + job->m_strElementId);
        m_doc->FinishJob(m_doc->m_thumbQueue, *job);
        return true;
    });
    m_doc->SetWorkerJob(CQuazelDoc::WorkerJob::Registration, [&] {
        if (m_doc->IsWorkerHeld())
            return false;
        const auto job = m_doc->PeekJob(m_doc->m_registerQueue);
        if (!job)
            return false;
        // Nothing is recorded yet on the first call, so the folder is reported again once;
        // otherwise the job would queue itself without end.
        if (Done().empty())
            m_doc->QueueRegistration(job->m_strPath, true);  // the watcher reports it again
        Record("register " + job->m_strPath + (job->m_bSubfolders ? " +sub" : ""));
        m_doc->FinishJob(m_doc->m_registerQueue, *job);
        return true;
    });
    m_doc->QueueThumbnail("/m/a.avi", 7, false, 160, 120, 1, 1);
    m_doc->QueueRegistration("/m/folder", false);
    m_doc->StartWorker();
    PumpUntil([&] { return Done().size() == 4; });
    ASSERT_TRUE(m_doc->StopWorker());
    // Each repeated request runs after the one it resembles, and both registrations come before
    // the first sheet.
    EXPECT_EQ(Done(), (std::vector<std::string>{"register /m/folder", "register /m/folder +sub", "render 7",
                                                "render 7thum7"}));
}

TEST_F(WorkerTest, NoticesFindTheirReceiversWhenDelivered)
{
    // Without a main window the text has nowhere to go and is not kept for later, which is why the
    // frame ends up with two notices and not three.
    m_shell.mainWindow = false;
    PostStatusText("before the window", 0);
    m_shell.mainWindow = true;
    PostStatusText("rendering(1) : a.avi", 0);
    PostProgress(100, 40);
    // The view that is active when the notice arrives gets it: none here.
    PostToActiveView(WM_QZ_FILE_REGISTERED, 5, 0);
    m_shell.activeView = false;
    DeliverPosted();
    // Notice 5 was posted while a view was active but delivered while there was none, so it is
    // lost. Notice 6 is posted and delivered with the view active.
    m_shell.activeView = true;
    PostToActiveView(WM_QZ_FILE_REGISTERED, 6, 0);
    // A view that asked and is gone by then gets nothing; one that did not say
    // who asked means the active view.
    auto gone = std::make_unique<QObject>();
    // The flag true says that a certain view asked. The QPointer turns null when its object is
    // deleted, and the flag then keeps the notice from going to the active view instead.
    PostToRequester(QPointer<QObject>(gone.get()), true, WM_QZ_THUMB_DONE, 0, 0, std::make_unique<std::string>("x"));
    gone.reset();
    PostToRequester(QPointer<QObject>(), false, WM_QZ_THUMB_DONE, 7, 0);
    // The pane gets this although paneExists is false: the notice goes to the object that asked,
    // not by way of the shell.
    PostToRequester(QPointer<QObject>(&m_shell.pane), true, WM_QZ_THUMB_DONE, 8, 0);
    DeliverPosted();

    const auto& frame = m_shell.frame.notices;
    ASSERT_EQ(frame.size(), 2u);
    EXPECT_EQ(frame[0].message, WM_QZ_STATUS_TEXT);
    EXPECT_EQ(frame[0].text, "rendering(1) : a.avi");
    EXPECT_EQ(frame[0].lParam, 0);
    EXPECT_EQ(frame[1].message, WM_QZ_PROGRESS);
    EXPECT_EQ(frame[1].wParam, 100u);
    EXPECT_EQ(frame[1].lParam, 40);
    std::vector<std::string> view;
    for (const auto& n : m_shell.view.notices)
        view.push_back(std::to_string(n.message) + ":" + std::to_string(n.wParam));
    // Just 6 and 7 reach the view; 5 came while none was active, and the notices for the deleted
    // object and the pane must not end up here.
    EXPECT_EQ(view, (std::vector<std::string>{std::to_string(WM_QZ_FILE_REGISTERED) + ":6",
                                              std::to_string(WM_QZ_THUMB_DONE) + ":7"}));
    ASSERT_EQ(m_shell.pane.notices.size(), 1u);
    EXPECT_EQ(m_shell.pane.notices[0].wParam, 8u);
}

}  // namespace
