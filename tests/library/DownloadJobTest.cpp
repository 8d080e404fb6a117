// The download job against a local server: files land whole under safe, unused
// names in the watched download folder (and are registered by the real worker
// and watcher); replies that are cut, refused or unannounced leave nothing; a
// stop leaves nothing and keeps the job.
#include "library/document/QuazelDoc.h"
#include "library/jobs/AmDownlaodNotify.h"
#include "library/jobs/DownloadJob.h"
#include "library/jobs/LeftoverCheck.h"
#include "library/jobs/StagingRecord.h"
#include "tests/library/LibraryFixture.h"
#include "tests/library/LogCapture.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/HttpStub.h"
#include "tests/support/WaitFor.h"

#include <QCoreApplication>

#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Notices may come from the worker's thread while the test reads them, so the list has a lock of
// its own.
class RecordingNotify : public CAmDownlaodNotify {
public:
    struct Notice {
        std::uint32_t key;
        std::int64_t done, total;
        std::size_t queued;  // downloads in the queue when it came
    };
    // Told under the document's queue lock, so the queue may be read here.
    void OnDownloadProgress(std::uint32_t key, std::int64_t done, std::int64_t total) override
    {
        // Taken while the document's queue lock is held. Code that holds m_lock must therefore not
        // call into the document, or the two locks could be taken in opposite orders.
        std::lock_guard lock(m_lock);
        m_notices.push_back({key, done, total, doc != nullptr ? doc->m_downloadQueue.size() : 0});
    }
    CQuazelDoc* doc = nullptr;
    std::vector<Notice> Notices()
    {
        // Returns a copy, so the caller can go through it while new notices arrive.
        std::lock_guard lock(m_lock);
        return m_notices;
    }

private:
    std::mutex m_lock;
    std::vector<Notice> m_notices;
};

class DownloadJobTest : public LibraryFixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_stub.Running());
        m_downloads = m_tmp.file("dl");
        m_library = m_tmp.file("lib.qz");
        MakeLibrary(m_library, "INSERT INTO system VALUES('autoThum', '0');"
                               "INSERT INTO system VALUES('download', '" + m_downloads + "');");
        MakeDoc();
        ASSERT_TRUE(m_doc->OnOpenDocument(m_library));
        // Set before the listener is registered, because a notice reads the queue through this
        // pointer.
        m_notify.doc = m_doc.get();
        m_doc->SetDownloadNotify(&m_notify);
        LetJobsRun();
    }
    // Jobs are called here directly; the worker lets them go itself when it runs.
    void LetJobsRun()
    {
        // The flag is changed under the queue lock. The tests call this after opening a library
        // and before they process the queue themselves.
        std::lock_guard lock(m_doc->m_queueLock);
        m_doc->m_bHoldJobs = false;
    }
    void TearDown() override
    {
        // The worker is stopped before the listener is taken away, so it cannot report to it any
        // more. Messages already posted are then delivered while the document still exists.
        EXPECT_TRUE(m_doc->StopWorker());
        m_doc->SetDownloadNotify(nullptr);
        DeliverPosted();
    }

    void Queue(const std::string& path, const std::string& title)
    {
        // The page address is the same for all jobs queued here, so they differ by download
        // address and title alone.
        m_doc->QueueDownload("http://video.example/watch?v=1", m_stub.Url(path), title, "");
    }
    std::size_t Queued()
    {
        std::vector<DownloadJob> jobs;
        m_doc->GetDownloadQueue(jobs);
        return jobs.size();
    }
    // The names in the download folder, sorted.
    std::vector<std::string> Files() const
    {
        std::vector<std::string> names;
        // The folder has to exist by now, since this iterator throws if it cannot open it.
        for (const auto& entry : fs::directory_iterator(m_downloads))
            names.push_back(entry.path().filename().string());
        // A directory is listed in no fixed order, and the tests compare whole lists.
        std::sort(names.begin(), names.end());
        return names;
    }
    HttpStub::Route Route(const std::string& key, std::string body)
    {
        HttpStub::Route r;
        r.key = key;
        r.body = std::move(body);
        return r;
    }

    HttpStub m_stub;
    RecordingNotify m_notify;
    std::string m_downloads;
    std::string m_library;
};

