// Keyboard navigation and item removal in a real page: the shim finds the
// neighbour, the program moves focus and selection, the shim scrolls.
#include "tests/skinhost/MainViewFixture.h"

#include "platform/CommandIds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

TEST(MainViewKeys, KeyRepeatIsThrottledByTheLastMoveCost)
{
    struct Case {
        std::uint32_t now, lastTick;
        std::int32_t lastCost;
        bool accepted;
    };
    const Case cases[] = {
        {1030, 1000, 10, true},        // 30 - 10 >= 15
        {1020, 1000, 10, false},       // 20 - 10 < 15
        {1020, 1000, 30, false},       // a negative difference
        {1025, 1000, 10, true},        // exactly 15
        {0x20, 0xFFFFFFF0u, 10, true}, // the clock wrapped: 48 ms passed
        {5000, 0, 0, true},            // the first move after a long pause
    };
    for (const Case& c : cases)
        EXPECT_EQ(CMainView::AcceptKeyMove(c.now, c.lastTick, c.lastCost), c.accepted)
            << c.now << " " << c.lastTick << " " << c.lastCost;
}

class MainViewNavigation : public MainViewFixture {
protected:
    void SetUp() override
    {
        MainViewFixture::SetUp();
        m_view->SetModifierSource([this] { return m_mods; });
    }
    // One key command at a later clock, and the page's work finished.
    void Key(unsigned command, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        m_mods = mods;
        m_now += 1000;
        ASSERT_TRUE(m_view->OnCommand(command));
        Settle();
        Settle();
    }
    int ScrollTop() { return Eval(*m_view, "document.getElementById('view').scrollTop").toInt(); }
    // What getSelectThums answers: the command list's ids.
    std::string Selected()
    {
        std::string list;
        for (const MovieInfo& info : m_view->LoadMovieInfos(true))
            list += (list.empty() ? "" : ",") + std::to_string(info.m_movieId);
        return "[" + list + "]";
    }

    Qt::KeyboardModifiers m_mods = Qt::NoModifier;
};

TEST_F(MainViewNavigation, ArrowsMoveFocusSelectionAndScroll)
{
    AddMovies(100);
    ASSERT_TRUE(StartPage(WriteSkin("nav.htm", SkinPageOptions().Config("skin-version:1;multi-select:1"))));
    ASSERT_EQ(m_view->m_focusId, 1);
    ClearLog();
    Key(ID_NEXT_ITEM);
    EXPECT_EQ(m_view->m_focusId, 2);
    EXPECT_EQ(Log(), "select:1,0,focus:2,1,focus:1,0,select:2,1");
    // Shift extends from the anchor (movie 2).
    Key(ID_NEXT_ITEM, Qt::ShiftModifier);
    Key(ID_NEXT_ITEM, Qt::ShiftModifier);
    EXPECT_EQ(m_view->m_focusId, 4);
    EXPECT_EQ(Selected(), "[2,3,4]");
    // Ctrl moves the focus only.
    ClearLog();
    Key(ID_NEXT_ITEM, Qt::ControlModifier);
    EXPECT_EQ(m_view->m_focusId, 5);
    EXPECT_EQ(Selected(), "[2,3,4]");
    EXPECT_EQ(Log(), "focus:5,1,focus:4,0");
    // Space flips the focused movie's selection.
    ClearLog();
    Key(ID_INVERT_SELECTION);
    EXPECT_EQ(Log(), "select:5,1,focus:5,1");
    EXPECT_EQ(Selected(), "[2,3,4,5]");
    // Up goes back; nothing scrolled while the items were visible.
    Key(ID_PREV_ITEM);
    EXPECT_EQ(m_view->m_focusId, 4);
    EXPECT_EQ(Selected(), "[4]");
    EXPECT_EQ(ScrollTop(), 0);
    // Movie 6 ends at 600, the view's bottom; movie 7's bottom lies 100 px below
    // it and 100 px stay below it after the scroll.
    Key(ID_NEXT_ITEM);
    Key(ID_NEXT_ITEM);
    EXPECT_EQ(ScrollTop(), 0);
    Key(ID_NEXT_ITEM);
    EXPECT_EQ(m_view->m_focusId, 7);
    EXPECT_EQ(ScrollTop(), 700 + 100 - 600);
    // Up to an item above the view scrolls 100 px above it.
    Eval(*m_view, "document.getElementById('view').scrollTop = 500; 0");
    Key(ID_PREV_ITEM);
    EXPECT_EQ(m_view->m_focusId, 6);
    EXPECT_EQ(ScrollTop(), 400);
}

