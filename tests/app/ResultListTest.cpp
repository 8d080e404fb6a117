// The result list of the started program with the default skin, as a user
// meets it: typing into the find box at any speed ends with the rows of the
// last search, the hit label never counts other rows than the page shows, and
// removing items leaves the focus on a neighbour and the hit label on the new
// count. Keys go to the real find box, the rows into the real page; the
// dialogs answer from the test.
#include "app/findbar/FindBox.h"
#include "app/findbar/FindEdit.h"
#include "app/findbar/ResultText.h"
#include "app/frame/MainFrame.h"
#include "app/keys/KeyMap.h"
#include "app/shell/QuazelShell.h"
#include "library/document/DialogService.h"
#include "library/document/LocalClock.h"
#include "platform/CommandIds.h"
#include "platform/PromptService.h"
#include "skinhost/mainview/MainView.h"
#include "tests/app/FrameTap.h"
#include "tests/app/SendKey.h"
#include "tests/app/ShellTeardown.h"
#include "tests/library/LibraryFixture.h"
#include "tests/library/SteppingClock.h"
#include "tests/support/ActingPrompt.h"
#include "tests/support/PageScript.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/WaitWithEvents.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QKeyEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The removal, deletion and tag dialogs, answered from the test and counted.
class RemovalDialogs : public DialogService {
public:
    RemovalDialogs() : m_previous(Install(this)) {}
    ~RemovalDialogs() override { Install(m_previous); }
    RemovalDialogs(const RemovalDialogs&) = delete;
    RemovalDialogs& operator=(const RemovalDialogs&) = delete;
    bool RunRemoveSelect(RemoveSelectChoice&) override
    {
        ++asked;
        return true;
    }
    bool RunDeleteSelect(DeleteSelectChoice& choice) override
    {
        ++asked;
        choice.deleteMode = deleteMode;
        return true;
    }
    bool RunTagEdit(TagEditChoice&) override
    {
        ++asked;
        return false;
    }
    int deleteMode = 0;
    int asked = 0;

private:
    DialogService* m_previous;
};

// Hands the program its events for `ms` milliseconds: the gap between two
// keys a user types, the test's input rather than a wait for a result.
void KeepRunning(int ms)
{
    const QDeadlineTimer gap(ms);
    do
        QApplication::processEvents(QEventLoop::AllEvents, std::max(1, ms));
    while (!gap.hasExpired());
}

class ResultListTest : public LibraryFixture {
protected:
    ResultListTest()
        : m_runtime("XDG_RUNTIME_DIR", m_tmp.file("run")), m_data("XDG_DATA_HOME", m_tmp.file("data"))
    {
        fs::create_directories(m_tmp.file("run"));
        fs::create_directories(m_tmp.file("data"));
        g_keyMap = std::make_unique<CKeyMap>();
    }
    ~ResultListTest() override { EndStartedShell(m_shell, *m_app, m_host); }

    // A library of one movie per name, ids from 1, each file in the data folder.
    // No sheets are made: the worker's queues stay empty.
    void Open(const std::vector<std::string>& names)
    {
        m_library = m_tmp.file("list.qz");
        std::string sql = "insert or replace into system values('autoThum', '0');";
        int id = 1;
        for (const std::string& name : names) {
            const std::string path = m_tmp.file(name);
            std::ofstream(path) << name;
            sql += "insert into movie(movie_id, movie_name, movie_path, last_date, file_date, regist_date) values("
                   + std::to_string(id++) + ", '" + name + "', '" + path
                   + "', '2021-01-01 00:00:00', '2021-01-01 00:00:00', '2021-01-01 00:00:00');";
        }
        MakeLibrary(m_library, sql);
        m_count = static_cast<int>(names.size());
    }

