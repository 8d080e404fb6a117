// The extension pane in the started program with the default skin: a
// recording extension page hears its start, the debounced update notices,
// the main view's change events and the page's end; its requests run as side
// requests (read back with sqlite3); a page of a negative version is told once
// and stays unscripted, and a page that is not local gets no start at all.
#include "app/keys/KeyMap.h"
#include "app/findbar/ResultText.h"
#include "app/frame/MainFrame.h"
#include "app/shell/QuazelShell.h"
#include "library/jobs/ThumbJob.h"
#include "platform/Messages.h"
#include "platform/PostMessage.h"
#include "shared/ConsoleOut.h"
#include "shared/StreamOut.h"
#include "skinhost/mainview/MainView.h"
#include "skinhost/panes/SubView.h"
#include "tests/app/ShellTeardown.h"
#include "tests/library/LibraryFixture.h"
#include "tests/skinhost/LoopbackServer.h"
#include "tests/support/PageScript.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/WaitWithEvents.h"

#include <QApplication>
#include <QDockWidget>
#include <QTest>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace {

namespace fs = std::filesystem;

// An extension page that writes down every event it hears.
std::string RecordingPage(const std::string& config)
{
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><script src=\"../qzlib.js\"></script><script>\n"
           "window.events = [];\n"
           "['onSkinEnter', 'onSkinLeave', 'onExtensionUpdated', 'onModifyScore', 'onUpdateThum'].forEach("
           "function (n) { qz[n] = function () { window.events.push(n + (arguments.length ? ':' + "
           "Array.prototype.join.call(arguments, ',') : '')); }; });\n"
           "</script></head><body><div id=\"config\">" +
           config + "</div></body></html>";
}

class ExtensionPaneTest : public LibraryFixture {
protected:
    ExtensionPaneTest()
        : m_runtime("XDG_RUNTIME_DIR", m_tmp.file("run")), m_data("XDG_DATA_HOME", m_tmp.file("data"))
    {
        fs::create_directories(m_tmp.file("run"));
        fs::create_directories(m_tmp.file("data"));
        m_library = m_tmp.file("pane.qz");
        const std::string movie = m_tmp.file("one.mp4");
        std::ofstream(movie) << "x";
        MakeLibrary(m_library,
                    "insert into movie(movie_id, movie_name, movie_path, last_date, file_date, regist_date, score) "
                    "values(1, 'one.mp4', '" + movie + "', '2021-01-01 00:00:00', '2021-01-01 00:00:00', "
                    "'2021-01-01 00:00:00', 0);");
        g_keyMap = std::make_unique<CKeyMap>();
    }
    ~ExtensionPaneTest() override
    {
        EndStartedShell(m_shell, *m_app, m_host);
    }

    void Page(const std::string& name, const std::string& html)
    {
        fs::create_directories(AppDir() + "skin/#" + name);
        std::ofstream(AppDir() + "skin/#" + name + "/" + name + ".htm") << html;
    }

    // Starts the program on the extension and shows its pane. The pane stays
    // closed until the main view's start has ended (with `paneStarts`, its own
    // page's start too): a closed pane drops the notices of both starts, so
    // that once shown it hears the one notice of being shown.
    void Start(const std::string& extension, bool paneStarts = false)
    {
        m_app->WriteProfileString("System", "ExtensionName", extension);
        m_shell = std::make_unique<CQuazelShell>();
        ASSERT_TRUE(m_shell->InitInstance({m_library}));
        m_frame = m_shell->GetFrame();
        m_frame->GetPane(115)->close();
        m_frame->resize(900, 700);
        m_frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_frame));
        m_view = m_frame->GetActiveView();
        m_pane = qobject_cast<CSubView*>(m_frame->m_pExtensionView);
        ASSERT_NE(m_pane, nullptr);
        // The main view's start ends with the focus on its first movie, whose
        // notice is posted by then.
        ASSERT_TRUE(WaitWithEvents([&] { return m_view->HasFinishedStart(); }));
        if (paneStarts) {
            ASSERT_TRUE(WaitWithEvents([&] { return m_pane->IsScriptEnabled(); }));
        }
        DeliverPosted();
        ShowPane();
    }
    void ShowPane()
    {
        QDockWidget* pane = m_frame->GetPane(115);
        pane->show();
        pane->raise();
        QApplication::processEvents();
    }

    QVariant Eval(const std::string& script) { return EvalInPage(*m_pane->page(), script); }
    std::string Events() { return Eval("window.events ? window.events.join('|') : 'none'").toString().toStdString(); }
    int Updates()
    {
        const std::string events = Events();
        int count = 0;
        for (std::size_t at = events.find("onExtensionUpdated"); at != std::string::npos;
             at = events.find("onExtensionUpdated", at + 1))
            ++count;
        return count;
    }
    // Until the page has heard `count` update events; a pending wait is ended
    // at once rather than waited for.
    bool WaitUpdates(int count)
    {
        return WaitWithEvents([&] {
            if (m_pane->IsUpdatePending())
                m_pane->FireUpdateTimer();
            return Updates() == count;
        });
    }

    ScopedEnv m_runtime;
    ScopedEnv m_data;
    std::string m_library;
    std::unique_ptr<CQuazelShell> m_shell;
    CMainFrame* m_frame = nullptr;
    CMainView* m_view = nullptr;
    CSubView* m_pane = nullptr;
};

