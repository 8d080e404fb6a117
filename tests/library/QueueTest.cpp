// The document's job queues: what each producer leaves queued (replacing an equal
// item, where new items go, trash folders refused), the settings a thumbnail job
// copies, the whole-library request, and four producers beside the worker.
#include "library/document/QuazelDoc.h"
#include "shared/PathParts.h"
#include "tests/library/LibraryFixture.h"
#include "tests/library/WorkerNotices.h"
#include "tests/support/FakeMountSystem.h"

#include <QCoreApplication>

#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Fills the document's job queues through its producer calls and compares what is left with a
// one-line text that Dump builds. The constructor first sets up a faked machine, with a private
// data home, two mounts, an application and a shell host, and then makes the document. The table
// cases each run one function against a fresh fixture; the later tests open a library file or
// start the worker thread. Producers and worker share the queues under m_queueLock, so the tests
// hold it while they read or change queue contents directly.
class QueueTest : public LibraryFixture {
public:
    QueueTest()
    {
        const char* data = std::getenv("XDG_DATA_HOME");
        // Kept apart from the value, because a variable that was set but empty must come back
        // empty and not unset.
        m_hadDataHome = data != nullptr;
        if (m_hadDataHome)
            m_oldDataHome = data;
        ::setenv("XDG_DATA_HOME", m_tmp.file("data").c_str(), 1);
        m_mounts.AddMount("/", "/dev/root", 8, 1);
        // The second mount gives /media/usb a top of its own, so the trash case can tell a folder
        // there from one of the same name deeper down.
        m_mounts.AddMount("/media/usb", m_mounts.AddPartition("sdb", "sdb1", 8, 17, true), 8, 17, "vfat");
        MakeApp(m_mounts.Sources());
        m_app->SetShellHost(&m_shell);
        MakeDoc();
    }
    ~QueueTest() override
    {
        if (m_hadDataHome)
            ::setenv("XDG_DATA_HOME", m_oldDataHome.c_str(), 1);
        else
            ::unsetenv("XDG_DATA_HOME");
    }

    // The four queues and the check request, in queue order.
    std::string Dump()
    {
        // Held for the whole text, which then shows one moment even while other threads queue and
        // finish jobs. Call Dump without holding the lock.
        std::lock_guard lock(m_doc->m_queueLock);
        std::string out;
        for (const ThumbJob& j : m_doc->m_thumbQueue) {
            out += "T" + std::to_string(j.m_movieId) + "@" + std::to_string(j.m_width) + "x" +
                   std::to_string(j.m_height) + "x" + std::to_string(j.m_columns) + "x" + std::to_string(j.m_rows);
            // A job without a requester gets no mark, which keeps it apart from "(other)", a given
            // requester that is neither the pane nor the view.
            out += !j.m_bRequesterGiven                      ? ""
                   : j.m_pRequester == &m_shell.pane          ? "(pane)"
                   : j.m_pRequester == &m_shell.view          ? "(view)"
                                                              : "(other)";
            out += " ";
        }
        for (const RegisterJob& j : m_doc->m_registerQueue)
            out += "R" + j.m_strPath + (j.m_bSubfolders ? "+sub" : "") + " ";
        for (const DownloadJob& j : m_doc->m_downloadQueue)
            out += "D" + j.m_strDownloadUrl + "=" + j.m_strTitle + " ";
        for (const CopyMoveJob& j : m_doc->m_copyMoveQueue)
            out += "C" + std::to_string(j.m_movieId) + (j.m_bMove ? ">move>" : ">copy>") + j.m_strFolder + " ";
        if (m_doc->m_bCheckThumbnails)
            out += "check";
        while (!out.empty() && out.back() == ' ')
            out.pop_back();
        return out;
    }

    void Thumb(int id, int width, QObject* requester)
    {
        m_doc->QueueThumbnail("/m/" + std::to_string(id) + ".avi", id, false, width, 120, 4, 3, "", requester);
    }
    std::string TmpFile(const std::string& name) const { return m_tmp.file(name); }

protected:
    FakeMountSystem m_mounts;
    NoticeShellHost m_shell;
    bool m_hadDataHome = false;
    std::string m_oldDataHome;
};

