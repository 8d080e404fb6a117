// Sequences of script commands through the default skin: what the next rebuild
// of the result shows after filters, find, sort, update and scrollTo.
#include "tests/skinhost/ScriptCommandFixture.h"

#include "app/frame/MainFrame.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempProgramFolder.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWindow>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

class ScriptCommandSkinTest : public ScriptCommandTest {
protected:
    void SetUp() override
    {
        ScriptCommandTest::SetUp();
        namespace fs = std::filesystem;
        fs::create_directories(ProgramFolder() + "skin/DefaultBig");
        fs::copy_file(BuiltProgramFolder() + "skin/DefaultBig/DefaultBig.htm",
                      ProgramFolder() + "skin/DefaultBig/DefaultBig.htm", fs::copy_options::overwrite_existing);
        m_view->SetTickClock([this] { return m_now; });
        ASSERT_TRUE(LoadPage(*m_view, ProgramFolder() + "skin/DefaultBig/DefaultBig.htm"));
        // The skin's qz.onSkinEnter enables its find box.
        ASSERT_TRUE(WaitFor([&] { return Eval(*m_view, "!document.getElementById('findText').disabled").toBool(); }));
        // Every event the program raises is logged, then handed to the skin's own
        // handler (whose own calls of other handlers are not logged).
        Eval(*m_view,
             "window.events = []; var depth = 0;\n"
             "Object.keys(qz).filter(function (n) { return /^on/.test(n); }).forEach(function (name) {\n"
             "  var own = qz[name];\n"
             "  qz[name] = function () {\n"
             "    var args = Array.prototype.slice.call(arguments).map(function (a) {\n"
             "      if (Array.isArray(a)) return '[' + a.map(function (m) { return m.id; }).join(' ') + ']';\n"
             "      return typeof a === 'object' ? 'mv' + a.id : String(a); });\n"
             "    if (depth === 0) window.events.push(name + '(' + args.join(',') + ')');\n"
             "    ++depth;\n"
             "    try { return own.apply(qz, arguments); } finally { --depth; }\n"
             "  };\n"
             "}); 0");
        // List mode with three rows a page, so that loads are synchronous.
        Exec("scrollSetting?type=0&id=");
        Exec("update?from=0&count=3&param=");
        Tick();
        TakeEvents();
    }

    // One tick of the view's timer, late enough for a due rebuild to run.
    void Tick()
    {
        m_now += 1000;
        m_view->OnTimer(CMainView::IDT_VIEW_TICK);
    }
    static int Count(const std::string& events, const std::string& what)
    {
        int n = 0;
        for (std::size_t at = events.find(what); at != std::string::npos; at = events.find(what, at + 1))
            ++n;
        return n;
    }

    std::uint32_t m_now = 100000;
};

TEST_F(ScriptCommandSkinTest, FiltersShowAtOnceAndRebuildOnlyWhenAsked)
{
    Exec("addFilter?filter=x");
    EXPECT_NE(Exec("getFindInfo?").find("'filter':['x']"), std::string::npos);
    Tick();
    EXPECT_EQ(Count(TakeEvents(), "onClearAll()"), 0);

    Exec("addFilter?filter=a");
    Exec("addFilter?filter=b");
    Exec("update?from=0&count=3&param=");
    Tick();
    Tick();
    const std::string events = TakeEvents();
    EXPECT_EQ(Count(events, "onClearAll()"), 1) << events;
    // Only axb holds all three.
    EXPECT_NE(events.find("onUpdate([7],)"), std::string::npos) << events;
}

TEST_F(ScriptCommandSkinTest, UpdateWithCountZeroClearsTheListAndLoadsNothing)
{
    Exec("update?from=0&count=0&param=");
    Tick();
    const std::string events = TakeEvents();
    EXPECT_EQ(Count(events, "onClearAll()"), 1) << events;
    EXPECT_EQ(Count(events, "onUpdate"), 0) << events;
    EXPECT_EQ(Count(events, "onCreateThum"), 0) << events;
}

TEST_F(ScriptCommandSkinTest, UpdateInAScrollingModeRebuildsFromTheTop)
{
    Exec("scrollSetting?type=1&id=view");
    Tick();
    ASSERT_TRUE(WaitFor([&] { return Eval(*m_view, "events.join(';')").toString().contains("onCreateThum"); }));
    TakeEvents();
    Exec("update?from=5&count=2&param=q");
    EXPECT_EQ(m_view->m_bottomRow, 0);
    EXPECT_EQ(m_view->m_topRow, -1);
    Tick();
    ASSERT_TRUE(WaitFor([&] { return Eval(*m_view, "events.join(';')").toString().contains("onCreateThum"); }));
    const std::string events = TakeEvents();
    EXPECT_EQ(Count(events, "onClearAll()"), 1) << events;
    EXPECT_EQ(events.find("onCreateThum(mv1,"), events.find("onCreateThum")) << events;
}

