// The result list in real pages: list mode, the two scroll modes with the page's
// row loader, the position menu, the rebuild throttle with an injected clock,
// and the database lock while the page works.
#include "tests/skinhost/MainViewFixture.h"

#include "platform/DatabaseLock.h"
#include "library/search/ThumbnailPath.h"
#include "platform/PromptService.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

// Compares three things as the list is filled, extended and rebuilt: the handler calls a page
// logs, the view's row counters and the frame's label and panes. A test adds movies, starts a
// page, requests work and then moves an injected clock with TickAt, because the view acts on
// ticks. ClearLog before a step leaves just that step's events to compare. m_topRow and
// m_bottomRow are the zero-based rows next outside the loaded window, while rows in the log count
// from 1.
int Count(const std::string& log, const std::string& what)
{
    int n = 0;
    for (std::size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1))
        ++n;
    return n;
}

class MainViewPaging : public MainViewFixture {
protected:
    int Items() { return Eval(*m_view, "document.getElementById('view').children.length").toInt(); }
    // The number is the item's id without its first four characters. The list must hold an item,
    // since firstElementChild is null otherwise.
    int FirstItem()
    {
        return Eval(*m_view, "parseInt(document.getElementById('view').firstElementChild.id.slice(4))").toInt();
    }
    int LastItem()
    {
        return Eval(*m_view, "parseInt(document.getElementById('view').lastElementChild.id.slice(4))").toInt();
    }
    void ScrollTo(const std::string& where)
    {
        Eval(*m_view, "var v = document.getElementById('view'); v.scrollTop = " + where + "; 0");
    }
    // A forced rebuild at the next tick.
    void RebuildNow()
    {
        m_view->OnResearch();
        // One second is more than the 600 milliseconds kept between rebuilds, so this tick is not
        // held back.
        TickAt(m_now + 1000);
        Settle();
    }
};

// In list mode a rebuild creates no items: it hands the row numbers of one page to the update
// handler, joined by slashes, with a bar before the parameter. With page size 0 there is no update
// call, just clear and focus.
TEST_F(MainViewPaging, ListModeHandsPagesThroughOnUpdate)
{
    AddMovies(150);
    ASSERT_TRUE(StartPage(WriteSkin("list.htm", SkinPageOptions().Config("skin-version:1;seamless-scroll:0"))));
    // Page size 0, the default: the start loads nothing, and the label waits for a page.
    EXPECT_EQ(Log(), "focus:0,1,enter");
    EXPECT_EQ(m_frame.resultText, "");
    ClearLog();
    RebuildNow();
    EXPECT_EQ(Log(), "clear,focus:0,1");
    // What the command `update` sets: a page of 100 from row 0 and a parameter.
    ClearLog();
    m_view->RequestResearch(false);
    m_view->m_pageSize = 100;
    m_view->m_strUpdateParam = "p'1";
    TickAt(m_now + 1000);
    std::string offsets;
    for (int i = 1; i <= 100; ++i)
        offsets += (i == 1 ? "" : "/") + std::to_string(i);
    EXPECT_EQ(Log(), "clear,update:" + offsets + "|p'1,focus:0,1");
    EXPECT_EQ(m_frame.resultText, "  150 / 150  ");
    // 100 of 150 rows are 66.67 percent, and the fraction is dropped.
    EXPECT_EQ(m_frame.panes[6], "66%");
    EXPECT_EQ(m_view->AdvisedElements().size(), 100u);
    // A negative page size gives every row at once.
    ClearLog();
    m_view->RequestResearch(true);
    m_view->m_pageSize = -1;
    TickAt(m_now + 1000);
    const std::string log = Log();
    EXPECT_EQ(Count(log, "update:"), 1);
    EXPECT_NE(log.find("/150|"), std::string::npos);
    EXPECT_EQ(m_frame.panes[6], "100%");
}

