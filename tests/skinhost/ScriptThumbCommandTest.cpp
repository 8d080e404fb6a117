// The thumbnail commands on a real clip: sheets made by qzgrab, shown in the
// page's image or queued for the worker, the finished sheet's event, the frame
// times under a point of the image, and the skin's geometry.
#include "tests/skinhost/ScriptCommandFixture.h"

#include "library/jobs/ThumbJob.h"
#include "library/search/FileUrl.h"
#include "library/search/ThumbnailPath.h"
#include "platform/Messages.h"
#include "platform/PostMessage.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempProgramFolder.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// A name that needs every escape a file: URL has.
const std::string kMovieName = "a #1% 映像";
const std::string kHash = "0123abcd";

class ScriptThumbCommandTest : public ScriptCommandTest {
protected:
    void SetUp() override
    {
        ScriptCommandTest::SetUp();
        m_doc->m_strThumbFolder = m_data.file("thumb");
        m_doc->m_thumbWidth = 160;
        m_doc->m_thumbHeight = 120;
        m_doc->m_thumbColumns = 3;
        m_doc->m_thumbRows = 2;
        fs::create_directories(m_data.file("clips"));
        m_clip = m_data.file("clips/" + kMovieName + ".mp4");
        const ChildResult made = RunChild({"/usr/bin/ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                           "testsrc=s=64x48:r=10", "-t", "12", "-c:v", "mpeg4", m_clip});
        ASSERT_EQ(made.exitCode, 0) << made.err;
        Sql("INSERT INTO movie (movie_id, movie_name, movie_path, hash, last_date, file_date, regist_date) VALUES "
            "(9, '" + kMovieName + "', '" + m_clip + "', '" + kHash + "', '2024-01-09 00:00:00', "
            "'2024-01-09 00:00:00', '2024-01-09 00:00:00')");
        m_sheet = MakeThumbnailPath(*m_doc, kMovieName, kHash);
        fs::create_directories(fs::path(m_sheet).parent_path());
        const ChildResult grabbed = RunChild({BuiltProgramFolder() + "qzgrab", "-q", "90", "-c", "3", "-r", "2", "-w",
                                              "160", "-h", "120", "-n", "0", m_clip, "-o", m_sheet});
        ASSERT_EQ(grabbed.exitCode, 0) << grabbed.err;
    }

    std::size_t QueuedJobs() const
    {
        std::lock_guard lock(m_doc->m_queueLock);
        return static_cast<std::size_t>(std::distance(m_doc->m_thumbQueue.begin(), m_doc->m_thumbQueue.end()));
    }
    ThumbJob FirstJob() const
    {
        std::lock_guard lock(m_doc->m_queueLock);
        return *m_doc->m_thumbQueue.begin();
    }
    // The sheet's cell values as python reads them from the file's end.
    std::string TrailerValues(const std::string& sheet) const
    {
        const ChildResult read = RunChild(
            {"/usr/bin/python3", "-c",
             "import struct, sys\n"
             "data = open(sys.argv[1], 'rb').read()\n"
             "words = struct.unpack('<16I', data[-64:])\n"
             "count = words[1]\n"
             "values = struct.unpack('<%di' % count, data[-64 - 4 * count:-64])\n"
             "print('[' + ','.join(str(v) for v in values) + ']', end='')\n",
             sheet});
        EXPECT_EQ(read.exitCode, 0) << read.err;
        return read.out;
    }
    // Shows a file in the page's image `id` (made when missing) and waits until it has loaded.
    void ShowInImage(const std::string& id, const std::string& url)
    {
        Eval(*m_view, "var i = document.getElementById('" + id + "'); if (!i) { i = document.createElement('img');"
                      " i.id = '" + id + "'; document.body.appendChild(i); } i.src = '" + url + "'; 0");
        ASSERT_TRUE(WaitFor([&] {
            return Eval(*m_view, "var i = document.getElementById('" + id + "'); i.complete").toBool();
        }));
    }

    std::string m_clip;
    std::string m_sheet;
};

TEST_F(ScriptThumbCommandTest, MakeThumShowsOrQueues)
{
    // With the sheet there and `exist`, the image loads it at once and nothing is queued.
    EXPECT_EQ(Exec("makeThum?elem=img1&mv=9&w=160&h=120&c=3&r=2&random=0&exist=1"), "1");
    EXPECT_EQ(QueuedJobs(), 0u);
    EXPECT_EQ(Eval(*m_view, "document.getElementById('img1').src").toString().toStdString(), PathToFileUrl(m_sheet));
    ASSERT_TRUE(WaitFor([&] { return Eval(*m_view, "document.getElementById('img1').naturalWidth").toInt() == 480; }));
    EXPECT_EQ(Eval(*m_view, "document.getElementById('img1').naturalHeight").toInt(), 240);

    // Without `exist` it still answers "1" and queues a job for this view.
    EXPECT_EQ(Exec("makeThum?elem=img1&mv=9&w=160&h=120&c=3&r=2&random=0&exist=0"), "1");
    ASSERT_EQ(QueuedJobs(), 1u);
    ThumbJob job = FirstJob();
    EXPECT_EQ(job.m_strElementId, "img1");
    EXPECT_EQ(job.m_pRequester.data(), m_view.get());
    EXPECT_EQ(job.m_movieId, 9);
    EXPECT_EQ(job.m_strSourcePath, m_clip);

    // Sizes of 0 are the document's, for the path and the job.
    EXPECT_EQ(Run("makeThum", {{"elem", ""}, {"mv", "9"}, {"w", "0"}, {"h", "0"}, {"c", "0"}, {"r", "0"},
                               {"random", "0"}, {"exist", "0"}}).result,
              "1");
    job = FirstJob();
    EXPECT_EQ(QueuedJobs(), 1u);   // the same sheet again: it replaces the queued job
    EXPECT_EQ(job.m_strElementId, "");
    EXPECT_EQ(std::vector<int>({job.m_width, job.m_height, job.m_columns, job.m_rows}),
              std::vector<int>({160, 120, 3, 2}));

    // Another size has no sheet yet: "0" and queued even with `exist`.
    EXPECT_EQ(Exec("makeThum?elem=img1&mv=9&w=100&h=75&c=2&r=2&random=1&exist=1"), "0");
    EXPECT_EQ(QueuedJobs(), 2u);
    EXPECT_TRUE(FirstJob().m_bRandom);

    // A movie the library lacks: no answer, no job.
    EXPECT_EQ(Exec("makeThum?elem=img1&mv=99&w=160&h=120&c=3&r=2&random=0&exist=0"), "");
    EXPECT_EQ(QueuedJobs(), 2u);
    EXPECT_EQ(TakeEvents(), "");
}

TEST_F(ScriptThumbCommandTest, TheFinishedSheetRaisesItsEventOnTheRightPageOnly)
{
    ASSERT_EQ(Run("makeThum", {{"elem", ""}, {"mv", "9"}, {"w", "0"}, {"h", "0"}, {"c", "0"}, {"r", "0"},
                               {"random", "0"}, {"exist", "0"}}).result,
              "1");
    ThumbJob job = FirstJob();
    job.m_strResultPath = m_sheet;
    auto post = [&](const ThumbJob& done) {
        PostMessage(m_view.get(), WM_QZ_THUMB_DONE, 0, 0, MessagePayload(std::make_unique<ThumbJob>(done)));
    };

    // A job of a library left meanwhile, or one that arrives while the window
    // is minimised, raises nothing.
    ThumbJob other = job;
    other.m_strPageKey = "other.qz" + m_doc->m_strSkin;
    post(other);
    m_view->setWindowState(Qt::WindowMinimized);
    post(job);
    QCoreApplication::sendPostedEvents(m_view.get());
    m_view->setWindowState(Qt::WindowNoState);
    EXPECT_EQ(Eval(*m_view, "window.events.join(';')").toString().toStdString(), "");

    post(job);
    const std::string expected = "onUpdateThum(img9," + PathToFileUrl(m_sheet) + ")";
    ASSERT_TRUE(WaitFor([&] { return Eval(*m_view, "window.events.join(';')").toString().toStdString() == expected; }));
    EXPECT_NE(expected.find("%23"), std::string::npos);
    TakeEvents();

    job.m_strElementId = "it's";
    post(job);
    ASSERT_TRUE(WaitFor([&] { return !Eval(*m_view, "window.events.join(';')").toString().isEmpty(); }));
    EXPECT_EQ(TakeEvents(), "onUpdateThum(it's," + PathToFileUrl(m_sheet) + ")");
}

TEST_F(ScriptThumbCommandTest, TimecodeFindsTheCellUnderThePoint)
{
    const std::string values = TrailerValues(m_sheet);
    ASSERT_EQ(std::count(values.begin(), values.end(), ','), 5) << values;
    const std::vector<std::string> cells = [&] {
        std::vector<std::string> out;
        std::string rest = values.substr(1, values.size() - 2);
        for (std::size_t pos = 0; pos <= rest.size();) {
            const std::size_t end = std::min(rest.find(',', pos), rest.size());
            out.push_back(rest.substr(pos, end - pos));
            pos = end + 1;
        }
        return out;
    }();
    ShowInImage("img1", PathToFileUrl(m_sheet));

    const struct {
        const char* request;
        std::string answer;
    } points[] = {
        {"getTimecode?img=img1&x=159&y=10", cells[0]},
        {"getTimecode?img=img1&x=160&y=10", cells[1]},
        {"getTimecode?img=img1&x=170&y=10", cells[1]},
        {"getTimecode?img=img1&x=479&y=239", cells[5]},
        {"getTimecode?img=img1&x=0&y=120", cells[3]},
        {"getTimecode?img=img1", values},
        {"getTimecode?img=img1&x=480&y=10", values},
        {"getTimecode?img=img1&x=10&y=-1", values},
        {"getTimecode?img=img1&x=10", values},
        {"getTimecode?img=missing&x=10&y=10", "[]"},
    };
    for (const auto& p : points)
        EXPECT_EQ(Exec(p.request), p.answer) << p.request;

    // Without an id the focused movie's image.
    ShowInImage("img9", PathToFileUrl(m_sheet));
    m_view->m_focusId = 9;
    EXPECT_EQ(Exec("getTimecode?img=&x=170&y=10"), cells[1]);

    // A folder naming more cells than the sheet has: "" for those.
    const std::string wide = m_data.file("thumb/160x120x4x2/" + kMovieName + ".jpg");
    fs::create_directories(fs::path(wide).parent_path());
    fs::copy_file(m_sheet, wide);
    ShowInImage("img1", PathToFileUrl(wide));
    EXPECT_EQ(Exec("getTimecode?img=img1&x=170&y=10"), cells[1]);
    EXPECT_EQ(Exec("getTimecode?img=img1&x=490&y=130"), "");

    // A huge grid named by the folder answers at once.
    const std::string huge = m_data.file("thumb/1x1x2000000000x2000000000/" + kMovieName + ".jpg");
    fs::create_directories(fs::path(huge).parent_path());
    fs::copy_file(m_sheet, huge);
    ShowInImage("img1", PathToFileUrl(huge));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Exec("getTimecode?img=img1&x=1999999999&y=1999999999"), "");
    EXPECT_EQ(Exec("getTimecode?img=img1&x=1&y=0"), cells[1]);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));

    // A folder that names no grid: every value.
    const std::string plain = m_data.file("thumb/sheets/" + kMovieName + ".jpg");
    fs::create_directories(fs::path(plain).parent_path());
    fs::copy_file(m_sheet, plain);
    ShowInImage("img1", PathToFileUrl(plain));
    EXPECT_EQ(Exec("getTimecode?img=img1&x=170&y=10"), values);

    // A hostile sheet (its trailer claims far more cells than the file holds),
    // and a src that is no file: URL.
    std::string bad(64, '\0');
    bad.replace(0, 8, std::string("-GZQ\xff\xff\xff\x7f", 8));
    const std::string hostile = m_data.write("thumb/160x120x3x2/bad.jpg", bad);
    ShowInImage("img1", PathToFileUrl(hostile));
    EXPECT_EQ(Exec("getTimecode?img=img1&x=10&y=10"), "[]");
    EXPECT_EQ(Exec("getTimecode?img=img1"), "[]");
    Eval(*m_view, "document.getElementById('img1').src = 'http://127.0.0.1:9/160x120x3x2/a.jpg'; 0");
    EXPECT_EQ(Exec("getTimecode?img=img1"), "[]");
    EXPECT_EQ(Exec("getTimecode?img=img1&x=10&y=10"), "[]");
}