TEST_F(ExtensionPaneTest, ThePageHearsItsStartTheDebouncedNoticesAndItsEnd)
{
    Page("rec", RecordingPage("SKIN-VERSION : 2;THUM-WIDTH:160"));
    Start("rec", true);
    ASSERT_TRUE(WaitWithEvents([&] { return Events().starts_with("onSkinEnter"); })) << Events();
    EXPECT_TRUE(m_pane->IsScriptEnabled());
    EXPECT_EQ(m_pane->m_thumbWidth, 160);
    ASSERT_TRUE(WaitUpdates(1)) << Events();
    EXPECT_EQ(Events(), "onSkinEnter|onExtensionUpdated");

    // Five focus changes give one event.
    for (int i = 0; i < 5; ++i)
        m_view->SetFocusItem(1, false, false, false, true);
    DeliverPosted();
    EXPECT_TRUE(m_pane->IsUpdatePending());
    ASSERT_TRUE(WaitUpdates(2)) << Events();
    DeliverPosted();
    EXPECT_FALSE(m_pane->IsUpdatePending());

    // A notice for the closed pane is dropped; showing it catches up.
    m_frame->GetPane(115)->close();
    QApplication::processEvents();
    PostMessage(m_pane, WM_QZ_EXTENSION_NOTIFY, 0, 0);
    DeliverPosted();
    EXPECT_FALSE(m_pane->IsUpdatePending());
    ShowPane();
    DeliverPosted();
    EXPECT_TRUE(m_pane->IsUpdatePending());
    ASSERT_TRUE(WaitUpdates(3)) << Events();

    m_shell->GetDoc()->UpdateAllViews(10, HintObject{});
    EXPECT_TRUE(WaitWithEvents([&] { return Events().ends_with("|onSkinLeave"); })) << Events();
}

TEST_F(ExtensionPaneTest, ThePagesRequestsAreSideRequests)
{
    Page("rec", RecordingPage("skin-version:1"));
    Page("rec2", RecordingPage("skin-version:1") + "<!-- the second -->");
    Start("rec");
    ASSERT_TRUE(WaitWithEvents([&] { return Events().starts_with("onSkinEnter"); })) << Events();

    Eval("window.external.execCmd('writeProfile?key=color&value=red')");
    EXPECT_EQ(Sql(m_library, "select '[' || skin || ']' || value from profile where key = 'color';"), "[]red\n");

    // The main view's change events reach the pane too.
    Eval("window.external.execCmd('addScore?mv=1&add=2')");
    EXPECT_TRUE(WaitWithEvents([&] { return Events().find("onModifyScore:1,2") != std::string::npos; })) << Events();

    Eval("window.external.execCmd('thumSetting?w=200&h=150&c=2')");
    EXPECT_EQ(m_pane->m_thumbColumns, 0);   // a key missing: nothing
    Eval("window.external.execCmd('thumSetting?w=200&h=150&c=2&r=4')");
    EXPECT_EQ(m_pane->m_thumbColumns, 2);
    EXPECT_EQ(m_pane->m_thumbRows, 4);

    Eval("window.external.execCmd('changeExtension?name=rec2')");
    EXPECT_TRUE(WaitWithEvents([&] { return m_pane->url().toString().endsWith("rec2.htm"); })) << m_pane->url().toString().toStdString();
    EXPECT_EQ(m_shell->GetDoc()->m_strExtension, "rec2");
}