    void Start()
    {
        m_shell = std::make_unique<CQuazelShell>();
        ASSERT_TRUE(m_shell->InitInstance({m_library}));
        m_frame = m_shell->GetFrame();
        ASSERT_NE(m_frame, nullptr);
        m_frame->show();
        QApplication::setActiveWindow(m_frame);
        m_view = m_frame->GetActiveView();
        ASSERT_NE(m_view, nullptr);
        m_box = m_frame->GetFindBox();
        const std::string all = Label(m_count, m_count);
        ASSERT_TRUE(WaitWithEvents([&] {
            return m_view->HasFinishedStart() && Result() == all && static_cast<int>(Ids().size()) == m_count;
        })) << Result() << " " << Ids().size();
    }

    static std::string Label(int hits, int total)
    {
        return "  " + std::to_string(hits) + " / " + std::to_string(total) + "  ";
    }
    std::string Result() const { return m_frame->GetResultText()->GetText(); }
    std::string Share() const { return m_frame->GetStatusPaneText(6); }

    QVariant Eval(const std::string& script) { return EvalInPage(*m_view->page(), script); }
    std::string Text(const std::string& script) { return Eval(script).toString().toStdString(); }

    // The movie ids of the page's items, in its order.
    std::vector<int> Ids()
    {
        const QString joined = Eval("Array.from(document.querySelectorAll('#view .thum'))"
                                    ".map(function (e) { return e.id.slice(4); }).join(',')")
                                   .toString();
        std::vector<int> ids;
        if (!joined.isEmpty())
            for (const QString& id : joined.split(','))
                ids.push_back(id.toInt());
        return ids;
    }
    // The ids of the items the page shows as focused.
    std::string PageFocus() { return Text("Array.from(document.querySelectorAll('#view .thum.focus'))"
                                          ".map(function (e) { return e.id.slice(4); }).join(',')"); }

    void FocusBox()
    {
        QApplication::setActiveWindow(m_frame);
        m_box->setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
        ASSERT_TRUE(m_box->GetFindEdit()->hasFocus());
    }
    void Type(const std::string& text, int gapMs)
    {
        for (const char c : text) {
            SendKey(m_box, Qt::Key_unknown, QString(QChar(c)));
            if (gapMs > 0)
                KeepRunning(gapMs);
        }
    }

    // From now on the view's clock stands still until the test moves it: a
    // rebuild runs only at a tick after `m_now` has moved on.
    void HoldClock()
    {
        m_now = m_view->m_lastSearchTick;
        m_view->SetTickClock([this] { return m_now; });
    }
    void Tick() { m_view->OnTimer(CMainView::IDT_VIEW_TICK); }
    // The next row the skin makes waits in an alert, which the prompt answers.
    void HoldNextRow()
    {
        Eval("if (!window.heldMake) { window.heldMake = qz.onCreateThum;"
             " qz.onCreateThum = function (m, w) { if (window.holdNext) { window.holdNext = false; alert('wait'); }"
             " return window.heldMake(m, w); }; } window.holdNext = true; 0");
    }

    ScopedEnv m_runtime;
    ScopedEnv m_data;
    std::string m_library;
    int m_count = 0;
    std::uint32_t m_now = 0;
    std::unique_ptr<CQuazelShell> m_shell;
    CMainFrame* m_frame = nullptr;
    CMainView* m_view = nullptr;
    CFindBox* m_box = nullptr;
};

// --- Typing: the list ends with the last search's rows whatever the keys met.

enum class DuringRows { Nothing, NextKey, NextKeyAndRebuild };

struct TypingCase {
    const char* name;
    int gapMs;              // between two keys
    DuringRows duringRows;  // what comes while the page makes the rows of "clip"
};

class ResultListTyping : public ResultListTest, public ::testing::WithParamInterface<TypingCase> {};

