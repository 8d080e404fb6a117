// The main frame with a real library: its bars, panes and menus, the command
// routing, the hand-over records it receives and its layout rows, read back
// with the sqlite3 program.
#include "app/frame/BlobText.h"
#include "app/findbar/FindBox.h"
#include "app/findbar/OrderCombo.h"
#include "app/frame/IconRegistry.h"
#include "app/frame/MainFrame.h"
#include "app/keys/KeyMap.h"
#include "app/keys/KeyText.h"
#include "app/librarydialogs/DlgDBCreate.h"
#include "platform/PostMessage.h"
#include "platform/PostedMessage.h"
#include "platform/VirtualKeys.h"
#include "skinhost/mainview/MainView.h"
#include "tests/library/HintRecorder.h"
#include "tests/library/LibraryFixture.h"
#include "tests/library/LogCapture.h"

#include <QApplication>
#include <QDockWidget>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QDeadlineTimer>
#include <QWindow>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

namespace {

// Records the messages posted to the frame before it handles them.
class PostRecorder : public QObject {
public:
    // Returns false so that the frame still handles each message. The type check comes first
    // because the static cast is valid for posted messages only.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == PostedMessage::Type()) {
            auto* m = static_cast<PostedMessage*>(event);
            posted.push_back({m->Message(), m->WParam(), m->LParam()});
        }
        return false;
    }
    // Holds copies of the values, since Qt deletes a posted event once it is delivered.
    struct Posted {
        unsigned message;
        std::uintptr_t wParam;
        std::intptr_t lParam;
    };
    std::vector<Posted> posted;
};

class MainFrameTest : public LibraryFixture {
protected:
    // The library has to exist before the document opens it, and the document is open before the
    // frame gets it.
    MainFrameTest()
    {
        m_library = m_tmp.file("lib.qz");
        MakeLibrary(m_library);
        MakeDoc();
        EXPECT_TRUE(m_doc->OnOpenDocument(m_library));
        m_frame = std::make_unique<CMainFrame>();
        m_frame->SetDocument(m_doc.get());
        // The recorder sees the events of this frame only. A test that replaces m_frame has to
        // install it again if it wants the messages.
        m_frame->installEventFilter(&m_posts);
    }
    // The frame goes first because it works on the fixture's document. The key map is global, so
    // it is cleared here to keep one test's bindings out of the next.
    ~MainFrameTest() override
    {
        m_frame.reset();
        g_keyMap.reset();
    }

    // Returns one "attr=value" line per row, sorted by attr so that the text can be compared
    // whole. The pattern goes into the SQL as it is: % and _ act as wildcards and a quote would
    // end the string.
    std::string Rows(const std::string& pattern)
    {
        return Sql(m_library, "select attr || '=' || value from system where attr like '" + pattern +
                                  "' order by attr");
    }
    // Handling one event can post another, so several rounds are run rather than one.
    static void Settle()
    {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }

    std::string m_library;
    std::unique_ptr<CMainFrame> m_frame;
    PostRecorder m_posts;
};

