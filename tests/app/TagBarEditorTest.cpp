// The tag-bar editor, the tag-button dialog and the tag editor over a real
// library: what the editor writes (read back with the sqlite3 program), that a
// failed save changes nothing and keeps the dialog open, the group ids it gives,
// its placement, and the two small dialogs' starts and results.
#include "app/tagbar/DlgTagBarEdit.h"
#include "app/frame/MainFrame.h"
#include "app/tagbar/DlgTagBtnEdit.h"
#include "app/tagbar/DlgTagEdit.h"
#include "app/tagbar/TagBarPopup.h"
#include "app/tagbar/TagBarTearOff.h"
#include "app/tagbar/TagBarTree.h"
#include "app/tagbar/TagPopupBar.h"
#include "tests/library/ConsentQuestion.h"
#include "tests/library/LibraryFixture.h"
#include "tests/library/LogCapture.h"

#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <regex>
#include <string>

namespace {

// Rows in display order: "★", group 4 "G" holding "a" and new-style group 7
// "H" holding "b", then "c" with contents.
constexpr const char* kRows =
    "delete from tagbar;"
    "insert into tagbar values(1, 0, 0, 0, '★', '');"
    "insert into tagbar values(2, 0, 1, 4, 'G', '');"
    "insert into tagbar values(3, 2, 0, 0, 'a', '');"
    "insert into tagbar values(4, 2, 1, 7, 'H', '');"
    "insert into tagbar values(5, 4, 0, 0, 'b', 'qz://x()');"
    "insert into tagbar values(6, 0, 2, 0, 'c', 'it''s');";

// What the table says with item ids replaced by the parent's title.
constexpr const char* kShapeQuery =
    "select coalesce((select p.title from tagbar p where p.item_id = t.parent_id), '-'), t.order_id, t.group_id, "
    "t.title, t.contents from tagbar t order by t.item_id;";

// Holds a library on disk, the document that has it open and, where a test needs one, a frame on
// that document. The editor works through the document, while Shape and Dump read the file, so the
// checks see what was really stored.
class TagBarEditorTest : public LibraryFixture {
protected:
    // Opens a library holding `sql`'s rows; the question about the script of
    // kRows, when they are there, is answered Yes.
    void Open(const std::string& sql = kRows)
    {
        // The question is asked while the document opens, so its answer is queued first. The rfind
        // call tests whether sql begins with kRows: a test may append statements and still get the
        // answer, while other rows expect no question. A failed ASSERT_TRUE leaves only this
        // method, not the test that called it.
        m_library = m_tmp.file("lib.qz");
        MakeLibrary(m_library, sql);
        MakeDoc();
        if (sql.rfind(kRows, 0) == 0)
            m_prompt.Expect(ConsentQuestion({"スクリプト: b: qz://x()"}), IDYES);
        ASSERT_TRUE(m_doc->OnOpenDocument(m_library));
    }
    // The frame holds a pointer to the document, which belongs to the base class, so it has to go
    // first.
    ~TagBarEditorTest() override { m_frame.reset(); }

    // Leaves item ids out, so rows compare equal even when a save numbers them anew; the ids still
    // decide the order of the lines.
    std::string Shape() const { return Sql(m_library, kShapeQuery); }
    // The whole database as SQL text, triggers and other tables included, for tests where nothing
    // at all may change.
    std::string Dump() const { return Sql(m_library, ".dump"); }

    static QTreeWidgetItem* Item(CDlgTagBarEdit& dialog, const std::string& text)
    {
        // Searches at every depth and takes the first exact match, so a test must use titles that
        // occur once; null when there is none.
        const QList<QTreeWidgetItem*> found =
            dialog.Tree()->findItems(QString::fromStdString(text), Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.front();
    }

    // Runs `whileOpen` once the modal dialog of `run` is up.
    static void WhileModal(const std::function<void()>& run, const std::function<void(QWidget*)>& whileOpen)
    {
        // run blocks in the dialog's own event loop, and the timer fires inside that loop. done is
        // set before whileOpen is called, because whileOpen may process events and let the timer
        // fire again. whileOpen has to close the dialog, or run does not return. If no modal
        // dialog appears, the last check fails.
        bool done = false;
        QTimer timer;
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            if (QWidget* modal = QApplication::activeModalWidget(); modal != nullptr && !done) {
                done = true;
                whileOpen(modal);
            }
        });
        timer.start();
        run();
        EXPECT_TRUE(done);
    }