// A tick adds 1 to 10 rows here. Ten at the start and ten in each of four rounds make at most 50
// of the 100 movies, so the list cannot run out and each round must still gain rows.
TEST_F(MainViewPaging, ModeOneLoadsAScreenAheadAndTenAtMostPerTick)
{
    AddMovies(100);
    // Config values are lowered: "Pane" names "pane", which finds the element "Pane".
    ASSERT_TRUE(StartPage(WriteSkin("mode1.htm", SkinPageOptions().Config("skin-version:1;scroll-id:Pane").View("height:600px;overflow:auto").Script("document.addEventListener('DOMContentLoaded', function () {"
                                                            " var v = document.getElementById('view');"
                                                            " var p = document.createElement('div'); p.id = 'Pane';"
                                                            " p.style.cssText = 'position:absolute;top:0;bottom:0;left:0;"
                                                            "right:0;overflow:auto'; document.body.appendChild(p);"
                                                            " window.holder = 'Pane'; });"))));
    EXPECT_EQ(m_view->m_strScrollId, "pane");
    int items = Eval(*m_view, "document.getElementById('Pane').children.length").toInt();
    EXPECT_GT(items, 0);
    EXPECT_LE(items, 10);
    // No item starts beyond two screens.
    EXPECT_LE(Eval(*m_view, "document.getElementById('Pane').lastElementChild.offsetTop").toInt(), 1200);
    EXPECT_EQ(m_frame.resultText, "  100 / 100  ");
    EXPECT_EQ(m_frame.panes[6], std::to_string(items) + "%");
    EXPECT_NE(Log().find("focus:1,1,enter"), std::string::npos);
    for (int round = 0; round < 4; ++round) {
        Eval(*m_view, "var p = document.getElementById('Pane'); p.scrollTop = p.scrollHeight; 0");
        TickAt(m_now + 250);
        const int now = Eval(*m_view, "document.getElementById('Pane').children.length").toInt();
        EXPECT_GT(now, items);
        EXPECT_LE(now - items, 10);
        items = now;
    }
    EXPECT_EQ(m_view->m_bottomRow, items);
}

// Row 4 gets no item the first time. The load stops with m_bottomRow at 3, the zero-based index of
// that same row, so the next tick asks for row 4 again and then goes on to 5. Had the counter
// moved on, the movie would be missing from the list.
TEST_F(MainViewPaging, AMissingItemStopsTheLoadAndTheRowComesAgain)
{
    AddMovies(30);
    ASSERT_TRUE(StartPage(WriteSkin("skip.htm", SkinPageOptions().Script("window.skipOnce = {4: true};"))));
    // The script runs before the handlers' own table is set: set it now for the next rebuild.
    Eval(*m_view, "window.skipOnce = {4: true}; 0");
    ClearLog();
    RebuildNow();
    EXPECT_EQ(Items(), 3);
    EXPECT_EQ(m_view->m_bottomRow, 3);
    EXPECT_EQ(Log(), "clear,create:1@1,create:2@2,create:3@3,create:4@4,focus:1,1");
    ClearLog();
    TickAt(m_now + 250);
    EXPECT_EQ(Log().rfind("create:4@4,create:5@5", 0), 0u) << Log();
    EXPECT_EQ(FirstItem(), 1);
}

