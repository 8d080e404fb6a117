// The check-box list on its own: cell records and their colours, check boxes in
// cells and headers, clicks on enabled and disabled rows, progress texts, and the
// label edit moving between rows with Tab.
#include "app/controls/XHeaderCtrl.h"
#include "app/controls/XListCtrl.h"
#include "app/controls/XListEdit.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each test gets a fresh, hidden list of three columns and three rows, with no boxes or progress
// set. Tests that only set and read cell records can leave it hidden. Those that send mouse or key
// events call Show() first, because clicks are aimed by the laid-out cell positions and the label
// edit is found through the keyboard focus.
class XListCtrlTest : public ::testing::Test {
protected:
    XListCtrlTest()
    {
        m_list.resize(500, 300);
        m_list.InsertColumn(0, "名前", 120);
        m_list.InsertColumn(1, "有効", 60, Qt::AlignCenter);
        m_list.InsertColumn(2, "進み", 200);
        // The current row count as index appends, so rows 0, 1 and 2 hold 一, 二 and 三. The columns
        // have to exist before this: a list without columns refuses the row.
        for (const char* name : {"一", "二", "三"})
            m_list.InsertItem(m_list.rowCount(), name);
    }
    void Show()
    {
        m_list.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_list));
    }
    void Click(int row, int column)
    {
        // visualRect answers in viewport coordinates, so the click has to go to the viewport and
        // not to the list itself.
        const QRect cell = m_list.visualRect(m_list.model()->index(row, column));
        QTest::mouseClick(m_list.viewport(), Qt::LeftButton, {}, cell.center());
    }
    void ClickHeader(int column)
    {
        CXHeaderCtrl* header = m_list.Header();
        // The middle of the section, in the coordinates of the header's viewport: for column 1,
        // unscrolled, 120 + 60 / 2 = 150.
        const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
    }

    CXListCtrl m_list;
};

TEST_F(XListCtrlTest, RowsInsertedWithoutColoursTakeThePalettes)
{
    // An index past the end appends, and the returned row is the real one, 3, not the 99 asked
    // for.
    const int row = m_list.InsertItem(99, "四");
    EXPECT_EQ(row, 3);
    EXPECT_EQ(m_list.GetItemText(3, 0), "四");
    for (int column = 0; column < 3; ++column) {
        EXPECT_EQ(m_list.GetItemTextColor(row, column), m_list.palette().color(QPalette::Text));
        EXPECT_EQ(m_list.GetItemBackColor(row, column), m_list.palette().color(QPalette::Base));
        // -1 means the cell has no box, as distinct from 0, a box without a tick.
        EXPECT_EQ(m_list.GetCheckbox(row, column), -1);
    }
    EXPECT_TRUE(m_list.GetEnabled(row));
    // Colours given at the insertion hold for the whole row, so they are read from column 2
    // although the text stands in column 0.
    const int red = m_list.InsertItem(0, "赤", Qt::red, Qt::yellow);
    EXPECT_EQ(m_list.GetItemTextColor(red, 2), QColor(Qt::red));
    EXPECT_EQ(m_list.GetItemBackColor(red, 2), QColor(Qt::yellow));
    // Out of range: nothing happens, and the answer says so.
    EXPECT_FALSE(m_list.SetCheckbox(9, 0, 1));
    EXPECT_FALSE(m_list.SetItemText(0, 3, "x"));
    EXPECT_EQ(m_list.GetCheckbox(-1, 0), -1);
    // There are five rows by now, 0 to 4, so 5 is the first index past the end.
    EXPECT_FALSE(m_list.DeleteItem(5));
    CXListCtrl empty;
    EXPECT_EQ(empty.InsertItem(0, "x"), -1);
}