TEST_F(DownloadJobTest, SavesUnderTheSafeTitleAndNumbersASecondOne)
{
    const std::string data = PatternBytes(400000);
    m_stub.Add(Route("/clip.flv", data));
    // The colon and the question mark each become an underscore, which gives a_b_.flv. That name
    // is taken the second time, so ~1 goes in before the extension.
    Queue("/clip.flv", "a:b?.flv");
    EXPECT_TRUE(ProcessDownloadQueue(*m_doc));
    Queue("/clip.flv", "a:b?.flv");
    EXPECT_TRUE(ProcessDownloadQueue(*m_doc));
    // False means that there was no job to take. True does not promise a file, as the refused
    // replies in the next test show.
    EXPECT_FALSE(ProcessDownloadQueue(*m_doc));
    EXPECT_EQ(Files(), (std::vector<std::string>{"a_b_.flv", "a_b_~1.flv"}));
    EXPECT_TRUE(ReadFileForTest(m_downloads + "/a_b_~1.flv") == data);

    // Progress by the job's serial after each block, then the end notice, once
    // the job has left the queue: the pane rebuilt on it no longer shows it.
    const auto notices = m_notify.Notices();
    ASSERT_GE(notices.size(), 3u);
    EXPECT_NE(notices.front().key, 0u);
    EXPECT_EQ(notices.front().total, static_cast<std::int64_t>(data.size()));
    EXPECT_EQ(notices.front().queued, 1u);
    // Key 0 marks the end notice and is never the serial of a job; by then the queue is empty.
    EXPECT_EQ(notices.back().key, 0u);
    EXPECT_EQ(notices.back().done, 0);
    EXPECT_EQ(notices.back().queued, 0u);
    for (const auto& notice : notices)
        EXPECT_LE(notice.done, notice.total);
}

TEST_F(DownloadJobTest, KeepsNothingOfABodyThatIsNotWhole)
{
    const std::string data = PatternBytes(300000);
    HttpStub::Route none = Route("/none.mp4", data);
    // The body is complete, but without an announced length that cannot be checked, so it is not
    // kept.
    none.noLength = true;
    HttpStub::Route cut = Route("/cut.mp4", data.substr(0, 200000));
    // Announces 300000 bytes and sends 200000; the next route announces the same and sends four
    // more.
    cut.length = data.size();
    HttpStub::Route more = Route("/more.mp4", data + "tail");
    more.length = data.size();
    HttpStub::Route missing = Route("/missing.mp4", "<html>gone</html>");
    missing.status = 404;
    HttpStub::Route empty = Route("/empty.mp4", "");
    HttpStub::Route away;
    away.key = "/away.mp4";
    // The redirect leads from http to a local file, and no copy of that file may appear in the
    // folder.
    away.redirect = "file:///etc/hostname";
    m_stub.Add(none).Add(cut).Add(more).Add(missing).Add(empty).Add(away);

    // All replies use one title and the folder is checked after each, so a leftover is reported
    // with the path that caused it.
    for (const char* path : {"/none.mp4", "/cut.mp4", "/more.mp4", "/missing.mp4", "/empty.mp4", "/away.mp4"}) {
        Queue(path, "clip.mp4");
        EXPECT_TRUE(ProcessDownloadQueue(*m_doc)) << path;
        // A refused download is dropped from the queue and not tried again.
        EXPECT_EQ(Queued(), 0u) << path;
        EXPECT_TRUE(Files().empty()) << path;
    }
    // A job without a download address goes the same way.
    m_doc->QueueDownload("http://video.example/watch?v=1", "", "clip.mp4", "");
    EXPECT_TRUE(ProcessDownloadQueue(*m_doc));
    EXPECT_EQ(Queued(), 0u);
}

TEST_F(DownloadJobTest, AStopMidTransferLeavesNothingAndKeepsTheJob)
{
    HttpStub::Route stalled = Route("/slow.mp4", PatternBytes(1000000));
    // The server falls silent after 300000 of 1000000 bytes, so the job cannot finish before the
    // stop comes.
    stalled.stallAfter = 300000;
    m_stub.Add(stalled);
    Queue("/slow.mp4", "slow.mp4");
    std::thread stopper([this] {
        // Once part of the body is on disk.
        for (int i = 0; i < 1000 && Files().empty(); ++i)
            std::this_thread::sleep_for(10ms);
        // Gives the transfer time to reach the stall, so that the stop meets a job that is waiting
        // for data.
        std::this_thread::sleep_for(100ms);
        m_doc->m_bStopWorker = true;
    });
    // False although a job was queued: the stop ended it early, and it stays in the queue for a
    // later run.
    EXPECT_FALSE(ProcessDownloadQueue(*m_doc));
    stopper.join();
    EXPECT_TRUE(Files().empty());
    EXPECT_EQ(Queued(), 1u);
    ASSERT_FALSE(m_notify.Notices().empty());
    // The end notice is sent after a stop as well, so a listener does not keep showing a running
    // transfer.
    EXPECT_EQ(m_notify.Notices().back().key, 0u);
    m_doc->m_bStopWorker = false;
}