// PreLoad is first 20, to load far ahead, and then 1, so that many rows above the view become far
// ones. One tick drops 100 of them, and the scroll position must follow or the view would jump to
// other movies.
TEST_F(MainViewPaging, ModeTwoDropsFarRowsKeepingTheViewAndBringsThemBack)
{
    AddMovies(400);
    std::ofstream(ProgramFolder() + "Quazel.ini") << "[Option]\nPreLoad=20\n";
    m_view->OnUpdate(5, {});
    ASSERT_EQ(m_view->m_preLoad, 20);
    ASSERT_TRUE(StartPage(WriteSkin("mode2.htm", SkinPageOptions().Config("skin-version:1;seamless-scroll:2").Height(10).View("height:100px;overflow:auto"))));
    // Twenty screens ahead: keep loading until the page holds them.
    for (int i = 0; i < 30 && m_view->m_bottomRow < 150; ++i)
        TickAt(m_now + 250);
    ASSERT_GE(Items(), 150);
    ScrollTo("v.scrollHeight");
    const int before = Items();
    // Gives the id of the first item at or below the upper edge of the view and its distance from
    // that edge. The text changes if rows go away above and scrollTop is not adjusted.
    const std::string topItem = "(function () { var v = document.getElementById('view');"
                                " var c = v.children; for (var i = 0; i < c.length; i++)"
                                " if (c[i].offsetTop >= v.scrollTop) return c[i].id + '@' + (c[i].offsetTop - v.scrollTop);"
                                " return ''; })()";
    const std::string seen = Eval(*m_view, topItem).toString().toStdString();
    std::ofstream(ProgramFolder() + "Quazel.ini") << "[Option]\nPreLoad=1\n";
    m_view->OnUpdate(5, {});
    ASSERT_EQ(m_view->m_preLoad, 1);
    TickAt(m_now + 250);
    const int firstAfter = FirstItem();
    EXPECT_EQ(firstAfter, 101);   // 100 dropped, no more
    // Row 101 has index 100, so the next row to bring back above it has index 99.
    EXPECT_EQ(m_view->m_topRow, 99);
    EXPECT_EQ(Eval(*m_view, topItem).toString().toStdString(), seen);
    // The same tick may also load up to 10 rows at the lower end.
    EXPECT_LE(Items(), before - 100 + 10);
    // Back at the top, rows come back one load at a time.
    ScrollTo("0");
    TickAt(m_now + 250);
    EXPECT_LT(FirstItem(), firstAfter);
    EXPECT_GE(FirstItem(), firstAfter - 10);
    EXPECT_EQ(m_view->m_topRow, FirstItem() - 2);
    // The caret marks a row put in above the others: with row 101 first, create:100@100^ must be
    // logged.
    EXPECT_NE(Log().find("create:" + std::to_string(firstAfter - 1) + "@" + std::to_string(firstAfter - 1) + "^"),
              std::string::npos);
}

TEST_F(MainViewPaging, APositionLoadsFromThereAndModeTwoThenLoadsUpward)
{
    AddMovies(1000);
    ASSERT_TRUE(StartPage(WriteSkin("pos.htm", SkinPageOptions().Config("skin-version:1;seamless-scroll:2"))));
    ClearLog();
    EXPECT_TRUE(m_view->OnCommand(32931));   // 50%
    TickAt(m_now + 1000);
    const std::string log = Log();
    EXPECT_EQ(log.rfind("clear,create:500@500,", 0), 0u) << log.substr(0, 200);
    // 499 of 1000 rows lie before row 500, which is 49.9 percent, shown as 49.
    EXPECT_EQ(m_frame.panes[6].substr(0, 3), "49-");
    ClearLog();
    TickAt(m_now + 250);
    // The first tick after the jump loads downward; the next one goes upward, beginning with the
    // row beside the loaded ones so that no gap opens.
    EXPECT_EQ(Log().rfind("create:499@499^", 0), 0u) << Log().substr(0, 200);
    EXPECT_EQ(FirstItem() < 500, true);
}

struct ThrottleStep {
    std::uint32_t at;        // ms after the last rebuild
    const char* findText;    // a search request with this text, or null for a tick
};

// The wait counts from the previous rebuild, not from the last request: after a request at 400 the
// rebuild still comes at 600 rather than 1000. It takes the latest text and uses the request up,
// so the ticks at 750 and 1000 do nothing.
TEST_F(MainViewPaging, SearchRequestsGiveOneRebuildAfterSixHundredMilliseconds)
{
    AddMovies(20, 1, "CASE WHEN i % 4 = 0 THEN '/data/apple' || i ELSE '/data/pear' || i END || '.mp4'");
    ASSERT_TRUE(StartPage(WriteSkin("throttle.htm")));
    const std::uint32_t base = m_now;
    RebuildNow();   // the previous rebuild
    const std::uint32_t last = m_now;
    (void)base;
    ClearLog();
    const ThrottleStep steps[] = {
        {100, "a"}, {200, "ap"}, {250, nullptr}, {300, "app"}, {400, "apple"}, {500, nullptr}, {599, nullptr},
        {600, nullptr}, {750, nullptr}, {1000, nullptr},
    };
    int rebuildsSeen = 0;
    std::uint32_t rebuiltAt = 0;
    for (const ThrottleStep& s : steps) {
        if (s.findText != nullptr) {
            // A request moves the clock without a tick, so nothing is rebuilt until a step without
            // a text comes.
            m_now = last + s.at;
            m_frame.findText = s.findText;
            m_view->OnCommand(32781);
            continue;
        }
        TickAt(last + s.at);
        const int clears = Count(Log(), "clear");
        if (clears > rebuildsSeen) {
            rebuildsSeen = clears;
            rebuiltAt = s.at;
        }
    }
    EXPECT_EQ(rebuildsSeen, 1);
    EXPECT_EQ(rebuiltAt, 600u);
    const std::string k = Sql("SELECT COUNT(*) FROM movie WHERE movie_path LIKE '%apple%';");
    // Ids 4, 8, 12, 16 and 20 have apple in the path, so the label reads 5 / 20. Sql ends its row
    // with a newline, which is cut off first.
    EXPECT_EQ(m_frame.resultText, "  " + k.substr(0, k.find('\n')) + " / 20  ");
}