    std::string m_library;
    std::unique_ptr<CMainFrame> m_frame;
};

TEST_F(TagBarEditorTest, ShowsTheRowsAsATreeOfGroupsAndTags)
{
    Open();
    CDlgTagBarEdit dialog;
    EXPECT_EQ(dialog.windowTitle().toStdString(), "タグバー編集");
    CTagBarTree* tree = dialog.Tree();
    // Six rows give three top-level items, ★, G and c; the others hang below G.
    ASSERT_EQ(tree->topLevelItemCount(), 3);
    EXPECT_EQ(tree->topLevelItem(1)->text(0).toStdString(), "G");
    EXPECT_TRUE(CTagBarTree::IsGroup(tree->topLevelItem(1)));
    EXPECT_EQ(tree->topLevelItem(1)->data(0, CTagBarTree::kGroupIdRole).toInt(), 4);
    // The second child of G is the group H, and b is its first child, so this checks a group
    // nested in a group.
    EXPECT_EQ(tree->topLevelItem(1)->child(1)->child(0)->text(0).toStdString(), "b");

    // The boxes follow the selection; a group's contents cannot be edited.
    tree->setCurrentItem(Item(dialog, "b"));
    EXPECT_EQ(dialog.TitleEdit()->text().toStdString(), "b");
    EXPECT_EQ(dialog.ContentsEdit()->toPlainText().toStdString(), "qz://x()");
    EXPECT_TRUE(dialog.ContentsEdit()->isEnabled());
    tree->setCurrentItem(Item(dialog, "G"));
    EXPECT_FALSE(dialog.ContentsEdit()->isEnabled());

    // Edits reach the item at once.
    tree->setCurrentItem(Item(dialog, "c"));
    // setText emits textChanged but not textEdited, so a handler on the latter alone would miss
    // these edits.
    dialog.TitleEdit()->setText("c2");
    dialog.ContentsEdit()->setPlainText("new contents");
    EXPECT_EQ(tree->topLevelItem(2)->text(0).toStdString(), "c2");
    EXPECT_EQ(tree->topLevelItem(2)->data(0, CTagBarTree::kContentsRole).toString().toStdString(), "new contents");
}

TEST_F(TagBarEditorTest, AnUnchangedTreeSavesTheSameRows)
{
    Open();
    const std::string before = Shape();
    CDlgTagBarEdit dialog;
    dialog.show();
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(Shape(), before);
    // No new group took a number, so the counter stands at 1 although groups 4 and 7 exist; ids in
    // use are skipped only when a new one is given.
    EXPECT_EQ(Sql(m_library, "select value from system where attr = 'groupPos';"), "1\n");
}

