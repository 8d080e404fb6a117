// The find and sort bars on the real main frame: restoring the sort order from
// the library, and, end to end with the real main view and the default skin,
// searching as one types, the arrow keys, the history steps, the clear button
// and the sort orders. A recorder on the frame counts the search commands
// (32781) that the command routing takes to the view.
#include "app/findbar/FindBar.h"
#include "app/findbar/FindBox.h"
#include "app/findbar/FindEdit.h"
#include "app/findbar/OrderCombo.h"
#include "app/findbar/ResultText.h"
#include "app/frame/MainFrame.h"
#include "app/keys/KeyMap.h"
#include "app/shell/QuazelShell.h"
#include "library/document/LocalClock.h"
#include "platform/CommandIds.h"
#include "platform/Messages.h"
#include "platform/PostedMessage.h"
#include "platform/VirtualKeys.h"
#include "shared/ConsoleOut.h"
#include "shared/StreamOut.h"
#include "skinhost/mainview/MainView.h"
#include "tests/app/SearchRecorder.h"
#include "tests/app/SendKey.h"
#include "tests/app/ShellTeardown.h"
#include "tests/library/LibraryFixture.h"
#include "tests/library/SteppingClock.h"
#include "tests/support/PageScript.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/WaitWithEvents.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QToolButton>
#include <QWebEnginePage>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

namespace {

// The frame alone, without a view: what the layout restores.
class FindBarFrameTest : public LibraryFixture {
protected:
    // The document has to be open before the frame receives it, since LoadLayout restores the sort
    // order from that library. The recorder then watches the events sent to the frame.
    void Open(const std::string& sql)
    {
        m_library = m_tmp.file("lib.qz");
        MakeLibrary(m_library, sql);
        MakeDoc();
        ASSERT_TRUE(m_doc->OnOpenDocument(m_library));
        m_frame = std::make_unique<CMainFrame>();
        m_frame->SetDocument(m_doc.get());
        m_frame->installEventFilter(&m_posts);
    }
    // Ends the frame while the document it was given and the recorder filtering its events still
    // exist.
    ~FindBarFrameTest() override { m_frame.reset(); }

    std::string m_library;
    std::unique_ptr<CMainFrame> m_frame;
    SearchRecorder m_posts;
};

TEST_F(FindBarFrameTest, RestoringTheSortIndexSelectsItsLabelAndSearchesNothing)
{
    Open("insert or replace into system values('sort', '6');");
    // A script order set beforehand acts as a marker: restoring the sort index must select the
    // label without replacing this order.
    m_doc->SetScriptOrder("{movie_id}");
    m_frame->LoadLayout();
    // Search commands are posted, so the queue is emptied first; otherwise a count of 0 could just
    // mean that a command was still waiting.
    DeliverPosted();
    EXPECT_EQ(m_frame->GetSortBox()->currentIndex(), 6);
    EXPECT_EQ(m_frame->GetSortBox()->GetSortText(), "スコア(高い順)");
    EXPECT_EQ(m_frame->GetSortText(), "スコア(高い順)");
    EXPECT_EQ(m_posts.searches, 0);
    EXPECT_EQ(m_doc->m_strScriptOrder, "{movie_id}");
}

TEST_F(FindBarFrameTest, TheFrameReadsAndSetsTheFindBox)
{
    Open("");
    CFindBox* box = m_frame->GetFindBox();
    ASSERT_NE(box, nullptr);
    // A line break in the given text becomes " OR ", so two lines turn into one search for either
    // word. Text set by the program, unlike typed text, must not start a search.
    m_frame->SetFindText("東京\r\nタワー");
    EXPECT_EQ(box->GetLastText(), "東京 OR タワー");
    EXPECT_EQ(m_frame->GetFindText(), "東京 OR タワー");
    DeliverPosted();
    EXPECT_EQ(m_posts.searches, 0);
}

// The program as it starts: the shell opens a library of three movies and makes
// the frame with the real main view, which shows the default skin.
class FindBarEndToEndTest : public LibraryFixture {
protected:
    // The environment is redirected into the test's temporary folder before the shell exists, and
    // the two folders are created there before the program starts.
    FindBarEndToEndTest()
        : m_runtime("XDG_RUNTIME_DIR", m_tmp.file("run")), m_data("XDG_DATA_HOME", m_tmp.file("data"))
    {
        std::filesystem::create_directories(m_tmp.file("run"));
        std::filesystem::create_directories(m_tmp.file("data"));
        m_library = m_tmp.file("fruit.qz");
        std::string sql;
        int id = 1;
        // The movies get ids 1 to 3 in this order, and a small file is written for each so that
        // its path exists.
        for (const char* name : {"りんご", "みかん", "ぶどう"}) {
            const std::string path = m_tmp.file(std::string(name) + ".mp4");
            std::ofstream(path) << name;
            sql += "insert into movie(movie_id, movie_name, movie_path, last_date, file_date, regist_date) values("
                + std::to_string(id++) + ", '" + name + ".mp4', '" + path
                + "', '2021-01-01 00:00:00', '2021-01-01 00:00:00', '2021-01-01 00:00:00');";
        }
        MakeLibrary(m_library, sql);
        g_keyMap = std::make_unique<CKeyMap>();
    }
    ~FindBarEndToEndTest() override
    {
        // Run in the destructor body, so the shell is ended while the redirected environment and
        // the recorder are still in place.
        EndStartedShell(m_shell, *m_app, m_host);
    }