TEST_F(XListCtrlTest, ACheckBoxOfAColumnWithoutAHeaderBoxChangesOnlyTheCell)
{
    for (int row = 0; row < 3; ++row)
        m_list.SetCheckbox(row, 1, 1);
    EXPECT_EQ(m_list.GetHeaderCheckedState(1), 0);
    EXPECT_EQ(m_list.CountCheckedItems(1), 3);
    // State 1 gives the header an unticked box. From here on each cell change recomputes it: two
    // ticks of three leave 1, the third makes it 2, and clearing one brings it back to 1.
    m_list.SetHeaderCheckedState(0, 1);
    m_list.SetCheckbox(0, 0, 1);
    m_list.SetCheckbox(1, 0, 1);
    EXPECT_EQ(m_list.GetHeaderCheckedState(0), 1);
    m_list.SetCheckbox(2, 0, 1);
    EXPECT_EQ(m_list.GetHeaderCheckedState(0), 2);
    m_list.SetCheckbox(1, 0, 0);
    EXPECT_EQ(m_list.GetHeaderCheckedState(0), 1);
    // An image index above 2 reads as no box.
    m_list.SetHeaderCheckedState(2, 5);
    EXPECT_EQ(m_list.GetHeaderCheckedState(2), 0);
}

TEST_F(XListCtrlTest, AClickTogglesTheCellsBoxAndSelectsTheRowUnlessTheRowIsDisabled)
{
    for (int row = 0; row < 3; ++row)
        m_list.SetCheckbox(row, 1, 0);
    m_list.SetEnabled(1, false);
    Show();
    QSignalSpy clicked(&m_list, &CXListCtrl::checkBoxClicked);

    Click(0, 1);
    EXPECT_EQ(m_list.GetCheckbox(0, 1), 1);
    EXPECT_TRUE(m_list.selectionModel()->isRowSelected(0, {}));
    ASSERT_EQ(clicked.size(), 1);
    EXPECT_EQ(clicked[0], (QList<QVariant>{0, 1}));

    // Row 1 is disabled, so the click is swallowed whole: its box stays 0, the selection stays on
    // row 0 and no further signal comes.
    Click(1, 1);
    EXPECT_EQ(m_list.GetCheckbox(1, 1), 0);
    EXPECT_FALSE(m_list.selectionModel()->isRowSelected(1, {}));
    EXPECT_TRUE(m_list.selectionModel()->isRowSelected(0, {}));
    EXPECT_EQ(clicked.size(), 1);

    // A cell without a box only selects.
    Click(2, 0);
    EXPECT_EQ(m_list.GetCheckbox(2, 1), 0);
    EXPECT_TRUE(m_list.selectionModel()->isRowSelected(2, {}));
    EXPECT_EQ(clicked.size(), 1);
    Click(0, 1);
    EXPECT_EQ(m_list.GetCheckbox(0, 1), 0);
}

TEST_F(XListCtrlTest, AHeaderClickWithTwoOfThreeCheckedChecksAllAndShowsChecked)
{
    m_list.SetHeaderCheckedState(1, 1);
    m_list.SetCheckbox(0, 1, 1);
    m_list.SetCheckbox(1, 1, 0);
    m_list.SetCheckbox(2, 1, 1);
    ASSERT_EQ(m_list.GetHeaderCheckedState(1), 1);
    Show();
    QSignalSpy clicked(&m_list, &CXListCtrl::checkBoxClicked);
    // A partly ticked column counts as unticked, so the click ticks every row instead of inverting
    // each one: 1, 0, 1 becomes 1, 1, 1. The next click clears all three. Neither emits
    // checkBoxClicked, which reports clicks on cells.
    ClickHeader(1);
    EXPECT_EQ(m_list.GetHeaderCheckedState(1), 2);
    EXPECT_EQ(m_list.CountCheckedItems(1), 3);
    ClickHeader(1);
    EXPECT_EQ(m_list.GetHeaderCheckedState(1), 1);
    EXPECT_EQ(m_list.CountCheckedItems(1), 0);
    EXPECT_EQ(clicked.size(), 0);
    // A column whose header has no box is left alone.
    m_list.SetCheckbox(0, 2, 1);
    ClickHeader(2);
    EXPECT_EQ(m_list.GetCheckbox(0, 2), 1);
    EXPECT_EQ(m_list.GetHeaderCheckedState(2), 0);
}

