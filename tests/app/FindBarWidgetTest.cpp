// The find bar's and sort bar's controls on a small main window over a real
// management file: the find box's setter, typing, keys, input-method composition,
// the history list and its recording, the clear button and the sort combo. A
// recorder on the window counts the search commands (32781) the controls post.
#include "app/findbar/ClearBtn.h"
#include "app/findbar/FindBar.h"
#include "app/findbar/FindBox.h"
#include "app/findbar/FindEdit.h"
#include "app/findbar/OrderCombo.h"
#include "library/document/LocalClock.h"
#include "library/search/SearchQuery.h"
#include "platform/CommandIds.h"
#include "platform/DatabaseLock.h"
#include "platform/Messages.h"
#include "platform/PostedMessage.h"
#include "tests/library/LibraryFixture.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMainWindow>

#include <gtest/gtest.h>

#include <ctime>
#include <memory>

namespace {

// A main window that records the commands posted to it.
// A fixed day and minute; the test moves the second on.
class SettableClock : public ILocalClock {
public:
    // Gives 2024-05-06 10:00 plus `second` seconds: tm_year counts from 1900 and tm_mon from 0, so
    // 4 is May. The braces zero the fields that aren't set, the minute among them.
    std::tm LocalNow() const override
    {
        std::tm t{};
        t.tm_year = 2024 - 1900;
        t.tm_mon = 4;
        t.tm_mday = 6;
        t.tm_hour = 10;
        t.tm_sec = second;
        return t;
    }

    int second = 0;
};

// Stands in for the main frame. A command posted here is noted in order of arrival but not carried
// out, so a test sees what a control asked for without a search running.
class RecordingWindow : public QMainWindow {
public:
    std::vector<unsigned> commands;

    // Counts what has arrived so far and delivers nothing itself; the fixture's Searches() empties
    // the queue first and then asks here.
    int Searches() const
    {
        int n = 0;
        for (unsigned id : commands)
            n += id == ID_SEARCH ? 1 : 0;
        return n;
    }

protected:
    // Posted messages end here, whatever they carry, and the type check is what makes the cast
    // valid. Other events must reach QMainWindow, or showing, layout and focus would stop working.
    bool event(QEvent* event) override
    {
        if (event->type() == PostedMessage::Type()) {
            auto* message = static_cast<PostedMessage*>(event);
            // The low 16 bits of a WM_COMMAND's WParam are the command id; the mask drops the high
            // word, which by Windows convention holds the notification code.
            if (message->Message() == WM_COMMAND)
                commands.push_back(static_cast<unsigned>(message->WParam() & 0xFFFF));
            return true;
        }
        return QMainWindow::event(event);
    }
};

// Open() has to come first in a test, because the control pointers are null until then. The window
// is owned here, while the controls belong to it through their Qt parents.
class FindBarWidgetTest : public LibraryFixture {
protected:
    // Runs before the members and the base fixture go, so the window closes while the clock and
    // the document still exist. Messages posted by then are delivered before the rest is torn
    // down.
    ~FindBarWidgetTest() override
    {
        m_window.reset();
        DeliverPosted();
    }

    // Opens a library changed by `sql` first, and shows the bars on a window.
    void Open(const std::string& sql = {})
    {
        m_path = m_tmp.file("lib.qz");
        // The file is written before the document opens it, so `sql` can change settings and
        // tables that the document reads on opening or later.
        MakeLibrary(m_path, sql);
        MakeDoc();
        ASSERT_TRUE(m_doc->OnOpenDocument(m_path));
        m_window = std::make_unique<RecordingWindow>();
        m_bar = new CFindBar(m_window.get());
        m_window->addToolBar(m_bar);
        m_order = new COrderCombo(m_window.get());
        auto* sortBar = m_window->addToolBar(QStringLiteral("並びバー"));
        sortBar->addWidget(m_order);
        m_window->resize(800, 200);
        m_window->show();
        // Qt gives the keyboard focus to a widget in the active window, so the window is made
        // active explicitly instead of relying on a window manager.
        QApplication::setActiveWindow(m_window.get());
        m_box = m_bar->GetFindBox();
        m_edit = m_box->GetFindEdit();
        // Building and showing the bars may post commands; dropping them here lets a test count
        // from zero.
        Settle();
    }

    // Delivers what was posted, then forgets the commands recorded so far.
    void Settle()
    {
        DeliverPosted();
        QApplication::processEvents();
        // Cleared last, after both deliveries, so that a command still waiting in the queue can't
        // turn up in the next count.
        m_window->commands.clear();
    }

