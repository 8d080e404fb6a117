// The tag bar on the real main frame over a library made by the schema code,
// its rows set and read back with the sqlite3 program: what each row becomes
// after a reload, the buttons' clicks and commands, adding, deleting and editing
// a button, the folder menus, the chooser and the text menus.
#include "app/findbar/FindBox.h"
#include "app/frame/MainFrame.h"
#include "app/frame/SelectTextItem.h"
#include "app/frame/TextMenu.h"
#include "app/tagbar/TagBar.h"
#include "app/tagbar/TagBarAddItem.h"
#include "app/tagbar/TagBarAddMenu.h"
#include "app/tagbar/TagBarBtn.h"
#include "app/tagbar/TagBarCaption.h"
#include "app/tagbar/TagBarMenuPopup.h"
#include "app/tagbar/TagBarPopup.h"
#include "app/tagbar/TagBarShellCmd.h"
#include "app/tagbar/TagBarShellGroup.h"
#include "app/tagbar/TagBarShellMenu.h"
#include "app/tagbar/TagBarTearOff.h"
#include "app/tagbar/TagPopupBar.h"
#include "library/document/DialogService.h"
#include "library/document/DocumentView.h"
#include "platform/Messages.h"
#include "platform/PostedMessage.h"
#include "tests/app/SearchRecorder.h"
#include "tests/library/ConsentQuestion.h"
#include "tests/library/HintRecorder.h"
#include "tests/library/LibraryFixture.h"
#include "tests/library/LogCapture.h"
#include "tests/library/UrlCatcher.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QToolButton>
#include <QWidgetAction>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// Answers the tag-button dialog with the values it is given.
class ScriptedTagDialogs : public DialogService {
public:
    // Installing hands back the previous service, which the destructor puts back, so the script
    // applies while a local of this type is in scope. Several of them must be destroyed in reverse
    // order of creation, as locals are, or a dead object would be reinstalled.
    ScriptedTagDialogs() : m_previous(DialogService::Install(this)) {}
    ~ScriptedTagDialogs() override { DialogService::Install(m_previous); }
    bool RunTagButtonEdit(TagButtonChoice& choice) override
    {
        // The copy is taken before anything is written to `choice`, so `asked` shows the values
        // the dialog was opened with, also when the answer is a refusal.
        asked.push_back(choice);
        if (!answer)
            return false;
        choice.title = title;
        choice.contents = contents;
        choice.group = group;
        return true;
    }

    // False stands for a cancelled dialog: the call is still recorded, but the caller's choice is
    // left as it was.
    bool answer = true;
    // Written back by an accepted dialog, together with the two fields below. `editBarId` is not
    // touched, so tests can read there what kind of edit the caller asked for.
    std::string title;
    std::string contents;
    int group = 0;
    std::vector<TagButtonChoice> asked;

private:
    DialogService* m_previous;
};

// Dereferences its argument, so it must not be given null. Comparing captions rather than button
// texts matters for titles with an ampersand, which a tool button shows doubled.
std::string Caption(const QAction* action)
{
    return TagBarCaption(*action);
}

// Ties a frame, a document and two recorders together: `m_posts` filters the frame's events and
// counts searches, while `m_hints` is a view of the document and keeps the hints sent to its
// views. Tests act through real clicks or menu items, then compare the controls, the recorders and
// the table.
class TagBarFrameTest : public LibraryFixture {
protected:
    // The view is removed first because `m_hints` dies with this class while the document belongs
    // to the base and lives on. The frame goes next, while its document and its event filter still
    // exist, and the last call empties the queue before the next test. The null check serves tests
    // that never call Open().
    ~TagBarFrameTest() override
    {
        if (m_doc != nullptr)
            m_doc->RemoveView(&m_hints);
        m_frame.reset();
        DeliverPosted();
    }

    // A library whose tag bar holds the rows of `rows` (the five stars are
    // kept when `rows` is empty), opened in a new frame and loaded. The
    // question about its scripts, when it has any, lists `scripts` and gets
    // `consent`.
    void Open(const std::string& rows = {}, const std::vector<std::string>& scripts = {}, int consent = IDYES)
    {
        m_library = m_tmp.file("lib.qz");
        // The delete runs in the same SQL as the inserts, so a test can number its own rows from 1
        // without clashing with the stars, which hold those ids in a new library.
        MakeLibrary(m_library, rows.empty() ? std::string() : "delete from tagbar;" + rows);
        MakeDoc();
        // The answer has to be in place before the document is opened, since opening is what
        // raises the question about scripts.
        if (!scripts.empty())
            m_prompt.Expect(ConsentQuestion(scripts), consent);
        // A failed ASSERT here leaves just this helper, as gtest returns from the current
        // function; the test body carries on after it.
        ASSERT_TRUE(m_doc->OnOpenDocument(m_library));
        // Attached after opening, so that the tests can count hints from zero without those that
        // opening itself may send.
        m_doc->AddView(&m_hints);
        m_frame = std::make_unique<CMainFrame>();
        // The order counts: the bars are built from the rows of the frame's document, so it must
        // be set before the reload, and the filter must be in place before anything is posted. The
        // delivery at the end drains what loading and showing left behind, so each test starts
        // from an empty queue.
        m_frame->SetDocument(m_doc.get());
        m_frame->installEventFilter(&m_posts);
        m_frame->ReloadCommandBars();
        m_frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_frame.get()));
        DeliverPosted();
    }

    // The tag bar itself is 6000 and the bar of group n is 6000 + n, so group 3 is 6003. The
    // result is null when there is no such bar, as for the refused group 1000.
    QToolBar* Bar(int id) const { return m_frame->GetCommandBar(id); }

    // The tag-bar controls of a bar or menu: the label "タグ：" and the tear-off
    // line are left out.
    static std::vector<QAction*> Controls(const QWidget* container)
    {
        std::vector<QAction*> controls;
        for (QAction* action : container->actions()) {
            if (qobject_cast<QWidgetAction*>(action) == nullptr)
                controls.push_back(action);
        }
        return controls;
    }
    // Keeps the order of the controls and writes a separator as "-", so one comparison checks
    // count, order and dividing lines together.
    static std::vector<std::string> Captions(const QWidget* container)
    {
        std::vector<std::string> captions;
        for (QAction* action : Controls(container))
            captions.push_back(action->isSeparator() ? std::string("-") : Caption(action));
        return captions;
    }
    // Both the class and the caption must match, and the first match wins. A null result therefore
    // also means that the row became another kind of control, which is why the tests use it to
    // check the kind.
    template <class T>
    static T* Find(const QWidget* container, const std::string& caption)
    {
        for (QAction* action : Controls(container)) {
            if (auto* control = qobject_cast<T*>(action); control != nullptr && Caption(action) == caption)
                return control;
        }
        return nullptr;
    }
    // An item of a group exists twice, once on the group's bar and once in its menu. This finds
    // the one on a bar; for the other, call Find() on the popup.
    CTagBarBtn* Button(const std::string& caption, int barId = 6000) const
    {
        return Find<CTagBarBtn>(Bar(barId), caption);
    }
    // An action has no place on the screen, so mouse events must go to the tool button that the
    // bar made for it.
    QWidget* Widget(QAction* action, int barId = 6000) const { return Bar(barId)->widgetForAction(action); }

    // The text menu's item of a command.
    QAction* MenuItem(unsigned command) const
    {
        // Items are matched by object name, which holds the command number in decimal, because
        // their texts change with the state: 32875 reads "実行(&R)" for a script and "検索(&E)" for
        // plain text. Null means that no menu is open or that it lacks the command.
        QMenu* menu = m_frame->GetTextMenu();
        if (menu == nullptr)
            return nullptr;
        for (QAction* action : menu->actions()) {
            if (action->objectName() == QString::number(command))
                return action;
        }
        return nullptr;
    }
    // The TAGBAR menu of a button, by a right click on its tool button.
    void RightClick(CTagBarBtn* button, int barId = 6000)
    {
        ASSERT_NE(button, nullptr);
        // The click is delivered synchronously, and the menu must be up when it returns, without
        // any posted event being delivered. The menu does not block either, so the test can go on
        // to trigger its items.
        QTest::mouseClick(Widget(button, barId), Qt::RightButton);
        ASSERT_NE(m_frame->GetTextMenu(), nullptr);
        ASSERT_TRUE(m_frame->GetTextMenu()->isVisible());
    }
    void CloseTextMenu()
    {
        if (QMenu* menu = m_frame->GetTextMenu())
            menu->close();
        // Objects given to deleteLater() wait for an event loop, and none is running between two
        // steps of a test. Delivering the deletions here keeps a closed menu from lingering into
        // the next step.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // One line per row with "|" between the columns, so a row with empty contents ends in "|", as
    // in "1|0|0|0|★|". Ordering by item_id makes the result independent of the bar's own order.
    std::string Rows() const
    {
        return Sql(m_library, "select item_id, parent_id, order_id, group_id, title, contents from tagbar order by item_id;");
    }

    std::string m_library;
    std::unique_ptr<CMainFrame> m_frame;
    SearchRecorder m_posts;
    HintRecorder m_hints;
};