TEST_F(DownloadJobTest, ARequestQueuedAgainDuringTheTransferIsServedByIt)
{
    const std::string data = PatternBytes(2000000);
    m_stub.Add(Route("/twice.mp4", data));
    Queue("/twice.mp4", "twice.mp4");
    std::thread again([this] {
        // Waits for the first file to appear, for about five seconds at most, so that the second
        // request arrives during the transfer.
        for (int i = 0; i < 1000 && Files().empty(); ++i)
            std::this_thread::sleep_for(5ms);
        Queue("/twice.mp4", "twice.mp4");
    });
    EXPECT_TRUE(ProcessDownloadQueue(*m_doc));
    again.join();
    EXPECT_EQ(Queued(), 0u);
    EXPECT_EQ(Files(), std::vector<std::string>{"twice.mp4"});
    // One request at the server and one file show that the second call joined the running job.
    EXPECT_EQ(m_stub.RequestCount(), 1u);
}

TEST_F(DownloadJobTest, HostileTitlesGetSafeNames)
{
    // 290 letters, three kana of three bytes each and the extension make 303 bytes, more than a
    // file name may have.
    const std::string long300 = std::string(290, 'x') + "あいう.mp4";
    struct Case {
        std::string title, name;
    };
    // A slash, a control character and a byte that is not valid UTF-8 each become one underscore,
    // while dots inside a name stay. Names of nothing but one or two dots, and the empty name,
    // become a single underscore.
    const Case cases[] = {
        {"..", "_"},
        {".", "_"},
        {"", "_"},
        {"a/../b.mp4", "a_.._b.mp4"},
        {"tab\there\n.mp4", "tab_here_.mp4"},
        {std::string("bad\xff\xfe.mp4"), "bad__.mp4"},
        {"日本語の動画.mp4", "日本語の動画.mp4"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MakeDownloadFileName(c.title), c.name) << c.title;
    const std::string cut = MakeDownloadFileName(long300);
    // Names are limited to 255 bytes on the usual Linux file systems. Eleven are kept free for
    // what is added to the name, so it may have 244.
    EXPECT_LE(cut.size() + 6 + 5, 255u);
    EXPECT_EQ(cut.substr(cut.size() - 4), ".mp4");
    EXPECT_EQ(cut.substr(0, 10), "xxxxxxxxxx");

    m_stub.Add(Route("/t.mp4", "data"));
    for (const std::string& title : {std::string(".."), std::string(""), long300}) {
        Queue("/t.mp4", title);
        EXPECT_TRUE(ProcessDownloadQueue(*m_doc));
    }
    // The first two titles both give "_", so the second is numbered. The underscore sorts before
    // x, which puts the shortened name last.
    const std::vector<std::string> files = Files();
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[0], "_");
    EXPECT_EQ(files[1], "_~1");
    EXPECT_EQ(files[2], cut);
}