TEST_P(ResultListTyping, EndsWithTheRowsOfTheLastSearch)
{
    const TypingCase& c = GetParam();
    Open({"clip01.mp4", "clip10.mp4", "clip02.mp4", "clip11.mp4", "clip03.mp4", "clip12.mp4", "other.mp4"});
    Start();
    FocusBox();
    if (c.duringRows == DuringRows::Nothing) {
        Type("clip0", c.gapMs);
    } else {
        HoldClock();
        Type("clip", 0);
        DeliverPosted();
        HoldNextRow();
        ActingPrompt prompt;
        bool busyWhileRowsLoad = false;
        prompt.onAsk = [&] {
            busyWhileRowsLoad = m_frame->IsTrayAnimating();
            Type("0", 0);
            DeliverPosted();
            if (c.duringRows == DuringRows::NextKeyAndRebuild) {
                m_now += 1000;
                Tick();
            }
        };
        m_now += 1000;
        Tick();   // rebuilds for "clip": its first row waits in the alert
        ASSERT_TRUE(WaitWithEvents([&] { return prompt.asked == 1; }));
        EXPECT_TRUE(busyWhileRowsLoad);
        m_now += 1000;   // the rebuild for "clip0" may run now
    }
    const std::vector<int> clip0 = {1, 3, 5};
    ASSERT_TRUE(WaitWithEvents([&] {
        std::vector<int> ids = Ids();
        std::sort(ids.begin(), ids.end());
        return Result() == Label(3, 7) && ids == clip0 && !m_frame->IsTrayAnimating();
    })) << Result() << " " << Ids().size() << " " << Share();
    EXPECT_EQ(m_frame->GetFindText(), "clip0");
    EXPECT_EQ(Share(), "100%");
    EXPECT_EQ(std::to_string(m_view->m_focusId), PageFocus());
    EXPECT_EQ(m_view->m_focusId, Ids().front());
}

INSTANTIATE_TEST_SUITE_P(Keys, ResultListTyping, ::testing::Values(
    TypingCase{"AllAtOnce", 0, DuringRows::Nothing},
    TypingCase{"Every10ms", 10, DuringRows::Nothing},
    TypingCase{"Every40ms", 40, DuringRows::Nothing},
    TypingCase{"Every80ms", 80, DuringRows::Nothing},
    TypingCase{"KeyWhileRowsLoad", 0, DuringRows::NextKey},
    TypingCase{"RebuildWhileRowsLoad", 0, DuringRows::NextKeyAndRebuild}),
    [](const auto& info) { return std::string(info.param.name); });

// --- The count: the label and the rows it counts change together.

// Every label the page is told of, and every state its result list takes, each
// with the ids of its items and the label of that moment. The page hears of a
// label through the view's own channel, so the order is the one in which the
// program asked things of the page; a state is taken once each step of the
// page has ended, when the page may be drawn.
constexpr const char* kCountRecorder = R"JS(
(function () {
    var view = document.getElementById('view');
    function ids() {
        return Array.from(view.querySelectorAll('.thum')).map(function (e) { return +e.id.slice(4); });
    }
    window.countLog = [];
    window.countLabel = LABEL;
    window.countHeard = function (label) {
        window.countLabel = label;
        window.countLog.push({label: label, ids: ids()});
    };
    new MutationObserver(function () {
        window.countLog.push({label: window.countLabel, ids: ids()});
    }).observe(view, {childList: true});
    return 0;
})())JS";

// When each next search reaches the program.
enum class CountPace {
    Gap,              // after a user's pause
    BeforeRowsAsked,  // right after the rebuild for the one before, before its page asks for rows
    WhileRowsMade,    // while the page makes the first row of that rebuild, and is rebuilt at once
};

struct CountCase {
    const char* name;
    std::vector<std::string> texts;   // searched for in turn
    CountPace pace;
    int gapMs;                        // the pause, for CountPace::Gap
};

class ResultListCount : public ResultListTest, public ::testing::WithParamInterface<CountCase> {
protected:
    // A search as the find box asks for it: the text, then the command, routed
    // through the frame to the view at once.
    void Search(const std::string& text)
    {
        m_frame->RequestSearch(text, false, false);
        m_frame->SendCommand(ID_SEARCH);
    }
};