// --- Loading

TEST_F(TagBarFrameTest, ANewLibraryShowsTheFiveStarsAfterTheLabel)
{
    Open();
    const QList<QAction*> actions = Bar(6000)->actions();
    ASSERT_FALSE(actions.isEmpty());
    // The label is a widget action, so its text has to be read from the widget that the bar holds
    // for it.
    auto* label = qobject_cast<QLabel*>(Bar(6000)->widgetForAction(actions.front()));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text().toStdString(), "タグ：");
    EXPECT_EQ(Captions(Bar(6000)), (std::vector<std::string>{"★★★★★", "★★★★", "★★★", "★★", "★"}));
    for (QAction* action : Controls(Bar(6000))) {
        auto* button = qobject_cast<CTagBarBtn*>(action);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->IconId(), 133u);
        EXPECT_EQ(button->GetSearchText(), button->Caption());
    }
    EXPECT_TRUE(qobject_cast<CTagBar*>(Bar(6000)) != nullptr);
    EXPECT_EQ(Bar(6000)->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);

    // A second reload keeps the label first and makes every control anew.
    m_frame->ReloadCommandBars();
    // Comparing pointers shows that the label action itself survives the reload. Five captions
    // rather than ten show that the old buttons were removed before the new ones were added.
    EXPECT_EQ(Bar(6000)->actions().front(), actions.front());
    EXPECT_EQ(Captions(Bar(6000)).size(), 5u);
}