TEST_F(TagBarEditorTest, NewItemsGoAfterTheSelectionAndNewGroupsGetFreeIds)
{
    Open(std::string(kRows) + "insert or replace into system values('groupPos', '4');");
    CDlgTagBarEdit dialog;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // Keyboard focus and shortcuts need an active window, so the dialog is shown, exposed and
    // activated before keys are sent.
    QApplication::setActiveWindow(&dialog);
    dialog.Tree()->setCurrentItem(Item(dialog, "a"));
    // Ctrl+Shift+N and Ctrl+N as the user types them.
    QTest::keyClick(dialog.Tree(), Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(dialog.TitleEdit()->text().toStdString(), "新規グループ");
    // The whole default title is selected and has the focus, so typing N1 replaces it instead of
    // adding to it.
    EXPECT_EQ(dialog.TitleEdit()->selectedText().toStdString(), "新規グループ");
    EXPECT_TRUE(dialog.TitleEdit()->hasFocus());
    QTest::keyClicks(dialog.TitleEdit(), "N1");
    // N1 is the selected item now. The tag goes after it, not into it, and so ends up in G at
    // order 2.
    QTest::keyClick(dialog.Tree(), Qt::Key_N, Qt::ControlModifier);
    QTest::keyClicks(dialog.TitleEdit(), "t");
    // With nothing selected the new group goes to the end of the top level, behind c, which gives
    // it order 3.
    dialog.Tree()->setCurrentItem(nullptr);
    dialog.OnNewGroup();
    dialog.TitleEdit()->setText("N2");
    // Deleting a group deletes what it holds.
    dialog.Tree()->setCurrentItem(Item(dialog, "H"));
    // Takes H and the b inside it. The counter does not go back for the freed id 7.
    dialog.OnDelete();
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // groupPos 4 is in use by G: the new groups get 5 and 6, and 7 is stored.
    EXPECT_EQ(Shape(), "-|0|0|★|\n"
                       "-|1|4|G|\n"
                       "G|0|0|a|\n"
                       "G|1|5|N1|\n"
                       "G|2|0|t|\n"
                       "-|2|0|c|it's\n"
                       "-|3|6|N2|\n");
    // Holds the next id to try, not the last one given.
    EXPECT_EQ(Sql(m_library, "select value from system where attr = 'groupPos';"), "7\n");
}

TEST_F(TagBarEditorTest, ABadGroupPosStartsAtOneWithAWarning)
{
    Open(std::string(kRows) + "insert or replace into system values('groupPos', 'x');");
    // Made before the dialog, so the warning is caught whichever step writes it.
    LogCapture log;
    CDlgTagBarEdit dialog;
    dialog.show();
    dialog.OnNewGroup();
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // Only 4 and 7 are in use, so the restart at 1 finds a free id at once, and 2 is stored for
    // the next group.
    EXPECT_EQ(Sql(m_library, "select group_id from tagbar where title = '新規グループ';"), "1\n");
    EXPECT_EQ(Sql(m_library, "select value from system where attr = 'groupPos';"), "2\n");
    bool warned = false;
    // Looks for the text anywhere in the log, since other lines may be written as well.
    for (const LogCapture::Line& line : log.Lines())
        warned = warned || line.text.find("グループ番号不正") != std::string::npos;
    EXPECT_TRUE(warned);
}

TEST_F(TagBarEditorTest, AFailedSaveChangesNothingAndKeepsTheDialogOpen)
{
    Open();
    // The library starts with six rows, so the count is 2 only after the save has cleared the
    // table and written two new ones. The failure therefore comes in the middle of the save, and
    // the old rows survive only if all of it is rolled back.
    Sql(m_library, "create trigger third before insert on tagbar when (select count(*) from tagbar) = 2 "
                   "begin select raise(abort, 'stop'); end;");
    // Taken after the trigger is made, because the dump contains the trigger too.
    const std::string before = Dump();
    CDlgTagBarEdit dialog;
    dialog.show();
    dialog.Tree()->setCurrentItem(Item(dialog, "c"));
    dialog.TitleEdit()->setText("edited");
    // raise(abort) reports a constraint error, SQLite code 19, together with the trigger's own
    // text.
    m_prompt.Expect("SQLITE_CONSTRAINT[19]: stop", IDOK);
    dialog.accept();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(Dump(), before);
    // The user's tree is still there to save once the cause has gone.
    EXPECT_EQ(dialog.Tree()->topLevelItem(2)->text(0).toStdString(), "edited");
    Sql(m_library, "drop trigger third;");
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // c is the last item in the tree, so its row is written last and has the highest id.
    EXPECT_EQ(Sql(m_library, "select title from tagbar order by item_id desc limit 1;"), "edited\n");
}

TEST_F(TagBarEditorTest, WithEveryGroupIdInUseTheSaveStopsWithTheMessage)
{
    std::string rows = "delete from tagbar;";
    // Fills every id from 1 to 999, so that a new group finds none left.
    for (int id = 1; id <= 999; ++id)
        rows += "insert into tagbar(parent_id, order_id, group_id, title) values(0, " + std::to_string(id) + ", " +
                std::to_string(id) + ", 'g" + std::to_string(id) + "');";
    Open(rows);
    const std::string before = Dump();
    CDlgTagBarEdit dialog;
    dialog.show();
    dialog.OnNewGroup();
    // Queued after OnNewGroup: adding the group to the tree raises no message, and the limit is
    // met only when the save has to give it an id.
    m_prompt.Expect("タグバーの数が上限を超えました", IDOK);
    dialog.accept();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(Dump(), before);
}

TEST_F(TagBarEditorTest, ClosingKeepsThePlacementAndReopeningRestoresTheSize)
{
    Open();
    {
        // The block destroys the first dialog, so the second can get its size only from the
        // profile.
        CDlgTagBarEdit dialog;
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        dialog.setGeometry(60, 70, 640, 450);
        // Cancelling has to store the placement too, not only OK.
        dialog.reject();
    }
    const std::string letters = m_app->Profile().GetProfileString("TagBarDialog", "WindowPlacement", "");
    EXPECT_TRUE(std::regex_match(letters, std::regex("[A-P]{40}"))) << letters;
    CDlgTagBarEdit again;
    again.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&again));
    // Only the size is compared, as the window system may decide the position.
    EXPECT_EQ(again.size(), QSize(640, 450));
    again.reject();
}