TEST_F(ScriptCommandSkinTest, ScrollToStartsTheNextRebuildAtAHit)
{
    Exec("scrollTo?mv=5");
    Tick();
    std::string events = TakeEvents();
    EXPECT_NE(events.find("onUpdate([5 6 7],)"), std::string::npos) << events;
    EXPECT_NE(events.find("onSetFocus(5,1)"), std::string::npos) << events;
    EXPECT_EQ(Exec("getFocusThum?"), "5");

    // No hit: nothing changes, and no rebuild follows.
    SetHits({1, 2, 3, 4, 5, 6, 7, 8});
    Sql("INSERT INTO movie (movie_id, movie_name, last_date, file_date, regist_date) VALUES (9, 'new', '', '', '');");
    Exec("scrollTo?mv=9");
    EXPECT_FALSE(m_view->m_bResearch);
    Tick();
    EXPECT_EQ(TakeEvents(), "");
    EXPECT_EQ(Exec("getFocusThum?"), "5");
}

TEST_F(ScriptCommandSkinTest, FindJoinsLinesAndLeadsToOneRebuild)
{
    Eval(*m_view, "window.external.execCmd('find?key=a\\r\\nb'); 0");
    EXPECT_EQ(m_frame->findText, "a OR b");
    EXPECT_EQ(Sql("SELECT find_text FROM history;"), "a OR b\n");
    ASSERT_EQ(m_frame->posted, std::vector<unsigned>{32781});
    // The frame routes the posted search to its view.
    m_view->OnCommand(32781);
    Tick();
    Tick();
    const std::string events = TakeEvents();
    EXPECT_EQ(Count(events, "onClearAll()"), 1) << events;
    EXPECT_EQ(Exec("getFindInfo?").substr(0, 17), "{'find':'a OR b',");
}

TEST_F(ScriptCommandSkinTest, SortChoosesALabelAndRebuilds)
{
    Exec("sort?pri=スコア(高い順)");
    EXPECT_EQ(m_frame->sortText, "スコア(高い順)");
    Tick();
    std::string events = TakeEvents();
    EXPECT_EQ(Count(events, "onClearAll()"), 1) << events;
    EXPECT_NE(events.find("onUpdate([8 7 6],)"), std::string::npos) << events;

    Exec("sort?pri=no such label");
    EXPECT_EQ(m_frame->sortText, "スコア(高い順)");
    Tick();
    events = TakeEvents();
    EXPECT_NE(events.find("onUpdate([8 7 6],)"), std::string::npos) << events;

    Exec("addOrder?order=&override=1");
    EXPECT_EQ(m_doc->m_strScriptOrder, "");
    EXPECT_NE(Exec("getFindInfo?").find("'sort':['スコア(高い順)','']"), std::string::npos);
}

}  // namespace

namespace {

// The same commands with the program's own frame: its find box, sort box,
// history and posted search.
class ScriptCommandFrameTest : public ScriptCommandSkinTest {
protected:
    void SetUp() override
    {
        ScriptCommandSkinTest::SetUp();
        m_mainFrame = std::make_unique<CMainFrame>();
        m_mainFrame->SetDocument(m_doc.get());
        m_mainFrame->SetActiveView(m_view.get());
    }
    void TearDown() override
    {
        m_mainFrame->SetActiveView(nullptr);
        m_mainFrame.reset();
        ScriptCommandSkinTest::TearDown();
    }
    std::unique_ptr<CMainFrame> m_mainFrame;
};

TEST_F(ScriptCommandFrameTest, FindFillsTheFindBoxRecordsHistoryAndSearchesOnce)
{
    Eval(*m_view, "window.external.execCmd('find?key=a\\r\\nb'); 0");
    EXPECT_EQ(m_mainFrame->GetFindText(), "a OR b");
    EXPECT_EQ(Sql("SELECT count(*) FROM history;"), "1\n");
    // The posted search reaches the view through the frame.
    ASSERT_TRUE(WaitFor([&] { return m_view->m_bResearch; }));
    Tick();
    Tick();
    const std::string events = TakeEvents();
    EXPECT_EQ(Count(events, "onClearAll()"), 1) << events;
    EXPECT_EQ(Exec("getFindInfo?").substr(0, 17), "{'find':'a OR b',");
}

// The skin's own find box, used as a user does: a click into it, a text typed
// and Enter search with that text; no script error, and the page stays. The
// input comes from Qt events here, and from the X server's test extension
// (xdotool) in a copy of this test run under Xvfb.
class SkinFindBoxTest : public ScriptCommandFrameTest {
protected:
    enum class Input { QtEvents, XServer };

