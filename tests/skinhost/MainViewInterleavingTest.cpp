// The main view when the program acts while a page is still busy with an
// earlier step: timer ticks while the next page loads, and a rebuild during the
// skin start's first load.
#include "tests/skinhost/MainViewFixture.h"

#include "tests/support/ActingPrompt.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

namespace {

using MainViewInterleaving = MainViewFixture;

TEST_F(MainViewInterleaving, APageStillLoadingGetsNoRowsBeforeItsStart)
{
    AddMovies(40);
    const SkinPageOptions options = SkinPageOptions().Config("skin-version:1;seamless-scroll:1");
    ASSERT_TRUE(StartPage(WriteSkin("first.htm", options)));
    // The next page waits in an alert while it loads, after its list element;
    // meanwhile the timer ticks, once with a search due.
    ActingPrompt prompt;
    prompt.onAsk = [this] {
        m_now += 10000;
        m_view->OnTimer(CMainView::IDT_VIEW_TICK);
        m_view->OnResearch();
        m_now += 10000;
        m_view->OnTimer(CMainView::IDT_VIEW_TICK);
    };
    const std::string next = WriteSkin("second.htm", options);
    std::string text = ReadFileForTest(next);
    text.replace(text.find("</body>"), 7, "<script>alert('loading');</script></body>");
    std::ofstream(next, std::ios::binary) << text;
    ASSERT_TRUE(StartPage(next));
    prompt.onAsk = nullptr;
    Settle();
    const std::string log = Log();
    // What the page holds comes from its own start, from the first row on.
    EXPECT_EQ(log.rfind("create:1@1,create:2@2", 0), 0u) << log;
    EXPECT_EQ(log.find("clear"), std::string::npos) << log;
    EXPECT_EQ(Eval(*m_view, "document.getElementById('view').children.length").toInt(), 10);
}

TEST_F(MainViewInterleaving, ARebuildDuringTheStartsFirstLoadStillEndsTheStart)
{
    AddMovies(5);
    // A search asked for while the start's first rows are being made: the
    // timer rebuilds the result before that load has finished.
    ActingPrompt prompt;
    prompt.onAsk = [this] {
        m_view->OnResearch();
        m_now += 10000;
        m_view->OnTimer(CMainView::IDT_VIEW_TICK);
    };
    const std::string page = WriteSkin(
        "rebuild-at-start.htm",
        SkinPageOptions().Config("skin-version:1;seamless-scroll:1").Script(
            "window.beforeCreate = function () { if (!window.asked) { window.asked = 1; alert('wait'); } };"));
    ASSERT_TRUE(StartPage(page));
    Settle();
    Settle();
    const std::string log = Log();
    // The page is told once that it is set up, and the rebuild's rows follow its clear.
    EXPECT_NE(log.find(",enter"), std::string::npos) << log;
    EXPECT_EQ(log.find("enter"), log.rfind("enter")) << log;
    EXPECT_NE(log.find("clear,create:1@1,create:2@2,create:3@3,create:4@4,create:5@5"), std::string::npos) << log;
    EXPECT_EQ(Eval(*m_view, "document.getElementById('view').children.length").toInt(), 5);
}

TEST_F(MainViewInterleaving, TheTrayTurnsWhileRowsAreOnTheirWayOrJobsWait)
{
    AddMovies(5);
    ASSERT_TRUE(StartPage(WriteSkin("tray.htm", SkinPageOptions().Config("skin-version:1;seamless-scroll:1").Script(
        "window.beforeCreate = function () { if (window.hold) { window.hold = 0; alert('wait'); } };"))));
    // The start's own rebuild turned it on and off.
    EXPECT_EQ(m_frame.tray, (std::vector<bool>{true, false}));
    // A rebuild whose first row waits in the page.
    ActingPrompt prompt;
    bool whileWaiting = false;
    prompt.onAsk = [&] { whileWaiting = m_frame.tray.back(); };
    Eval(*m_view, "window.hold = 1; 0");
    m_view->OnResearch();
    TickAt(m_now + 10000);
    ASSERT_TRUE(WaitFor([&] { return m_frame.tray.size() == 4; })) << m_frame.tray.size();
    EXPECT_TRUE(whileWaiting);
    EXPECT_FALSE(m_frame.tray.back());
    // A job in a queue; then the queue is empty again.
    m_doc->QueueCopyMove(1, m_data.path(), false);
    TickAt(m_now + 250);
    EXPECT_TRUE(m_frame.tray.back());
    {
        std::lock_guard lock(m_doc->m_queueLock);
        m_doc->m_copyMoveQueue.clear();
    }
    TickAt(m_now + 250);
    EXPECT_EQ(m_frame.tray, (std::vector<bool>{true, false, true, false, true, false}));
}

}  // namespace