TEST_P(ResultListCount, NeverCountsOtherRowsThanThePageShows)
{
    const CountCase& c = GetParam();
    // Each search finds a count of its own: the label tells which result it
    // counts. All of them fit into the first load.
    std::vector<std::string> names;
    std::map<int, std::vector<int>> hitsOf;   // hit count -> the ids of that result
    int id = 1;
    for (const auto& [word, count] : std::vector<std::pair<std::string, int>>{{"akane", 2}, {"sora", 3}, {"midori", 4}}) {
        for (int i = 1; i <= count; ++i) {
            names.push_back(word + std::to_string(i) + ".mp4");
            hitsOf[count].push_back(id);
            hitsOf[9].push_back(id++);
        }
    }
    hitsOf[0] = {};
    Open(names);
    Start();
    Search("midori");
    ASSERT_TRUE(WaitWithEvents([&] { return Result() == Label(4, 9) && Ids().size() == 4; })) << Result();

    FrameTap tap(*m_frame);
    m_view->SetFrame(&tap);
    std::string recorder = kCountRecorder;
    recorder.replace(recorder.find("LABEL"), 5, "'" + Result() + "'");
    ASSERT_EQ(Eval(recorder).toInt(), 0);
    tap.onLabel = [&](const std::string& label) { m_view->ExecProgramScript("countHeard('" + label + "');"); };

    if (c.pace == CountPace::Gap) {
        for (const std::string& text : c.texts) {
            Search(text);
            KeepRunning(c.gapMs);
        }
    } else if (c.pace == CountPace::BeforeRowsAsked) {
        HoldClock();
        Search(c.texts.front());
        for (std::size_t i = 1; i < c.texts.size(); ++i) {
            // The rebuild for the text before, at the first tick that may run it:
            // its load goes to the page, and the next search follows at once.
            m_now += 1000;
            ASSERT_TRUE(WaitWithEvents([&] {
                Tick();
                return m_view->m_lastSearchTick == m_now;
            }));
            Search(c.texts[i]);
        }
        m_now += 1000;
    } else {
        // The first row after each clearing waits in an alert, while the next
        // search comes and the result is rebuilt for it.
        Eval("window.countMake = qz.onCreateThum; window.countClear = qz.onClearAll;"
             " qz.onClearAll = function () { window.countHold = true; return window.countClear(); };"
             " qz.onCreateThum = function (m, w) { if (window.countHold) { window.countHold = false;"
             " alert('wait'); } return window.countMake(m, w); }; 0");
        HoldClock();
        ActingPrompt prompt;
        std::size_t next = 1;
        prompt.onAsk = [&] {
            if (next == c.texts.size())
                return;
            Search(c.texts[next++]);
            m_now += 1000;
            Tick();
        };
        Search(c.texts.front());
        m_now += 1000;
        ASSERT_TRUE(WaitWithEvents([&] {
            Tick();
            return m_view->m_lastSearchTick == m_now;
        }));
        ASSERT_TRUE(WaitWithEvents([&] { return next == c.texts.size(); })) << next;
    }
    const std::string last = c.texts.back();
    const int lastHits = last.empty() ? 9 : last == "akane" ? 2 : last == "sora" ? 3 : last == "midori" ? 4 : 0;
    ASSERT_TRUE(WaitWithEvents([&] {
        std::vector<int> ids = Ids();
        std::sort(ids.begin(), ids.end());
        return Result() == Label(lastHits, 9) && ids == hitsOf[lastHits]
               && Eval("countLabel").toString().toStdString() == Result();
    })) << Result();
    m_view->SetFrame(m_frame);

    const QVariantList log = Eval("countLog").toList();
    ASSERT_FALSE(log.isEmpty());
    for (const QVariant& entry : log) {
        const QVariantMap state = entry.toMap();
        const std::string label = state.value("label").toString().toStdString();
        int hits = -1, total = -1;
        ASSERT_EQ(std::sscanf(label.c_str(), " %d / %d", &hits, &total), 2) << label;
        ASSERT_EQ(hitsOf.count(hits), 1u) << label;
        std::vector<int> ids;
        for (const QVariant& v : state.value("ids").toList())
            ids.push_back(v.toInt());
        std::sort(ids.begin(), ids.end());
        const std::vector<int>& result = hitsOf[hits];
        EXPECT_EQ(ids.empty(), result.empty()) << label << " over " << ids.size() << " items";
        EXPECT_TRUE(std::includes(result.begin(), result.end(), ids.begin(), ids.end()))
            << label << " over items of another result";
    }
    // Every label the view set reached the page's log, in order.
    std::vector<std::string> heard;
    for (const QVariant& entry : Eval("countLog.map(function (s) { return s.label; })").toList())
        if (heard.empty() || heard.back() != entry.toString().toStdString())
            heard.push_back(entry.toString().toStdString());
    if (!heard.empty() && heard.front() == Label(4, 9))
        heard.erase(heard.begin());
    EXPECT_EQ(heard, tap.labels);
}