TEST_F(TagBarFrameTest, EachRowBecomesItsKindOfControl)
{
    // The folder must exist before the library is opened, because the kind of row 4 is decided
    // when the bars are loaded.
    const std::string folder = m_tmp.file("shortcut");
    std::filesystem::create_directories(folder);
    // The question about the script, then the one about the group.
    m_prompt.Expect(ConsentQuestion({"スクリプト: script: qz://x()"}), IDYES);
    m_prompt.Expect("タググループIDエラー", IDOK);
    // The columns are item, parent, order, group, title and contents. A group_id above 0 makes a
    // row a group, and its items name its item_id as their parent: rows 8 and 9 belong to row 7,
    // whose bar is 6003. Row 15 has group 0, so it is a plain button and row 16 below it appears
    // nowhere. Scripts are not passed to Open() because both questions are already queued above.
    Open("insert into tagbar values(1, 0, 0, 0, '★', '');"
         "insert into tagbar values(2, 0, 1, 0, '$menu::file', '');"
         "insert into tagbar values(3, 0, 2, 0, 'upper', '$menu::File');"
         "insert into tagbar values(4, 0, 3, 0, 'dir', '" + folder + "');"
         "insert into tagbar values(5, 0, 4, 0, 'tmp', '');"
         "insert into tagbar values(6, 0, 5, 0, 'script', 'qz://x()');"
         "insert into tagbar values(7, 0, 6, 3, 'グループ', '');"
         "insert into tagbar values(8, 7, 0, 0, 'a', '');"
         "insert into tagbar values(9, 7, 1, 0, 'b', 'bee');"
         "insert into tagbar values(10, 0, 7, 1000, 'bad', '');"
         "insert into tagbar values(11, 10, 0, 0, 'under bad', '');"
         "insert into tagbar values(12, 0, 8, 1, 'G1', '');"
         "insert into tagbar values(13, 12, 0, 2, 'G2', '');"
         "insert into tagbar values(14, 13, 0, 0, 'c', '');"
         "insert into tagbar values(15, 0, 9, 0, 'zero', '');"
         "insert into tagbar values(16, 15, 0, 0, 'never', '');");
    EXPECT_EQ(m_prompt.Asked().size(), 2u);
    // The rows with parent 0, by order_id from 0 to 9. Items of groups are missing here because
    // they show on the group's own bar and menu.
    EXPECT_EQ(Captions(Bar(6000)), (std::vector<std::string>{"★", "$menu::file", "upper", "dir", "tmp", "script",
                                                             "グループ", "bad", "G1", "zero"}));

    CTagBarBtn* star = Button("★");
    ASSERT_NE(star, nullptr);
    EXPECT_EQ(star->IconId(), 133u);
    EXPECT_EQ(star->ItemId(), 1);

    // The mirror holds the file menu's own actions; another letter case gives a
    // disabled, empty menu.
    auto* file = Find<CTagBarMenuPopup>(Bar(6000), "$menu::file");
    ASSERT_NE(file, nullptr);
    QMenu* fileMenu = nullptr;
    for (QAction* top : m_frame->menuBar()->actions()) {
        if (top->text() == "ファイル(&F)")
            fileMenu = top->menu();
    }
    ASSERT_NE(fileMenu, nullptr);
    // The lists hold action pointers, so equality means the mirror shares the very actions of the
    // menu bar and has no copies whose state could drift apart.
    EXPECT_EQ(file->Menu()->actions(), fileMenu->actions());
    EXPECT_TRUE(file->isEnabled());
    auto* upper = Find<CTagBarMenuPopup>(Bar(6000), "upper");
    ASSERT_NE(upper, nullptr);
    EXPECT_FALSE(upper->isEnabled());
    EXPECT_TRUE(upper->Menu()->actions().isEmpty());

    auto* shortcut = Find<CTagBarShellGroup>(Bar(6000), "dir");
    ASSERT_NE(shortcut, nullptr);
    EXPECT_EQ(shortcut->FolderPath(), folder);
    auto* relative = Button("tmp");
    ASSERT_NE(relative, nullptr);
    // With empty contents a button searches for its title. The title "tmp" is also a relative
    // path, which does not turn it into a folder shortcut.
    EXPECT_EQ(relative->GetSearchText(), "tmp");
    ASSERT_NE(Button("script"), nullptr);
    EXPECT_EQ(Button("script")->GetSearchText(), "qz://x()");
    ASSERT_NE(Button("zero"), nullptr);

    // Group 3: its menu starts with the tear-off line; its bar is hidden and
    // titled as the group.
    auto* group = Find<CTagBarPopup>(Bar(6000), "グループ");
    ASSERT_NE(group, nullptr);
    ASSERT_NE(group->PopupBar(), nullptr);
    const QList<QAction*> items = group->PopupBar()->actions();
    // Three actions for two items: the tear-off line comes first and is left out by Captions().
    ASSERT_EQ(items.size(), 3);
    EXPECT_NE(qobject_cast<CTagBarTearOff*>(items[0]), nullptr);
    EXPECT_EQ(Captions(group->PopupBar()), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(Find<CTagBarBtn>(group->PopupBar(), "b")->GetSearchText(), "bee");
    QToolBar* bar3 = Bar(6003);
    ASSERT_NE(bar3, nullptr);
    EXPECT_TRUE(bar3->isHidden());
    EXPECT_EQ(bar3->windowTitle().toStdString(), "グループ");
    EXPECT_EQ(Captions(bar3), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(Button("a", 6003)->BarId(), 6003);
    // The item in the menu reports the bar of its group too, so an edit or a delete can reach both
    // twins from either one.
    EXPECT_EQ(Find<CTagBarBtn>(group->PopupBar(), "a")->BarId(), 6003);
    auto* button = qobject_cast<QToolButton*>(Widget(group));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->popupMode(), QToolButton::InstantPopup);

    // Group 1000: the message once, an empty menu, no bar.
    auto* bad = Find<CTagBarPopup>(Bar(6000), "bad");
    // 1000 is just past the accepted numbers: the chooser test below has a group 999 that is
    // listed as a bar.
    ASSERT_NE(bad, nullptr);
    EXPECT_TRUE(bad->menu()->actions().isEmpty());
    EXPECT_EQ(Bar(7000), nullptr);

    // Group 2 inside group 1: both have bars; group 2's menu is in group 1's
    // bar and menu.
    ASSERT_NE(Bar(6001), nullptr);
    ASSERT_NE(Bar(6002), nullptr);
    EXPECT_EQ(Bar(6002)->windowTitle().toStdString(), "G2");
    EXPECT_EQ(Captions(Bar(6001)), (std::vector<std::string>{"G2"}));
    EXPECT_EQ(Captions(Bar(6002)), (std::vector<std::string>{"c"}));
    // Group 2 is shown both on bar 6001 and inside group 1's menu, and each place has a popup of
    // its own. A change to group 2 has to reach both.
    EXPECT_EQ(CollectTagPopupBars(6002).size(), 2u);
    // The order follows the rows, not the numbers: 6003 comes from order_id 6 and precedes 6001
    // from order_id 8, and a nested group follows its parent.
    EXPECT_EQ(m_frame->GetTagBars(),
              (std::vector<std::pair<std::string, int>>{{"タグバー", 6000}, {"グループ", 6003}, {"G1", 6001}, {"G2", 6002}}));

    // The folder gone, the next reload makes a button that searches for the path.
    std::filesystem::remove(folder);
    // The bad group is still in the table, so each reload reports it again. The script question
    // belongs to opening, so the total rises by one, from two to three.
    m_prompt.Expect("タググループIDエラー", IDOK);
    m_frame->ReloadCommandBars();
    ASSERT_NE(Button("dir"), nullptr);
    EXPECT_EQ(Button("dir")->GetSearchText(), folder);
    EXPECT_EQ(m_prompt.Asked().size(), 3u);
}

// A relative path is never a folder shortcut, even where it names a folder.
TEST_F(TagBarFrameTest, OnlyAbsolutePathsOfReadableFoldersAreShortcuts)
{
    EXPECT_FALSE(IsShellFolderPath("tmp"));
    EXPECT_FALSE(IsShellFolderPath("."));
    EXPECT_FALSE(IsShellFolderPath(""));
    EXPECT_TRUE(IsShellFolderPath("/"));
    EXPECT_TRUE(IsShellFolderPath(m_tmp.path()));
    EXPECT_FALSE(IsShellFolderPath(m_tmp.file("missing")));
    // The temporary stream is closed at the end of this statement, so the file is complete on disk
    // when its path is tested. It is an absolute path that exists, yet it is no folder.
    std::ofstream(m_tmp.file("file")) << "x";
    EXPECT_FALSE(IsShellFolderPath(m_tmp.file("file")));
}

// --- Clicks and commands

TEST_F(TagBarFrameTest, ALeftClickSearchesForTheButtonsText)
{
    Open();
    QTest::mouseClick(Widget(Button("★★")), Qt::LeftButton);
    // The click notes its button at once but only posts its command. The first delivery runs that
    // command, which fills the find box and writes the history; the second delivers the search
    // which that command posted in turn.
    EXPECT_EQ(m_frame->m_pMenuTagButton, Button("★★"));
    DeliverPosted();
    EXPECT_EQ(m_frame->GetFindBox()->GetText(), "★★");
    EXPECT_EQ(Sql(m_library, "select find_text from history;"), "★★\n");
    DeliverPosted();
    EXPECT_EQ(m_posts.searches, 1);
}

TEST_F(TagBarFrameTest, AScriptButtonRunsItsScriptInTheViews)
{
    Open("insert into tagbar values(1, 0, 0, 0, 'スクリプト', 'qz://alert(\"a\")');",
         {"スクリプト: スクリプト: qz://alert(\"a\")"});
    QTest::mouseClick(Widget(Button("スクリプト")), Qt::LeftButton);
    DeliverPosted();
    ASSERT_EQ(m_hints.hints.size(), 1u);
    EXPECT_EQ(m_hints.hints[0].first, 4);
    EXPECT_EQ(m_hints.hints[0].second,
              HintObject(std::make_pair(std::string("スクリプト"), std::string("alert(\"a\")"))));
    EXPECT_EQ(m_frame->GetFindBox()->GetText(), "");
    EXPECT_EQ(m_posts.searches, 0);
}

TEST_F(TagBarFrameTest, AScriptButtonOfALibraryTheUserRefusedRunsNothing)
{
    Open("insert into tagbar values(1, 0, 0, 0, 'スクリプト', 'qz://alert(\"a\")');",
         {"スクリプト: スクリプト: qz://alert(\"a\")"}, IDNO);
    // The capture starts before the click so that the warning falls inside it. The warning ends
    // with the button's title, which tells the user which script was held back.
    LogCapture log;
    QTest::mouseClick(Widget(Button("スクリプト")), Qt::LeftButton);
    DeliverPosted();
    EXPECT_TRUE(m_hints.hints.empty());
    EXPECT_EQ(log.Texts(LOG_WARNING),
              std::vector<std::string>{"管理ファイルのスクリプトは、使用が許可されなかったため実行しません。スクリプト"});
    EXPECT_EQ(m_posts.searches, 0);
}

// What the user adds and edits is trusted like the rows before it: the next
// open asks nothing. A script changed behind the program's back is asked about
// again.
TEST_F(TagBarFrameTest, ScriptsTheUserWritesAreNotAskedAboutAgain)
{
    Open("insert into tagbar values(1, 0, 0, 0, '★', '');");
    // The library has no script at first, so nothing was asked on opening. One script now comes in
    // through adding and another through editing, because both ways have to extend the consent.
    ASSERT_TRUE(m_frame->AddTagBarItem(0, "mine", "qz://mine()"));
    ScriptedTagDialogs dialogs;
    dialogs.title = "star";
    dialogs.contents = "qz://star()";
    RightClick(Button("★"));
    MenuItem(32874)->trigger();
    ASSERT_EQ(dialogs.asked.size(), 1u);
    CloseTextMenu();
    m_doc->OnCloseDocument();
    // No question is set up for this opening, and the scripts must be allowed all the same.
    ASSERT_TRUE(m_doc->OnOpenDocument(m_library));
    EXPECT_TRUE(m_doc->AreLibraryScriptsAllowed());
    m_doc->OnCloseDocument();

    // Written by the sqlite3 program while the document is closed, so the frame has no chance to
    // take the change into the consent.
    Sql(m_library, "update tagbar set contents = 'qz://other()' where title = 'mine';");
    // One changed script puts the whole list to the user again, the unchanged one included. "mine"
    // is listed before "star" although "star" is item 1.
    m_prompt.Expect(ConsentQuestion({"スクリプト: mine: qz://other()", "スクリプト: star: qz://star()"}), IDNO);
    ASSERT_TRUE(m_doc->OnOpenDocument(m_library));
    EXPECT_FALSE(m_doc->AreLibraryScriptsAllowed());
}

TEST_F(TagBarFrameTest, AMiddleClickTagsTheSelectedFilesButNeverWithAScript)
{
    Open("insert into tagbar values(1, 0, 0, 0, '★', '');"
         "insert into tagbar values(2, 0, 1, 0, 'run', 'qz://x()');"
         "insert into tagbar values(3, 0, 2, 1, 'G', '');"
         "insert into tagbar values(4, 3, 0, 0, 'in menu', '');",
         {"スクリプト: run: qz://x()"});
    QTest::mouseClick(Widget(Button("★")), Qt::MiddleButton);
    DeliverPosted();
    ASSERT_EQ(m_hints.hints.size(), 1u);
    // Hint 1 carries the text with which the views tag their selected files.
    EXPECT_EQ(m_hints.hints[0], (std::pair<int, HintObject>{1, std::string("★")}));
    EXPECT_EQ(m_frame->m_strMenuText, "★");

    QTest::mouseClick(Widget(Button("run")), Qt::MiddleButton);
    DeliverPosted();
    EXPECT_EQ(m_hints.hints.size(), 1u);
    // The text of a script is still taken over as the menu text, but no hint follows. The commands
    // below therefore find a script there and have to refuse it themselves, since a disabled menu
    // item would not stop them.
    EXPECT_EQ(m_frame->m_strMenuText, "qz://x()");
    // Nor by the command itself.
    m_frame->SendCommand(32869);
    m_frame->SendCommand(32871);
    EXPECT_EQ(m_hints.hints.size(), 1u);

    // Inside an open group menu, and a middle click on the group does nothing.
    QTest::mouseClick(Widget(Find<CTagBarPopup>(Bar(6000), "G")), Qt::MiddleButton);
    DeliverPosted();
    EXPECT_EQ(m_hints.hints.size(), 1u);
    CTagPopupBar* menu = Find<CTagBarPopup>(Bar(6000), "G")->PopupBar();
    // popup() returns at once, unlike exec(), so the test can click into the open menu.
    menu->popup(QPoint(100, 100));
    ASSERT_TRUE(menu->isVisible());
    CTagBarBtn* item = Find<CTagBarBtn>(menu, "in menu");
    // Menu items have no widgets of their own, so the click goes to the menu at the middle of the
    // item's rectangle.
    QTest::mouseClick(menu, Qt::MiddleButton, {}, menu->actionGeometry(item).center());
    DeliverPosted();
    ASSERT_EQ(m_hints.hints.size(), 2u);
    EXPECT_EQ(m_hints.hints[1], (std::pair<int, HintObject>{1, std::string("in menu")}));
    // The menu stays open after a middle click, so several tags can be given in a row.
    EXPECT_TRUE(menu->isVisible());
    menu->close();
}

TEST_F(TagBarFrameTest, TheTagBarMenuOfAScriptDisablesTheTextCommands)
{
    Open("insert into tagbar values(1, 0, 0, 0, 'run', 'qz://x()');"
         "insert into tagbar values(2, 0, 1, 0, '★', '');",
         {"スクリプト: run: qz://x()"});
    RightClick(Button("run"));
    // Searching, filtering and tagging make no sense with script code as their text, so these are
    // off. 32875 stays enabled because it turns into the command that runs the script.
    for (unsigned command : {32872u, 32869u, 32871u, 32943u, 32944u, 32950u}) {
        ASSERT_NE(MenuItem(command), nullptr) << command;
        EXPECT_FALSE(MenuItem(command)->isEnabled()) << command;
    }
    EXPECT_EQ(MenuItem(32875)->text().toStdString(), "実行(&R)");
    EXPECT_TRUE(MenuItem(32875)->isEnabled());
    // The first entry is a disabled heading that names the text the commands apply to; for a
    // script it shows the title, not the code.
    auto* header = qobject_cast<CSelectTextItem*>(m_frame->GetTextMenu()->actions().front());
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->Header(), "run　を");
    EXPECT_FALSE(header->isEnabled());
    CloseTextMenu();

    RightClick(Button("★"));
    for (unsigned command : {32872u, 32869u, 32871u, 32943u, 32944u, 32950u, 32875u, 32873u, 32874u})
        EXPECT_TRUE(MenuItem(command)->isEnabled()) << command;
    EXPECT_EQ(MenuItem(32875)->text().toStdString(), "検索(&E)");
    EXPECT_EQ(MenuItem(32872)->text().toStdString(), "フィルタとして使用(&F)");
    CloseTextMenu();
}