TEST_F(MainFrameTest, HasItsBarsPanesDocksAndTitle)
{
    const std::pair<int, const char*> bars[] = {{405, "検索バー"}, {404, "並びバー"}, {6000, "タグバー"}};
    for (const auto& [id, title] : bars) {
        QToolBar* bar = m_frame->GetCommandBar(id);
        ASSERT_NE(bar, nullptr) << id;
        EXPECT_EQ(bar->windowTitle().toStdString(), title);
    }
    EXPECT_NE(m_frame->GetCommandBar(6000)->findChild<QLabel*>(), nullptr);
    EXPECT_EQ(m_frame->GetCommandBar(6000)->findChild<QLabel*>()->text(), "タグ：");

    // Each row's position is the index that GetStatusPane takes, while its first text is the
    // pane's id, kept as the object name. Index 5, for example, is the progress bar with id 106.
    const std::pair<const char*, const char*> panes[] = {
        {"0", "情報"},          {"108", "監視フォルダチェック待ち"}, {"107", "サムネイル作成待ち"},
        {"109", "コピー、移動待ち"}, {"110", "ダウンロード待ち"},     {"106", "プログレスバー"},
        {"113", "スクロール位置"}};
    for (int i = 0; i < 7; ++i) {
        QWidget* pane = m_frame->GetStatusPane(i);
        ASSERT_NE(pane, nullptr);
        EXPECT_EQ(pane->objectName().toStdString(), panes[i].first);
        EXPECT_EQ(pane->toolTip().toStdString(), panes[i].second);
    }
    EXPECT_NE(qobject_cast<QProgressBar*>(m_frame->GetStatusPane(5)), nullptr);
    EXPECT_NE(qobject_cast<QToolButton*>(m_frame->GetStatusPane(6)), nullptr);
    m_frame->SetStatusPaneText(6, "1-20%");
    m_frame->SetStatusPaneText(2, "3");
    EXPECT_EQ(m_frame->GetStatusPaneText(6), "1-20%");
    EXPECT_EQ(m_frame->GetStatusPaneText(2), "3");

    m_frame->CreateDockingPanes();
    const std::pair<int, const char*> docks[] = {{103, "実行情報"}, {114, "ダウンロード"}, {115, "エクステンション"}};
    for (const auto& [id, title] : docks) {
        QDockWidget* dock = m_frame->GetPane(id);
        ASSERT_NE(dock, nullptr) << id;
        EXPECT_EQ(dock->windowTitle().toStdString(), title);
        EXPECT_EQ(m_frame->dockWidgetArea(dock), Qt::BottomDockWidgetArea);
    }
    // Qt lists the other docks in the same tab group, so two means that all three are together.
    EXPECT_EQ(m_frame->tabifiedDockWidgets(m_frame->GetPane(103)).size(), 2);
    // Made once: a second call adds nothing.
    m_frame->CreateDockingPanes();
    EXPECT_EQ(m_frame->findChildren<QDockWidget*>().size(), 3);

    // The title takes the file name without its folder.
    m_frame->UpdateTitle();
    EXPECT_EQ(m_frame->windowTitle(), "lib.qz - Quazel");

    QStringList menus;
    for (QAction* action : m_frame->menuBar()->actions())
        menus << action->text();
    EXPECT_EQ(menus.join(","), "ファイル(&F),表示(&V),メディア(&M),スタイル(&Y),スキン(&S),エクステンション(&E),"
                               "ツール(&T),ヘルプ(&H)");
}

