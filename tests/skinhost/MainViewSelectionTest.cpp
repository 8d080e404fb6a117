// Focus and selection without a page: the events the view would run are read
// from its script queue, and the result is a real "tempTable" built by Search.
#include "tests/skinhost/MainViewFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Records the events instead of sending them, keeping the script-access gate.
class QueueView : public CMainView {
public:
    using CMainView::CMainView;
    // Returns true even when the gate is closed, so the view goes on as if the script had run.
    bool ExecScript(const std::string& script) override
    {
        if (GetDocument().m_bScriptAccess)
            queue.push_back(script);
        return true;
    }
    // Joins the events in the order they were sent and empties the queue, so the next call sees
    // only what came after.
    std::string Take()
    {
        std::string out;
        for (const std::string& s : queue)
            out += (out.empty() ? "" : ";") + s;
        queue.clear();
        return out;
    }
    std::vector<std::string> queue;
};

class MainViewSelection : public MainViewFixture {
protected:
    void SetUp() override
    {
        MainViewFixture::SetUp();
        // Movies 5 to 20 in id order: movie 7 is row 3 and movie 12 row 8.
        AddMovies(16, 5);
        // No skin start runs here to turn access on, and with it off the queue would stay empty.
        m_doc->m_bScriptAccess = true;
        m_doc->SetScriptOrder("{movie_id}");
        m_queueView = std::make_unique<QueueView>(*m_doc);
        m_queueView->SetFrame(&m_frame);
    }
    void TearDown() override
    {
        // The view holds on to the fixture's document, so it goes before the fixture does.
        m_queueView.reset();
        MainViewFixture::TearDown();
    }
    // A rebuild with multi-select as given and rows `first` to `last` (1-based)
    // loaded in the page.
    void Rebuild(bool multi, int first = 1, int last = 16)
    {
        QueueView& v = *m_queueView;
        v.m_bMultiSelect = multi;
        ASSERT_TRUE(v.Search());
        // The rows next outside the window are kept zero-based: for rows 3 to 6 this gives 1 and
        // 6.
        v.m_topRow = first - 2;
        v.m_bottomRow = last;
        v.m_focusId = 0;
        v.m_anchorId = 0;
        v.queue.clear();
    }
    std::vector<int> Selected()
    {
        std::vector<int> ids;
        for (const MovieInfo& info : m_queueView->LoadMovieInfos(true))
            ids.push_back(info.m_movieId);
        return ids;
    }
    std::unique_ptr<QueueView> m_queueView;
};

// Without multi-select the focused movie stands for the selection: SetSelected has no effect, yet
// the list for commands holds movie 9. The item that gains the focus is told before the one that
// loses it.
TEST_F(MainViewSelection, WithoutMultiSelectClicksOnlyMoveTheFocus)
{
    Rebuild(false);
    QueueView& v = *m_queueView;
    v.SetFocusItem(7, true, false, false, true);    // Ctrl
    v.SetFocusItem(9, false, true, false, true);    // Shift
    EXPECT_EQ(v.Take(), "qz.onSetFocus(7, 1);qz.onSetFocus(9, 1);qz.onSetFocus(7, 0)");
    EXPECT_FALSE(v.IsSelected(9));
    v.SetSelected(9, true);
    EXPECT_FALSE(v.IsSelected(9));
    EXPECT_EQ(Selected(), std::vector<int>{9});
    bool enabled = true;
    EXPECT_TRUE(v.OnUpdateCommand(32919, enabled));
    EXPECT_FALSE(enabled);
    v.SelectAll(true);
    EXPECT_EQ(v.Take(), "");
}