    void Start()
    {
        m_shell = std::make_unique<CQuazelShell>();
        ASSERT_TRUE(m_shell->InitInstance({m_library}));
        m_frame = m_shell->GetFrame();
        ASSERT_NE(m_frame, nullptr);
        m_frame->installEventFilter(&m_posts);
        m_frame->show();
        // Keyboard focus needs an active window, and the tests below check focus.
        QApplication::setActiveWindow(m_frame);
        m_view = m_frame->GetActiveView();
        ASSERT_NE(m_view, nullptr);
        m_box = m_frame->GetFindBox();
        // The result text belongs to the frame and the names to the page, which loads on its own
        // time, so the start counts as finished only when both show three movies.
        ASSERT_TRUE(WaitWithEvents([&] { return Result() == "  3 / 3  " && Names().size() == 3; }))
            << Result() << " " << Names().size();
        // Searches made during the start are dropped, so each test counts from zero.
        m_posts.searches = 0;
    }

    std::string Result() const { return m_frame->GetResultText()->GetText(); }

    // The file names the page lists, in its order.
    std::vector<std::string> Names()
    {
        // The page's text puts two spaces after the file name, so the part before them is the
        // name. The names come back as one string joined with '|'.
        const QVariant value = Eval("Array.from(document.querySelectorAll('#view .thum .name'))"
                                    ".map(function (e) { return e.textContent.split('  ')[0]; }).join('|')");
        std::vector<std::string> names;
        const QString joined = value.toString();
        // Splitting an empty string would give one empty name; this check makes a page without
        // movies give an empty list.
        if (!joined.isEmpty()) {
            for (const QString& name : joined.split('|'))
                names.push_back(name.toStdString());
        }
        return names;
    }

    QVariant Eval(const std::string& script) { return EvalInPage(*m_view->page(), script); }

    void FocusBox()
    {
        QApplication::setActiveWindow(m_frame);
        m_box->setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
        // Focus given to the box has to arrive at the edit inside it.
        ASSERT_TRUE(m_box->GetFindEdit()->hasFocus());
    }

    // The buttons are found by their tooltip. Without a match the result is null, so callers
    // assert on it before clicking.
    QToolButton* Button(const char* tip) const
    {
        for (QToolButton* button : m_frame->findChildren<QToolButton*>()) {
            if (button->toolTip() == QString::fromUtf8(tip))
                return button;
        }
        return nullptr;
    }

    std::string HistoryCount() const { return Sql(m_library, "select count(*) from history;"); }