// One producer run and the Dump text it must leave. The function gets the document and the shell
// as arguments because a lambda in the table is no member of the fixture and cannot reach its
// protected parts.
struct QueueCase {
    std::string name;
    std::function<void(QueueTest&, CQuazelDoc&, NoticeShellHost&)> produce;
    std::string queued;
};

// Takes the parameter through WithParamInterface, since QueueTest is already a test fixture and
// TestWithParam would add a second Test base.
class QueueCases : public QueueTest, public ::testing::WithParamInterface<QueueCase> {};

TEST_P(QueueCases, LeavesTheExpectedItemsQueued)
{
    GetParam().produce(*this, *m_doc, m_shell);
    EXPECT_EQ(Dump(), GetParam().queued);
}

INSTANTIATE_TEST_SUITE_P(
    Producers, QueueCases,
    ::testing::Values(
        QueueCase{"SameSheetTwiceLeavesOneAtTheFront",
                  [](QueueTest& t, CQuazelDoc&, NoticeShellHost& s) {
                      t.Thumb(1, 160, &s.view);
                      t.Thumb(2, 160, &s.view);
                      // Movie 1 moves up instead of being added again: the queue goes from T1 to
                      // T2 T1 and then to T1 T2.
                      t.Thumb(1, 160, &s.view);
                  },
                  "T1@160x120x4x3(view) T2@160x120x4x3(view)"},
        QueueCase{"OtherSizeKeepsBoth",
                  [](QueueTest& t, CQuazelDoc&, NoticeShellHost& s) {
                      t.Thumb(1, 160, &s.view);
                      t.Thumb(1, 200, &s.view);
                  },
                  "T1@200x120x4x3(view) T1@160x120x4x3(view)"},
        QueueCase{"ASheetTheWorkerFinishedOrACleanedQueueHeldIsQueuedAnew",
                  [](QueueTest& t, CQuazelDoc& d, NoticeShellHost& s) {
                      t.Thumb(1, 160, &s.view);
                      t.Thumb(2, 160, &s.view);
                      // New sheets enter at the front and the peek takes the front too, so movie 2
                      // comes out although movie 1 was asked for first.
                      const std::optional<ThumbJob> taken = d.PeekJob(d.m_thumbQueue);
                      ASSERT_TRUE(taken && taken->m_movieId == 2);
                      EXPECT_TRUE(d.FinishJob(d.m_thumbQueue, *taken));
                      t.Thumb(2, 160, &s.view);
                      t.Thumb(2, 160, &s.view);
                      t.Thumb(1, 160, &s.view);
                      {
                          std::lock_guard lock(d.m_queueLock);
                          // Emptied without going through the document's own calls. Whether a
                          // sheet counts as queued must follow the queue's real content, or the
                          // next request for movie 1 could be dropped as a duplicate. The queue
                          // then goes T3, T1 T3, T3 T1.
                          d.m_thumbQueue.clear();
                      }
                      t.Thumb(3, 160, &s.view);
                      t.Thumb(1, 160, &s.view);
                      t.Thumb(3, 160, &s.view);
                  },
                  "T3@160x120x4x3(view) T1@160x120x4x3(view)"},
        QueueCase{"PathsCompareExactly",
                  [](QueueTest&, CQuazelDoc& d, NoticeShellHost&) {
                      d.QueueRegistration("/x/a.avi", false);
                      d.QueueRegistration("/x/A.avi", false);
                      // The path alone decides that two registrations are equal, so this one
                      // replaces the first despite its other subfolder flag and goes to the back.
                      // A.avi differs in case and stays.
                      d.QueueRegistration("/x/a.avi", true);
                  },
                  "R/x/A.avi R/x/a.avi+sub"},
        QueueCase{"TrashFoldersAreRefused",
                  [](QueueTest& t, CQuazelDoc& d, NoticeShellHost&) {
                      // The first five paths lie in trash folders: at the top of the stick in both
                      // layouts, the trash folder itself, at the top of the root mount, and in the
                      // data home set by the constructor.
                      d.QueueRegistration("/media/usb/.Trash-1000/files/a.avi", false);
                      d.QueueRegistration("/media/usb/.Trash/1000/files/b.avi", false);
                      d.QueueRegistration("/media/usb/.Trash-1000", true);
                      d.QueueRegistration("/.Trash-0/files/c.avi", false);
                      d.QueueRegistration(t.TmpFile("data") + "/Trash/files/d.avi", false);
                      // These four only look like trash and must be queued: lower case, a folder
                      // below the mount's top, a suffix that is no number, and a number with a
                      // letter after it.
                      d.QueueRegistration("/media/usb/.trash-1000/e.avi", false);
                      d.QueueRegistration("/media/usb/dir/.Trash-1000/f.avi", false);
                      d.QueueRegistration("/media/usb/.Trash-x/g.avi", false);
                      d.QueueRegistration("/media/usb/.Trash-1000x/h.avi", false);
                  },
                  "R/media/usb/.trash-1000/e.avi R/media/usb/dir/.Trash-1000/f.avi R/media/usb/.Trash-x/g.avi "
                  "R/media/usb/.Trash-1000x/h.avi"},
        QueueCase{"DownloadOfTheSameFileReplacesTheOld",
                  [](QueueTest&, CQuazelDoc& d, NoticeShellHost&) {
                      d.QueueDownload("http://p/1", "http://f/1.flv", "old", "");
                      d.QueueDownload("http://p/2", "http://f/2.flv", "two", "");
                      d.QueueDownload("http://p/1", "http://f/1.flv", "new", "http://t/1.jpg");
                  },
                  "Dhttp://f/2.flv=two Dhttp://f/1.flv=new"},
        QueueCase{"CopyReplacesAQueuedMoveOfTheMovie",
                  [](QueueTest&, CQuazelDoc& d, NoticeShellHost&) {
                      d.QueueCopyMove(5, "/a", true);
                      d.QueueCopyMove(6, "/b", false);
                      // The movie alone identifies a copy or move job, so neither the other folder
                      // nor the other kind of job keeps the old entry alive.
                      d.QueueCopyMove(5, "/c", false);
                  },
                  "C6>copy>/b C5>copy>/c"},
        QueueCase{"CheckRequestEmptiesTheThumbnailQueue",
                  [](QueueTest& t, CQuazelDoc& d, NoticeShellHost& s) {
                      for (int id = 1; id <= 50; ++id)
                          t.Thumb(id, 160, &s.view);
                      d.RequestThumbnails(false);
                  },
                  "check"},
        QueueCase{"PaneRequestsKeepBehindTheMainViewsNewestFirst",
                  [](QueueTest& t, CQuazelDoc&, NoticeShellHost& s) {
                      s.paneExists = true;
                      auto& q = t;
                      q.Thumb(1, 160, &s.view);
                      q.Thumb(2, 160, &s.view);
                      q.Thumb(3, 160, &s.view);
                      // A pane job goes behind the view's jobs but before older pane jobs, so 4, 5
                      // and 6 end as T6 T5 T4 after T3 T2 T1.
                      q.Thumb(4, 160, &s.pane);
                      q.Thumb(5, 160, &s.pane);
                      q.Thumb(6, 160, &s.pane);
                  },
                  "T3@160x120x4x3(view) T2@160x120x4x3(view) T1@160x120x4x3(view) T6@160x120x4x3(pane) "
                  "T5@160x120x4x3(pane) T4@160x120x4x3(pane)"},
        QueueCase{"WithoutPaneRequestsWithoutRequesterGoWhereThePanesWould",
                  [](QueueTest& t, CQuazelDoc&, NoticeShellHost& s) {
                      auto& q = t;
                      q.Thumb(1, 160, &s.view);
                      // While no pane exists, a null requester ranks as the pane would: jobs 2 and
                      // 3 line up behind the view's job 1, and job 4 from the view still goes to
                      // the front.
                      q.Thumb(2, 160, nullptr);
                      q.Thumb(3, 160, nullptr);
                      q.Thumb(4, 160, &s.view);
                  },
                  "T4@160x120x4x3(view) T1@160x120x4x3(view) T3@160x120x4x3 T2@160x120x4x3"},
        QueueCase{"WithPaneRequestsWithoutRequesterGoFirst",
                  [](QueueTest& t, CQuazelDoc&, NoticeShellHost& s) {
                      s.paneExists = true;
                      auto& q = t;
                      q.Thumb(1, 160, &s.pane);
                      q.Thumb(2, 160, &s.view);
                      // With a pane present the null requester no longer matches it, so this job
                      // goes before the view's and the pane's.
                      q.Thumb(3, 160, nullptr);
                  },
                  "T3@160x120x4x3 T2@160x120x4x3(view) T1@160x120x4x3(pane)"}),
    [](const auto& info) { return info.param.name; });