// Rows 1 to 5 are movies 5 to 9. Of the range 7 to 12, movie 7 is already selected and 10 to 12
// are not loaded, so select events go to 8 and 9. Movie 20 is deselected without an event, while
// the focus event names 12 although it is not loaded.
TEST_F(MainViewSelection, ARangeSelectsFromTheAnchorAndTellsOnlyLoadedRows)
{
    Rebuild(true, 1, 5);   // rows 1 to 5 are in the page
    QueueView& v = *m_queueView;
    v.SetFocusItem(7, false, false, false, true);   // plain: anchor 7
    v.SetSelected(20, true);
    v.Take();
    v.SetFocusItem(12, false, true, false, true);   // Shift to row 8
    EXPECT_EQ(v.Take(), "qz.onSetSelect(8, 1);qz.onSetSelect(9, 1);qz.onSetFocus(12, 1);qz.onSetFocus(7, 0)");
    EXPECT_EQ(Selected(), (std::vector<int>{7, 8, 9, 10, 11, 12}));
    EXPECT_EQ(v.m_anchorId, 7);
}

// No range can be built from movie 99, so the old selection is cleared, but the focus still moves
// to 13.
TEST_F(MainViewSelection, ARangeFromAnAnchorOutsideTheResultClearsEverything)
{
    Rebuild(true);
    QueueView& v = *m_queueView;
    v.SetFocusItem(12, false, false, false, true);
    v.SetSelected(13, true);
    v.m_anchorId = 99;
    v.Take();
    v.SetFocusItem(13, false, true, false, true);
    EXPECT_EQ(v.Take(), "qz.onSetSelect(12, 0);qz.onSetSelect(13, 0);qz.onSetFocus(13, 1);qz.onSetFocus(12, 0)");
    EXPECT_TRUE(Selected().empty());
}

// Ctrl changes just the clicked movie and moves the focus to it even when it is deselected; the
// select event comes before the focus events.
TEST_F(MainViewSelection, CtrlToggles)
{
    Rebuild(true);
    QueueView& v = *m_queueView;
    v.SetFocusItem(6, false, false, false, true);
    v.Take();
    v.SetFocusItem(8, true, false, false, true);
    v.SetFocusItem(6, true, false, false, true);
    EXPECT_EQ(v.Take(), "qz.onSetSelect(8, 1);qz.onSetFocus(8, 1);qz.onSetFocus(6, 0);"
                        "qz.onSetSelect(6, 0);qz.onSetFocus(6, 1);qz.onSetFocus(8, 0)");
    EXPECT_EQ(Selected(), std::vector<int>{8});
}

// The highest id at the rebuild was 20, so movie 30 cannot be selected until the next one. It gets
// a select event with 0, which lets a page that has already marked it take the mark back.
TEST_F(MainViewSelection, AnIdBeyondTheSetIsNeverSelectedAndThePageHearsSo)
{
    Rebuild(true);
    AddMovies(1, 30);   // registered after the rebuild
    QueueView& v = *m_queueView;
    v.SetFocusItem(30, true, false, false, true);
    EXPECT_EQ(v.Take(), "qz.onSetSelect(30, 0);qz.onSetFocus(30, 1)");
    v.SetSelected(30, true);
    EXPECT_FALSE(v.IsSelected(30));
    v.SetFocusItem(30, false, false, false, true);
    EXPECT_EQ(v.Take(), "qz.onSetFocus(30, 1);qz.onSetSelect(30, 0)");
    EXPECT_TRUE(Selected().empty());
    Rebuild(true);
    v.SetSelected(30, true);
    EXPECT_TRUE(v.IsSelected(30));
}

// Id 0 is accepted though no movie has it. The second click on 9 sends the focus event again, but
// no select event, as the selection is unchanged.
TEST_F(MainViewSelection, FocusAgainAndIdZero)
{
    Rebuild(true);
    QueueView& v = *m_queueView;
    v.SetFocusItem(0, false, false, false, true);
    EXPECT_EQ(v.Take(), "qz.onSetFocus(0, 1);qz.onSetSelect(0, 1)");
    EXPECT_TRUE(v.IsSelected(0));
    v.SetFocusItem(9, false, false, false, true);
    v.Take();
    v.SetFocusItem(9, false, false, true, true);
    EXPECT_EQ(v.Take(), "qz.onSetFocus(9, 1)");
}