INSTANTIATE_TEST_SUITE_P(Searches, ResultListCount, ::testing::Values(
    CountCase{"OneByOne", {"sora", "akane", "nothing", ""}, CountPace::Gap, 900},
    CountCase{"Every100ms", {"sora", "akane", "sora", "nothing", "akane", "", "sora"}, CountPace::Gap, 100},
    CountCase{"Every300ms", {"sora", "akane", "sora", "nothing", "akane", "", "sora"}, CountPace::Gap, 300},
    CountCase{"BeforeTheRowsAreAsked", {"sora", "akane", "nothing", "", "akane"}, CountPace::BeforeRowsAsked, 0},
    CountCase{"WhileTheRowsAreMade", {"sora", "akane", "", "midori", "nothing"}, CountPace::WhileRowsMade, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Removals: the neighbour takes the focus, the label the new count.

struct RemovalCase {
    const char* name;
    unsigned command;               // 0: the document removes them, not a command of the view
    int deleteMode;                 // for "ファイルを削除": 0 trash, 1 for good
    std::vector<int> positions;     // of the removed items in the page, the focus on the last
    int focusPosition;              // of the item that has the focus afterwards, before the removal
};

class ResultListRemoval : public ResultListTest, public ::testing::WithParamInterface<RemovalCase> {};

TEST_P(ResultListRemoval, FocusesTheNeighbourAndCounts)
{
    const RemovalCase& c = GetParam();
    Open({"a.mp4", "b.mp4", "c.mp4", "d.mp4", "e.mp4"});
    Start();
    const std::vector<int> ids = Ids();
    ASSERT_EQ(ids.size(), 5u);
    // The items are clicked as a user does: the first plainly, the others with Ctrl.
    for (std::size_t i = 0; i < c.positions.size(); ++i)
        m_view->SetFocusItem(ids[static_cast<std::size_t>(c.positions[i])], i > 0, false, false, true);
    RemovalDialogs dialogs;
    dialogs.deleteMode = c.deleteMode;
    if (c.command != 0) {
        m_frame->SendCommand(c.command);
    } else {
        // The document takes them out on its own: the view hears only its notice.
        for (const int position : c.positions)
            m_shell->GetDoc()->RemoveMovie(ids[static_cast<std::size_t>(position)], false);
    }
    const int expected = ids[static_cast<std::size_t>(c.focusPosition)];
    const int left = 5 - static_cast<int>(c.positions.size());
    ASSERT_TRUE(WaitWithEvents([&] {
        return static_cast<int>(Ids().size()) == left && PageFocus() == std::to_string(expected);
    })) << PageFocus() << " " << Ids().size();
    EXPECT_EQ(dialogs.asked, c.command != 0 ? 1 : 0);
    EXPECT_EQ(m_view->m_focusId, expected);
    EXPECT_EQ(Result(), Label(left, left));
    EXPECT_EQ(Sql(m_library, "select count(*) from movie;"), std::to_string(left) + "\n");
    for (const int position : c.positions)
        EXPECT_EQ(fs::exists(m_tmp.file(std::string(1, static_cast<char>('a' + position)) + ".mp4")),
                  c.command != ID_DELETE_FILES);
    // The keys go on from there.
    const std::vector<int> after = Ids();
    const auto at = std::find(after.begin(), after.end(), expected);
    ASSERT_NE(at, after.end());
    const bool last = at + 1 == after.end();
    m_frame->SendCommand(last ? ID_PREV_ITEM : ID_NEXT_ITEM);
    const int moved = last ? *(at - 1) : *(at + 1);
    EXPECT_TRUE(WaitWithEvents([&] { return PageFocus() == std::to_string(moved); })) << PageFocus();
    EXPECT_EQ(m_view->m_focusId, moved);
}

INSTANTIATE_TEST_SUITE_P(Commands, ResultListRemoval, ::testing::Values(
    RemovalCase{"RemoveFromLibrary", ID_REMOVE_FROM_LIBRARY, 0, {2}, 3},
    RemovalCase{"DeleteToTrash", ID_DELETE_FILES, 0, {2}, 3},
    RemovalCase{"DeleteForGood", ID_DELETE_FILES, 1, {2}, 3},
    RemovalCase{"TheLastItem", ID_REMOVE_FROM_LIBRARY, 0, {4}, 3},
    RemovalCase{"SeveralSelected", ID_REMOVE_FROM_LIBRARY, 0, {1, 3, 2}, 4},
    RemovalCase{"SeveralDeleted", ID_DELETE_FILES, 1, {0, 1}, 2},
    RemovalCase{"LeftTheLibrary", 0, 0, {2}, 3},
    RemovalCase{"SeveralLeftTheLibrary", 0, 0, {4, 0, 1}, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ResultListTest, ACommandWithoutAFocusedMovieAsksNothing)
{
    Open({"only.mp4"});
    Start();
    RemovalDialogs dialogs;
    auto sendEach = [&] {
        for (const unsigned command : {ID_REMOVE_FROM_LIBRARY, ID_DELETE_FILES, ID_ADD_TAGS})
            m_frame->SendCommand(command);
        DeliverPosted();
    };
    // A search that finds nothing: the movie focused before is no longer shown.
    m_frame->RequestSearch("nothing like it", true, false);
    ASSERT_TRUE(WaitWithEvents([&] { return Ids().empty() && Result() == Label(0, 1); })) << Result();
    sendEach();
    EXPECT_EQ(dialogs.asked, 0);
    m_frame->RequestSearch("", true, false);
    ASSERT_TRUE(WaitWithEvents([&] { return Ids().size() == 1 && Result() == Label(1, 1); })) << Result();
    m_view->SetFocusItem(Ids().front(), false, false, false, true);
    // The movie removed: nothing is left to act on.
    m_frame->SendCommand(ID_REMOVE_FROM_LIBRARY);
    ASSERT_TRUE(WaitWithEvents([&] { return Ids().empty() && Result() == Label(0, 0); })) << Result();
    EXPECT_EQ(dialogs.asked, 1);
    sendEach();
    EXPECT_EQ(dialogs.asked, 1);
    EXPECT_TRUE(fs::exists(m_tmp.file("only.mp4")));
}

// --- The skin's own find field shows the find bar's text, however it got there.

TEST_F(ResultListTest, TheSkinsFindFieldShowsTheFindBarsText)
{
    Open({"clip01.mp4", "clip10.mp4", "other.mp4"});
    Start();
    auto field = [&] { return Text("document.getElementById('findText').value"); };
    // A tag button's search.
    m_frame->RequestSearch("clip1", true, false);
    EXPECT_TRUE(WaitWithEvents([&] { return field() == "clip1" && Result() == Label(1, 3); })) << field();
    // A step back through the history.
    const SteppingClock clock;
    for (const char* text : {"other", "clip0"})
        m_shell->GetDoc()->AddSearchHistory(text, clock);
    m_frame->SendCommand(ID_HISTORY_BACK);
    EXPECT_TRUE(WaitWithEvents([&] { return field() == "other" && Result() == Label(1, 3); })) << field();
    // F5 clears it.
    m_frame->SendCommand(32884);
    EXPECT_TRUE(WaitWithEvents([&] { return field().empty() && Result() == Label(3, 3); })) << field();
}

}  // namespace