TEST_F(MainViewNavigation, TheEndsAndNoFocusDoNothing)
{
    AddMovies(3);
    ASSERT_TRUE(StartPage(WriteSkin("navend.htm", SkinPageOptions().Config("skin-version:1;multi-select:1"))));
    Key(ID_NEXT_ITEM);
    Key(ID_NEXT_ITEM);
    ASSERT_EQ(m_view->m_focusId, 3);
    const std::int32_t cost = m_view->m_lastKeyCost;
    ClearLog();
    Key(ID_NEXT_ITEM);
    EXPECT_EQ(m_view->m_focusId, 3);
    EXPECT_EQ(Log(), "");
    // The accepted press set the tick; the cost stays that of the last move.
    EXPECT_EQ(m_view->m_lastKeyTick, m_now);
    EXPECT_EQ(m_view->m_lastKeyCost, cost);
    m_view->m_focusId = 0;
    Key(ID_PREV_ITEM);
    EXPECT_EQ(m_view->m_focusId, 0);
    EXPECT_EQ(Log(), "");
    // A move inside the throttle is dropped.
    m_view->m_focusId = 1;
    Key(ID_NEXT_ITEM);
    EXPECT_EQ(m_view->m_focusId, 2);
    m_view->m_lastKeyCost = 100;
    const std::uint32_t tick = m_view->m_lastKeyTick;
    m_now += 50;
    m_view->OnCommand(ID_NEXT_ITEM);
    Settle();
    EXPECT_EQ(m_view->m_focusId, 2);
    EXPECT_EQ(m_view->m_lastKeyTick, tick);
}

TEST_F(MainViewNavigation, SpaceWithoutMultiSelectDoesNothing)
{
    AddMovies(3);
    ASSERT_TRUE(StartPage(WriteSkin("navsingle.htm")));
    ClearLog();
    Key(ID_INVERT_SELECTION);
    EXPECT_EQ(Log(), "");
    // Without the scroll element the focus still moves.
    Eval(*m_view, "document.getElementById('view').id = 'list'; 0");
    Key(ID_NEXT_ITEM);
    EXPECT_EQ(m_view->m_focusId, 2);
}

TEST_F(MainViewNavigation, RemoveMovieAndItemFocusesANeighbour)
{
    struct Case {
        int count, removed, focusBefore, focusAfter;
    };
    const Case cases[] = {{3, 2, 2, 3}, {3, 3, 3, 2}, {1, 1, 1, 1}};
    for (const Case& c : cases) {
        Sql("DELETE FROM movie;");
        AddMovies(c.count);
        ASSERT_TRUE(StartPage(WriteSkin("remove.htm", SkinPageOptions().Config("skin-version:1;multi-select:1"))));
        m_view->SetFocusItem(c.focusBefore, false, false, false, true);
        Settle();
        const std::string image = "img" + std::to_string(c.removed);
        ASSERT_EQ(std::count(m_view->AdvisedElements().begin(), m_view->AdvisedElements().end(), image), 1);
        m_view->RemoveMovieAndItem(c.removed, false);
        Settle();
        Settle();
        EXPECT_EQ(m_view->m_focusId, c.focusAfter) << c.removed;
        EXPECT_EQ(Eval(*m_view, "!!document.getElementById('thum" + std::to_string(c.removed) + "')").toBool(),
                  false);
        EXPECT_EQ(std::count(m_view->AdvisedElements().begin(), m_view->AdvisedElements().end(), image), 0);
        EXPECT_EQ(Sql("SELECT count(*) FROM movie WHERE movie_id = " + std::to_string(c.removed) + ";"), "0\n");
    }
}

}  // namespace