    void SearchThroughTheFindBox(Input input)
    {
        Eval(*m_view, "window.stay = 1; 0");
        m_view->show();
        m_view->activateWindow();
        m_view->setFocus();
        ASSERT_TRUE(WaitFor([&] {
            return m_view->focusProxy() != nullptr && m_view->windowHandle() != nullptr
                   && m_view->windowHandle()->isExposed();
        }));
        QWidget* target = m_view->focusProxy();
        const QVariantList centre = Eval(*m_view, "(function () { var r = document.getElementById('findText')"
                                                  ".getBoundingClientRect(); return [Math.round(r.left + r.width / 2),"
                                                  " Math.round(r.top + r.height / 2)]; })()").toList();
        ASSERT_EQ(centre.size(), 2);
        const QPoint at(centre[0].toInt(), centre[1].toInt());
        const QPoint global = target->mapToGlobal(at);
        if (input == Input::XServer) {
            XdoTool({"mousemove", "--sync", std::to_string(global.x()), std::to_string(global.y()), "click", "1"});
        } else {
            QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(target, &press);
            QCoreApplication::sendEvent(target, &release);
        }
        ASSERT_TRUE(WaitFor([&] {
            std::string tag;
            return m_view->GetActiveTagName(tag) && tag == "INPUT";
        }));
        if (input == Input::XServer) {
            XdoTool({"type", "--delay", "20", "off"});
        } else {
            Key(target, Qt::Key_O, "o");
            Key(target, Qt::Key_F, "f");
            Key(target, Qt::Key_F, "f");
        }
        ASSERT_TRUE(WaitFor([&] {
            return Eval(*m_view, "document.getElementById('findText').value").toString() == "off";
        }));
        if (input == Input::XServer)
            XdoTool({"key", "Return"});
        else
            Key(target, Qt::Key_Return, "\r");
        ASSERT_TRUE(WaitFor([&] { return m_mainFrame->GetFindText() == "off"; })) << m_mainFrame->GetFindText();
        ASSERT_TRUE(WaitFor([&] { return m_view->m_bResearch; }));
        Tick();
        Tick();
        EXPECT_EQ(m_doc->m_hitCount, 2);
        const std::string events = TakeEvents();
        EXPECT_NE(events.find("onUpdate([5 4],)"), std::string::npos) << events;
        EXPECT_EQ(Exec("getFindInfo?").substr(0, 14), "{'find':'off',");
        EXPECT_EQ(Sql("SELECT find_text FROM history;"), "off\n");
        EXPECT_EQ(Eval(*m_view, "window.stay").toInt(), 1);
    }

    static void Key(QWidget* target, Qt::Key code, const QString& text)
    {
        QKeyEvent down(QEvent::KeyPress, code, Qt::NoModifier, text);
        QKeyEvent up(QEvent::KeyRelease, code, Qt::NoModifier, text);
        QCoreApplication::sendEvent(target, &down);
        QCoreApplication::sendEvent(target, &up);
    }