TEST_F(TagBarEditorTest, AGroupBarShownBeforeOkStaysShownAfterTheReload)
{
    Open();
    m_frame = std::make_unique<CMainFrame>();
    m_frame->SetDocument(m_doc.get());
    m_frame->ReloadCommandBars();
    m_frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_frame.get()));
    // A group's bar has the id 6000 plus the group id: 6007 is H and 6004 is G.
    ASSERT_NE(m_frame->GetCommandBar(6007), nullptr);
    EXPECT_TRUE(m_frame->GetCommandBar(6007)->isHidden());
    // Torn off from group 7's menu (inside group 4's menu).
    CTagPopupBar* menu = CollectTagPopupBars(6007).front();
    // The first entry of a group's menu is the tear-off, which shows the same group as a bar.
    qobject_cast<CTagBarTearOff*>(menu->actions().front())->trigger();
    EXPECT_FALSE(m_frame->GetCommandBar(6007)->isHidden());
    EXPECT_TRUE(m_frame->GetCommandBar(6004)->isHidden());

    // The command opens the editor and returns only after it has closed, so OK has to be pressed
    // from inside WhileModal.
    WhileModal([&] { m_frame->SendCommand(32803); },
               [](QWidget* modal) {
                   auto* dialog = qobject_cast<CDlgTagBarEdit*>(modal);
                   ASSERT_NE(dialog, nullptr);
                   dialog->accept();
               });
    // Fetched again, because a pointer from before the save need not be valid once the bars are
    // reloaded.
    QToolBar* bar = m_frame->GetCommandBar(6007);
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(bar->isHidden());
    // G was hidden before and must stay so; a reload that showed every bar would fail here.
    EXPECT_TRUE(m_frame->GetCommandBar(6004)->isHidden());
}

// --- The tag-button dialog

TEST_F(TagBarEditorTest, TheButtonDialogShowsTheBarOfAButtonInADisabledList)
{
    Open("delete from tagbar;"
         "insert into tagbar values(1, 0, 0, 1, 'G1', '');"
         "insert into tagbar values(2, 0, 1, 2, 'G2', '');"
         "insert into tagbar values(3, 2, 0, 0, 'a', 'alpha');");
    m_frame = std::make_unique<CMainFrame>();
    m_frame->SetDocument(m_doc.get());
    m_frame->ReloadCommandBars();
    // The button sits on bar 6002, that is group 2, so the list must start at G2.
    CDlgTagBtnEdit dialog(6002, m_frame->GetTagBars(), "a", "alpha");
    EXPECT_EQ(dialog.windowTitle().toStdString(), "タグボタン内容編集");
    EXPECT_FALSE(dialog.BarList()->isEnabled());
    // The tag bar itself comes first, followed by G1 and G2.
    EXPECT_EQ(dialog.BarList()->count(), 3);
    EXPECT_EQ(dialog.BarList()->currentText().toStdString(), "G2");
    EXPECT_EQ(dialog.TitleEdit()->text().toStdString(), "a");
    EXPECT_EQ(dialog.ContentsEdit()->toPlainText().toStdString(), "alpha");
    dialog.show();
    dialog.accept();
    // The result is the group id 2, not the bar id 6002.
    EXPECT_EQ(dialog.ChosenGroup(), 2);
}