TEST_F(TagBarFrameTest, TheFilterCommandTogglesTheFilterAndTheIcon)
{
    Open();
    // The pointer may be kept through the whole test because nothing here reloads the bars; a
    // reload replaces the controls.
    CTagBarBtn* star = Button("★★★");
    RightClick(star);
    MenuItem(32872)->trigger();
    // Icon and filter change within the command itself, while the new search is posted and is
    // counted only after delivery.
    EXPECT_EQ(star->IconId(), 147u);
    EXPECT_TRUE(m_doc->IsFilterActive("★★★"));
    DeliverPosted();
    EXPECT_EQ(m_posts.searches, 1);
    CloseTextMenu();

    RightClick(star);
    EXPECT_EQ(MenuItem(32872)->text().toStdString(), "フィルタ解除(&F)");
    MenuItem(32872)->trigger();
    EXPECT_EQ(star->IconId(), 133u);
    EXPECT_FALSE(m_doc->IsFilterActive("★★★"));
    // Switching a filter off removes its entry instead of keeping an inactive one.
    EXPECT_TRUE(m_doc->m_filters.empty());
    DeliverPosted();
    EXPECT_EQ(m_posts.searches, 2);
    CloseTextMenu();
}

TEST_F(TagBarFrameTest, ClearingTheFiltersResetsTheButtonsOnBarsAndInOpenMenus)
{
    Open("insert into tagbar values(1, 0, 0, 0, '★', '');"
         "insert into tagbar values(2, 0, 1, 3, 'G', '');"
         "insert into tagbar values(3, 2, 0, 0, 'a', '');");
    RightClick(Button("★"));
    MenuItem(32872)->trigger();
    CloseTextMenu();
    CTagPopupBar* menu = Find<CTagBarPopup>(Bar(6000), "G")->PopupBar();
    menu->popup(QPoint(100, 100));
    ASSERT_TRUE(menu->isVisible());
    // The button in the menu, not its twin on bar 6003: the reset must also reach controls inside
    // popups.
    CTagBarBtn* inMenu = Find<CTagBarBtn>(menu, "a");
    QTest::mouseClick(menu, Qt::RightButton, {}, menu->actionGeometry(inMenu).center());
    ASSERT_NE(MenuItem(32872), nullptr);
    MenuItem(32872)->trigger();
    CloseTextMenu();
    EXPECT_EQ(Button("★")->IconId(), 147u);
    EXPECT_EQ(inMenu->IconId(), 147u);
    EXPECT_EQ(m_doc->m_filters.size(), 2u);
    DeliverPosted();
    // Forgets the searches caused by the two filters, so the count below belongs to the clearing
    // command alone.
    m_posts.searches = 0;

    m_frame->SendCommand(32877);
    EXPECT_EQ(Button("★")->IconId(), 133u);
    EXPECT_EQ(inMenu->IconId(), 133u);
    EXPECT_TRUE(m_doc->m_filters.empty());
    DeliverPosted();
    // Two filters are dropped, yet one search is enough to refresh the result.
    EXPECT_EQ(m_posts.searches, 1);
    menu->close();
}