// A movie whose file title has capitals keeps its sheet through searches: the
// list finds the sheet under the title on disk, queues nothing, and the worker
// never starts the capture program (a stand-in that records each start).
TEST_F(MainViewPaging, AnExistingSheetOfATitleWithCapitalsIsNotMadeAgainBySearches)
{
    // The name is in lower case while the path keeps the capital, so a sheet name made from
    // movie_name would miss the file on a file system that tells case apart.
    Sql("INSERT INTO movie (movie_id, movie_name, movie_path, hash, last_date, file_date, regist_date) VALUES "
        "(1, 'other', '/data/Other.mp4', '0badf00d', '2026-01-01 00:00:00', '2026-01-01 00:00:00', "
        "'2026-01-01 00:00:00');");
    const std::string marker = m_data.file("qzgrab.ran");
    // The program folder is shared by the whole run: the stand-in goes with the test.
    struct StandIn {
        std::string path;
        ~StandIn() { std::filesystem::remove(path); }
    } grab{ProgramFolder() + "qzgrab"};
    std::ofstream(grab.path) << "#!/bin/sh\necho ran >> '" << marker << "'\nexit 1\n";
    ASSERT_EQ(::chmod(grab.path.c_str(), 0755), 0);
    m_doc->m_bAutoThum = true;
    m_doc->m_strThumbFolder = m_data.file("thumbs");
    ASSERT_TRUE(StartPage(WriteSkin("sheets.htm", SkinPageOptions().Config(
        "skin-version:1;thum-width:160;thum-height:90;thum-column:2;thum-row:2"))));
    const std::string sheet = m_data.file("thumbs/160x90x2x2/Other.#0badf00d.jpg");
    // Ties the path written by hand to the one the program computes, so the sheet lies where the
    // list looks for it.
    ASSERT_EQ(sheet, MakeThumbnailPath(*m_doc, "Other", "0badf00d"));
    std::filesystem::create_directories(m_data.file("thumbs/160x90x2x2"));
    std::ofstream(sheet) << "sheet";
    const auto written = std::filesystem::last_write_time(sheet);
    m_doc->StartWorker();
    for (const char* text : {"other", "oth"}) {
        m_frame.findText = text;
        m_view->OnCommand(32781);
        TickAt(m_now + 1000);
        ASSERT_TRUE(WaitFor([&] { return Log().find("create:1@1") != std::string::npos; })) << Log();
        ClearLog();
    }
    {
        // The block gives the queue lock back before StopWorker, so the worker is not held up on
        // it while it ends. With the worker gone, no late start can come after the check of the
        // marker.
        std::lock_guard lock(m_doc->m_queueLock);
        EXPECT_TRUE(m_doc->m_thumbQueue.empty());
    }
    EXPECT_TRUE(m_doc->StopWorker());
    EXPECT_FALSE(std::filesystem::exists(marker));
    EXPECT_EQ(std::filesystem::last_write_time(sheet), written);
}

// A page without a config gets no script access. The request is not used up by the tick:
// m_bResearch stays set, and the page hears nothing.
TEST_F(MainViewPaging, NothingIsRebuiltWithoutScriptAccess)
{
    AddMovies(5);
    ASSERT_TRUE(StartPage(WriteSkin("noaccess.htm", SkinPageOptions().Config("-"))));
    m_view->OnResearch();
    TickAt(m_now + 1000);
    EXPECT_EQ(Log(), "");
    EXPECT_TRUE(m_view->m_bResearch);
}

