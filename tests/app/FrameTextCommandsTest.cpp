// The frame's text commands on a real library: the search, the three ways of
// adding the text to the find box, the web search with its form encoding (held
// against python3's own encoder), and hiding the window behind the tray icon.
#include "app/findbar/FindBox.h"
#include "app/findbar/ResultText.h"
#include "app/frame/MainFrame.h"
#include "app/frame/UrlFormEncode.h"
#include "app/keys/KeyMap.h"
#include "app/shell/QuazelShell.h"
#include "shared/ConsoleOut.h"
#include "shared/StreamOut.h"
#include "skinhost/mainview/MainView.h"
#include "tests/app/ShellTeardown.h"
#include "tests/library/LibraryFixture.h"
#include "tests/library/UrlCatcher.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/PageScript.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/WaitWithEvents.h"

#include <QApplication>
#include <QSystemTrayIcon>
#include <QTest>

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

namespace {

// Encodes the 256 byte values in one string and compares the result with python's. Two fixed texts
// show the rules by example, and the empty text stays empty.
TEST(UrlFormEncode, EveryByteEncodesAsPythonsQuotePlusWithLowerCaseHex)
{
    std::string all;
    // The counter is an int because a char could not reach 256, and the loop would not end.
    for (int c = 0; c < 256; ++c)
        all += static_cast<char>(c);
    // Python gets bytes and not text, so values from 0x80 up are encoded one by one. The
    // characters in `safe` are those UrlFormEncode leaves as they are.
    const ChildResult python = RunChild(
        {"/usr/bin/env", "python3", "-c",
         "import sys, urllib.parse; sys.stdout.write(urllib.parse.quote_plus(bytes(range(256)), safe=\"!'()*/:~\"))"});
    ASSERT_EQ(python.exitCode, 0) << python.err;
    std::string expected = python.out;
    // Python writes capital hex digits, UrlFormEncode small ones. A literal '%' comes out as
    // "%25", so each '%' found starts a group and two digits follow it.
    for (std::size_t at = expected.find('%'); at != std::string::npos; at = expected.find('%', at + 1)) {
        expected[at + 1] = static_cast<char>(std::tolower(static_cast<unsigned char>(expected[at + 1])));
        expected[at + 2] = static_cast<char>(std::tolower(static_cast<unsigned char>(expected[at + 2])));
    }
    EXPECT_EQ(UrlFormEncode(all), expected);
    EXPECT_EQ(UrlFormEncode("犬 & ~/"), "%e7%8a%ac+%26+~/");
    EXPECT_EQ(UrlFormEncode(""), "");
}

// Runs a real main frame on an open library, without starting the whole program. The close handler
// counts its calls in m_closed, so a request to close can be checked while the test goes on.
class FrameTextCommandsTest : public LibraryFixture {
protected:
    FrameTextCommandsTest()
    {
        m_library = m_tmp.file("lib.qz");
        MakeLibrary(m_library);
        MakeDoc();
        // EXPECT and not ASSERT, because gtest's ASSERT macros return from the function and can't
        // be used in a constructor.
        EXPECT_TRUE(m_doc->OnOpenDocument(m_library));
        m_frame = std::make_unique<CMainFrame>();
        m_frame->SetDocument(m_doc.get());
        m_frame->SetCloseHandler([this] { ++m_closed; });
    }
    ~FrameTextCommandsTest() override
    {
        // The frame was given the document's plain pointer, so it has to go before the base
        // fixture releases the document.
        m_frame.reset();
        DeliverPosted();
    }
    // Handling one event can post others, as a change of window state does, so the queue is worked
    // through several times.
    static void Settle()
    {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }

    std::string m_library;
    std::unique_ptr<CMainFrame> m_frame;
    int m_closed = 0;
};

// 32943 joins with a blank, 32944 with "or", 32950 with a minus sign, and 32852 replaces the text.
// A blank find text counts as empty, so "  " and "dog" give "dog" with nothing in front.
TEST_F(FrameTextCommandsTest, TheAddCommandsJoinTheMenuTextToTheFindText)
{
    struct Case {
        unsigned command;
        const char* find;
        const char* menu;
        const char* result;
    };
    const Case cases[] = {
        {32943, "cat", "dog", "cat dog"},
        {32944, "cat", "dog", "cat or dog"},
        {32950, "cat", "dog", "cat -dog"},
        {32943, "  ", "dog", "dog"},
        {32944, "", "dog", "dog"},
        {32950, " ", "dog", "-dog"},
        // Not quoted: several words become several terms.
        {32950, "cat", "big dog", "cat -big dog"},
        {32852, "cat", "dog", "dog"},
        {32852, "cat", "a\r\nb", "a OR b"},
        // A script is never a search term.
        {32943, "cat", "qz://x", "cat"},
    };
    for (const Case& c : cases) {
        m_frame->SetFindText(c.find);
        m_frame->m_strMenuText = c.menu;
        bool enabled = false;
        ASSERT_TRUE(m_frame->OnUpdateCmdUI(c.command, enabled));
        EXPECT_EQ(enabled, std::string(c.menu).rfind("qz://", 0) != 0) << c.command << " " << c.menu;
        m_frame->OnCmdMsg(c.command);
        EXPECT_EQ(m_frame->GetFindText(), c.result) << c.command << " " << c.find << " " << c.menu;
    }
    // The joined text reaches the history too, as one row although other cases ran after it.
    EXPECT_EQ(Sql(m_library, "select count(*) from history where find_text = 'cat or dog';"), "1\n");
}

TEST_F(FrameTextCommandsTest, TheWebSearchOpensTheEncodedQueryAndNothingForABlankText)
{
    // Set up before the command runs, so that it collects the address that would otherwise be
    // opened.
    UrlCatcher catcher;
    bool enabled = false;
    ASSERT_TRUE(m_frame->OnUpdateCmdUI(32862, enabled));
    EXPECT_TRUE(enabled);
    // The command stays enabled, but a text of blanks and line breaks must open nothing.
    m_frame->m_strMenuText = " \n ";
    m_frame->OnCmdMsg(32862);
    EXPECT_TRUE(catcher.Opened().empty());

    // The outer blanks and the line break are trimmed, the inner blanks become '+', and '&'
    // becomes %26 so that it can't start a new parameter.
    m_frame->m_strMenuText = "  犬 & cat\n";
    m_frame->OnCmdMsg(32862);
    // The address object writes the hexadecimal digits of its percent groups in
    // capitals, which means the same.
    ASSERT_EQ(catcher.EncodedOpened().size(), 1u);
    EXPECT_EQ(catcher.EncodedOpened()[0], "https://www.google.com/search?q=%E7%8A%AC+%26+cat&num=50");
}

TEST_F(FrameTextCommandsTest, MinimisingHidesBehindTheTrayOnlyWithATrayHost)
{
    m_app->WriteProfileInt("Option", "MinTray", 1);
    m_frame->show();
    Settle();

    // No tray host: the window stays where the user can reach it.
    m_frame->SetTrayHostProbe([] { return false; });
    m_frame->showMinimized();
    Settle();
    EXPECT_TRUE(m_frame->isVisible());
    EXPECT_FALSE(m_frame->GetTrayIcon()->isVisible());
    // Back to normal first, so that the next showMinimized is a real change of state for the frame
    // to react to.
    m_frame->showNormal();
    Settle();

    m_frame->SetTrayHostProbe([] { return true; });
    m_frame->showMinimized();
    Settle();
    EXPECT_FALSE(m_frame->isVisible());
    EXPECT_TRUE(m_frame->GetTrayIcon()->isVisible());

    // Emitted by hand in place of a click on the icon. The window comes back, the icon goes, and
    // nothing has asked to close so far.
    emit m_frame->GetTrayIcon()->activated(QSystemTrayIcon::Trigger);
    Settle();
    EXPECT_TRUE(m_frame->isVisible());
    EXPECT_FALSE(m_frame->isMinimized());
    EXPECT_FALSE(m_frame->GetTrayIcon()->isVisible());
    EXPECT_EQ(m_closed, 0);

    // A context click on the icon calls the close handler, once.
    emit m_frame->GetTrayIcon()->activated(QSystemTrayIcon::Context);
    Settle();
    EXPECT_EQ(m_closed, 1);
}

TEST_F(FrameTextCommandsTest, WithoutMinTrayAMinimisedWindowStays)
{
    // A tray host is reported as present, so the MinTray option not being set is what keeps the
    // window in place.
    m_frame->SetTrayHostProbe([] { return true; });
    m_frame->show();
    m_frame->showMinimized();
    Settle();
    EXPECT_TRUE(m_frame->isVisible());
    EXPECT_FALSE(m_frame->GetTrayIcon()->isVisible());
}

// The tag command of the text menus on the started program with the default skin.
class FrameTagCommandTest : public LibraryFixture {
protected:
    // The two environment variables are set in the initialisers, before the shell exists, so the
    // started program keeps its runtime and data files in the test's own directory.
    FrameTagCommandTest()
        : m_runtime("XDG_RUNTIME_DIR", m_tmp.file("run")), m_data("XDG_DATA_HOME", m_tmp.file("data"))
    {
        std::filesystem::create_directories(m_tmp.file("run"));
        std::filesystem::create_directories(m_tmp.file("data"));
        m_library = m_tmp.file("tags.qz");
        std::string sql;
        for (int id = 1; id <= 4; ++id) {
            const std::string path = m_tmp.file("m" + std::to_string(id) + ".mp4");
            // The movie paths lead to real files, though these hold just the id and no video.
            std::ofstream(path) << id;
            sql += "insert into movie(movie_id, movie_name, movie_path, last_date, file_date, regist_date, tag) values(" +
                   std::to_string(id) + ", 'm" + std::to_string(id) + ".mp4', '" + path +
                   "', '2021-01-01 00:00:00', '2021-01-01 00:00:00', '2021-01-01 00:00:00', '');";
        }
        MakeLibrary(m_library, sql);
        g_keyMap = std::make_unique<CKeyMap>();
    }
    ~FrameTagCommandTest() override
    {
        // Ends the program in the destructor's body, while the environment variables still point
        // into the test's directory.
        EndStartedShell(m_shell, *m_app, m_host);
    }

