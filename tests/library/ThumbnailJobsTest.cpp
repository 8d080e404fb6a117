// The thumbnail check and the rendering job on a real management file: which
// movies the check queues and the progress it posts, where the rendering job
// stores a sheet and whom it tells, and a stop while its program runs.
#include "library/jobs/ThumbnailJobs.h"

#include "library/jobs/ProgramRunners.h"
#include "library/document/QuazelDoc.h"
#include "platform/DatabaseLock.h"
#include "platform/Messages.h"
#include "platform/PostedMessage.h"
#include "shared/FileStatus.h"
#include "shared/FileUtil.h"
#include "shared/PathParts.h"
#include "shared/ThumbImage.h"
#include "tests/library/LibraryFixture.h"
#include "tests/library/LogCapture.h"
#include "tests/library/WorkerNotices.h"
#include "tests/support/ChildProcess.h"

#include <QCoreApplication>
#include <QImage>

#include <sys/stat.h>
#include <sys/time.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Takes the finished jobs posted to it.
class ThumbDoneView : public QObject {
public:
    std::vector<ThumbJob> done;
    std::vector<unsigned> others;

protected:
    bool event(QEvent* e) override
    {
        if (e->type() != PostedMessage::Type())
            return QObject::event(e);
        auto* posted = static_cast<PostedMessage*>(e);
        if (posted->Message() != WM_QZ_THUMB_DONE) {
            others.push_back(posted->Message());
            return true;
        }
        if (std::unique_ptr<ThumbJob> job = posted->TakePayload<ThumbJob>())
            done.push_back(*job);
        return true;
    }
};

class ThumbShell : public NoticeShellHost {
public:
    QObject* GetActiveView() override { return &doneView; }
    ThumbDoneView doneView;
};

const std::string kDates = "'2024-01-01 00:00:00', '2024-01-01 00:00:00', '2024-01-01 00:00:00'";

// A movie row with the columns the jobs read (the paths of these tests need no quoting).
std::string Movie(int id, const std::string& name, const std::string& path, const std::string& hash)
{
    return "INSERT INTO movie (movie_id, movie_name, movie_path, hash, last_date, file_date, regist_date) VALUES (" +
           std::to_string(id) + ", '" + name + "', '" + path + "', '" + hash + "', " + kDates + ");";
}

class ThumbnailJobsTest : public LibraryFixture {
protected:
    ThumbnailJobsTest()
    {
        m_app->SetShellHost(&m_shell);
        MakeDoc();
        m_doc->SetWorkerIdleSleep(1ms);
        m_thumbs = m_tmp.file("thumbs");
        m_doc->m_strThumbFolder = m_thumbs;
        m_doc->m_thumbWidth = 160;
        m_doc->m_thumbHeight = 90;
        m_doc->m_thumbColumns = 2;
        m_doc->m_thumbRows = 2;
        m_doc->m_strSkinPage = m_tmp.file("skin/index.html");
        ::mkdir(m_tmp.file("skin").c_str(), 0755);
        std::string jpeg;
        EXPECT_TRUE(QzImage(QImage(8, 8, QImage::Format_RGB32)).EncodeJpeg(80, jpeg));
        m_fallback = m_tmp.write("skin/error.jpg", jpeg);
    }
    ~ThumbnailJobsTest() override
    {
        if (m_doc)
            m_doc->StopWorker();
        DeliverPosted();
    }

    // A library whose movie table is filled by `sql`, open in the application.
    void OpenLibrary(const std::string& sql)
    {
        const std::string path = m_tmp.file("lib.qz");
        MakeLibrary(path, sql);
        ASSERT_TRUE(m_app->OpenDatabase(path));
    }

    std::string SheetFolder() const { return m_thumbs + "/160x90x2x2/"; }