// Movie 8 is already selected, so it gets no event on selecting, but it does on clearing. Movies
// outside rows 3 to 6 change without an event.
TEST_F(MainViewSelection, SelectAllTellsTheLoadedWindowAndSelectsEveryHit)
{
    Rebuild(true, 3, 6);   // movies 7 to 10 are in the page
    QueueView& v = *m_queueView;
    v.SetSelected(8, true);
    bool enabled = false;
    EXPECT_TRUE(v.OnUpdateCommand(32919, enabled));
    EXPECT_TRUE(enabled);
    EXPECT_TRUE(v.OnCommand(32919));
    EXPECT_EQ(v.Take(), "qz.onSetSelect(7, 1);qz.onSetSelect(9, 1);qz.onSetSelect(10, 1)");
    std::vector<int> all;
    for (int id = 5; id <= 20; ++id)
        all.push_back(id);
    EXPECT_EQ(Selected(), all);
    v.SelectAll(false);
    EXPECT_EQ(v.Take(), "qz.onSetSelect(7, 0);qz.onSetSelect(8, 0);qz.onSetSelect(9, 0);qz.onSetSelect(10, 0)");
    EXPECT_TRUE(Selected().empty());
}

TEST_F(MainViewSelection, TheCommandListIsEmptyWithNothingSelected)
{
    Rebuild(true);
    QueueView& v = *m_queueView;
    v.m_focusId = 9;
    EXPECT_TRUE(Selected().empty());
    const std::vector<MovieInfo>& full = v.LoadMovieInfos(false);
    EXPECT_TRUE(full.empty());
    v.SetSelected(11, true);
    v.SetSelected(6, true);
    const std::vector<MovieInfo>& infos = v.LoadMovieInfos(false);
    ASSERT_EQ(infos.size(), 2u);
    EXPECT_EQ(infos[0].m_movieId, 6);
    // Movie 11 has the file movie7 because AddMovies numbers the paths from 1 while the ids start
    // at 5. The list follows the result order, so 6 comes first although 11 was selected first.
    EXPECT_EQ(infos[1].m_path.GetFullPath(), "/data/movie7.mp4");
}

// The target's zero-based row becomes m_bottomRow, where the next load begins: movie 9 is row 5,
// which gives 4, with 3 above it. For row 1 the value above is -1, as no row is left there. A
// movie outside the result requests nothing.
TEST_F(MainViewSelection, ScrollToAMovieStartsTheNextRebuildThere)
{
    Rebuild(true);
    QueueView& v = *m_queueView;
    v.ScrollToMovie(99);
    EXPECT_FALSE(v.m_bResearch);
    v.m_strUpdateParam = "p";
    v.ScrollToMovie(9);   // row 5
    EXPECT_TRUE(v.m_bResearch);
    EXPECT_EQ(v.m_strUpdateParam, "");
    EXPECT_EQ(v.m_focusId, 9);
    EXPECT_EQ(v.m_anchorId, 9);
    EXPECT_EQ(v.m_bottomRow, 4);
    EXPECT_EQ(v.m_topRow, 3);
    v.ScrollToMovie(5);   // row 1
    EXPECT_EQ(v.m_bottomRow, 0);
    EXPECT_EQ(v.m_topRow, -1);
}

TEST_F(MainViewSelection, TheViewAnswersTheMovieObjectsSelectionQuestion)
{
    Rebuild(true);
    m_queueView->SetSelected(9, true);
    ASSERT_EQ(m_doc->m_pSelection, m_queueView.get());
    EXPECT_TRUE(m_doc->m_pSelection->IsMovieSelected(9));
    EXPECT_FALSE(m_doc->m_pSelection->IsMovieSelected(10));
}

}  // namespace