TEST_F(QueueTest, DownloadQueueSnapshotInQueueOrder)
{
    m_doc->QueueDownload("http://p/1", "http://f/1.flv", "one", "http://t/1.jpg");
    m_doc->QueueDownload("http://p/2", "http://f/2.flv", "two", "");
    // Starts with three entries to show that the call replaces the content: two must remain, not
    // five.
    std::vector<DownloadJob> out(3);
    m_doc->GetDownloadQueue(out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].m_strPageUrl, "http://p/1");
    EXPECT_EQ(out[0].m_strTitle, "one");
    EXPECT_EQ(out[0].m_strThumbUrl, "http://t/1.jpg");
    EXPECT_EQ(out[1].m_strDownloadUrl, "http://f/2.flv");
}

TEST_F(QueueTest, ThumbnailJobTakesTheLibrarysSizesSkinAndPages)
{
    const std::string path = m_tmp.file("lib.qz");
    MakeLibrary(path, "INSERT INTO system VALUES('randomThum', '1');");
    ASSERT_TRUE(m_doc->OnOpenDocument(path));
    {
        // The skin sets the cell size and grid when its page starts.
        std::lock_guard lock(m_doc->m_queueLock);
        m_doc->m_thumbWidth = 200;
        m_doc->m_thumbHeight = 150;
        m_doc->m_thumbColumns = 5;
        m_doc->m_thumbRows = 2;
    }
    const CQuazelDoc::JobSettings settings = m_doc->GetJobSettings();
    // The four zeros ask for the document's own values, so the job must carry 200, 150, 5 and 2
    // from the block above. The lock is released by then, as the producers are called without it
    // throughout these tests.
    m_doc->QueueThumbnail("/m/a.avi", 3, false, 0, 0, 0, 0, "thum3", &m_shell.view);
    std::lock_guard lock(m_doc->m_queueLock);
    ASSERT_EQ(m_doc->m_thumbQueue.size(), 1u);
    const ThumbJob& job = m_doc->m_thumbQueue.front();
    EXPECT_EQ(std::vector<int>({job.m_width, job.m_height, job.m_columns, job.m_rows}),
              std::vector<int>({200, 150, 5, 2}));
    EXPECT_TRUE(settings.randomThumbnails);
    EXPECT_TRUE(job.m_bRandom);
    EXPECT_TRUE(job.m_bRequesterGiven);
    EXPECT_EQ(job.m_pRequester, &m_shell.view);
    EXPECT_EQ(job.m_strElementId, "thum3");
    EXPECT_EQ(job.m_strPageKey, "lib.qz" + settings.skin);
    EXPECT_EQ(job.m_strFallbackImage, PathParts::FromPath(settings.skinPage).folder + "/error.jpg");
    EXPECT_TRUE(job.m_strResultPath.empty());
}