TEST_F(TagBarFrameTest, AfterAReloadTheSearchCommandWaitsForANewClick)
{
    Open();
    Button("★")->trigger();   // the click, its command not yet delivered
    // The reload destroys the clicked button while its command is still queued. The frame's
    // pointer to it has to be null by the time the command arrives, or the command would use a
    // deleted object; with null it does nothing.
    m_frame->ReloadCommandBars();
    DeliverPosted();
    EXPECT_EQ(m_frame->m_pMenuTagButton, nullptr);
    EXPECT_EQ(m_frame->GetFindBox()->GetText(), "");
    EXPECT_EQ(m_posts.searches, 0);
}

// --- Delete and edit

TEST_F(TagBarFrameTest, DeletingAskedYesRemovesOnlyThatRowAndItsControls)
{
    Open("insert into tagbar values(1, 0, 0, 0, '★', '');"
         "insert into tagbar values(2, 0, 1, 3, 'G', '');"
         "insert into tagbar values(3, 2, 0, 0, 'a', '');"
         "insert into tagbar values(4, 2, 1, 0, 'b', '');");
    CTagPopupBar* menu = Find<CTagBarPopup>(Bar(6000), "G")->PopupBar();
    // Group bars start hidden, and a click needs a visible tool button.
    m_frame->ShowTagGroupBar(6003);
    RightClick(Button("a", 6003), 6003);
    m_prompt.Expect("このボタンをタグバーから削除しますか？", IDNO);
    MenuItem(32873)->trigger();
    EXPECT_EQ(Captions(Bar(6003)), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(Sql(m_library, "select count(*) from tagbar;"), "4\n");

    m_prompt.Expect("このボタンをタグバーから削除しますか？", IDYES);
    // The text menu is still there after the refusal, so the same item can be triggered again
    // without another right click.
    MenuItem(32873)->trigger();
    EXPECT_EQ(Captions(Bar(6003)), (std::vector<std::string>{"b"}));
    EXPECT_EQ(Captions(menu), (std::vector<std::string>{"b"}));
    // The remaining item keeps order_id 1: deleting leaves a gap and does not renumber the others.
    EXPECT_EQ(Rows(), "1|0|0|0|★|\n2|0|1|3|G|\n4|2|1|0|b|\n");
    CloseTextMenu();
}

TEST_F(TagBarFrameTest, EditingUpdatesTheRowAndEveryCaption)
{
    Open("insert into tagbar values(1, 0, 0, 0, '★', '');"
         "insert into tagbar values(2, 0, 1, 2, 'G', '');"
         "insert into tagbar values(3, 2, 0, 0, 'a', 'alpha');");
    CTagPopupBar* menu = Find<CTagBarPopup>(Bar(6000), "G")->PopupBar();
    ScriptedTagDialogs dialogs;
    // The blanks at both ends must be trimmed, while the quote, the percent sign and the backslash
    // inside must reach the table unchanged.
    dialogs.title = "  it's 100% \\ ";
    dialogs.contents = " $menu::view ";
    // Differs on purpose from the button's own group 2. Editing ignores it, so parent_id is still
    // 2 afterwards.
    dialogs.group = 0;
    m_frame->ShowTagGroupBar(6002);
    RightClick(Button("a", 6002), 6002);
    MenuItem(32874)->trigger();
    ASSERT_EQ(dialogs.asked.size(), 1u);
    // An edit passes the bar of the button, whereas registering a new button from the find box
    // passes 0.
    EXPECT_EQ(dialogs.asked[0].editBarId, 6002);
    EXPECT_EQ(dialogs.asked[0].title, "a");
    EXPECT_EQ(dialogs.asked[0].contents, "alpha");
    EXPECT_EQ(Sql(m_library, "select parent_id, title, contents from tagbar where item_id = 3;"),
              "2|it's 100% \\|$menu::view\n");
    // Still buttons until the next reload, in the bar and in the menu; the
    // button does not move to another group.
    for (QWidget* container : std::vector<QWidget*>{Bar(6002), menu}) {
        auto* button = Find<CTagBarBtn>(container, "it's 100% \\");
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->Parameter(), "$menu::view");
    }
    CloseTextMenu();
}