TEST_F(ExtensionPaneTest, SheetsAndFilesThePaneAsksForStayWithThePane)
{
    Page("rec", RecordingPage("skin-version:1"));
    Start("rec");
    ASSERT_TRUE(WaitWithEvents([&] { return Events().starts_with("onSkinEnter"); })) << Events();
    CQuazelDoc* doc = m_shell->GetDoc();
    // The test plays the worker: the job is taken off the queue as queued.
    doc->StopWorker();
    EXPECT_EQ(Eval("window.external.execCmd('makeThum?elem=sheet&mv=1&w=0&h=0&c=0&r=0&random=0&exist=0')")
                  .toString()
                  .toStdString(),
              "0");
    ThumbJob job;
    {
        std::lock_guard lock(doc->m_queueLock);
        ASSERT_EQ(doc->m_thumbQueue.size(), 1u);
        job = doc->m_thumbQueue.front();
        doc->m_thumbQueue.clear();
    }
    EXPECT_EQ(job.m_pRequester.data(), m_pane);
    EXPECT_EQ(job.m_strElementId, "sheet");
    job.m_strResultPath = m_tmp.file("sheet.jpg");
    PostMessage(job.m_pRequester.data(), WM_QZ_THUMB_DONE, 0, 0, std::make_unique<ThumbJob>(job));
    DeliverPosted();
    EXPECT_TRUE(WaitWithEvents([&] { return Events().find("onUpdateThum:sheet,file://") != std::string::npos; }))
        << Events();

    // The pane's files go to the program's temporary folder.
    Eval("window.external.execCmd('writeFile?name=note.txt&line=hi&truncate=1')");
    EXPECT_TRUE(fs::exists(m_app->GetTempFolder() + "/note.txt")) << m_app->GetTempFolder();
    EXPECT_FALSE(fs::exists(AppDir() + "skin/#rec/note.txt"));
}

TEST_F(ExtensionPaneTest, ANegativeVersionIsToldOnceAndStaysUnscripted)
{
    Page("old", RecordingPage("skin-version:-1;thum-width:90"));
    m_prompt.Expect("エクステンションのバージョンが古いです。\n最新バージョンのエクステンションを入手してください。", 1);
    Start("old");
    ASSERT_TRUE(WaitWithEvents([&] { return m_prompt.Asked().size() == 1; }));
    DeliverPosted();
    EXPECT_FALSE(m_pane->IsScriptEnabled());
    EXPECT_EQ(m_pane->m_thumbWidth, 90);
    if (m_pane->IsUpdatePending())
        m_pane->FireUpdateTimer();
    EXPECT_EQ(Events(), "");
    EXPECT_EQ(m_prompt.Asked().size(), 1u);
}

TEST_F(ExtensionPaneTest, TheExampleExtensionShowsTheFocusedMovie)
{
    Start("DefaultDetail");
    m_view->SetFocusItem(1, false, false, false, true);
    DeliverPosted();
    EXPECT_TRUE(WaitWithEvents([&] {
        if (m_pane->IsUpdatePending())
            m_pane->FireUpdateTimer();
        return Eval("document.getElementById('name').textContent").toString() == "one.mp4";
    }));
    EXPECT_TRUE(m_pane->IsScriptEnabled());
    EXPECT_EQ(m_pane->m_thumbWidth, 160);
}

TEST_F(ExtensionPaneTest, WithoutAnyExtensionPageThePaneStaysEmpty)
{
    fs::remove_all(AppDir() + "skin/#DefaultDetail");
    Start("missing");
    EXPECT_EQ(m_shell->GetDoc()->m_strExtension, "DefaultDetail");
    EXPECT_TRUE(WaitWithEvents([&] { return m_pane->url().isEmpty() || m_pane->url().toString() == "about:blank"; }))
        << m_pane->url().toString().toStdString();
    EXPECT_FALSE(m_pane->IsScriptEnabled());
}

TEST_F(ExtensionPaneTest, ARemotePageGetsNoStart)
{
    Page("rec", RecordingPage("skin-version:1"));
    Start("rec");
    ASSERT_TRUE(WaitWithEvents([&] { return Events().starts_with("onSkinEnter"); })) << Events();
    LoopbackServer server("<html><head><script>window.events = [];"
                          "window.qz = {onSkinEnter: function () { window.events.push('enter'); }};</script></head>"
                          "<body><div id=\"config\">skin-version:1</div></body></html>");
    bool loaded = false;
    QObject::connect(m_pane, &QWebEngineView::loadFinished, m_pane, [&loaded] { loaded = true; });
    m_pane->Navigate(server.Url());
    ASSERT_TRUE(WaitWithEvents([&] { return loaded; }));
    DeliverPosted();
    EXPECT_EQ(m_pane->url().toString().toStdString(), server.Url());
    EXPECT_FALSE(m_pane->IsScriptEnabled());
    EXPECT_FALSE(m_pane->IsUpdatePending());
    EXPECT_EQ(Events(), "");
}

}  // namespace