TEST_F(XListCtrlTest, TheProgressTextFormatsOnlyThePercent)
{
    struct Case {
        std::string format;
        int percent;
        std::string shown;
    };
    // Only %d and %% are replaced; %s, %n and a lone % at the end stay as text. An empty format
    // falls back to the plain percent, and a format without %d shows its text whatever the number,
    // even 150.
    const Case cases[] = {
        {"", 40, "40%"},
        {"%s %n %d%%", 40, "%s %n 40%"},
        {"%d%", 7, "7%"},
        {"残り", 150, "残り"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(m_list.SetProgress(0, 2, true, c.format));
        ASSERT_TRUE(m_list.UpdateProgress(0, 2, c.percent));
        EXPECT_EQ(m_list.GetProgressText(0, 2), c.shown) << c.format;
    }
    m_list.SetProgress(1, 2, false);
    EXPECT_EQ(m_list.GetProgressText(1, 2), "");
    // Row 2 never had a progress set, so there is nothing to update.
    EXPECT_FALSE(m_list.UpdateProgress(2, 2, 10));
    Show();
    // Nothing is compared from here on: the list is visible now, and the short wait lets pending
    // events such as repaints run.
    m_list.UpdateProgress(0, 2, 100);
    m_list.UpdateSubItem(0, -1);
    QTest::qWait(1);
}

TEST_F(XListCtrlTest, TabMovesTheLabelEditOnlyAfterTheOwnerClearsTheFlag)
{
    Show();
    QSignalSpy begins(&m_list, &CXListCtrl::beginEditLabel);
    QSignalSpy ends(&m_list, &CXListCtrl::endEditLabel);
    ASSERT_TRUE(m_list.EditLabel(2));
    ASSERT_TRUE(m_list.IsEditingLabel());
    EXPECT_EQ(begins.size(), 1);
    auto* edit = qobject_cast<CXListEdit*>(QApplication::focusWidget());
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), "三");

    // As built: Tab does nothing, the edit stays on its row.
    QTest::keyClick(edit, Qt::Key_Tab);
    EXPECT_TRUE(m_list.IsEditingLabel());
    EXPECT_EQ(m_list.GetEditingRow(), 2);
    EXPECT_EQ(ends.size(), 0);

    // The flag is set from the start and holds Tab back; cleared, it lets Tab store the text and
    // move on.
    m_list.SetNavigationFlag(false);
    edit->setText("参");
    // Row 2 is the last, so Tab wraps to row 0. The end is signalled for row 2 and a second begin
    // for row 0, both with column 0.
    QTest::keyClick(edit, Qt::Key_Tab);
    EXPECT_EQ(m_list.GetItemText(2, 0), "参");
    EXPECT_TRUE(m_list.IsEditingLabel());
    EXPECT_EQ(m_list.GetEditingRow(), 0);
    EXPECT_EQ(m_list.currentRow(), 0);
    ASSERT_EQ(ends.size(), 1);
    EXPECT_EQ(ends[0], (QList<QVariant>{2, 0}));
    ASSERT_EQ(begins.size(), 2);
    EXPECT_EQ(begins[1], (QList<QVariant>{0, 0}));

    // Up from the first row wraps to the last.
    auto* second = qobject_cast<CXListEdit*>(QApplication::focusWidget());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->text(), "一");
    QTest::keyClick(second, Qt::Key_Up);
    EXPECT_EQ(m_list.GetEditingRow(), 2);
    auto* third = qobject_cast<CXListEdit*>(QApplication::focusWidget());
    ASSERT_NE(third, nullptr);
    // Escape ends the edit without opening another, and row 2 keeps the text stored by the earlier
    // Tab.
    QTest::keyClick(third, Qt::Key_Escape);
    EXPECT_FALSE(m_list.IsEditingLabel());
    EXPECT_EQ(m_list.GetItemText(2, 0), "参");
}

}  // namespace