    // Members are destroyed in reverse order, so the environment settings outlive the shell
    // declared after them.
    ScopedEnv m_runtime;
    ScopedEnv m_data;
    std::string m_library;
    std::unique_ptr<CQuazelShell> m_shell;
    CMainFrame* m_frame = nullptr;
    CMainView* m_view = nullptr;
    CFindBox* m_box = nullptr;
    SearchRecorder m_posts;
};

TEST_F(FindBarEndToEndTest, TypingSearchesAsOneTypes)
{
    Start();
    FocusBox();
    // The key code is unknown and the character travels in the event's text. Each of the two
    // keystrokes searches by itself, hence the count of 2 below.
    SendKey(m_box, Qt::Key_unknown, "み");
    SendKey(m_box, Qt::Key_unknown, "か");
    EXPECT_EQ(m_frame->GetFindText(), "みか");
    ASSERT_TRUE(WaitWithEvents([&] { return Result() == "  1 / 3  " && Names().size() == 1; }))
        << Result() << " " << Names().size();
    EXPECT_EQ(Names(), (std::vector<std::string>{"みかん.mp4"}));
    EXPECT_EQ(m_posts.searches, 2);
}

TEST_F(FindBarEndToEndTest, ClearingAndChoosingASortOrderListsTheFilesInThatOrder)
{
    Start();
    FocusBox();
    SendKey(m_box, Qt::Key_unknown, "ぶ");
    ASSERT_TRUE(WaitWithEvents([&] { return Result() == "  1 / 3  "; })) << Result();
    m_posts.searches = 0;

    QToolButton* clear = Button("検索ボックスをクリア");
    ASSERT_NE(clear, nullptr);
    clear->click();
    EXPECT_EQ(m_box->GetText(), "");
    ASSERT_TRUE(WaitWithEvents([&] { return Result() == "  3 / 3  "; })) << Result();
    // Emptying the box and searching again must cost exactly one search command.
    EXPECT_EQ(m_posts.searches, 1);

    // The user opens the sort list and chooses with the keyboard.
    COrderCombo* order = m_frame->GetSortBox();
    m_posts.searches = 0;
    order->showPopup();
    // Making row 13 current only highlights it; the Return key sent to the list is what chooses
    // it.
    order->view()->setCurrentIndex(order->model()->index(13, 0));
    SendKey(order->view(), Qt::Key_Return);
    EXPECT_EQ(order->GetSortText(), "ファイル名(降順)");
    // Descending by name: り comes after み and み after ぶ in kana order, so the list runs from りんご
    // down to ぶどう.
    const std::vector<std::string> expected{"りんご.mp4", "みかん.mp4", "ぶどう.mp4"};
    ASSERT_TRUE(WaitWithEvents([&] { return Names() == expected; }));
    EXPECT_EQ(m_posts.searches, 1);
    // Neither typing, clearing nor sorting has added a row to the search history.
    EXPECT_EQ(HistoryCount(), "0\n");
}

// One key that leaves the find box. An empty viewKeys means that the key moves the focus but is
// not passed on to the view.
struct LeaveKeyCase {
    const char* name;
    int qtKey;
    std::vector<std::uint32_t> viewKeys;   // what the view's key entry receives
};

class FindBarLeaveKey : public FindBarEndToEndTest, public ::testing::WithParamInterface<LeaveKeyCase> {};

TEST_P(FindBarLeaveKey, GivesTheFocusToTheViewWithoutSearching)
{
    Start();
    // The view's key entry, watched where it asks the key map; no list keys of
    // the library's own stand in front of it.
    m_shell->GetDoc()->m_keyNextItem = 0;
    m_shell->GetDoc()->m_keyPrevItem = 0;
    std::vector<std::uint32_t> keys;
    m_view->SetKeyLookup([&keys](std::uint32_t key, std::string&, unsigned&) {
        keys.push_back(key);
        return false;
    });
    FocusBox();
    // Leaves text in the box, so the checks below can show that the leaving key neither searches
    // for it nor clears it. The search from typing is delivered and then taken out of the count.
    SendKey(m_box, Qt::Key_unknown, "x");
    DeliverPosted();
    m_posts.searches = 0;

    SendKey(m_box, GetParam().qtKey);
    EXPECT_FALSE(m_box->GetFindEdit()->hasFocus());
    EXPECT_TRUE(m_view->hasFocus());
    DeliverPosted();
    // Down and Up do two things with one press: they move the focus and also reach the view as
    // VK_DOWN or VK_UP. Escape, Tab and Enter move the focus only.
    EXPECT_EQ(keys, GetParam().viewKeys);
    EXPECT_EQ(m_posts.searches, 0);
    EXPECT_EQ(m_box->GetText(), "x");
}

// The name in each case becomes the last part of the test's name, so it may hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Keys, FindBarLeaveKey, ::testing::Values(
    LeaveKeyCase{"Down", Qt::Key_Down, {VK_DOWN}},
    LeaveKeyCase{"Up", Qt::Key_Up, {VK_UP}},
    LeaveKeyCase{"Escape", Qt::Key_Escape, {}},
    LeaveKeyCase{"Tab", Qt::Key_Tab, {}},
    LeaveKeyCase{"Enter", Qt::Key_Return, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FindBarEndToEndTest, BackAndForwardStepThroughTheHistory)
{
    Start();
    const SteppingClock clock;
    for (const char* text : {"a", "b", "c"})
        m_shell->GetDoc()->AddSearchHistory(text, clock);
    // Puts the box on the newest entry, so that stepping back starts from "c".
    m_frame->SetFindText("c");
    ASSERT_EQ(HistoryCount(), "3\n");
    QToolButton* back = Button("戻る");
    QToolButton* forward = Button("進む");
    ASSERT_NE(back, nullptr);
    ASSERT_NE(forward, nullptr);

    struct Step {
        QToolButton* button;
        const char* shown;
        int searches;
    };
    // From "c", back shows "b" and then "a", each with one search. A third back finds nothing
    // older, so "a" stays and nothing is searched; forward then returns to "b" with one search.
    const Step steps[] = {{back, "b", 1}, {back, "a", 1}, {back, "a", 0}, {forward, "b", 1}};
    for (const Step& step : steps) {
        m_posts.searches = 0;
        step.button->click();
        DeliverPosted();
        QApplication::processEvents();
        EXPECT_EQ(m_box->GetText(), step.shown) << step.button->toolTip().toStdString();
        EXPECT_EQ(m_posts.searches, step.searches) << step.shown;
    }
    // Stepping only reads the history: the searches it causes add no rows.
    EXPECT_EQ(HistoryCount(), "3\n");
}

}  // namespace