    // Gives the searches since the last Settle() and doesn't reset them, so repeated calls add up:
    // one search, then two more, reads 1 and then 3.
    int Searches()
    {
        DeliverPosted();
        return m_window->Searches();
    }

    void Focus()
    {
        // Offscreen, closing a popup leaves no window active.
        QApplication::setActiveWindow(m_window.get());
        // The focus is given to the box while the assertion asks the edit: in an editable
        // QComboBox the line edit has the box as its focus proxy and so reports the box's focus.
        m_box->setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
        ASSERT_TRUE(m_edit->hasFocus());
    }

    // sendEvent runs the handlers before it returns, so text and focus can be checked straight
    // after a key. Commands the handlers post still wait in the queue until Searches() or Settle()
    // delivers them.
    static void Key(QWidget* target, int key, const QString& text = {})
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QApplication::sendEvent(target, &release);
    }
    void Type(const QString& text)
    {
        // Qt's codes for the letter keys equal the ASCII capitals, so 'a' (0x61) is sent as 0x41,
        // Qt::Key_A. A character such as 東 has no such code and travels in the event's text alone.
        for (QChar c : text)
            Key(m_box, c.unicode() < 0x80 ? static_cast<int>(c.toUpper().unicode()) : static_cast<int>(Qt::Key_unknown),
                QString(c));
    }
    // Sets the text still being composed. A further call replaces the earlier composition instead
    // of adding to it, as an input method does while the user goes on typing.
    void Preedit(const QString& text)
    {
        QInputMethodEvent event(text, {});
        QApplication::sendEvent(m_box, &event);
    }
    // The event's composition text is empty, which ends a running composition, and the commit
    // string goes into the text. It also works with no composition before it.
    void Commit(const QString& text)
    {
        QInputMethodEvent event;
        event.setCommitString(text);
        QApplication::sendEvent(m_box, &event);
    }

    // `where` is a bare SQL condition, and empty means the whole table. The result is the query's
    // printed output, so one row reads "1\n" and not "1".
    std::string CountRows(const std::string& where) const
    {
        return Sql(m_path, "select count(*) from history" + (where.empty() ? "" : " where " + where) + ";");
    }

    std::string m_path;
    SettableClock m_clock;  // outlives the window, whose box may record on leaving
    std::unique_ptr<RecordingWindow> m_window;
    // Set by Open() and owned by Qt parents; these four pointers dangle once m_window is reset.
    CFindBar* m_bar = nullptr;
    CFindBox* m_box = nullptr;
    CFindEdit* m_edit = nullptr;
    COrderCombo* m_order = nullptr;
};

TEST_F(FindBarWidgetTest, LaysOutTheBarsControlsWithTheirTexts)
{
    Open();
    EXPECT_EQ(m_bar->objectName(), "405");
    EXPECT_EQ(m_bar->windowTitle(), "検索バー");
    EXPECT_TRUE(m_box->isEditable());
    EXPECT_EQ(m_box->completer(), nullptr);
    // Left to its defaults, an editable QComboBox completes typed text from its list and adds it
    // as a new item on Enter. With both off, typing can't alter the text or the list behind the
    // user's back.
    EXPECT_EQ(m_box->insertPolicy(), QComboBox::NoInsert);
    EXPECT_EQ(m_box->maxVisibleItems(), 100);
    EXPECT_GE(m_box->width(), 200);
    EXPECT_EQ(m_edit->placeholderText(), "ここから検索");
    EXPECT_EQ(m_order->maxVisibleItems(), 30);
    // The controls carry their command ids as names, left to right.
    std::vector<std::string> ids;
    // A toolbar's actions stand in layout order, so the names collected here check the order of
    // the controls as well as their ids.
    for (QAction* action : m_bar->actions()) {
        if (QWidget* widget = m_bar->widgetForAction(action))
            ids.push_back(widget->objectName().toStdString());
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"401", "403", "409", "410", "407"}));
    EXPECT_EQ(m_order->objectName(), "400");
    EXPECT_FALSE(m_order->isEditable());
}

// `name` becomes the end of the test's name, `in` goes to SetFindText, and `shown` is expected
// both in the edit and from GetLastText.
struct SetTextCase {
    const char* name;
    std::string in;
    std::string shown;
};