TEST_F(QueueTest, WholeLibraryRequestQueuesEveryMovieLastRowFirst)
{
    const std::string path = m_tmp.file("lib.qz");
    std::string rows;
    for (int id = 1; id <= 3; ++id) {
        rows += "INSERT INTO movie (movie_id, movie_name, movie_path, last_date, file_date, regist_date) VALUES (" +
                std::to_string(id) + ", 'm" + std::to_string(id) + "', '/m/m" + std::to_string(id) +
                ".avi', 0, 0, 0);";
    }
    MakeLibrary(path, rows);
    ASSERT_TRUE(m_doc->OnOpenDocument(path));
    {
        std::lock_guard lock(m_doc->m_queueLock);
        m_doc->m_thumbQueue.clear();
    }
    // A leftover that must disappear: the expected list below has no movie 9, so the whole-library
    // request replaces the queue instead of adding to it.
    Thumb(9, 160, &m_shell.view);
    m_doc->RequestThumbnails(true);
    std::lock_guard lock(m_doc->m_queueLock);
    std::vector<std::string> queued;
    for (const ThumbJob& j : m_doc->m_thumbQueue)
        queued.push_back(std::to_string(j.m_movieId) + " " + j.m_strSourcePath);
    EXPECT_EQ(queued, (std::vector<std::string>{"3 /m/m3.avi", "2 /m/m2.avi", "1 /m/m1.avi"}));
    EXPECT_FALSE(m_doc->m_bCheckThumbnails);
}