TEST_F(DownloadJobTest, TheWorkerDownloadsAndTheWatchRegisters)
{
    // The media fields come from a stand-in; the clip, worker and watch are real.
    const std::string vidsonde = AppDir() + "vidsonde";
    fs::remove(vidsonde);
    {
        std::FILE* f = std::fopen(vidsonde.c_str(), "w");
        ASSERT_NE(f, nullptr);
        const std::string script = "#!/bin/sh\nprintf '<fields>\\r\\n<container>MP4</container>\\r\\n"
                                   "<movie_length>1</movie_length>\\r\\n</fields>\\r\\n'\n";
        std::fwrite(script.data(), 1, script.size(), f);
        std::fclose(f);
        fs::permissions(vidsonde, fs::perms::owner_all);
    }
    const std::string clip = m_tmp.file("served.mp4");
    ASSERT_EQ(RunChild({"/usr/bin/ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc=duration=1:size=160x120",
                        clip})
                  .exitCode,
              0);
    HttpStub::Route served;
    served.key = "/served.mp4";
    served.file = clip;
    m_stub.Add(served);
    m_doc->m_bCheckConflict = false;
    // A short sleep lets the worker notice the queued job soon, well within the ten seconds
    // allowed below.
    m_doc->SetWorkerIdleSleep(20ms);
    m_doc->StartWorker();
    Queue("/served.mp4", "動画.mp4");

    const auto bound = std::chrono::steady_clock::now() + 10s;
    std::string rows;
    while (std::chrono::steady_clock::now() < bound) {
        // Events for this thread are handled only when it asks for them, so the loop has to do so
        // while it waits for the row.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // The timeout makes sqlite3 wait for a lock held by the program instead of failing at
        // once.
        rows = Sql(m_library, ".timeout 10000\nselect movie_name, movie_path from movie;");
        if (!rows.empty())
            break;
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(rows, "動画|" + m_downloads + "/動画.mp4\n");
    EXPECT_TRUE(SameBytes(clip, m_downloads + "/動画.mp4"));
    // The finished clip is alone in the folder, so no partial file is left beside it.
    EXPECT_EQ(Files(), std::vector<std::string>{"動画.mp4"});
}

// A program killed while it downloads leaves the body's ".part"; after the next
// open of a library the worker removes it and says so, and leaves alone a file of the same kind
// of name that is not its own and the staging file of a download still running.
TEST_F(DownloadJobTest, AKilledDownloadLeavesItsPartToTheNextOpenOnly)
{
    HttpStub::Route slow = Route("/slow.mp4", "");
    slow.size = 1u << 20;
    // The stall keeps the child in the middle of its download until it is killed.
    slow.stallAfter = 200000;
    m_stub.Add(slow);
    fs::create_directories(m_downloads);
    const std::string mine = m_tmp.write("dl/mine.mp4.part", "the user's own");
    const std::string part = m_downloads + "/clip.mp4.part";

    // The child gets the same program folder and library, so what it records about its partial
    // file can be found from here after its death.
    const pid_t child = StartChild({QZ_LIBRARY_CHILD, "download", AppDir(), m_library, m_stub.Url("/slow.mp4"),
                                    "clip.mp4"},
                                   {}, "/dev/null", m_tmp.file("child.out"), m_tmp.file("child.err"));
    ASSERT_GT(child, 0);
    const bool writing = WaitFor([&] {
        std::error_code error;
        // On an error file_size returns the largest possible value, which would pass the size
        // test, so the error has to be checked too. The 131072 bytes are reached before the stall
        // at 200000.
        return fs::file_size(part, error) >= 131072 && !error;
    });
    ::kill(child, SIGKILL);
    EXPECT_TRUE(WIFSIGNALED(WaitChild(child)));
    // Checked after the child has been killed and waited for, so a failure here does not leave it
    // running.
    ASSERT_TRUE(writing) << ReadFileForTest(m_tmp.file("child.err"));
    ASSERT_TRUE(fs::exists(part));

    // A download of this program that is still running.
    const std::string running = m_tmp.write("dl/running.mp4.part", "partial");
    StagingRecord record;
    // This process holds the record open, which marks the file as belonging to a download still in
    // progress.
    ASSERT_TRUE(record.Begin(AppDir() + "temp", running));

    LogCapture log;
    ASSERT_TRUE(m_doc->OnOpenDocument(m_library));
    LetJobsRun();
    // Called directly in place of the worker, after the library has been opened again and jobs
    // have been let go.
    EXPECT_TRUE(RemoveLeftovers(*m_doc));
    EXPECT_FALSE(fs::exists(part));
    EXPECT_EQ(ReadFileForTest(mine), "the user's own");
    EXPECT_EQ(ReadFileForTest(running), "partial");
    EXPECT_EQ(log.Texts(LOG_NORMAL), std::vector<std::string>{"中断された処理の作業ファイルを削除しました。" + part});
    record.End();
    // Ending the record clears this test's own entry. The folder being empty then shows that the
    // entry of the killed child went with its file.
    EXPECT_TRUE(fs::is_empty(AppDir() + "temp/staging"));
}

}  // namespace