    std::vector<std::pair<int, int>> Progress() const
    {
        std::vector<std::pair<int, int>> out;
        for (const auto& n : m_shell.frame.notices) {
            if (n.message == WM_QZ_PROGRESS)
                out.emplace_back(static_cast<int>(n.wParam), static_cast<int>(n.lParam));
        }
        return out;
    }

    std::vector<int> QueuedMovies()
    {
        std::lock_guard lock(m_doc->m_queueLock);
        std::vector<int> ids;
        for (const ThumbJob& job : m_doc->m_thumbQueue)
            ids.push_back(job.m_movieId);
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    void Fake(const std::string& name, const std::string& body) const
    {
        const std::string path = AppDir() + name;
        ::unlink(path.c_str());
        std::ofstream(path) << "#!/bin/sh\n" << body;
        ASSERT_EQ(::chmod(path.c_str(), 0755), 0);
    }

    ThumbShell m_shell;
    std::string m_thumbs;
    std::string m_fallback;
};

TEST_F(ThumbnailJobsTest, CheckQueuesTheMissingSheetsAndPostsAFullBarAtTheEnd)
{
    OpenLibrary("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 250) "
                "INSERT INTO movie (movie_id, movie_name, movie_path, hash, last_date, file_date, regist_date) "
                "SELECT i, 'movie' || i, '/videos/Movie' || i || '.MP4', printf('%08x', i), " +
                kDates + " FROM n;");
    ASSERT_TRUE(CreateFolderTree(SheetFolder()) || PathExists(SheetFolder()));
    const std::set<int> missing = {5, 120, 249};
    for (int i = 1; i <= 250; ++i) {
        if (missing.count(i) == 0) {
            char hash[16];
            std::snprintf(hash, sizeof hash, "%08x", i);
            // Named by the title as it is on disk, not by the stored lower-case name.
            std::ofstream(SheetFolder() + "Movie" + std::to_string(i) + ".#" + hash + ".jpg") << "sheet";
        }
    }
    m_doc->m_bCheckThumbnails = true;

    EXPECT_TRUE(CheckThumbnails(*m_doc));
    DeliverPosted();
    EXPECT_EQ(QueuedMovies(), (std::vector<int>{5, 120, 249}));
    {
        std::lock_guard lock(m_doc->m_queueLock);
        for (const ThumbJob& job : m_doc->m_thumbQueue)
            EXPECT_EQ(job.m_strSourcePath, "/videos/Movie" + std::to_string(job.m_movieId) + ".MP4");
        EXPECT_FALSE(m_doc->m_bCheckThumbnails);
    }
    EXPECT_EQ(Progress(), (std::vector<std::pair<int, int>>{{100, 40}, {100, 80}, {100, 100}, {0, 0}}));
    ASSERT_FALSE(m_shell.frame.notices.empty());
    EXPECT_EQ(m_shell.frame.notices.front().message, static_cast<unsigned>(WM_QZ_STATUS_TEXT));
    EXPECT_EQ(m_shell.frame.notices.front().text, "checking thumbnail");

    // Served once: without a new request nothing happens.
    EXPECT_FALSE(CheckThumbnails(*m_doc));
}

TEST_F(ThumbnailJobsTest, CheckVisitsEveryRemainingMovieOnceWhileMoviesAreDeleted)
{
    // Sixty movies without sheets. After each page the test takes what the page
    // queued and deletes one movie already visited and one not visited yet: a
    // walk by offset would then skip a movie, or see one twice.
    constexpr int kMovies = 60;
    for (const int pageSize : {1, 2, 3, 7, 25, 59, 60, 100}) {
        SCOPED_TRACE("page size " + std::to_string(pageSize));
        {
            std::lock_guard lock(m_doc->m_queueLock);
            m_doc->m_thumbQueue.clear();
        }
        OpenLibrary("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                    std::to_string(kMovies) +
                    ") INSERT INTO movie (movie_id, movie_name, movie_path, hash, last_date, file_date, regist_date) "
                    "SELECT i * 3, 'm' || i, '/videos/M' || i || '.mp4', 'h' || i, " + kDates + " FROM n;");
        std::map<int, int> visits;
        std::set<int> deletedUnvisited;
        auto afterPage = [&] {
            {
                std::lock_guard lock(m_doc->m_queueLock);
                for (const ThumbJob& job : m_doc->m_thumbQueue)
                    ++visits[job.m_movieId];
                m_doc->m_thumbQueue.clear();
            }
            DatabaseLockGuard lock(m_app->m_dbLock);
            auto scalar = [this](const std::string& sql) {
                CppSQLite3Query query = m_app->m_db.ExecQuery(sql);
                return query.Eof() ? 0 : query.GetIntField("v");
            };
            const int visited = scalar("SELECT min(movie_id) AS v FROM movie");
            const int ahead = scalar("SELECT max(movie_id) AS v FROM movie");
            if (visits.count(ahead) == 0)
                deletedUnvisited.insert(ahead);
            m_app->m_db.ExecDML("DELETE FROM movie WHERE movie_id IN (" + std::to_string(visited) + ", " +
                                std::to_string(ahead) + ")");
        };
        m_doc->m_bCheckThumbnails = true;
        EXPECT_TRUE(CheckThumbnails(*m_doc, pageSize, afterPage));

        for (int i = 1; i <= kMovies; ++i) {
            const int id = i * 3;
            EXPECT_EQ(visits[id], deletedUnvisited.count(id) != 0 ? 0 : 1) << "movie " << id;
        }
        m_app->CloseDatabase();
        ::unlink(m_tmp.file("lib.qz").c_str());
    }
}

TEST_F(ThumbnailJobsTest, RenderingStoresTheSheetUnderTheTitleOnDiskAndTellsTheView)
{
    const std::string clip = m_tmp.file("Clip.MP4");
    ASSERT_EQ(RunChild({"/usr/bin/ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc2=s=320x240:r=10", "-t", "30",
                        "-c:v", "libx264", "-pix_fmt", "yuv420p", clip})
                  .exitCode,
              0);
    OpenLibrary(Movie(7, "clip", clip, "0badf00d"));
    m_doc->QueueThumbnail(clip, 7, false, 0, 0, 0, 0);

    EXPECT_TRUE(RenderThumbnailJob(*m_doc));
    DeliverPosted();
    const std::string sheet = SheetFolder() + "Clip.#0badf00d.jpg";
    CThumImage loaded;
    ASSERT_TRUE(loaded.Load(sheet, true)) << loaded.GetErrorText();
    EXPECT_EQ(loaded.GetWidth(), 160);
    EXPECT_EQ(loaded.GetHeight(), 90);
    EXPECT_EQ(loaded.GetColumns(), 2);
    EXPECT_EQ(loaded.GetRows(), 2);
    EXPECT_TRUE(QueuedMovies().empty());
    ASSERT_EQ(m_shell.doneView.done.size(), 1u);
    EXPECT_EQ(m_shell.doneView.done[0].m_strResultPath, sheet);
    EXPECT_EQ(m_shell.doneView.done[0].m_movieId, 7);
    bool rendering = false;
    for (const auto& n : m_shell.frame.notices)
        rendering = rendering || n.text == "rendering(1) : Clip.MP4";
    EXPECT_TRUE(rendering);

    // The check finds the sheet the job wrote.
    m_doc->m_bCheckThumbnails = true;
    EXPECT_TRUE(CheckThumbnails(*m_doc));
    EXPECT_TRUE(QueuedMovies().empty());
}

// Without a row there is no stored hash: the sheet is named by the file's own.
TEST_F(ThumbnailJobsTest, MovieGoneFromTheLibraryGetsASheetUnderItsFilesHash)
{
    OpenLibrary("");
    const std::string picture = m_tmp.file("Gone.png");
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(qRgb(0, 0, 255));
    ASSERT_TRUE(image.save(QString::fromStdString(picture), "PNG"));
    m_doc->QueueThumbnail(picture, 99, false, 0, 0, 0, 0);
    EXPECT_TRUE(RenderThumbnailJob(*m_doc));
    const std::string hash = HashByPython(picture);
    ASSERT_EQ(hash.size(), 8u);
    EXPECT_TRUE(PathExists(SheetFolder() + "Gone.#" + hash + ".jpg"));
    EXPECT_FALSE(PathExists(SheetFolder() + "Gone.#.jpg"));
}

TEST_F(ThumbnailJobsTest, StopWhileTheCaptureRunsKeepsTheJobAndPostsNothing)
{
    OpenLibrary(Movie(3, "v", "/v/V.mkv", "12345678"));
    Fake("qzgrab", "exec sleep 100\n");
    m_doc->QueueThumbnail("/v/V.mkv", 3, false, 0, 0, 0, 0);
    m_doc->SetWorkerJob(CQuazelDoc::WorkerJob::RenderThumbnail, [this] { return RenderThumbnailJob(*m_doc); });
    m_doc->StartWorker();
    const auto limit = std::chrono::steady_clock::now() + 60s;
    while (m_doc->m_hHelperProcess.Get() == 0 && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(5ms);
    const pid_t child = m_doc->m_hHelperProcess.Get();
    ASSERT_NE(child, 0);
    EXPECT_TRUE(m_doc->StopWorker());
    DeliverPosted();
    EXPECT_FALSE(PathExists("/proc/" + std::to_string(child)));  // ended and reaped
    EXPECT_EQ(QueuedMovies(), std::vector<int>{3});
    EXPECT_TRUE(m_shell.doneView.done.empty());
    EXPECT_FALSE(PathExists(SheetFolder() + "V.#12345678.jpg"));
    EXPECT_TRUE(m_prompt.Asked().empty());
}

// A sheet that exists is kept: no program runs and the file stays as it was,
// and whoever asked hears where it is. A job that asks for a new sheet makes it.
TEST_F(ThumbnailJobsTest, AnExistingSheetIsKeptUnlessTheJobAsksForANewOne)
{
    OpenLibrary(Movie(5, "other", "/v/Other.mp4", "0badf00d"));
    const std::string marker = m_tmp.file("qzgrab.ran");
    Fake("qzgrab", "echo ran >> '" + marker + "'\nexit 1\n");
    ::mkdir(m_thumbs.c_str(), 0755);
    ::mkdir(SheetFolder().c_str(), 0755);
    const std::string sheet = m_tmp.write("thumbs/160x90x2x2/Other.#0badf00d.jpg", "sheet");
    struct stat before {};
    ASSERT_EQ(::stat(sheet.c_str(), &before), 0);

    m_doc->QueueThumbnail("/v/Other.mp4", 5, false, 0, 0, 0, 0);
    EXPECT_TRUE(RenderThumbnailJob(*m_doc));
    DeliverPosted();
    EXPECT_FALSE(PathExists(marker));
    struct stat after {};
    ASSERT_EQ(::stat(sheet.c_str(), &after), 0);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(ReadFileForTest(sheet), "sheet");
    EXPECT_TRUE(QueuedMovies().empty());
    ASSERT_EQ(m_shell.doneView.done.size(), 1u);
    EXPECT_EQ(m_shell.doneView.done[0].m_strResultPath, sheet);

    // "Recreate all sheets" asks for new ones.
    m_doc->RequestThumbnails(true);
    ASSERT_EQ(QueuedMovies(), std::vector<int>{5});
    RenderThumbnailJob(*m_doc);
    EXPECT_TRUE(PathExists(marker));
}

struct NoSheetCase {
    const char* name;
    std::string file;                   // made by `make` ("@" stands for its path)
    std::vector<std::string> make;
    std::string program;                // the program that tries to make its sheet
};

class FilesWithoutSheets : public ThumbnailJobsTest, public ::testing::WithParamInterface<NoSheetCase> {};

// A file whose sheet cannot be made (the real programs fail on it) is tried once;
// asking for it again, as every page and the extension pane do when they show
// it, runs nothing and logs nothing until the file changes or the user asks.
TEST_P(FilesWithoutSheets, AreTriedAgainOnlyWhenChangedOrAskedFor)
{
    const NoSheetCase& c = GetParam();
    const std::string file = m_tmp.file(c.file);
    std::vector<std::string> make = c.make;
    std::replace(make.begin(), make.end(), std::string("@"), file);
    if (!make.empty()) {
        const ChildResult made = RunChild(make);
        ASSERT_EQ(made.exitCode, 0) << made.err;
    } else {
        m_tmp.write(c.file, "this is not a video\n");
    }
    // The real program runs, and says in a file each time it does.
    const std::string runs = m_tmp.file("runs");
    ASSERT_EQ(::rename((AppDir() + c.program).c_str(), (AppDir() + c.program + ".real").c_str()), 0);
    Fake(c.program, "echo run >> '" + runs + "'\nexec '" + AppDir() + c.program + ".real' \"$@\"\n");
    ::unlink(m_fallback.c_str());  // a page without a fallback picture: nothing stands in
    OpenLibrary(Movie(4, "x", file, "0badf00d"));
    const std::string sheet = SheetFolder() + PathParts::FromPath(file).name + ".#0badf00d.jpg";
    const auto lines = [](const std::string& text) {
        return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    };

    LogCapture log;
    const auto tryOnce = [&](bool recreate) {
        m_doc->QueueThumbnail(file, 4, false, 0, 0, 0, 0, {}, nullptr, recreate);
        EXPECT_TRUE(RenderThumbnailJob(*m_doc));
        EXPECT_TRUE(QueuedMovies().empty());
        EXPECT_FALSE(PathExists(sheet));
    };
    tryOnce(false);
    ASSERT_EQ(lines(ReadFileForTest(runs)), 1);
    const std::vector<LogCapture::Line> logged = log.Lines();
    ASSERT_FALSE(logged.empty());
    EXPECT_EQ(logged.back().text, "サムネイルを作成できませんでした: " + file);

    for (int again = 0; again < 3; ++again)
        tryOnce(false);
    EXPECT_EQ(lines(ReadFileForTest(runs)), 1);
    EXPECT_EQ(log.Lines().size(), logged.size());
    DeliverPosted();
    EXPECT_EQ(m_shell.doneView.done.size(), 4u);  // whoever asked still hears of it

    // A newer modification time is a changed file.
    const timeval later[2] = {{2000000000, 0}, {2000000000, 0}};
    ASSERT_EQ(::utimes(file.c_str(), later), 0);
    tryOnce(false);
    tryOnce(false);
    EXPECT_EQ(lines(ReadFileForTest(runs)), 2);
    // The user asks for a new sheet.
    tryOnce(true);
    EXPECT_EQ(lines(ReadFileForTest(runs)), 3);
}

INSTANTIATE_TEST_SUITE_P(
    Files, FilesWithoutSheets,
    ::testing::Values(
        NoSheetCase{"SoundAlone", "tone.wav", {"/usr/bin/sox", "-n", "-r", "8000", "@", "synth", "1", "sine", "440"},
                    "qzgrab"},
        NoSheetCase{"UnreadableVideo", "broken.mp4", {}, "qzgrab"},
        NoSheetCase{"MusicWithoutCover", "song.mp3",
                    {"/usr/bin/ffmpeg", "-v", "error", "-f", "lavfi", "-i", "sine=f=440:d=1", "-c:a", "libmp3lame", "@"},
                    "tagpeek"}),
    [](const ::testing::TestParamInfo<NoSheetCase>& info) { return std::string(info.param.name); });

}  // namespace