TEST_F(QueueTest, FourProducersBesideTheWorker)
{
    // Test jobs take every kind of item; the producers replace some of them as
    // they go. Run under ThreadSanitizer by the tsan preset.
    auto consume = [this](auto& queue) {
        // The inner function outlives this call, but its reference is bound to the document's own
        // queue and stays valid. It returns false when it did nothing, because the worker is held
        // or the queue is empty, and true after one item.
        return [this, &queue] {
            if (m_doc->IsWorkerHeld())
                return false;
            const auto job = m_doc->PeekJob(queue);
            if (!job)
                return false;
            (void)m_doc->GetJobSettings();
            // The result is ignored because a producer may replace the item between the peek and
            // this call.
            m_doc->FinishJob(queue, *job);
            return true;
        };
    };
    // The jobs, the idle sleep and the window flag are set before the worker and the producers
    // start, so no other thread of this test runs during these writes.
    m_doc->SetWorkerJob(CQuazelDoc::WorkerJob::Registration, consume(m_doc->m_registerQueue));
    m_doc->SetWorkerJob(CQuazelDoc::WorkerJob::CopyMove, consume(m_doc->m_copyMoveQueue));
    m_doc->SetWorkerJob(CQuazelDoc::WorkerJob::RenderThumbnail, consume(m_doc->m_thumbQueue));
    m_doc->SetWorkerJob(CQuazelDoc::WorkerJob::Download, consume(m_doc->m_downloadQueue));
    m_doc->SetWorkerIdleSleep(std::chrono::milliseconds(1));
    m_shell.mainWindow = false;  // no notices: this is about the queues
    m_doc->StartWorker();
    std::vector<std::thread> producers;
    for (int p = 0; p < 4; ++p) {
        producers.emplace_back([this, p] {
            for (int i = 0; i < 300; ++i) {
                // Few names, so that replacing happens all the time: rounds 0 and 17 queue the
                // same path with opposite subfolder flags. As equal items replace each other, at
                // most 68 registrations (4 threads times 17 names), 17 thumbnails, 17 downloads
                // and 13 copy or move jobs wait at once.
                const std::string n = std::to_string(i % 17);
                m_doc->QueueRegistration("/p" + std::to_string(p) + "/" + n + ".avi", i % 2 == 0);
                m_doc->QueueThumbnail("/m/" + n + ".avi", i % 17, false, 160, 120, 1, 1);
                m_doc->QueueDownload("http://p/" + n, "http://f/" + n, "t" + std::to_string(p), "");
                m_doc->QueueCopyMove(i % 13, "/dest" + std::to_string(p), p % 2 == 0);
                std::vector<DownloadJob> snapshot;
                m_doc->GetDownloadQueue(snapshot);
                // Six times per thread, at rounds 0 to 250, the thumbnail queue is emptied while
                // the worker may be busy with one of its items.
                if (i % 50 == 0)
                    m_doc->RequestThumbnails(false);
            }
        });
    }
    for (std::thread& t : producers)
        t.join();
    // Everything queued is served in the end.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The producers must be joined before this, or a queue that is empty for a moment would end
    // the wait too early. "check" counts as done because no test job here serves the check
    // request. The time limit turns a stuck worker into a failure that prints what was left.
    while (Dump() != "" && Dump() != "check" && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(m_doc->StopWorker());
    const std::string left = Dump();
    EXPECT_TRUE(left.empty() || left == "check") << left;
}

}  // namespace