TEST_F(MainViewPaging, ASkinConditionThatIsNoSqlLoadsNothingAndKeepsTheCounts)
{
    AddMovies(5);
    ASSERT_TRUE(StartPage(WriteSkin("badwhere.htm", {})));
    EXPECT_EQ(m_frame.resultText, "  5 / 5  ");
    // The brackets are left open, so the query cannot run. The page is cleared all the same and
    // stays empty, while the label keeps the counts of the last good load.
    m_doc->SetScriptWhere("((");
    ClearLog();
    RebuildNow();
    EXPECT_EQ(Log(), "clear,focus:0,1");
    EXPECT_EQ(m_frame.resultText, "  5 / 5  ");
    m_doc->SetScriptWhere("1); DROP TABLE movie; --");
    RebuildNow();
    EXPECT_EQ(Sql("SELECT COUNT(*) FROM movie;"), "5\n");
}

// Answers every box; while it is up, another thread tries the database lock.
class LockProbePrompt : public PromptService {
public:
    // Install returns the prompt in use before, and the destructor puts it back, so the object
    // must live as long as the page can raise a box.
    LockProbePrompt() { m_previous = Install(this); }
    ~LockProbePrompt() override { Install(m_previous); }
    std::atomic<int> asked{0};
    std::atomic<bool> lockTaken{false};

protected:
    int DoAsk(const std::string&, const std::string&, PromptIcon, PromptButtons) override
    {
        ++asked;
        // The probe needs its own thread: asked from this one, a recursive lock would be granted
        // to its owner and a plain mutex does not allow the attempt. The join keeps the box up
        // until the answer is in.
        std::thread other([this] {
            DatabaseLock& lock = theApp().m_dbLock;
            if (lock.try_lock()) {
                lockTaken = true;
                lock.unlock();
            }
        });
        other.join();
        return IDOK;
    }

private:
    PromptService* m_previous = nullptr;
};

TEST_F(MainViewPaging, AnAlertInACreateHandlerLeavesTheDatabaseFree)
{
    AddMovies(3);
    LockProbePrompt prompt;
    ASSERT_TRUE(StartPage(WriteSkin("alert.htm", SkinPageOptions().Script("window.beforeCreate = function (m) {"
                                                            " if (m.id === '2') alert('made ' + m.id); };"))));
    ASSERT_TRUE(WaitFor([&] { return prompt.asked.load() == 1; }));
    EXPECT_TRUE(prompt.lockTaken.load());
    EXPECT_EQ(Items(), 3);
}

TEST_F(MainViewPaging, AThrowingCreateHandlerStopsTheLoadThroughTheErrorPath)
{
    AddMovies(3);
    // ErrorPrompt keeps a reference to this list, so the list is declared first and outlives it.
    std::vector<std::string> errors;
    class ErrorPrompt : public PromptService {
    public:
        explicit ErrorPrompt(std::vector<std::string>& seen) : m_seen(seen) { m_previous = Install(this); }
        ~ErrorPrompt() override { Install(m_previous); }

    protected:
        int DoAsk(const std::string& text, const std::string&, PromptIcon, PromptButtons) override
        {
            m_seen.push_back(text);
            return IDYES;
        }

    private:
        std::vector<std::string>& m_seen;
        PromptService* m_previous = nullptr;
    } prompt(errors);
    // The flag in the page lets movie 2 fail just once. The throw ends the load after one item
    // with a single box, and the next tick begins again at movie 2 and completes the three.
    ASSERT_TRUE(StartPage(WriteSkin("throw.htm", SkinPageOptions().Script("window.beforeCreate = function (m) {"
                                                            " if (m.id === '2' && !window.thrown) {"
                                                            " window.thrown = true; throw new Error('no item'); } };"))));
    EXPECT_EQ(Items(), 1);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("no item"), std::string::npos);
    TickAt(m_now + 250);
    EXPECT_EQ(Items(), 3);
}

}  // namespace