// `trigger` is the SQL event to block, `command` the menu item that issues such a statement, and
// `name` the suffix of the test's name.
struct BlockedCase {
    const char* name;
    const char* trigger;
    unsigned command;
};

class TagBarBlockedStatement : public TagBarFrameTest, public ::testing::WithParamInterface<BlockedCase> {};

TEST_P(TagBarBlockedStatement, ShowsTheDatabasesTextAndLeavesTheControls)
{
    Open();
    // The trigger is stored in the library file, so it also applies to the statements of the
    // frame's own connection. It makes them fail with a known text that the message must show.
    Sql(m_library, std::string("create trigger blocked before ") + GetParam().trigger +
                       " on tagbar begin select raise(abort, 'blocked'); end;");
    ScriptedTagDialogs dialogs;
    dialogs.title = "new";
    RightClick(Button("★★"));
    // Deleting asks for confirmation before it reaches the database, so that case has two
    // questions, in this order. Updating goes through the dialog instead and just shows the error.
    if (GetParam().command == 32873)
        m_prompt.Expect("このボタンをタグバーから削除しますか？", IDYES);
    m_prompt.Expect("SQLITE_CONSTRAINT[19]: blocked", IDOK);
    MenuItem(GetParam().command)->trigger();
    EXPECT_EQ(Captions(Bar(6000)), (std::vector<std::string>{"★★★★★", "★★★★", "★★★", "★★", "★"}));
    // Item 4 is the fourth of the five stars, the button that was clicked.
    EXPECT_EQ(Sql(m_library, "select title from tagbar where item_id = 4;"), "★★\n");
    CloseTextMenu();
}

