// The document's background worker: one thread at low priority that serves the
// job slots in their fixed order, reports in the status bar, sleeps when no job
// found work, and ends at once when stopped, with the program it runs.
#include "library/document/QuazelDoc.h"

#include "library/jobs/ChildLauncher.h"

#include "shared/StreamOut.h"
#include "library/jobs/WorkerMessages.h"
#include "platform/PromptService.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

namespace {

constexpr std::chrono::milliseconds kStopWait{15000};
// How often StopWorker looks again for a question or a program of the worker
// that appeared after it had stopped the first ones.
constexpr std::chrono::milliseconds kStopCheck{100};
// How far the worker's nice value is raised above the program's, and the limit.
constexpr int kWorkerNiceRaise = 10;
constexpr int kLowestNice = 19;

}  // namespace

int WorkerThreadProc(CQuazelDoc* doc)
{
    CQuazelDoc& d = *doc;
    // Tells StopWorker that the thread has ended, on every way out.
    struct EndSignal {
        CQuazelDoc& doc;
        ~EndSignal()
        {
            {
                std::lock_guard lock(doc.m_workerLock);
                doc.m_bWorkerEnded = true;
            }
            doc.m_workerSignal.notify_all();
        }
    } endSignal{d};

    if (d.m_bStopWorker)
        return 0;
    bool worked = true;
    for (;;) {
        std::size_t lengths[4];
        {
            std::lock_guard lock(d.m_queueLock);
            lengths[0] = d.m_registerQueue.size();
            lengths[1] = d.m_thumbQueue.size();
            lengths[2] = d.m_copyMoveQueue.size();
            lengths[3] = d.m_downloadQueue.size();
        }
        const bool anyQueued = lengths[0] + lengths[1] + lengths[2] + lengths[3] > 0;
        if (worked || anyQueued) {
            for (int pane = 1; pane <= 4; ++pane)
                PostStatusText(std::to_string(lengths[pane - 1]), pane);
        }

        worked = true;
        bool didWork = false;
        for (const CQuazelDoc::WorkerJobSlot& job : d.m_jobSlots) {
            if (job && job()) {
                didWork = true;
                break;
            }
        }
        if (!didWork) {
            if (d.m_bStopWorker)
                break;
            if (d.m_bHoldJobs) {
                std::lock_guard lock(d.m_queueLock);
                d.m_bHoldJobs = false;
            }
            PostStatusText(std::string(), 0);
            d.m_bWorkerIdle = true;
            {
                std::unique_lock lock(d.m_workerLock);
                d.m_workerSignal.wait_for(lock, d.m_idleSleep, [&] { return d.m_bStopWorker.load(); });
            }
            d.m_bWorkerIdle = false;
            worked = false;
        }
        if (d.m_bStopWorker)
            break;
    }
    return 0;
}

void CQuazelDoc::SetWorkerJob(WorkerJob job, WorkerJobSlot slot)
{
    m_jobSlots[static_cast<std::size_t>(job)] = std::move(slot);
}

void CQuazelDoc::StartWorker()
{
    if (m_pWorker)
        return;
    m_bWorkerEnded = false;
    // Made here, so that its thread keeps this thread's priority.
    m_childLauncher = std::make_unique<ChildLauncher>();
    m_pWorker = std::make_unique<std::thread>([this] {
        // A low priority inside the normal policy: SCHED_IDLE would run the worker
        // only while its CPU has nothing else to do, so one busy program on that
        // CPU would all but stop registration. With the nice value raised the
        // scheduler still gives the worker a small share (about a tenth against
        // one normal program) and the user's programs the rest. Nice values are
        // per thread on Linux: this lowers only the worker. The programs it runs
        // start on the launcher's thread and keep the normal priority.
        const auto self = static_cast<id_t>(::gettid());
        errno = 0;
        const int nice = ::getpriority(PRIO_PROCESS, self);
        if (errno == 0)
            ::setpriority(PRIO_PROCESS, self, std::min(nice + kWorkerNiceRaise, kLowestNice));
        ChildLauncher::Use launcher(*m_childLauncher);
        WorkerThreadProc(this);
    });
}

bool CQuazelDoc::StopWorker()
{
    if (!m_pWorker)
        return true;
    // A question of the worker cannot be shown while this thread waits for it.
    PromptService::Current().AnswerPendingQuestions();
    // The flag first, so that the job sees it when its program returns.
    m_bStopWorker = true;
    m_hHelperProcess.EndProgram();
    {
        std::lock_guard lock(m_workerLock);
    }
    m_workerSignal.notify_all();

    const auto deadline = std::chrono::steady_clock::now() + kStopWait;
    bool ended = false;
    for (;;) {
        {
            std::unique_lock lock(m_workerLock);
            ended = m_workerSignal.wait_for(lock, kStopCheck, [&] { return m_bWorkerEnded; });
        }
        if (ended || std::chrono::steady_clock::now() >= deadline)
            break;
        // The worker may have asked or started a program just as it was stopped.
        PromptService::Current().AnswerPendingQuestions();
        if (m_hHelperProcess.Get() != 0)
            m_hHelperProcess.EndProgram();
    }
    if (!ended) {
        g_streamOut.Warning("ワーカースレッドが %lld ミリ秒以内に終了しませんでした。",
                            static_cast<long long>(kStopWait.count()));
        return false;
    }
    m_pWorker->join();
    m_pWorker.reset();
    m_childLauncher.reset();
    return true;
}