TEST_F(ScriptThumbCommandTest, ThumSettingChangesTheGeometryAndAsksForSheets)
{
    Run("makeThum", {{"elem", ""}, {"mv", "9"}, {"w", "0"}, {"h", "0"}, {"c", "0"}, {"r", "0"}, {"random", "0"},
                     {"exist", "0"}});
    ASSERT_EQ(QueuedJobs(), 1u);
    EXPECT_EQ(Exec("thumSetting?w=200&h=150&c=4&r=5"), "");
    EXPECT_EQ(std::vector<int>({m_doc->m_thumbWidth, m_doc->m_thumbHeight, m_doc->m_thumbColumns, m_doc->m_thumbRows}),
              std::vector<int>({200, 150, 4, 5}));
    EXPECT_TRUE(m_doc->m_bCheckThumbnails);
    EXPECT_EQ(QueuedJobs(), 0u);
    EXPECT_TRUE(m_view->m_bResearch);

    // No rows: the geometry changes, but no sheets are asked for.
    m_doc->m_bCheckThumbnails = false;
    m_view->m_bResearch = false;
    Run("makeThum", {{"elem", ""}, {"mv", "9"}, {"w", "0"}, {"h", "0"}, {"c", "0"}, {"r", "0"}, {"random", "0"},
                     {"exist", "0"}});
    Exec("thumSetting?w=200&h=150&c=4&r=0");
    EXPECT_EQ(m_doc->m_thumbRows, 0);
    EXPECT_FALSE(m_doc->m_bCheckThumbnails);
    EXPECT_EQ(QueuedJobs(), 1u);
    EXPECT_TRUE(m_view->m_bResearch);
}

}  // namespace