INSTANTIATE_TEST_SUITE_P(Statements, TagBarBlockedStatement,
                         ::testing::Values(BlockedCase{"Delete", "delete", 32873},
                                           BlockedCase{"Update", "update", 32874}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Adding

TEST_F(TagBarFrameTest, AddingPutsTheItemLastInTheTableAndInEveryControlOfItsGroup)
{
    Open("insert into tagbar values(1, 0, 0, 0, '★', '');"
         "insert into tagbar values(2, 0, 4, 3, 'G', '');"
         "insert into tagbar values(3, 2, 0, 0, 'a', '');"
         "insert into tagbar values(4, 2, 7, 0, 'b', '');");
    // Line breaks are removed and the ends trimmed, which makes "ab". The new order_id is one
    // above the highest among its siblings: 4 + 1 = 5 here, and 7 + 1 = 8 for the group below,
    // although that group has just two items.
    ASSERT_TRUE(m_frame->AddTagBarItem(0, "a\r\nb ", ""));
    EXPECT_EQ(Sql(m_library, "select parent_id, order_id, group_id, title, contents from tagbar where item_id = 5;"),
              "0|5|0|ab|\n");
    CTagBarBtn* added = qobject_cast<CTagBarBtn*>(Controls(Bar(6000)).back());
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->Caption(), "ab");
    EXPECT_EQ(added->ItemId(), 5);
    EXPECT_EQ(added->GetSearchText(), "ab");

    CTagPopupBar* menu = Find<CTagBarPopup>(Bar(6000), "G")->PopupBar();
    menu->popup(QPoint(50, 50));
    // The first argument is a group number, not an item id: group 3 is row 2, hence parent_id 2.
    // The group's menu is open at this moment and must grow while it is shown.
    ASSERT_TRUE(m_frame->AddTagBarItem(3, "it's", ""));
    EXPECT_EQ(Sql(m_library, "select parent_id, order_id, title from tagbar where item_id = 6;"), "2|8|it's\n");
    EXPECT_EQ(Captions(Bar(6003)), (std::vector<std::string>{"a", "b", "it's"}));
    EXPECT_EQ(Captions(menu), (std::vector<std::string>{"a", "b", "it's"}));
    menu->close();

    ASSERT_TRUE(m_frame->AddTagBarItem(0, "表示", "$menu::view"));
    // An added row gets its kind from its contents just as a loaded one does, so the menu mirror
    // is there without a reload.
    EXPECT_NE(qobject_cast<CTagBarMenuPopup*>(Controls(Bar(6000)).back()), nullptr);
    EXPECT_FALSE(Controls(Bar(6000)).back()->menu()->actions().isEmpty());

    // A group whose row has gone: the message and no row.
    m_prompt.Expect("タグバーへの追加に失敗しました", IDOK);
    // 5 is the item id of the "ab" row added above, but no row has group number 5.
    EXPECT_FALSE(m_frame->AddTagBarItem(5, "lost", ""));
    EXPECT_EQ(Sql(m_library, "select count(*) from tagbar where title = 'lost';"), "0\n");
}

TEST_F(TagBarFrameTest, TitlesAreStoredAndShownExactly)
{
    Open();
    // Each title tries one hazard: quoting in SQL, format or pattern characters, escapes, Qt's
    // mnemonic sign, and length. The last one is 503 characters in 509 bytes, so a cut or a count
    // in the wrong unit would show.
    const std::vector<std::string> titles = {"it's", "100%", "a\\b", "R&D...", std::string(500, 'x'),
                                             std::string(10, 'y') + std::string("日本語") + std::string(490, 'z')};
    for (const std::string& title : titles) {
        // 20 bytes do not split a character here: the last title starts with 10 single bytes and
        // three characters of 3 bytes, 19 in all.
        SCOPED_TRACE(title.substr(0, 20));
        ASSERT_TRUE(m_frame->AddTagBarItem(0, title, ""));
        EXPECT_EQ(Sql(m_library, "select title from tagbar where item_id = (select max(item_id) from tagbar);"),
                  title + "\n");
        auto* button = qobject_cast<CTagBarBtn*>(Controls(Bar(6000)).back());
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->Caption(), title);
        EXPECT_EQ(button->GetSearchText(), title);
    }
    m_frame->ReloadCommandBars();
    EXPECT_EQ(Button("R&D...")->GetSearchText(), "R&D...");
    // Qt reads a single "&" in a button's text as a shortcut mark, so it is doubled for display
    // while caption and search text keep one.
    EXPECT_EQ(qobject_cast<QToolButton*>(Widget(Button("R&D...")))->text().toStdString(), "R&&D...");
}

// --- Folders

TEST_F(TagBarFrameTest, AFolderMenuListsTheCommandsAndTheSubfoldersInNaturalOrder)
{
    const std::string folder = m_tmp.file("media");
    // Natural order puts a2 before a10, where comparing letter by letter would put a10 first. The
    // hidden folder .x and the plain file made below must not be listed.
    for (const char* name : {"b", "a10", "a2", ".x"})
        std::filesystem::create_directories(folder + "/" + name);
    std::ofstream(folder + "/file.mp4") << "x";
    std::filesystem::create_directories(m_tmp.file("empty"));
    // The second row has no title, so its caption comes from the last part of its path, "empty".
    Open("insert into tagbar values(1, 0, 0, 0, 'メディア', '" + folder + "');"
         "insert into tagbar values(2, 0, 1, 0, '', '" + m_tmp.file("empty") + "');");
    auto* shortcut = Find<CTagBarShellGroup>(Bar(6000), "メディア");
    ASSERT_NE(shortcut, nullptr);
    CTagBarShellMenu* menu = shortcut->Menu();
    menu->popup(QPoint(10, 10));
    ASSERT_TRUE(menu->isVisible());
    // The separator is there just when subfolders follow it; the menu of the empty folder further
    // down ends after its two commands.
    EXPECT_EQ(Captions(menu), (std::vector<std::string>{"検索(&F)...", "フォルダを開く(&O)...", "-", "a2", "a10", "b"}));
    auto* a2 = Find<CTagBarShellGroup>(menu, "a2");
    ASSERT_NE(a2, nullptr);
    EXPECT_EQ(a2->FolderPath(), folder + "/a2");

    // "O" opens the folder's file: URL; "F" searches for its path.
    UrlCatcher urls;
    auto* open = qobject_cast<CTagBarShellCmd*>(menu->actions()[1]);
    ASSERT_NE(open, nullptr);
    open->trigger();
    EXPECT_EQ(urls.Opened(), (std::vector<std::string>{"file://" + folder}));
    qobject_cast<CTagBarShellCmd*>(menu->actions()[0])->trigger();
    // The folder command fills the find box at once and posts only the search, unlike a tag
    // button, whose box is filled when its posted command runs.
    EXPECT_EQ(m_frame->GetFindBox()->GetText(), folder);
    DeliverPosted();
    EXPECT_EQ(m_posts.searches, 1);
    EXPECT_EQ(Sql(m_library, "select find_text from history;"), folder + "\n");
    menu->close();

    // A folder without subfolders: the two commands; its caption is its name.
    auto* empty = Find<CTagBarShellGroup>(Bar(6000), "empty");
    ASSERT_NE(empty, nullptr);
    // Refilling directly reads the folder again without having to show the menu.
    empty->Menu()->Refill();
    EXPECT_EQ(Captions(empty->Menu()), (std::vector<std::string>{"検索(&F)...", "フォルダを開く(&O)..."}));
    // Gone since the reload: an empty menu and no message.
    std::filesystem::remove(m_tmp.file("empty"));
    empty->Menu()->Refill();
    EXPECT_TRUE(empty->Menu()->actions().isEmpty());

    // A right click on the shortcut searches for its folder.
    m_posts.searches = 0;
    // A right click opens the TAGBAR menu on a button, but on a folder shortcut it is a search.
    QTest::mouseClick(Widget(shortcut), Qt::RightButton);
    EXPECT_EQ(m_frame->GetFindBox()->GetText(), folder);
    DeliverPosted();
    EXPECT_EQ(m_posts.searches, 1);
}

// --- The text menus and the chooser