    static void XdoTool(std::vector<std::string> args)
    {
        args.insert(args.begin(), {"/usr/bin/timeout", "30", "/usr/bin/xdotool"});
        const ChildResult r = RunChild(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
};

TEST_F(SkinFindBoxTest, TextAndEnterSearch)
{
    SearchThroughTheFindBox(Input::QtEvents);
}

TEST_F(SkinFindBoxTest, TextAndEnterFromTheXServerSearch)
{
    if (qEnvironmentVariable("QZ_FIND_BOX_UNDER_X") == "1") {
        SearchThroughTheFindBox(Input::XServer);
        return;
    }
    if (::access("/usr/bin/xvfb-run", X_OK) != 0 || ::access("/usr/bin/xdotool", X_OK) != 0)
        GTEST_SKIP() << "xvfb-run or xdotool is not installed";
    // The same test again in a copy of this program with its own X server.
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string self = std::filesystem::read_symlink("/proc/self/exe");
    const ChildResult r = RunChild({"/usr/bin/timeout", "240", "/usr/bin/xvfb-run", "-a", "-s", "-screen 0 1024x768x24",
                                    self, std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name()},
                                   // The X libraries keep memory until exit; leaks are the main run's matter.
                                   {{"QZ_FIND_BOX_UNDER_X", "1"}, {"QT_QPA_PLATFORM", "xcb"},
                                    {"ASAN_OPTIONS", "detect_leaks=0"}});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("[  PASSED  ] 1 test."), std::string::npos) << r.out << r.err;
}

// The arrow keys in the default skin, pressed through the X server: the key
// filter sends the navigation commands through the real frame to the view.
class SkinKeyNavigationTest : public SkinFindBoxTest {
protected:
    void MoveWithKeys()
    {
        m_view->SetTickClock({});   // the throttle needs the time to pass
        m_doc->m_keyNextItem = 0x28;   // DOWN
        m_doc->m_keyPrevItem = 0x26;   // UP
        Exec("update?from=0&count=8&param=");
        Tick();
        const QStringList ids = Eval(*m_view, "Array.prototype.map.call(document.getElementById('view').children,"
                                              " function (e) { return e.id; }).join(',')")
                                    .toString()
                                    .split(',');
        ASSERT_EQ(ids.size(), 8);
        ASSERT_TRUE(m_view->m_bMultiSelect);
        m_view->SetFocusItem(ids[0].mid(4).toInt(), false, false, false, true);
        m_view->show();
        m_view->activateWindow();
        m_view->setFocus();
        ASSERT_TRUE(WaitFor([&] {
            return m_view->focusProxy() != nullptr && m_view->windowHandle() != nullptr
                   && m_view->windowHandle()->isExposed();
        }));
        m_view->focusProxy()->setFocus();
        // One key at a time: keys that arrive together are one move (the throttle).
        for (int i = 1; i <= 3; ++i) {
            XdoTool({"key", "Down"});
            ASSERT_TRUE(WaitFor([&] { return m_view->m_focusId == ids[i].mid(4).toInt(); })) << m_view->m_focusId;
            Eval(*m_view, "0");   // the move has reported: the next key is not dropped
        }
        // Held as a user holds it: the view reads the modifiers when the move runs.
        XdoTool({"keydown", "shift"});
        XdoTool({"key", "Down"});
        ASSERT_TRUE(WaitFor([&] { return m_view->m_focusId == ids[4].mid(4).toInt(); })) << m_view->m_focusId;
        Eval(*m_view, "0");
        XdoTool({"keyup", "shift"});
        EXPECT_EQ(Eval(*m_view, "document.querySelector('.focus').id").toString(), ids[4]);
        EXPECT_EQ(Eval(*m_view, "Array.prototype.map.call(document.querySelectorAll('.select'),"
                                " function (e) { return e.id; }).join(',')")
                      .toString(),
                  ids[3] + "," + ids[4]);
        // A held key: however many repeats the throttle drops, the page's focus
        // ends on the item the program has focused.
        XdoTool({"keydown", "Up"});
        RunChild({"/bin/sleep", "1"});
        XdoTool({"keyup", "Up"});
        ASSERT_TRUE(WaitFor([&] {
            return Eval(*m_view, "document.querySelectorAll('.focus').length === 1 && "
                                 "document.querySelector('.focus').id").toString()
                   == "thum" + QString::number(m_view->m_focusId);
        }));
    }
};

TEST_F(SkinKeyNavigationTest, ArrowKeysFromTheXServerMoveTheFocus)
{
    if (qEnvironmentVariable("QZ_KEYS_UNDER_X") == "1") {
        MoveWithKeys();
        return;
    }
    if (::access("/usr/bin/xvfb-run", X_OK) != 0 || ::access("/usr/bin/xdotool", X_OK) != 0)
        GTEST_SKIP() << "xvfb-run or xdotool is not installed";
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string self = std::filesystem::read_symlink("/proc/self/exe");
    const ChildResult r = RunChild({"/usr/bin/timeout", "240", "/usr/bin/xvfb-run", "-a", "-s", "-screen 0 1024x768x24",
                                    self, std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name()},
                                   {{"QZ_KEYS_UNDER_X", "1"}, {"QT_QPA_PLATFORM", "xcb"},
                                    {"ASAN_OPTIONS", "detect_leaks=0"}});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("[  PASSED  ] 1 test."), std::string::npos) << r.out << r.err;
}

TEST_F(ScriptCommandFrameTest, SortChoosesTheBoxEntryOrKeepsIt)
{
    Exec("sort?pri=スコア(高い順)");
    EXPECT_EQ(m_mainFrame->GetSortText(), "スコア(高い順)");
    Tick();
    EXPECT_NE(TakeEvents().find("onUpdate([8 7 6],)"), std::string::npos);
    Exec("sort?pri=no such label");
    EXPECT_EQ(m_mainFrame->GetSortText(), "スコア(高い順)");
    Exec("addFilter?filter=it's");
    EXPECT_NE(Exec("getFindInfo?").find("'sort':['スコア(高い順)',''],'filter':['it\\'s']"), std::string::npos);
}

}  // namespace
