// The search, list and selection commands: what each changes in the document,
// the frame and the view, the events they raise in the request, and the answers
// that read the state back.
#include "tests/skinhost/ScriptCommandFixture.h"

#include <gtest/gtest.h>

namespace {

TEST_F(ScriptCommandTest, FindSetsTheBoxRecordsHistoryAndPostsOneSearch)
{
    // The doubled backslashes leave the escapes to the page's script, which turns them into a real
    // CR LF before the request is sent.
    EXPECT_EQ(Eval(*m_view, "window.external.execCmd('find?key=a\\r\\nb')").toString().toStdString(), "");
    EXPECT_EQ(m_frame->findText, "a OR b");
    // Comparing the whole vector also proves that the search was posted once and not repeated.
    EXPECT_EQ(m_frame->posted, std::vector<unsigned>{32781});
    EXPECT_EQ(Sql("SELECT find_text FROM history;"), "a OR b\n");
}

TEST_F(ScriptCommandTest, SortChoosesAnEntryOfTheBoxOrKeepsTheCurrentOne)
{
    // A nonzero focus makes the reset to 0 visible.
    m_view->m_focusId = 3;
    Run("sort", {{"pri", "スコア(高い順)"}});
    EXPECT_EQ(m_frame->sortText, "スコア(高い順)");
    EXPECT_TRUE(m_view->m_bResearch);
    EXPECT_EQ(m_view->m_focusId, 0);
    Run("sort", {{"pri", "no such label"}});
    EXPECT_EQ(m_frame->sortText, "スコア(高い順)");
    // The label is not trimmed: a trailing space makes it unknown, and the earlier choice stays.
    Run("sort", {{"pri", "スコア(高い順) "}});
    EXPECT_EQ(m_frame->sortText, "スコア(高い順)");
}

TEST_F(ScriptCommandTest, WhereAndOrderAreTrimmedAndAskForANewSearch)
{
    struct Case {
        const char* command;
        CmdParams params;
        const char* where;
        const char* order;
    };
    // Blanks and tabs are cut from both ends. Override 1 marks an order with a leading "#", so
    // "{score}" is stored as "#{score}", but a blank order stays empty instead of becoming a lone
    // "#".
    const Case cases[] = {
        {"addWhere", {{"where", "  score > 1 \t"}}, "score > 1", ""},
        {"addWhere", {{"where", " "}}, "", ""},
        {"addOrder", {{"order", " score "}, {"override", "0"}}, "", "score"},
        {"addOrder", {{"order", "{score}"}, {"override", "1"}}, "", "#{score}"},
        {"addOrder", {{"order", "  "}, {"override", "1"}}, "", ""},
        {"addOrder", {{"order", ""}, {"override", "1"}}, "", ""},
    };
    for (const Case& c : cases) {
        // Clears what the previous case left, so each expectation rests on its own command. Even a
        // blank argument must raise m_bResearch and drop the focus.
        m_doc->m_strScriptWhere = m_doc->m_strScriptOrder = "";
        m_view->m_bResearch = false;
        m_view->m_focusId = 4;
        EXPECT_EQ(Run(c.command, c.params).result, "");
        EXPECT_EQ(m_doc->m_strScriptWhere, c.where) << c.command;
        EXPECT_EQ(m_doc->m_strScriptOrder, c.order) << c.command;
        EXPECT_TRUE(m_view->m_bResearch) << c.command;
        EXPECT_EQ(m_view->m_focusId, 0) << c.command;
    }
}

TEST_F(ScriptCommandTest, FiltersChangeAtOnceWithoutASearch)
{
    Run("addFilter", {{"filter", "it's"}});
    Run("addFilter", {{"filter", "x"}});
    // Adding a filter again neither duplicates it nor moves it: "it's" stays ahead of "x".
    Run("addFilter", {{"filter", "it's"}});
    EXPECT_EQ(m_doc->m_filters, (std::list<std::string>{"it's", "x"}));
    EXPECT_FALSE(m_view->m_bResearch);

    // The answer mixes two sources: the find text and the first sort entry come from the frame,
    // the rest from the document. The script order appears as the second sort entry, and the quote
    // in "it's" comes back escaped.
    m_frame->findText = "a OR b";
    m_frame->sortText = "登録(古い順)";
    m_doc->m_strScriptOrder = "#score";
    m_doc->m_strScriptWhere = "score > 1";
    m_doc->m_totalCount = 8;
    m_doc->m_hitCount = 3;
    EXPECT_EQ(Run("getFindInfo").result,
              "{'find':'a OR b','sort':['登録(古い順)','#score'],'filter':['it\\'s','x'],'where':'score > 1',"
              "'total':'8','result':'3'}");

    Run("removeFilter", {{"filter", "it's"}});
    EXPECT_EQ(m_doc->m_filters, std::list<std::string>{"x"});
    Run("clearFilter");
    // Clearing empties the list in the answer too, while the counts, condition and sort entries
    // stay.
    EXPECT_TRUE(m_doc->m_filters.empty());
    EXPECT_FALSE(m_view->m_bResearch);
    EXPECT_EQ(Run("getFindInfo").result,
              "{'find':'a OR b','sort':['登録(古い順)','#score'],'filter':[],'where':'score > 1',"
              "'total':'8','result':'3'}");
}

TEST_F(ScriptCommandTest, UpdateSetsTheListWindowInListModeOnly)
{
    // Mode 0 is the list mode: from and count land in m_bottomRow and m_pageSize, the parameter is
    // kept for the update, and the focus survives.
    m_view->m_scrollMode = 0;
    m_view->m_focusId = 2;
    Run("update", {{"from", "5"}, {"count", "3"}, {"param", "p'1"}});
    EXPECT_EQ(m_view->m_bottomRow, 5);
    EXPECT_EQ(m_view->m_pageSize, 3);
    EXPECT_EQ(m_view->m_strUpdateParam, "p'1");
    EXPECT_TRUE(m_view->m_bResearch);
    EXPECT_EQ(m_view->m_focusId, 2);

    // In another mode the window restarts at rows 0 and -1. The given count is ignored, so the
    // page size stays 3 from the first call, and the old parameter is cleared rather than replaced
    // by "q".
    m_view->m_scrollMode = 1;
    m_view->m_bResearch = false;
    Run("update", {{"from", "7"}, {"count", "4"}, {"param", "q"}});
    EXPECT_EQ(m_view->m_bottomRow, 0);
    EXPECT_EQ(m_view->m_topRow, -1);
    EXPECT_EQ(m_view->m_pageSize, 3);
    EXPECT_EQ(m_view->m_strUpdateParam, "");
    EXPECT_EQ(m_view->m_focusId, 0);
    EXPECT_TRUE(m_view->m_bResearch);
}

TEST_F(ScriptCommandTest, ScrollSettingSetsTheModeAndKeepsTheElementWhenEmpty)
{
    // Starts from a nonzero page size to show that changing the scroll setting resets it to 0.
    m_view->m_pageSize = 7;
    Run("scrollSetting", {{"type", "2"}, {"id", "list"}});
    EXPECT_EQ(m_view->m_scrollMode, 2);
    EXPECT_EQ(m_view->m_pageSize, 0);
    EXPECT_EQ(m_view->m_strScrollId, "list");
    EXPECT_TRUE(m_view->m_bResearch);
    Run("scrollSetting", {{"type", "0"}, {"id", ""}});
    EXPECT_EQ(m_view->m_scrollMode, 0);
    EXPECT_EQ(m_view->m_strScrollId, "list");
}

TEST_F(ScriptCommandTest, ScrollToMovesTheWindowToAHitOnly)
{
    // Movie 2 is missing from these hits, so scrolling to it must leave focus, window and search
    // flag alone.
    SetHits({5, 6, 7});
    m_view->m_focusId = 5;
    m_view->m_bottomRow = 3;
    Run("scrollTo", {{"mv", "2"}});
    EXPECT_EQ(m_view->m_focusId, 5);
    EXPECT_EQ(m_view->m_bottomRow, 3);
    EXPECT_FALSE(m_view->m_bResearch);

    Run("scrollTo", {{"mv", "7"}});
    EXPECT_EQ(m_view->m_focusId, 7);
    // Movie 7 is third in {5, 6, 7}, which is row 2 counted from zero; m_topRow is set one below
    // that.
    EXPECT_EQ(m_view->m_bottomRow, 2);
    EXPECT_EQ(m_view->m_topRow, 1);
    EXPECT_TRUE(m_view->m_bResearch);

    // 0 is the focused movie.
    m_view->m_bottomRow = 0;
    // The focus is still on movie 7 from the previous call, so the window returns to row 2.
    Run("scrollTo", {{"mv", "0"}});
    EXPECT_EQ(m_view->m_bottomRow, 2);
}

TEST_F(ScriptCommandTest, FocusAndSelectionEventsReturnWithTheAnswer)
{
    m_view->m_bMultiSelect = true;
    m_view->m_selection.Reset(9);
    // The events are read in the same script that sends the command, so they must have run before
    // execCmd returned. The leading "|" shows that the command's own answer is empty.
    EXPECT_EQ(Eval(*m_view, "var r = window.external.execCmd('focusThum?mv=2'); r + '|' + events.join(';')")
                  .toString()
                  .toStdString(),
              "|onSetFocus(2,1);onSetSelect(2,1)");
    TakeEvents();
    EXPECT_EQ(Run("getFocusThum").result, "2");
    EXPECT_EQ(Run("getSelectThums").result, "[2]");

    // With multiple selection on, selecting adds to the set without raising a focus event.
    EXPECT_EQ(Eval(*m_view, "window.external.execCmd('selectThum?mv=5&sel=1'); events.join(';')")
                  .toString()
                  .toStdString(),
              "onSetSelect(5,1)");
    TakeEvents();
    // An id the set cannot hold (registered after the last rebuild) stays unselected.
    EXPECT_EQ(Eval(*m_view, "window.external.execCmd('selectThum?mv=50&sel=1'); events.join(';')")
                  .toString()
                  .toStdString(),
              "onSetSelect(50,0)");
    TakeEvents();
    EXPECT_EQ(Run("getSelectThums").result, "[2,5]");
    EXPECT_EQ(Eval(*m_view, "window.external.execCmd('selectThum?mv=2&sel=0'); events.join(';')")
                  .toString()
                  .toStdString(),
              "onSetSelect(2,0)");
    TakeEvents();
    EXPECT_EQ(Run("getSelectThums").result, "[5]");

    // With multiple selection off, selectThum does nothing and raises no event. The selection then
    // reads as the focused movie, so the answer is [2] although the set still holds 5; without a
    // focus it is empty.
    m_view->m_bMultiSelect = false;
    EXPECT_EQ(Eval(*m_view, "window.external.execCmd('selectThum?mv=3&sel=1'); events.join(';')")
                  .toString()
                  .toStdString(),
              "");
    EXPECT_EQ(Run("getSelectThums").result, "[2]");
    m_view->m_focusId = 0;
    EXPECT_EQ(Run("getSelectThums").result, "[]");
    EXPECT_EQ(Run("getFocusThum").result, "0");
}

TEST_F(ScriptCommandTest, ContextMenuOpensAfterTheReplyAtTheCursorOrTheImage)
{
    // The focus moves while the command runs, but the menu comes later, hence the wait. Exec is
    // needed because Run would take the deferred menu without opening it.
    Exec("showContextMenu?mv=1");
    EXPECT_EQ(m_view->m_focusId, 1);
    ASSERT_TRUE(WaitFor([&] { return m_view->menus.size() == 1; }));

    // A side request places it 40 pixels into the focused movie's image.
    ASSERT_TRUE(m_view->ExecSideScript("window.external.execCmd('showContextMenu?mv=0')"));
    ASSERT_TRUE(WaitFor([&] { return m_view->menus.size() == 2; }));
    // The fixture page places the image of movie 1 at left 30 and top 50, so 40 pixels further in
    // is (70, 90), converted to screen coordinates.
    EXPECT_EQ(m_view->menus[1], m_view->mapToGlobal(QPoint(70, 90)));
}

TEST_F(ScriptCommandTest, ContextMenuLeavesSelectedTextToThePage)
{
    // A hidden view reports no selection changes.
    m_view->show();
    int changes = 0;
    const auto connection
        = QObject::connect(m_view->page(), &QWebEnginePage::selectionChanged, [&] { ++changes; });
    // The selection reaches the widget asynchronously, so the test waits for the page's signal
    // before sending the command.
    Eval(*m_view, "getSelection().selectAllChildren(document.getElementById('text')); 0");
    ASSERT_TRUE(WaitFor([&] { return changes > 0; }));
    // The lambda refers to a local counter, so it must not outlive this test.
    QObject::disconnect(connection);
    // Focus 3 differs from the requested movie 1, so an unwanted focus change would show.
    m_view->m_focusId = 3;
    const CommandAnswer answer = Run("showContextMenu", {{"mv", "1"}});
    EXPECT_EQ(answer.deferred, 0u);
    EXPECT_EQ(m_view->m_focusId, 3);
    EXPECT_EQ(TakeEvents(), "");
    EXPECT_TRUE(m_view->menus.empty());
}

}  // namespace