TEST_F(TagBarFrameTest, TheChooserListsEveryBarAndAddsTheTextToTheChosenOne)
{
    Open("insert into tagbar values(1, 0, 0, 0, '★', '');"
         "insert into tagbar values(2, 0, 1, 3, 'G3', '');"
         "insert into tagbar values(3, 0, 2, 999, 'G999', '');");
    // The header shows the text trimmed and without its line break, and the same cleaned text
    // becomes the title of the new row.
    m_frame->ShowTextMenu("  新しいタグ\n", kFindBoxMenu);
    QMenu* menu = m_frame->GetTextMenu();
    ASSERT_NE(menu, nullptr);
    auto* header = qobject_cast<CSelectTextItem*>(menu->actions().front());
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->Header(), "新しいタグ　を");
    CTagBarAddMenu* chooser = nullptr;
    for (QAction* action : menu->actions()) {
        if (action->menu() != nullptr)
            chooser = qobject_cast<CTagBarAddMenu*>(action->menu());
    }
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(chooser->title().toStdString(), "タグバーに登録(&R)");
    // The entries are made on refilling, so this has to come before they are read.
    chooser->Refill();
    EXPECT_EQ(Captions(chooser), (std::vector<std::string>{"タグバー", "G3", "G999"}));
    auto* item = qobject_cast<CTagBarAddItem*>(chooser->actions()[1]);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->BarId(), 6003);
    EXPECT_EQ(item->objectName().toStdString(), "7001");
    item->trigger();
    // Bar 6003 leads back to the row of group 3, item 2, which becomes the parent. The contents
    // stay empty, so the button will search for its title.
    EXPECT_EQ(Sql(m_library, "select parent_id, title, contents from tagbar where item_id = 4;"), "2|新しいタグ|\n");
    EXPECT_EQ(Captions(Bar(6003)), (std::vector<std::string>{"新しいタグ"}));
    CloseTextMenu();

    // A bar reloaded away while the menu was open adds nothing.
    m_frame->ShowTextMenu("later", kFindBoxMenu);
    for (QAction* action : m_frame->GetTextMenu()->actions()) {
        if (auto* found = qobject_cast<CTagBarAddMenu*>(action->menu()))
            chooser = found;
    }
    chooser->Refill();
    // Third in the list, so G999. The entry belongs to the open text menu and not to the bars, so
    // the pointer stays valid across the reload; only the bar it names is gone.
    auto* stale = qobject_cast<CTagBarAddItem*>(chooser->actions()[2]);
    Sql(m_library, "delete from tagbar where item_id = 3;");
    m_frame->ReloadCommandBars();
    stale->trigger();
    EXPECT_EQ(Sql(m_library, "select count(*) from tagbar where title = 'later';"), "0\n");
    CloseTextMenu();
}

TEST_F(TagBarFrameTest, ATextOfBlanksAndLineBreaksOpensNoMenu)
{
    Open();
    // A marker: a text that is blank after cleaning must leave the previous menu text alone.
    m_frame->m_strMenuText = "before";
    m_frame->ShowTextMenu(" \n \r\n ", kTextRangeMenu);
    EXPECT_EQ(m_frame->GetTextMenu(), nullptr);
    EXPECT_EQ(m_frame->m_strMenuText, "before");

    m_frame->ShowTextMenu("two\nwords", kTextRangeMenu);
    ASSERT_NE(m_frame->GetTextMenu(), nullptr);
    EXPECT_EQ(qobject_cast<CSelectTextItem*>(m_frame->GetTextMenu()->actions().front())->Header(), "twowords　を");
    // Only the header is cleaned. The commands work with the text as it was passed, line break
    // included.
    EXPECT_EQ(m_frame->m_strMenuText, "two\nwords");
    std::vector<std::string> items;
    // Entries without an object name, such as the header at the front, appear as empty strings.
    for (QAction* action : m_frame->GetTextMenu()->actions())
        items.push_back(action->isSeparator() ? "-" : action->objectName().toStdString());
    EXPECT_EQ(items, (std::vector<std::string>{"", "32852", "-", "32943", "32944", "32950", "-", "32862", "32953", "-", ""}));
    CloseTextMenu();
}

// The find box's context menu is the FINDBOX text menu for its text; an empty
// box keeps the edit's own menu.
TEST_F(TagBarFrameTest, TheFindBoxContextMenuIsTheFindBoxTextMenu)
{
    Open();
    CFindBox* box = m_frame->GetFindBox();
    QLineEdit* edit = box->lineEdit();
    box->SetFindText("  犬  ");
    // The event needs the global position as well, and it is sent through the application so that
    // event filters on the edit see it too.
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), edit->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(edit, &event);
    QMenu* menu = m_frame->GetTextMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(qobject_cast<CSelectTextItem*>(menu->actions().front())->Header(), "犬　を");
    // Trimmed already, although ShowTextMenu() keeps the text it is given: the blanks are removed
    // on the way from the box.
    EXPECT_EQ(m_frame->m_strMenuText, "犬");
    ASSERT_NE(MenuItem(32869), nullptr);
    EXPECT_TRUE(MenuItem(32869)->isEnabled());
    MenuItem(32869)->trigger();
    ASSERT_EQ(m_hints.hints.size(), 1u);
    EXPECT_EQ(m_hints.hints[0], (std::pair<int, HintObject>{1, std::string("犬")}));
    CloseTextMenu();
}

// The find box's icon registers its text as a new button on the chosen bar.
TEST_F(TagBarFrameTest, TheFindBoxIconRegistersItsTextAsAButton)
{
    Open("insert into tagbar values(1, 0, 0, 2, 'G2', '');");
    ScriptedTagDialogs dialogs;
    dialogs.group = 2;
    dialogs.title = "東京 ";
    dialogs.contents = "";
    CFindBox* box = m_frame->GetFindBox();
    // The icon stays enabled with an empty box; it is the handler that declines to open the
    // dialog.
    ASSERT_TRUE(box->GetIconAction()->isEnabled());
    box->GetIconAction()->trigger();
    EXPECT_TRUE(dialogs.asked.empty());   // an empty box opens nothing

    box->SetFindText("  東京  ");
    box->GetIconAction()->trigger();
    ASSERT_EQ(dialogs.asked.size(), 1u);
    // 0 marks a new button rather than an edit. The dialog starts with the trimmed text of the box
    // as title.
    EXPECT_EQ(dialogs.asked[0].editBarId, 0);
    EXPECT_EQ(dialogs.asked[0].title, "東京");
    EXPECT_EQ(dialogs.asked[0].contents, "");
    // The group chosen in the dialog decides the parent: group 2 is row 1. The title returned as
    // "東京 " is trimmed again before it is stored.
    EXPECT_EQ(Sql(m_library, "select parent_id, title from tagbar where item_id = 2;"), "1|東京\n");
    EXPECT_EQ(Captions(Bar(6002)), (std::vector<std::string>{"東京"}));
}

}  // namespace