TEST_F(TagBarEditorTest, ANewButtonWithoutGroupsOffersOnlyTheTagBar)
{
    Open();
    m_frame = std::make_unique<CMainFrame>();
    m_frame->SetDocument(m_doc.get());
    m_frame->ReloadCommandBars();
    // Removes the groups behind the document's back, so the second reload must drop the bars that
    // the first one made.
    Sql(m_library, "delete from tagbar where group_id > 0;");
    m_frame->ReloadCommandBars();
    // The id 0 stands for no existing bar, so the dialog registers a new button and leaves the
    // list open to choose from.
    CDlgTagBtnEdit dialog(0, m_frame->GetTagBars(), "東京", "");
    EXPECT_EQ(dialog.windowTitle().toStdString(), "タグボタン新規登録");
    ASSERT_EQ(dialog.BarList()->count(), 1);
    EXPECT_EQ(dialog.BarList()->itemText(0).toStdString(), "タグバー");
    EXPECT_TRUE(dialog.BarList()->isEnabled());
    dialog.show();
    dialog.TitleEdit()->setText("東京タワー");
    dialog.ContentsEdit()->setPlainText("line1\nline2");
    dialog.accept();
    EXPECT_EQ(dialog.ChosenGroup(), 0);
    EXPECT_EQ(dialog.Title(), "東京タワー");
    // Lines come back separated by a plain line feed, unlike the CR LF of the tag editor.
    EXPECT_EQ(dialog.Contents(), "line1\nline2");
}

TEST_F(TagBarEditorTest, CtrlAInTheTitleSelectsTheContents)
{
    Open();
    // The list of bars is written out here, so the test needs no frame.
    CDlgTagBtnEdit dialog(0, {{"タグバー", 6000}}, "title", "some contents");
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QApplication::setActiveWindow(&dialog);
    dialog.TitleEdit()->setFocus();
    // Cleared first, so that the empty selection checked below shows that Ctrl+A did not act on
    // the title box.
    dialog.TitleEdit()->deselect();
    QTest::keyClick(dialog.TitleEdit(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(dialog.ContentsEdit()->textCursor().selectedText().toStdString(), "some contents");
    EXPECT_EQ(dialog.TitleEdit()->selectedText().toStdString(), "");
    EXPECT_EQ(dialog.TitleEdit()->text().toStdString(), "title");
    dialog.reject();
}

// --- The tag editor

TEST_F(TagBarEditorTest, TheTagEditorShowsOneTagPerLineAndReturnsThemJoinedByCrLf)
{
    // Needs no open library: the dialog works on the text alone.
    CDlgTagEdit dialog("", "a\r\nb\r\nc", nullptr);
    EXPECT_EQ(dialog.windowTitle().toStdString(), "タグ編集");
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QPlainTextEdit* edit = dialog.Edit();
    EXPECT_EQ(edit->document()->blockCount(), 3);
    EXPECT_TRUE(edit->hasFocus());
    // Each line break counts as one character, so a, b and c with two breaks make 5, and the
    // cursor stands at the end with nothing selected.
    EXPECT_EQ(edit->textCursor().position(), 5);
    EXPECT_FALSE(edit->textCursor().hasSelection());
    dialog.accept();
    // The editor holds plain line breaks, so an unchanged text comes back the same only if CR LF
    // is put in again.
    EXPECT_EQ(dialog.Tags(), "a\r\nb\r\nc");

    CDlgTagEdit titled("タグ追加", "", nullptr);
    EXPECT_EQ(titled.windowTitle().toStdString(), "タグ追加");
}

}  // namespace