    ScopedEnv m_runtime;
    ScopedEnv m_data;
    std::string m_library;
    std::unique_ptr<CQuazelShell> m_shell;
};

TEST_F(FrameTagCommandTest, TaggingThreeSelectedMoviesStoresTheTagAndTellsThePageThrice)
{
    m_shell = std::make_unique<CQuazelShell>();
    ASSERT_TRUE(m_shell->InitInstance({m_library}));
    CMainFrame* frame = m_shell->GetFrame();
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
    CMainView* view = frame->GetActiveView();
    ASSERT_NE(view, nullptr);
    // The label reads 4 of 4 once the list is loaded; before that there may be no movies in the
    // page to select.
    ASSERT_TRUE(WaitWithEvents([&] { return frame->GetResultText()->GetText() == "  4 / 4  "; }));
    bool counted = false;
    // Wraps the page's own handler: it counts the call and then passes it on, so the page behaves
    // as before. runJavaScript returns at once, so `counted` tells when the wrapper is in place.
    view->page()->runJavaScript("window.tagEvents = 0; var shown = qz.onModifyTags;"
                                "qz.onModifyTags = function (id, tags) { ++window.tagEvents; shown(id, tags); };",
                                [&counted](const QVariant&) { counted = true; });
    ASSERT_TRUE(WaitWithEvents([&] { return counted; }));

    view->m_bMultiSelect = true;
    // Movie 3 is left out on purpose, to show that the tag goes to the selected movies alone.
    for (int id : {1, 2, 4})
        view->SetSelected(id, true);
    frame->m_strMenuText = "犬";
    frame->OnCmdMsg(32869);
    // The tag is stored between line breaks, CR LF before and after it. The query turns each pair
    // into '/' so that the rows can be compared as plain lines.
    EXPECT_EQ(Sql(m_library, "select movie_id, replace(tag, char(13, 10), '/') from movie;"),
              "1|/犬/\n2|/犬/\n3|\n4|/犬/\n");
    int events = 0;
    // The calls reach the page some time after the command returns, so the counter is polled until
    // it is 3. On a timeout the last count seen is printed.
    EXPECT_TRUE(WaitWithEvents([&] {
        events = EvalInPage(*view->page(), "window.tagEvents").toInt();
        return events == 3;
    })) << events;
}

}  // namespace