// The first start: no saved layout, so the run log is the bottom tab in front
// at a usable height; the bars and the status panes take the icons of the
// desktop's theme (here the free fallback theme the program installs).
TEST_F(MainFrameTest, AFirstStartShowsTheRunLogInFrontWithHeightAndThemeIcons)
{
    CIconRegistry::UseFallbackTheme();
    // The fixture's frame was built before the fallback theme was set, so a new one replaces it.
    // The new frame does not have the message recorder.
    m_frame = std::make_unique<CMainFrame>();
    m_frame->SetDocument(m_doc.get());
    m_frame->CreateDockingPanes();
    m_frame->show();
    // Exposure comes from the window system at its own time. The loop handles events until then,
    // but gives up after 20 seconds instead of hanging.
    QDeadlineTimer deadline(20000);
    while (!m_frame->windowHandle()->isExposed() && !deadline.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(m_frame->windowHandle()->isExposed());
    Settle();
    QDockWidget* log = m_frame->GetPane(103);
    // A dock behind another tab has an empty visible region, which tells the front tab from the
    // two it covers.
    EXPECT_FALSE(log->visibleRegion().isEmpty());
    EXPECT_TRUE(m_frame->GetPane(114)->visibleRegion().isEmpty());
    EXPECT_TRUE(m_frame->GetPane(115)->visibleRegion().isEmpty());
    EXPECT_GE(log->height(), 150);

    const std::pair<unsigned, const char*> themed[] = {
        {409, "go-previous"}, {410, "go-next"}, {407, "edit-clear"}, {403, "edit-find"},
        {57601, "document-open"}, {57600, "document-new"}, {32780, "media-playback-start"}, {32801, "preferences-system"},
        {201, "folder"}, {203, "image-x-generic"}};
    for (const auto& [command, name] : themed) {
        // QIcon has a name only when it comes from a theme. The pixmap check adds that the theme
        // really holds a picture of that name.
        const QIcon icon = m_frame->Icons().Get(command);
        EXPECT_EQ(icon.name().toStdString(), name) << command;
        EXPECT_FALSE(icon.pixmap(16, 16).isNull()) << command;
    }
    // The find bar's buttons show them.
    QToolBar* findBar = m_frame->GetCommandBar(405);
    QStringList shown;
    for (QToolButton* button : findBar->findChildren<QToolButton*>())
        shown << button->icon().name();
    EXPECT_TRUE(shown.contains("go-previous")) << shown.join(",").toStdString();
    EXPECT_TRUE(shown.contains("go-next")) << shown.join(",").toStdString();
    // Looks no theme icon fits stay our own.
    EXPECT_TRUE(m_frame->Icons().Get(133).name().isEmpty());
}

// The movie menu: its items in order, the program submenu, and the point it
// pops up at; drops are refused while off and from the program's own drags.
TEST_F(MainFrameTest, TheMovieMenuListsItsCommandsAndDropsFollowTheSwitch)
{
    QMenu* media = nullptr;
    for (QAction* action : m_frame->menuBar()->actions())
        if (action->text() == "メディア(&M)")
            media = action->menu();
    ASSERT_NE(media, nullptr);
    // Flattens the menu to one text: "-" for a separator, and for a submenu the text of its last
    // entry in brackets, as in "[prg]".
    QStringList items;
    for (QAction* action : media->actions()) {
        if (action->isSeparator())
            items << "-";
        else if (action->menu() != nullptr)
            items << action->text() + "[" + action->menu()->actions().back()->text() + "]";
        else
            items << action->text();
    }
    EXPECT_EQ(items.join(","),
              "プレイヤーで開く(&E),サムネイル位置から開く(&H),プログラムから開く(&O)[prg],-,"
              "タグ編集(&T)...,タグ追加(&A)...,タグ削除(&V)...,タグコピー(&C),タグ貼り付け(&V),スコア＋１(&A),"
              "スコア－１(&S),-,等間隔サムネイル作成(&I),ランダムサムネイル作成(&R),マニュアルサムネイル作成(&U)...,"
              "画像からサムネイル作成(&P)...,-,登録から削除(&D),ファイルをコピー(&C),ファイルを移動(&M),"
              "ファイルを削除(&L),ファイル名前変更(&N)...,-,一つ上のフォルダを開く(&F)...,プロパティ(&P)...");
    // With a view every item is offered.
    auto view = std::make_unique<CMainView>(*m_doc);
    m_frame->SetActiveView(view.get());
    for (unsigned command : {32780u, 32774u, 32775u, 32782u, 32947u}) {
        // Starts false, so the true expected below has to come from the call.
        bool enabled = false;
        EXPECT_TRUE(m_frame->OnUpdateCmdUI(command, enabled)) << command;
        EXPECT_TRUE(enabled) << command;
    }
    // The frame holds a plain pointer to the view, so it is cleared before the view is destroyed.
    m_frame->SetActiveView(nullptr);
    view.reset();
    m_frame->TrackMovieMenu(40, 50);
    ASSERT_TRUE(media->isVisible());
    EXPECT_EQ(media->pos(), QPoint(40, 50));
    // An open popup would take the mouse and keyboard input, so it is closed before the test goes
    // on.
    media->hide();

    QMimeData data;
    data.setUrls({QUrl::fromLocalFile("/data/a.mp4")});
    // The event keeps only a pointer to the data, so the data must outlive it. No drag is running
    // in this program, so it looks like a drop from another one.
    QDropEvent outside(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    EXPECT_TRUE(m_frame->AcceptsDrop(outside));
    m_frame->EnableDrops(false);
    EXPECT_FALSE(m_frame->AcceptsDrop(outside));
    m_frame->EnableDrops(true);
    EXPECT_TRUE(m_frame->AcceptsDrop(outside));
}

TEST_F(MainFrameTest, PanesGetTheirViewsFromTheFactoriesOnce)
{
    int made = 0;
    // Only pane 103 gets a factory. The counter shows how often it runs.
    m_frame->SetPaneViewFactory(103, [&made](CMainFrame& frame) {
        ++made;
        return new QLabel("log", &frame);
    });
    m_frame->CreateDockingPanes();
    ASSERT_NE(m_frame->m_pLogView, nullptr);
    EXPECT_EQ(m_frame->GetPane(103)->widget(), m_frame->m_pLogView);
    // A pane without a factory is still created, but its view pointer stays null.
    EXPECT_EQ(m_frame->m_pDownloadView, nullptr);
    m_frame->GetPane(103)->show();
    // The dock is already there with its view, so this call must not run the factory again.
    m_frame->CreateDockingPanes();
    EXPECT_EQ(made, 1);
}

TEST_F(MainFrameTest, MenusShowTheBoundKeysAndDisableCommandsWithoutHandler)
{
    // The key map has to be filled before the menu signal below, because the item texts then take
    // their keys from it.
    g_keyMap = std::make_unique<CKeyMap>();
    g_keyMap->ResetToDefaults();
    QMenu* view = m_frame->menuBar()->actions()[1]->menu();
    // Emitted by hand in place of opening the menu. This is the moment when texts, enabled states
    // and check marks are brought up to date.
    emit view->aboutToShow();
    EXPECT_EQ(m_frame->GetCommandAction(32884)->text(), "検索内容クリア(&C)\tF5");
    EXPECT_TRUE(m_frame->GetCommandAction(32884)->isEnabled());
    // A command with no key bound gets no tab and key text after its name.
    EXPECT_EQ(m_frame->GetCommandAction(32806)->text(), "検索バー(&K)");
    EXPECT_TRUE(m_frame->GetCommandAction(32806)->isChecked());

    QMenu* file = m_frame->menuBar()->actions()[0]->menu();
    emit file->aboutToShow();
    EXPECT_FALSE(m_frame->GetCommandAction(57607)->isEnabled());   // no view to print
    EXPECT_TRUE(m_frame->GetCommandAction(57665)->isEnabled());
    EXPECT_EQ(m_frame->GetCommandAction(57600)->text(), "新規作成(&N)...\tCtrl+N");
    // The places of the dynamic menus wait hidden.
    EXPECT_FALSE(m_frame->GetCommandAction(32802)->isVisible());
}

TEST_F(MainFrameTest, RoutesCommandsAndDropsViewCommandsWithoutAView)
{
    EXPECT_TRUE(m_frame->OnCmdMsg(32781));   // to the view only: dropped
    EXPECT_FALSE(m_frame->OnCmdMsg(57607));
    // The command toggles the find bar, which is shown at the start, so one call hides it.
    m_frame->OnCmdMsg(32806);
    // The frame itself is not shown, so isVisible would be false in any case. isHidden tells
    // whether the bar was hidden by itself.
    EXPECT_TRUE(m_frame->GetCommandBar(405)->isHidden());
    // Starts true so that a leftover value cannot pass for an answer. The result that counts is
    // the false return, which means that nobody handles the command.
    bool enabled = true;
    EXPECT_FALSE(m_frame->OnUpdateCmdUI(32781, enabled));
}

TEST_F(MainFrameTest, TheRequestSearchPutsTheTextRecordsItAndSearches)
{
    // The line break becomes " OR " in the find box, while the history keeps the text as it was
    // sent. The last newline in the compare is the end of the row in sqlite3's output.
    m_frame->RequestSearch("a\r\nb", true, true);
    EXPECT_EQ(m_frame->GetFindText(), "a OR b");
    EXPECT_EQ(Sql(m_library, "select find_text from history"), "a\r\nb\n");
    // The search is posted as a command and not run inside the call, so it shows up only after the
    // events are handled.
    Settle();
    ASSERT_EQ(m_posts.posted.size(), 1u);
    EXPECT_EQ(m_posts.posted[0].message, WM_COMMAND);
    EXPECT_EQ(m_posts.posted[0].wParam, 32781u);
}

TEST_F(MainFrameTest, ProgressRecordsPostTheirParameters)
{
    struct Case {
        std::uint32_t type;
        const char* text;
        std::uintptr_t range;
        std::intptr_t position;
    };
    // The low 16 bits of the type choose the kind of record. The number in the text is split into
    // its low half (range) and high half (position): -5 gives 0xFFFB and 0xFFFF, and 70000 is
    // 65536 + 4464, so 4464 and 1. Leading spaces and a plus sign are accepted, and text without a
    // number counts as 0.
    const Case cases[] = {
        {10 | (1u << 16), "", 0, 0},
        {11, "  -5", 0xFFFB, 0xFFFF},
        {11, "abc", 0, 0},
        {11, "+70000", 70000 & 0xFFFF, 1},
    };
    for (const Case& c : cases) {
        // Emptied for each case, so that the size check counts this record's message alone.
        m_posts.posted.clear();
        // The text is sent with its closing NUL as part of the data.
        EXPECT_TRUE(m_frame->OnCopyData(c.type, std::string(c.text) + '\0'));
        Settle();
        ASSERT_EQ(m_posts.posted.size(), 1u) << c.text;
        EXPECT_EQ(m_posts.posted[0].message, WM_QZ_PROGRESS);
        EXPECT_EQ(m_posts.posted[0].wParam, c.range) << c.text;
        EXPECT_EQ(m_posts.posted[0].lParam, c.position) << c.text;
    }
}

TEST_F(MainFrameTest, ArgumentRecordsSetTheScriptArguments)
{
    // The upper half of the type is the argument's index, here 3. The length of 9 keeps the bytes
    // after the NUL in the record, which shows that the text is cut at the first NUL.
    m_frame->OnCopyData(20 | (3u << 16), std::string("four\0junk", 9));
    EXPECT_EQ(m_app->m_strArgs[3], "four");
    const auto before = m_app->m_strArgs;
    // Index 9 is refused: the whole array is compared, so a write to any other place would show
    // too.
    m_frame->OnCopyData(20 | (9u << 16), "ten");
    EXPECT_EQ(m_app->m_strArgs, before);
}

TEST_F(MainFrameTest, FindRecordsSearchAndRecord)
{
    // The character takes three bytes in UTF-8, so the length of 4 includes the closing NUL.
    m_frame->OnCopyData(30, std::string("猫\0", 4));
    EXPECT_EQ(m_frame->GetFindText(), "猫");
    EXPECT_EQ(Sql(m_library, "select find_text from history"), "猫\n");
}

TEST_F(MainFrameTest, ScriptRecordsReadTheFileTheyName)
{
    HintRecorder views;
    m_doc->AddView(&views);
    std::filesystem::create_directories(AppDir() + "taglet");
    std::filesystem::create_directories(m_tmp.file("own"));
    // These files tell the lookup rules apart: "plain" exists with and without the ending, and its
    // texts differ, so the result shows which of the two was read.
    m_tmp.write("own/s.js", "alert('own');");
    m_tmp.write("own/plain", "not read");
    m_tmp.write("own/plain.js", "alert('plain');");
    std::filesystem::path taglet = std::filesystem::path(AppDir()) / "taglet";
    {
        // Each stream is a temporary that closes at the end of its statement, so the file is
        // complete before the frame reads it.
        std::ofstream(taglet / "t.js") << "alert('t');";
        std::ofstream(taglet / "bare.js") << "alert('bare');";
    }
    // Opening a pipe for reading waits for a writer. Without a check for a regular file the test
    // would hang here.
    ASSERT_EQ(::mkfifo(m_tmp.file("own/fifo.js").c_str(), 0600), 0);

    struct Case {
        std::string text;
        std::string name;   // "" when nothing is read
        std::string script;
    };
    // A full path is read where it points. If the file is missing, its name is looked up in the
    // taglet folder, and a name without ".js" gets that ending. The reported name is the file name
    // without folder and ending. A pipe, and a relative path that climbs out, give no hint at all.
    const Case cases[] = {
        {m_tmp.file("own/s.js"), "s", "alert('own');"},
        {m_tmp.file("missing/t.js"), "t", "alert('t');"},
        {"bare", "bare", "alert('bare');"},
        {m_tmp.file("own/plain"), "plain", "alert('plain');"},
        {m_tmp.file("own/fifo.js"), "", ""},
        {"../../etc/passwd", "", ""},
    };
    for (const Case& c : cases) {
        views.hints.clear();
        m_frame->OnCopyData(21, c.text + '\0');
        if (c.name.empty()) {
            EXPECT_TRUE(views.hints.empty()) << c.text;
            continue;
        }
        ASSERT_EQ(views.hints.size(), 1u) << c.text;
        // Hint 4 carries the name and the text of the script as a pair.
        EXPECT_EQ(views.hints[0].first, 4);
        const auto& pair = std::get<std::pair<std::string, std::string>>(views.hints[0].second);
        EXPECT_EQ(pair.first, c.name);
        EXPECT_EQ(pair.second, c.script);
    }
    // The recorder lives on this function's stack, so the document has to let go of it before it
    // is destroyed.
    m_doc->RemoveView(&views);
}

TEST_F(MainFrameTest, ALayoutIsSavedAndLoadedPerSkin)
{
    m_doc->m_strSkin = "a";
    m_frame->move(30, 40);
    m_frame->resize(500, 400);
    m_frame->SaveLayout();
    // The rows hold the size with the window frame, which is why frameGeometry and not size is
    // compared.
    const QRect saved = m_frame->frameGeometry();
    EXPECT_EQ(Rows("wnd%"), "wndH:a=" + std::to_string(saved.height()) + "\nwndW:a=" + std::to_string(saved.width()) +
                                "\nwndX:a=30\nwndY:a=40\nwndZoom:a=0\n");
    EXPECT_EQ(Rows("statusbar%"), "statusbar:a=1\n");
    // The sort order and the current skin have no skin in their row name, so all skins share them.
    EXPECT_EQ(Rows("sort"), "sort=0\n");
    EXPECT_EQ(Rows("skin"), "skin=a\n");

    // Another skin keeps its own rows.
    m_doc->m_strSkin = "b";
    m_frame->move(70, 80);
    m_frame->statusBar()->hide();
    m_frame->GetSortBox()->setCurrentIndex(5);
    m_frame->SaveLayout();

    // A second frame has none of the first one's state, so whatever it shows after loading came
    // from the database.
    CMainFrame other;
    other.SetDocument(m_doc.get());
    m_doc->m_strSkin = "a";
    other.LoadLayout();
    EXPECT_EQ(other.frameGeometry().topLeft(), QPoint(30, 40));
    EXPECT_EQ(other.frameGeometry().size(), saved.size());
    EXPECT_FALSE(other.statusBar()->isHidden());
    // Skin "a" was saved with sort 0, but the save for "b" changed the shared row to 5.
    EXPECT_EQ(other.GetSortBox()->currentIndex(), 5);
    // Loading and saving again must not change a row. If the size were read with the frame and set
    // without it, the window would grow on each round.
    const std::string before = Rows("%:a");
    other.SaveLayout();
    EXPECT_EQ(Rows("%:a"), before);

    m_doc->m_strSkin = "b";
    other.LoadLayout();
    EXPECT_EQ(other.frameGeometry().topLeft(), QPoint(70, 80));
    EXPECT_TRUE(other.statusBar()->isHidden());
}

TEST_F(MainFrameTest, MaximisedAndMinimisedWindowsKeepTheirNormalRows)
{
    m_doc->m_strSkin = "s";
    m_frame->show();
    m_frame->showMaximized();
    Settle();
    ASSERT_TRUE(m_frame->isMaximized());
    m_frame->SaveLayout();
    // A maximised window writes its zoom flag but not its position or size, so rows from an
    // earlier normal state would not be overwritten by the full-screen ones.
    EXPECT_EQ(Rows("wnd%"), "wndZoom:s=1\n");

    // Clears the zoom row from the first part, so that any wnd row found below was written while
    // minimised.
    Sql(m_library, "delete from system where attr like 'wnd%'");
    m_frame->showMinimized();
    Settle();
    m_frame->SaveLayout();
    EXPECT_EQ(Rows("wnd%"), "");
    // The rest of the layout is still saved while the window is minimised.
    EXPECT_EQ(Rows("statusbar%"), "statusbar:s=1\n");
}

TEST_F(MainFrameTest, SkinNamesWithQuotesAndPatternsFindOnlyTheirOwnRows)
{
    // Each name holds a character with a meaning in SQL text, in LIKE patterns or in the row name
    // itself. The windows are saved at 10, 20, 30 and 40, so a row read for the wrong skin shows
    // as a wrong position.
    const std::string names[] = {"it's", "100%", "a_b", "x:y"};
    int x = 10;
    for (const std::string& name : names) {
        m_doc->m_strSkin = name;
        m_frame->move(x, x);
        m_frame->SaveLayout();
        x += 10;
    }
    EXPECT_EQ(Sql(m_library, "select value from system where attr = 'wndX:it''s'"), "10\n");
    // Only rows of a skin that ends in ":y" exist for "y": nothing is read.
    m_doc->m_strSkin = "y";
    CMainFrame other;
    other.SetDocument(m_doc.get());
    // A position that no saved row has, so staying there means that nothing was loaded.
    other.move(200, 210);
    other.LoadLayout();
    EXPECT_EQ(other.frameGeometry().topLeft(), QPoint(200, 210));
    x = 10;
    for (const std::string& name : names) {
        m_doc->m_strSkin = name;
        other.LoadLayout();
        EXPECT_EQ(other.frameGeometry().topLeft(), QPoint(x, x)) << name;
        x += 10;
    }
}

TEST_F(MainFrameTest, TheBarRecordComesBackAndForeignBytesAreLeftAlone)
{
    m_doc->m_strSkin = "s";
    m_frame->GetCommandBar(6000)->hide();
    m_frame->SaveLayout();
    // The state of the bars is kept in the sysbin table, apart from the text rows in system.
    EXPECT_EQ(Sql(m_library, "select count(*) from sysbin where attr = 'cmdbar:s'"), "1\n");

    CMainFrame other;
    other.SetDocument(m_doc.get());
    other.ReloadCommandBars();
    EXPECT_TRUE(other.GetCommandBar(6000)->isHidden());
    EXPECT_FALSE(other.GetCommandBar(405)->isHidden());

    // The first value decodes well but holds something that is not a bar state. The second cannot
    // be decoded, since a quote does not occur in encoded text.
    const std::string foreign[] = {EncodeBlobText("XTP command bars state"), std::string("\x27\x01", 2)};
    for (const std::string& value : foreign) {
        m_app->m_db.Open(m_library);
        std::string quoted;
        // Quotes are doubled so that the second value reaches the table unchanged.
        for (char c : value)
            quoted += c == '\'' ? std::string("''") : std::string(1, c);
        m_app->m_db.ExecDML("INSERT OR REPLACE INTO sysbin VALUES('cmdbar:s', '" + quoted + "')");
        CMainFrame third;
        third.SetDocument(m_doc.get());
        third.ReloadCommandBars();
        // The row no longer holds the state with the hidden bar, so a new frame keeps the bar
        // shown as it was built.
        EXPECT_FALSE(third.GetCommandBar(6000)->isHidden());
    }
}

TEST_F(MainFrameTest, StatusAndProgressMessagesReachTheirPanes)
{
    // Idle, and with an empty range, the bar is empty rather than busy.
    EXPECT_GT(m_frame->GetProgressBar()->maximum(), 0);
    EXPECT_EQ(m_frame->GetProgressBar()->value(), 0);
    // With a maximum of 0 Qt would draw a moving busy bar, so an empty range has to be turned into
    // an empty bar.
    m_frame->SetProgress(0, 5);
    EXPECT_GT(m_frame->GetProgressBar()->maximum(), 0);
    EXPECT_EQ(m_frame->GetProgressBar()->value(), 0);
    // The last number is the pane's index. The "%s" must come out unchanged, as the text is not a
    // format string.
    PostMessage(m_frame.get(), WM_QZ_STATUS_TEXT, 0, 3, std::make_unique<std::string>("%s 7"));
    PostMessage(m_frame.get(), WM_QZ_STATUS_TEXT, 0, 1);   // no text: nothing
    // The range is the low half of the first value: 0x10064 gives 0x64, which is 100. The 40 is
    // the position.
    PostMessage(m_frame.get(), WM_QZ_PROGRESS, 0x10064, 40);
    Settle();
    EXPECT_EQ(m_frame->GetStatusPaneText(3), "%s 7");
    EXPECT_EQ(m_frame->GetStatusPaneText(1), "");
    EXPECT_EQ(m_frame->GetProgressBar()->maximum(), 100);
    EXPECT_EQ(m_frame->GetProgressBar()->value(), 40);
    // One of four parts done is 1 * 100 / 4, so 25.
    m_frame->OnDownloadProgress(7, 1, 4);
    Settle();
    EXPECT_EQ(m_frame->GetProgressBar()->value(), 25);
}

// A notice its sender has logged (a failed play) is not logged again, and the
// worker's idle passes, which empty the pane, do not take it away before the
// next report does.
TEST_F(MainFrameTest, ANoticeStaysInTheStatusBarUntilTheNextReport)
{
    LogCapture log;
    // Posts a text, lets the frame handle it and returns what pane 0 shows afterwards.
    const auto post = [this](std::uintptr_t kind, const std::string& text) {
        PostMessage(m_frame.get(), WM_QZ_STATUS_TEXT, kind, 0, std::make_unique<std::string>(text));
        Settle();
        return m_frame->GetStatusPaneText(0);
    };
    EXPECT_EQ(post(kStatusTextNotice, "再生できませんでした: a.mp4"), "再生できませんでした: a.mp4");
    // An empty text normally clears the pane, but not while a notice is there.
    EXPECT_EQ(post(0, ""), "再生できませんでした: a.mp4");
    EXPECT_EQ(post(0, "checking thumbnail"), "checking thumbnail");
    // The ordinary report has replaced the notice, so the empty text clears the pane again.
    EXPECT_EQ(post(0, ""), "");
    std::vector<std::string> logged;
    for (const LogCapture::Line& line : log.Lines()) {
        if (!line.text.empty())
            logged.push_back(line.text);
    }
    // Only the ordinary report is logged by the frame. Empty lines were left out above, so they do
    // not count either way.
    EXPECT_EQ(logged, std::vector<std::string>{"checking thumbnail"});
}

TEST_F(MainFrameTest, TheTrayIconWaitsHiddenWithItsTooltip)
{
    EXPECT_FALSE(m_frame->GetTrayIcon()->isVisible());
    EXPECT_EQ(m_frame->GetTrayIcon()->toolTip().toStdString(),
              "Quazel ver0.7.4.0 β\n------------------\n左クリック：元のサイズに戻す\n右クリック：アプリケーションを閉じる");
    m_frame->SetTrayAnimating(true);
    EXPECT_TRUE(m_frame->IsTrayAnimating());
    m_frame->SetTrayAnimating(false);
    EXPECT_FALSE(m_frame->IsTrayAnimating());
}

std::string Repeat(const std::string& text, int times)
{
    std::string repeated;
    for (int i = 0; i < times; ++i)
        repeated += text;
    return repeated;
}

TEST_F(MainFrameTest, TheNewLibraryNameIsTrimmedAndChecked)
{
    struct Case {
        std::string typed;
        bool ok;
        std::string name;
        const char* message;
    };
    const Case cases[] = {
        {"  ", false, "", "管理ファイルの名前を入れてください"},
        {" my lib ", true, "my lib", nullptr},
        {"a:b", false, "", "ファイル名に使用できない文字が含まれています"},
        // With ".qz" a file name takes at most 255 bytes.
        {std::string(253, 'x'), false, "", "ファイル名が長すぎます"},
        {std::string(252, 'x'), true, std::string(252, 'x'), nullptr},
        // Bytes count, not characters: 85 kana are 255 bytes, 84 are 252.
        {" " + Repeat("あ", 85) + " ", false, "", "ファイル名が長すぎます"},
        {" " + Repeat("あ", 84) + " ", true, Repeat("あ", 84), nullptr},
    };
    for (const Case& c : cases) {
        // The answer has to be ready before the check runs, because the message box opens inside
        // CheckName.
        if (c.message != nullptr)
            m_prompt.Expect(c.message, IDOK);
        // CheckName trims its argument in place, so it gets a copy and the typed text stays for
        // the failure message.
        std::string name = c.typed;
        EXPECT_EQ(CDlgDBCreate::CheckName(name), c.ok) << c.typed;
        if (c.ok) {
            EXPECT_EQ(name, c.name);
        }
    }
}

TEST_F(MainFrameTest, TheNewLibraryNameDialogStartsWithItsProposalSelected)
{
    CDlgDBCreate dialog;
    dialog.m_strName = "proposal";
    QString selected;
    // exec does not return until the dialog closes, so the look inside is queued first and runs
    // once the dialog's event loop starts.
    QTimer::singleShot(0, &dialog, [&] {
        if (auto* edit = dialog.findChild<QLineEdit*>())
            selected = edit->selectedText();
        // Called even when no edit field is found. Otherwise exec would wait forever instead of
        // letting the checks below fail.
        dialog.reject();
    });
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    EXPECT_EQ(selected, QStringLiteral("proposal"));
}

TEST(KeyValue, ShiftOneIsTheDigitKeyWithShift)
{
    std::string script;
    unsigned command = 0;
    CKeyMap map;
    map.Set(ParseKeyText("+1"), 0, "t", "s();");
    // Qt reports Shift+1 as the exclamation mark on common layouts. The conversion has to lead
    // back to the digit key, or a binding written as "+1" would not be found.
    const std::uint32_t key = VirtualKeyFromQtKey(Qt::Key_Exclam, false) | kKeyShift;
    EXPECT_TRUE(map.Find(key, script, command));
    EXPECT_EQ(script, "s();");
}

TEST(BlobText, RoundTripsEveryByteWithoutNulOrQuote)
{
    // Holds every byte value once, including the NUL and the quote that the encoded text must not
    // contain.
    std::string all;
    for (int i = 0; i < 256; ++i)
        all += static_cast<char>(i);
    const std::string inputs[] = {all, std::string(40, '\x27'), std::string(), std::string(3, '\0') + "ab"};
    for (const std::string& input : inputs) {
        const std::string text = EncodeBlobText(input);
        EXPECT_EQ(text.find('\0'), std::string::npos);
        EXPECT_EQ(text.find('\x27'), std::string::npos);
        std::string back;
        std::string error;
        ASSERT_TRUE(DecodeBlobText(text, back, error));
        EXPECT_EQ(back, input);
    }
    EXPECT_EQ(EncodeBlobText(std::string(40, '\x27')).size(), 41u);   // an offset avoids every escape
    // Explicit lengths are given for the binary cases. The last literal is split because the "a"
    // would otherwise be read as another hex digit of the escape before it.
    for (const std::string& bad : {std::string(), std::string("\x05\x01", 2), std::string("\x05\x01\x09", 3),
                                  std::string("\x27", 1), std::string("\x05" "a'b", 4)}) {
        std::string back = "kept";
        std::string error;
        EXPECT_FALSE(DecodeBlobText(bad, back, error));
        EXPECT_EQ(error, "Cannot decode binary");
        // A failed decode leaves the output as it was, so callers can keep a default in it.
        EXPECT_EQ(back, "kept");
    }
}

TEST(DownloadPercent, IsTruncatedAndSafeForAnEmptyTotal)
{
    // An unknown total of 0 gives 0 percent instead of a division by zero.
    EXPECT_EQ(DownloadPercent(5, 0), 0);
    EXPECT_EQ(DownloadPercent(1, 3), 33);
    EXPECT_EQ(DownloadPercent(2, 3), 66);
    EXPECT_EQ(DownloadPercent(3, 3), 100);
    // Both numbers are beyond 32 bits, so the whole calculation has to be done in 64 bits.
    EXPECT_EQ(DownloadPercent(5'000'000'000LL, 10'000'000'000LL), 50);
}

TEST_F(MainFrameTest, AnswersTheViewWithTheKeyCommandTable)
{
    // Called through the interface, the way a view reaches its frame.
    IViewFrame& frame = *m_frame;
    EXPECT_EQ(frame.CommandForKeyId(902), 32772u);
    EXPECT_EQ(frame.CommandForKeyId(313), 32902u);
    // An id that is not in the table gives 0, which stands for no command.
    EXPECT_EQ(frame.CommandForKeyId(5), 0u);
    EXPECT_EQ(frame.CommandForKeyId(0), 0u);
}

}  // namespace