class FindBoxSetText : public FindBarWidgetTest, public ::testing::WithParamInterface<SetTextCase> {};

// The focus is in the box and incremental search is on, so the same change made by typing would
// post searches. The setter has to stay silent even then.
TEST_P(FindBoxSetText, JoinsLinesWithOrAndPostsNothing)
{
    Open();
    Focus();
    m_box->SetFindText(GetParam().in);
    EXPECT_EQ(m_edit->text().toStdString(), GetParam().shown);
    EXPECT_EQ(m_box->GetLastText(), GetParam().shown);
    EXPECT_EQ(Searches(), 0);
}

// "\r\n" counts as one line break, but "\n\r" as two with an empty line between them. That is why
// "a\n\rb" becomes "a OR  OR b" with two blanks in the middle.
INSTANTIATE_TEST_SUITE_P(Lines, FindBoxSetText, ::testing::Values(
    SetTextCase{"CrLf", "犬\r\n猫\r\nbird\r\nfish", "犬 OR 猫 OR bird OR fish"},
    SetTextCase{"Cr", "犬\r猫\rbird\rfish", "犬 OR 猫 OR bird OR fish"},
    SetTextCase{"Lf", "犬\n猫\nbird\nfish", "犬 OR 猫 OR bird OR fish"},
    SetTextCase{"Mixed", "犬\r\n猫\rbird\nfish", "犬 OR 猫 OR bird OR fish"},
    SetTextCase{"LfCr", "a\n\rb", "a OR  OR b"},
    SetTextCase{"Empty", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Spaces and tabs go from both ends, while the blank between two words stays.
TEST_F(FindBarWidgetTest, GetTextTrimsAsciiBlanksOnly)
{
    Open();
    m_box->SetFindText("  犬 猫\t");
    EXPECT_EQ(m_box->GetText(), "犬 猫");
    m_box->SetFindText("\xE3\x80\x80犬");   // an ideographic blank belongs to the text
    EXPECT_EQ(m_box->GetText(), "\xE3\x80\x80犬");
}

// The first letter and the second each post a search, so "ab" gives 2. Settle() then zeroes the
// count for the next step.
TEST_F(FindBarWidgetTest, IncrementalSearchPostsOneSearchPerRealChange)
{
    Open();
    Focus();
    Type("ab");
    EXPECT_EQ(Searches(), 2);
    Settle();

    // Typing a character and deleting it again: two changes.
    Type("c");
    Key(m_box, Qt::Key_Backspace);
    EXPECT_EQ(m_edit->text(), "ab");
    EXPECT_EQ(Searches(), 2);
    Settle();

    // Replacing the selected "b" by "b" leaves the text as it was.
    m_edit->setSelection(1, 1);
    Type("b");
    EXPECT_EQ(m_edit->text(), "ab");
    EXPECT_EQ(Searches(), 0);

    // Enter: typing has searched already; the box is left.
    Key(m_box, Qt::Key_Return);
    EXPECT_EQ(Searches(), 0);
    EXPECT_FALSE(m_edit->hasFocus());
}

TEST_F(FindBarWidgetTest, WithIncrementalSearchOffOnlyEnterSearches)
{
    Open("insert into system values('incrementalSearch', '0');");
    // Checks that the setting was read from the library, so that a failure further down points at
    // the box and not at the test's setup.
    ASSERT_FALSE(m_doc->m_bIncrementalSearch);
    Focus();
    Type("abc");
    Key(m_box, Qt::Key_Backspace);
    EXPECT_EQ(Searches(), 0);
    Key(m_box, Qt::Key_Return);
    EXPECT_EQ(Searches(), 1);
    EXPECT_FALSE(m_edit->hasFocus());
}

class FindBoxLeaveKey : public FindBarWidgetTest, public ::testing::WithParamInterface<int> {};

TEST_P(FindBoxLeaveKey, LeavesTheBoxWithoutSearching)
{
    Open();
    Focus();
    Type("x");
    // Typing "x" has posted a search of its own, which must not be counted against the key under
    // test.
    Settle();
    Key(m_box, GetParam());
    EXPECT_EQ(Searches(), 0);
    EXPECT_FALSE(m_edit->hasFocus());
    EXPECT_FALSE(m_order->hasFocus());   // the box is left, not tabbed through
    EXPECT_EQ(m_edit->text(), "x");
    // Up and Down would step through the items of a plain QComboBox; an index of -1 shows that no
    // row was picked on the way out.
    EXPECT_EQ(m_box->currentIndex(), -1);
}

// No name function is given, so gtest numbers the cases from 0 for Escape to 4 for Down.
INSTANTIATE_TEST_SUITE_P(Keys, FindBoxLeaveKey, ::testing::Values(Qt::Key_Escape, Qt::Key_Tab, Qt::Key_Backtab, Qt::Key_Up, Qt::Key_Down));

struct CompositionCase {
    const char* name;
    bool incremental;
};

class FindBoxComposition : public FindBarWidgetTest, public ::testing::WithParamInterface<CompositionCase> {};

// Follows one composition from its first character to the commit. With incremental search on, each
// change of the composed text asks for a search; with it off, the texts are the same but the count
// stays 0.
TEST_P(FindBoxComposition, SearchesForTheComposedText)
{
    const bool incremental = GetParam().incremental;
    Open(incremental ? "" : "insert into system values('incrementalSearch', '0');");
    Focus();
    m_box->SetFindText("東京タワー");
    m_edit->setSelection(1, 2);   // "京タ", the caret inside the text
    Settle();

    Preedit("と");
    EXPECT_TRUE(m_edit->IsComposing());
    // QLineEdit keeps a running composition out of text(), so GetText has to merge it in at the
    // caret. The selected "京タ" is replaced, which leaves 東 + と + ワー.
    EXPECT_EQ(m_box->GetText(), "東とワー");
    EXPECT_EQ(Searches(), incremental ? 1 : 0);
    Preedit("とう");
    EXPECT_EQ(m_box->GetText(), "東とうワー");
    Preedit("塔");
    EXPECT_EQ(m_box->GetText(), "東塔ワー");
    // Counted since the Settle() before the first Preedit, so the three compositions give 3 and
    // not 2.
    EXPECT_EQ(Searches(), incremental ? 3 : 0);
    Settle();

    // Enter belongs to the input method now: no search, and the box keeps the focus.
    Key(m_box, Qt::Key_Return);
    EXPECT_EQ(Searches(), 0);
    EXPECT_TRUE(m_edit->hasFocus());

    Commit("塔");
    EXPECT_FALSE(m_edit->IsComposing());
    EXPECT_EQ(m_edit->text(), "東塔ワー");
    EXPECT_EQ(m_box->GetText(), "東塔ワー");
    EXPECT_EQ(m_box->GetLastText(), "東塔ワー");
    // The end of the composition and the committed text each ask for a search.
    EXPECT_EQ(Searches(), incremental ? 2 : 0);
    EXPECT_TRUE(m_edit->hasFocus());
}

INSTANTIATE_TEST_SUITE_P(Incremental, FindBoxComposition,
    ::testing::Values(CompositionCase{"On", true}, CompositionCase{"Off", false}),
    [](const auto& info) { return std::string(info.param.name); });

// 150 searches, one a minute; "q150" is the newest.
const char* const kHistory150 =
    "with recursive n(i) as (select 1 union all select i + 1 from n where i < 150) "
    "insert into history(find_text, find_date) "
    "select 'q' || i, datetime('2020-01-01 00:00:00', '+' || i || ' minutes') from n;";

// Opening the list fills it from the history, and the rows stay after it closes. Row 0 is "q150"
// and row 99 is "q51"; the fifty older searches are left out.
TEST_F(FindBarWidgetTest, ListShowsTheHundredNewestSearchesNewestFirst)
{
    Open(kHistory150);
    m_box->showPopup();
    m_box->hidePopup();
    ASSERT_EQ(m_box->count(), 100);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(m_box->itemText(i).toStdString(), "q" + std::to_string(150 - i));
}

// A negative moveBy puts the caret at the start of the selection and a positive one at its end, so
// the cases cover both directions as well as a bare caret.
struct SelectionCase {
    const char* name;
    int caret;       // where the caret goes first
    int moveBy;      // then moved with the selection this far (negative: back)
};

class FindBoxRefill : public FindBarWidgetTest, public ::testing::WithParamInterface<SelectionCase> {};

TEST_P(FindBoxRefill, KeepsTextCaretAndSelectionAndPostsNothing)
{
    Open(kHistory150);
    Focus();
    Type("東京 tower");
    const auto& c = GetParam();
    m_edit->setCursorPosition(c.caret);
    // Forward from 1 by 3 selects positions 1 to 4 with the caret at 4. Backward from 5 by 3
    // selects 2 to 5 with the caret at 2. Hence caret and selection start are saved separately.
    if (c.moveBy > 0)
        m_edit->cursorForward(true, c.moveBy);
    else if (c.moveBy < 0)
        m_edit->cursorBackward(true, -c.moveBy);
    const QString selected = m_edit->selectedText();
    const int selStart = m_edit->selectionStart();
    const int caret = m_edit->cursorPosition();
    Settle();

    // A QComboBox that receives its first rows makes the top one current and shows it in the edit.
    // The refill must undo or prevent that, or "q150" would replace the typed text.
    m_box->showPopup();
    EXPECT_EQ(m_box->count(), 100);
    EXPECT_EQ(m_edit->text(), "東京 tower");
    m_box->hidePopup();
    QApplication::processEvents();
    EXPECT_EQ(m_edit->text(), "東京 tower");
    EXPECT_EQ(m_edit->cursorPosition(), caret);
    EXPECT_EQ(m_edit->selectedText(), selected);
    EXPECT_EQ(m_edit->selectionStart(), selStart);
    EXPECT_EQ(Searches(), 0);
}

INSTANTIATE_TEST_SUITE_P(Selections, FindBoxRefill, ::testing::Values(
    SelectionCase{"CaretInside", 3, 0},
    SelectionCase{"SelectedForward", 1, 3},
    SelectionCase{"SelectedBackward", 5, -3}),
    [](const auto& info) { return std::string(info.param.name); });

// Rows run from "q150" down, so index 2 is "q148". The choice both changes the text and activates
// a row, yet one search may come of it.
TEST_F(FindBarWidgetTest, ChoosingAHistoryRowSearchesOnce)
{
    Open(kHistory150);
    Focus();
    Type("x");
    m_box->showPopup();
    Settle();
    // The third row, chosen with the keyboard in the open list.
    m_box->view()->setCurrentIndex(m_box->model()->index(2, 0));
    // Sent to the list's view, because an open popup takes the keys instead of the box.
    Key(m_box->view(), Qt::Key_Return);
    EXPECT_FALSE(m_box->view()->isVisible());
    EXPECT_EQ(m_edit->text(), "q148");
    EXPECT_EQ(m_box->GetLastText(), "q148");
    EXPECT_EQ(m_box->count(), 100);
    EXPECT_EQ(Searches(), 1);
}

// The history table is made anew with a find_text column that accepts null. Row 2 is a day newer
// than row 1, so the empty row comes first.
TEST_F(FindBarWidgetTest, NullHistoryTextShowsAsAnEmptyRow)
{
    Open("drop table history; create table history (find_id integer primary key, find_text text, "
         "find_date datetime); insert into history values(1, 'old', '2020-01-01 00:00:00'), "
         "(2, null, '2020-01-02 00:00:00');");
    m_box->showPopup();
    m_box->hidePopup();
    ASSERT_EQ(m_box->count(), 2);
    EXPECT_EQ(m_box->itemText(0), "");
    EXPECT_EQ(m_box->itemText(1), "old");
}

TEST_F(FindBarWidgetTest, HistoryErrorShowsNothingAndReleasesTheLock)
{
    Open("drop table history;");
    Focus();
    Type("ab");
    Settle();
    m_box->showPopup();
    m_box->hidePopup();
    EXPECT_EQ(m_box->count(), 0);
    // The failed query must not leave the database lock held by this thread, or other threads that
    // need it would wait.
    EXPECT_FALSE(theApp().m_dbLock.IsHeldByCurrentThread());
    EXPECT_EQ(m_edit->text(), "ab");
    EXPECT_EQ(Searches(), 0);
}

TEST_F(FindBarWidgetTest, LeavingTheBoxRecordsAChangedTextOnce)
{
    Open();
    // With a clock the test controls, the time stamps of the recordings don't depend on how fast
    // the test runs.
    m_doc->SetClock(m_clock);
    Focus();
    Commit("猫");
    EXPECT_EQ(m_edit->text(), "猫");
    Key(m_box, Qt::Key_Tab);
    ASSERT_FALSE(m_edit->hasFocus());
    EXPECT_EQ(CountRows("find_text='猫'"), "1\n");

    // The history ignores a text equal to its newest entry of an earlier second.
    m_clock.second = 1;
    Focus();
    Key(m_box, Qt::Key_Escape);
    EXPECT_EQ(CountRows("find_text='猫'"), "1\n");

    m_box->SetFindText("");
    Focus();
    Key(m_box, Qt::Key_Tab);
    // Counts the whole table, so a row recorded for the empty text would show up here too.
    EXPECT_EQ(CountRows(""), "1\n");
}

TEST_F(FindBarWidgetTest, ClearButtonEmptiesTheBoxAndSearchesOnce)
{
    Open();
    m_box->SetFindText("犬");
    Settle();
    m_bar->findChild<CClearBtn*>()->click();
    EXPECT_EQ(m_edit->text(), "");
    EXPECT_EQ(m_box->GetLastText(), "");
    EXPECT_EQ(Searches(), 1);
    // Clearing is no search for the old text, so "犬" leaves no row in the history.
    EXPECT_EQ(CountRows(""), "0\n");
}

TEST_F(FindBarWidgetTest, BackAndForwardButtonsPostTheirCommands)
{
    Open();
    const auto buttons = m_bar->findChildren<QToolButton*>();
    std::vector<std::string> tips;
    for (QToolButton* button : buttons) {
        if (button->toolTip().isEmpty())
            continue;   // the bar's own extension button
        tips.push_back(button->toolTip().toStdString());
        EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonIconOnly);
        button->click();
    }
    EXPECT_EQ(tips, (std::vector<std::string>{"戻る", "進む", "検索ボックスをクリア"}));
    DeliverPosted();
    // The buttons were clicked in the order of `tips`, and their commands arrive in that same
    // order. The clear button posts the ordinary search command.
    EXPECT_EQ(m_window->commands, (std::vector<unsigned>{409, 410, ID_SEARCH}));
}

// The sort is chosen by row number in other tests, so row i of the combo has to hold label i of
// kSortLabels.
TEST_F(FindBarWidgetTest, SortComboListsTheQueryBuildersLabelsInOrder)
{
    Open();
    ASSERT_EQ(m_order->count(), static_cast<int>(kSortLabels.size()));
    for (int i = 0; i < m_order->count(); ++i)
        EXPECT_EQ(m_order->itemText(i).toStdString(), kSortLabels[static_cast<std::size_t>(i)].label);
    EXPECT_EQ(m_order->currentIndex(), 0);
    EXPECT_EQ(m_order->GetSortText(), "アクセス(新しい順)");
}

TEST_F(FindBarWidgetTest, ChoosingAnySortLabelClearsTheSkinOrderAndSearchesOnce)
{
    Open();
    for (int i = 0; i < m_order->count(); ++i) {
        // Set again in each round, because the choice made in the round before has cleared it.
        m_doc->SetScriptOrder("{movie_id}");
        Settle();
        m_order->setCurrentIndex(i);
        // setCurrentIndex doesn't emit activated, which QComboBox keeps for choices made by the
        // user, so the test emits it by hand.
        emit m_order->activated(i);
        EXPECT_EQ(m_doc->m_strScriptOrder, "") << i;
        EXPECT_EQ(Searches(), 1) << i;
    }
}

TEST_F(FindBarWidgetTest, SettingTheSortIndexSearchesNothing)
{
    Open();
    m_doc->SetScriptOrder("{movie_id}");
    m_order->setCurrentIndex(6);
    EXPECT_EQ(m_order->GetSortText(), "スコア(高い順)");
    EXPECT_EQ(Searches(), 0);
    EXPECT_EQ(m_doc->m_strScriptOrder, "{movie_id}");
    EXPECT_TRUE(m_order->SelectSortText("ランダム"));
    EXPECT_FALSE(m_order->SelectSortText("nothing"));
    // "ランダム" has moved the combo to row 28. The unknown label returned false and must leave it
    // there.
    EXPECT_EQ(m_order->currentIndex(), 28);
}

// The icon registers the text as a tag button of the main frame (tested with the
// frame); an empty box, or a box outside a frame, opens nothing.
TEST_F(FindBarWidgetTest, IconDoesNothingForAnEmptyBoxOrOutsideAFrame)
{
    Open();
    QAction* icon = m_box->GetIconAction();
    ASSERT_NE(icon, nullptr);
    // The icon stays enabled while the box is empty, so its handler has to cope with having no
    // text.
    EXPECT_TRUE(icon->isEnabled());
    icon->trigger();
    EXPECT_EQ(Searches(), 0);
    m_box->SetFindText("犬");
    icon->trigger();
    EXPECT_EQ(Searches(), 0);
    EXPECT_TRUE(QApplication::topLevelWidgets().contains(m_window.get()));
}

}  // namespace
