// The main view's script-bridge overrides on real pages: the script-access gate,
// the alert and error boxes, the key filter, __qzexec, the find-history steps,
// the frame's routing and the default skin.
#include "tests/skinhost/BridgeFixture.h"

#include "app/frame/MainFrame.h"
#include "library/db/CppSQLite3DB.h"
#include "library/document/QuazelApp.h"
#include "library/document/QuazelDoc.h"
#include "library/search/FileUrl.h"
#include "platform/DatabaseLock.h"
#include "platform/FileChooser.h"
#include "platform/VirtualKeys.h"
#include "skinhost/mainview/MainView.h"
#include "tests/support/ScriptedPrompt.h"
#include "tests/support/TempProgramFolder.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>

namespace {

// Keeps sent and posted commands apart, so a test can tell a command handled within the call from
// one queued for later. The texts set as find text overwrite each other, so only the last one can
// be checked.
class RecordingFrame : public IViewFrame {
public:
    void SendCommand(unsigned id) override { sent.push_back(id); }
    void PostCommand(unsigned id) override { posted.push_back(id); }
    void EnableDrops(bool) override {}
    void SetFindText(const std::string& text) override { findText = text; }
    std::vector<unsigned> sent, posted;
    std::string findText;
};

// A main view whose commands can play (the interpreter comes later) and which
// records what it would have played instead of starting players.
class PlayingView : public CMainView {
public:
    using CMainView::CMainView;
    // One entry for each playback that would have started. The two overrides write different
    // shapes: program index 1, movie 7 and start 0 give "7 1 0" with the movie first, while a
    // program path gives "3 /usr/bin/true".
    std::vector<std::string> plays;
    void PlayWithProgram(int programIndex, int movieId, int startSeconds) override
    {
        plays.push_back(std::to_string(movieId) + " " + std::to_string(programIndex) + " " + std::to_string(startSeconds));
    }
    void PlayMovie(int movieId, const std::string& program) override
    {
        plays.push_back(std::to_string(movieId) + " " + program);
    }
    void OnScriptCommand(const std::string& name, const CmdParams& params, ScriptReply& reply) override
    {
        // "play" goes to ExecMovie with the fixed program 2 and start 30, so "play?id=9" is
        // recorded as "9 2 30" once the page has agreed. A missing id counts as movie 0. Other
        // names take the view's normal path.
        if (name == "play")
            ExecMovie(std::atoi(params.count("id") ? params.at("id").c_str() : "0"), 2, 30);
        else
            CMainView::OnScriptCommand(name, params, reply);
    }
};

// Builds app, document and view in that order and leaves a small page loaded with script access
// on. The page's own listeners push what reaches it into the script array "log", which the tests
// read back with Log().
class MainViewTest : public BridgeTest {
protected:
    void SetUp() override
    {
        m_app = std::make_unique<CQuazelApp>(ProgramFolder());
        ASSERT_TRUE(m_app->OpenDatabase(m_data.file("lib.qz")));
        // The find-history tests insert into this table and the view reads it, so it has to exist
        // before a test sends a history command.
        m_app->m_db.ExecDML("CREATE TABLE history (find_id integer primary key not null, find_text text not null, "
                            "find_date datetime not null)");
        m_doc = std::make_unique<CQuazelDoc>();
        m_doc->m_bScriptAccess = true;
        m_view = std::make_unique<PlayingView>(*m_doc);
        m_view->SetFrame(&m_frame);
        m_view->resize(400, 300);
        // Has to come before the page is loaded: the page pulls in ../qzlib.js, and the tests use
        // the qz object and the __qz functions it brings.
        CopyLibrary();
        m_page = WritePage(SkinPage("main.htm"),
            "<script src=\"../qzlib.js\"></script>"
            "<script>document.addEventListener('keydown', function (e) { log.push('key:' + e.key); });"
            " document.addEventListener('contextmenu', function () { log.push('menu'); });</script>"
            "<input id=\"edit\"><div id=\"view\" style=\"height:200px\">view</div>");
        ASSERT_TRUE(LoadWithAccess(m_page));
    }
    // The page has no configuration, so its skin start leaves script access off;
    // these tests turn it on once that start has run.
    bool LoadWithAccess(const std::string& page)
    {
        if (!LoadPage(*m_view, page))
            return false;
        // A round trip to the page. It lets the skin start finish first; if the flag were set
        // straight after the load, that start could still switch it off again.
        Eval(*m_view, "0");
        m_doc->m_bScriptAccess = true;
        return true;
    }
    void TearDown() override
    {
        // The view goes first because it was built on a reference to the document and may use it
        // until it is destroyed; the application with its open database goes last.
        m_view.reset();
        m_doc.reset();
        m_app.reset();
    }
    static void CopyLibrary()
    {
        // Overwriting is needed because copy_file reports an error when the target exists, as it
        // may after an earlier test.
        std::filesystem::copy_file(BuiltProgramFolder() + "skin/qzlib.js", ProgramFolder() + "skin/qzlib.js",
                                   std::filesystem::copy_options::overwrite_existing);
    }
    // Joins the entries with commas, so "returned,asked:9" means two entries in that order and ""
    // means that nothing was logged. The evaluation goes through the page itself and works with
    // script access off too.
    std::string Log() { return Eval(*m_view, "log.join(',')").toString().toStdString(); }

    ScriptedPrompt m_noBoxes;   // a question nobody expects fails the test instead of waiting
    TempDir m_data;
    std::unique_ptr<CQuazelApp> m_app;
    std::unique_ptr<CQuazelDoc> m_doc;
    // Declared before m_view, so it is destroyed after the view that holds its address.
    RecordingFrame m_frame;
    std::unique_ptr<PlayingView> m_view;
    std::string m_page;
};

TEST_F(MainViewTest, AccessOffRunsNothingInThePage)
{
    m_doc->m_bScriptAccess = false;
    // The result is true even though the script is dropped: a caller can't learn from it that
    // access is off.
    EXPECT_TRUE(m_view->ExecScript("qz.ev('x')"));
    bool called = false;
    ScriptCallResult result;
    // Preset to a status the call must not give, so NotCalled below can only come from the
    // callback.
    result.status = ScriptCallResult::Status::Value;
    m_view->CallScriptFunction("__qzversion", {}, [&](const ScriptCallResult& r) {
        called = true;
        result = r;
    });
    // Checked without waiting: with access off the callback has to run before CallScriptFunction
    // returns.
    EXPECT_TRUE(called);
    EXPECT_EQ(result.status, ScriptCallResult::Status::NotCalled);
    // A round trip, so a script that had been sent by mistake would have run and shown up in the
    // log.
    Eval(*m_view, "0");
    EXPECT_EQ(Log(), "");
}

TEST_F(MainViewTest, AScriptErrorShowsTheBoxWithItsFullLineAndNoStopsThePage)
{
    ScriptedPrompt prompt;
    // Script access is off while a page loads: the error comes once the page runs.
    std::string script = "<script>";
    script.append(69994, '\n');
    script += "function fail() { undefinedFunction(); }</script>";
    const std::string page = WritePage(SkinPage("error.htm"), script);
    prompt.Expect("スクリプトエラーが発生しました。\n\n\nコード：0\n\n"
                  "Uncaught ReferenceError: undefinedFunction is not defined\n\n"
                  + PathToFileUrl(page) + "(70000, 19)\n\n\nこのスクリプトを実行し続けますか？",
                  IDNO);
    ASSERT_TRUE(LoadWithAccess(page));
    // The timer makes the error an uncaught one of the page, raised outside the evaluated script.
    // The closing 0 gives the evaluation a plain result.
    Eval(*m_view, "setTimeout(fail, 0); 0");
    // Answering No is what clears the flag, so its change tells that the box was shown and its
    // answer handled.
    ASSERT_TRUE(WaitFor([&] { return !m_doc->m_bScriptAccess; }));
    ASSERT_EQ(prompt.Asked().size(), 1u);
    EXPECT_EQ(prompt.Asked()[0].caption, "スクリプトエラー");
    EXPECT_EQ(prompt.Asked()[0].buttons, PromptButtons::YesNo);
    // The page's own requests answer nothing now, and no event reaches it.
    EXPECT_EQ(Eval(*m_view, "window.external.execCmd('x?')").toString(), "");
    // Turning the flag back on by hand shows that the stop doesn't rest on it alone: "late" must
    // still stay out of the log.
    m_doc->m_bScriptAccess = true;
    m_view->ExecScript("qz.ev('late')");
    Eval(*m_view, "0");
    EXPECT_EQ(Log(), "");
}

TEST_F(MainViewTest, AnAlertShowsItsTextCaptionedQuazel)
{
    ScriptedPrompt prompt;
    prompt.Expect("x", IDOK);
    // alert() holds the script until the box is answered, so the question has been recorded by the
    // time the evaluation returns and no wait is needed.
    Eval(*m_view, "alert('x'); 1");
    ASSERT_EQ(prompt.Asked().size(), 1u);
    EXPECT_EQ(prompt.Asked()[0].caption, "Quazel");
    EXPECT_EQ(prompt.Asked()[0].buttons, PromptButtons::Ok);
}

TEST_F(MainViewTest, ARightClickOpensNoMenu)
{
    m_view->show();
    // Mouse events go to the focus proxy, the inner widget that takes the input, and it may not be
    // there right after show().
    ASSERT_TRUE(WaitFor([&] { return m_view->focusProxy() != nullptr; }));
    QWidget* target = m_view->focusProxy();
    const QPointF at(50, 250);
    QMouseEvent press(QEvent::MouseButtonPress, at, target->mapToGlobal(at), Qt::RightButton, Qt::RightButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, target->mapToGlobal(at), Qt::RightButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(target, &press);
    QCoreApplication::sendEvent(target, &release);
    // The page must see its contextmenu event first. Only then does the missing popup mean that
    // the view suppressed the menu, not that the click got lost.
    ASSERT_TRUE(WaitFor([&] { return Log() == "menu"; })) << Log();
    Eval(*m_view, "0");
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

// One key press with its expected outcome. A key can end as a frame command, as a page log entry,
// or as neither when the view swallows it; a bound script counts as a log entry because it writes
// one.
struct KeyCase {
    const char* label;
    int qtKey;
    Qt::KeyboardModifiers mods;
    bool inInput;
    std::vector<unsigned> commands;   // sent to the frame
    std::string pageLog;              // what the page saw, "" when the key was used
};

TEST_F(MainViewTest, KeysGoToCommandsScriptsOrThePage)
{
    m_doc->m_keyNextItem = VK_DOWN;
    m_doc->m_keyPrevItem = VK_UP;
    m_doc->m_keyInvertSelection = VK_SPACE;
    // Stands in for the key table. The low bits hold the virtual key, with 0x10000 added for Shift
    // and 0x20000 for Ctrl. On a match it fills either the command or the script and returns true;
    // false means the key is unbound.
    m_view->SetKeyLookup([](std::uint32_t key, std::string& script, unsigned& command) {
        if (key == ('K' | 0x20000u)) {
            command = 32780;
            return true;
        }
        // Qt reports Shift+1 as Key_Exclam, so this entry is found only if the view turns the
        // character back into the key that carries it before it asks.
        if (key == ('1' | 0x10000u)) {
            command = 32775;
            return true;
        }
        if (key == 'J') {
            script = "qz.ev('bound')";
            return true;
        }
        return false;
    });
    m_view->show();
    m_view->activateWindow();
    m_view->setFocus();
    ASSERT_TRUE(WaitFor([&] { return m_view->focusProxy() != nullptr; }));
    const std::vector<KeyCase> cases = {
        {"next", Qt::Key_Down, Qt::NoModifier, false, {32772}, ""},
        {"previous with shift", Qt::Key_Up, Qt::ShiftModifier, false, {32771}, ""},
        {"invert", Qt::Key_Space, Qt::NoModifier, false, {32925}, ""},
        {"next in a text field", Qt::Key_Down, Qt::NoModifier, true, {}, "key:ArrowDown"},
        {"bound in a text field", Qt::Key_J, Qt::NoModifier, true, {}, "key:j"},
        {"ctrl+k bound to a command", Qt::Key_K, Qt::ControlModifier, false, {32780}, ""},
        {"shift+1 is the key of 1", Qt::Key_Exclam, Qt::ShiftModifier, false, {32775}, ""},
        {"bound to a script", Qt::Key_J, Qt::NoModifier, false, {}, "bound"},
        {"f5", Qt::Key_F5, Qt::NoModifier, false, {}, ""},
        {"backspace", Qt::Key_Backspace, Qt::NoModifier, false, {}, ""},
        {"escape", Qt::Key_Escape, Qt::NoModifier, false, {}, ""},
        {"ctrl+f", Qt::Key_F, Qt::ControlModifier, false, {}, ""},
        {"alt+left", Qt::Key_Left, Qt::AltModifier, false, {}, ""},
        {"unbound", Qt::Key_X, Qt::NoModifier, false, {}, "key:x"},
    };
    for (const KeyCase& c : cases) {
        // Moves the focus and empties the log in one script, so entries of the case before can't
        // be counted for this one.
        Eval(*m_view, c.inInput ? "document.getElementById('edit').focus(); log = []; 0"
                                : "document.activeElement.blur(); log = []; 0");
        // The view learns of the focused element with a delay. Without this wait the key could be
        // judged by the focus of the previous case, and a text field would lose its Down key.
        ASSERT_TRUE(WaitFor([&] {
            std::string tag;
            m_view->GetActiveTagName(tag);
            return c.inInput ? tag == "INPUT" : tag != "INPUT";
        })) << c.label;
        m_frame.sent.clear();
        QWidget* target = m_view->focusProxy();
        const QString text = c.qtKey == Qt::Key_X ? "x" : c.qtKey == Qt::Key_J ? "j" : QString();
        QKeyEvent press(QEvent::KeyPress, c.qtKey, c.mods, text);
        QKeyEvent release(QEvent::KeyRelease, c.qtKey, c.mods, text);
        QCoreApplication::sendEvent(target, &press);
        QCoreApplication::sendEvent(target, &release);
        // A key the page surely gets closes each case, so a missing entry means "used".
        QKeyEvent endPress(QEvent::KeyPress, Qt::Key_Z, Qt::NoModifier, "z");
        QKeyEvent endRelease(QEvent::KeyRelease, Qt::Key_Z, Qt::NoModifier, "z");
        QCoreApplication::sendEvent(target, &endPress);
        QCoreApplication::sendEvent(target, &endRelease);
        // A bound script runs at the next turn of the event loop, after the key.
        const std::string expected = c.pageLog.empty() ? "key:z" : c.pageLog + ",key:z";
        // Waits for the length, not for equality, so a wrong log of the same size ends the wait at
        // once and the comparison below shows what was in it.
        EXPECT_TRUE(WaitFor([&] { return Log().size() >= expected.size(); })) << c.label;
        std::string seen = Log();
        // The bound script may also run after the closing z has reached the page. "key:z,bound" is
        // therefore taken as "bound,key:z", as the order of the two isn't part of the check.
        if (seen == "key:z," + c.pageLog)
            seen = expected;
        EXPECT_EQ(seen, expected) << c.label;
        EXPECT_EQ(m_frame.sent, c.commands) << c.label;
    }
}

TEST_F(MainViewTest, OnlyTheIntegerZeroFromQzexecPlays)
{
    // A null handler leaves the answer to the library's default, which plays. The refused values
    // include ones a loose conversion would turn into 0: '0', 0.5, false and null.
    struct ExecCase {
        const char* handler;   // qz.execHandler, or a script that removes __qzexec
        bool plays;
    };
    const std::vector<ExecCase> cases = {
        {"null", true},
        {"function () { return 0; }", true},
        {"function () { return '0'; }", false},
        {"function () { return 0.5; }", false},
        {"function () { return false; }", false},
        {"function () { return null; }", false},
        {"function () { throw new Error('no'); }", false},
        {"delete", false},
    };
    for (const ExecCase& c : cases) {
        // Loaded anew for each case, so a handler set or a function removed by one case isn't seen
        // by the next.
        ASSERT_TRUE(LoadWithAccess(m_page));
        Eval(*m_view, std::string(c.handler) == "delete" ? "window.__qzexec = undefined; 0"
                                                           : "qz.execHandler = " + std::string(c.handler) + "; 0");
        m_view->plays.clear();
        bool done = false;
        m_view->ExecMovie(7, 1, 0);
        // ExecMovie has no completion callback of its own. This harmless call is queued behind its
        // question, so once the reply to Number(0) arrives, the question has been settled and an
        // empty list really means "not played".
        m_view->CallScriptFunction("Number", {0}, [&](const ScriptCallResult&) { done = true; });
        ASSERT_TRUE(WaitFor([&] { return done; }));
        EXPECT_EQ(m_view->plays, c.plays ? std::vector<std::string>{"7 1 0"} : std::vector<std::string>{})
            << c.handler;
    }
    // With script access off nothing plays.
    m_view->plays.clear();
    m_doc->m_bScriptAccess = false;
    m_view->ExecMovie(7, 1, 0);
    Eval(*m_view, "0");
    EXPECT_TRUE(m_view->plays.empty());
}

TEST_F(MainViewTest, APlayRequestedInsideARequestAsksThePageAfterTheReply)
{
    Eval(*m_view, "qz.execHandler = function (id) { log.push('asked:' + id); return 0; }; 0");
    // The request arrives while the page's script is still inside execCmd. The log shows the order
    // kept: execCmd returns first, and only then is the handler asked whether movie 9 may play.
    Eval(*m_view, "window.external.execCmd('play?id=9'); log.push('returned'); 0");
    ASSERT_TRUE(WaitFor([&] { return m_view->plays.size() == 1; }));
    EXPECT_EQ(m_view->plays[0], "9 2 30");
    EXPECT_EQ(Log(), "returned,asked:9");
}

TEST_F(MainViewTest, PlayWithAChosenProgramAsksForAnyFile)
{
    // Answers the file question at once with a fixed path and keeps the filters it was offered;
    // being asked for a folder fails the test.
    struct Chooser : FileChooser {
        bool ChooseOpenFile(const std::vector<FileFilter>& f, std::string& path) override
        {
            filters = f;
            path = "/usr/bin/true";
            return true;
        }
        bool ChooseFolder(const std::string& /*title*/, std::string& /*folder*/) override
        {
            ADD_FAILURE() << "a folder was asked for";
            return false;
        }
        std::vector<FileFilter> filters;
    } chooser;
    // Install hands back the chooser it replaces. It is kept so that it can be put back before the
    // local one goes out of scope.
    FileChooser* previous = FileChooser::Install(&chooser);
    // The command carries no movie id; the focused movie is the one played, hence the 3 in the
    // recorded entry.
    m_view->m_focusId = 3;
    EXPECT_TRUE(m_view->OnCommand(104));
    ASSERT_TRUE(WaitFor([&] { return m_view->plays.size() == 1; }));
    EXPECT_EQ(m_view->plays[0], "3 /usr/bin/true");
    FileChooser::Install(previous);
    ASSERT_EQ(chooser.filters.size(), 2u);
    EXPECT_EQ(chooser.filters[0].label, "実行ファイル");
    // Both filters let every name through, so a program without a suffix, such as /usr/bin/true,
    // can be picked under either label.
    EXPECT_EQ(chooser.filters[0].pattern, "*");
    EXPECT_EQ(chooser.filters[1].label, "すべてのファイル");
    EXPECT_EQ(chooser.filters[1].pattern, "*");
}

TEST_F(MainViewTest, HistoryStepsMoveOneEntryAndRecordNothing)
{
    m_app->m_db.ExecDML("INSERT INTO history (find_text, find_date) VALUES ('a', '2026-01-01 10:00:00'), "
                        "('b\r\nc', '2026-01-02 10:00:00'), ('d', '2026-01-04 10:00:00')");
    // Lies between the second and the third entry. The first step back takes the newest entry
    // older than this time, the one of January 2nd, and leaves the one of January 4th alone.
    m_doc->m_strSessionTime = "2026-01-03 00:00:00";
    struct Step {
        bool back;
        std::string findText;
        std::string session;
    };
    const std::vector<Step> steps = {
        {true, "b\r\nc", "2026-01-02 10:00:00"},
        {true, "a", "2026-01-01 10:00:00"},
        {true, "a", "2026-01-01 10:00:00"},   // nothing older: nothing changes
        {false, "b\r\nc", "2026-01-02 10:00:00"},
        {false, "d", "2026-01-04 10:00:00"},
        {false, "d", "2026-01-04 10:00:00"},
    };
    std::size_t searches = 0;
    for (const Step& s : steps) {
        const std::string before = m_doc->m_strSessionTime;
        m_view->OnCommand(s.back ? 409 : 410);
        EXPECT_EQ(m_frame.findText, s.findText);
        EXPECT_EQ(m_doc->m_strSessionTime, s.session);
        // A search is expected only when the session time moved. Steps three and six hit an end of
        // the history, so six steps post four commands.
        if (before != s.session)
            ++searches;
        EXPECT_EQ(m_frame.posted.size(), searches);
    }
    // Still the three inserted rows: stepping through the history must not add the found texts to
    // it again.
    EXPECT_EQ(m_app->m_db.ExecQuery("SELECT count(*) AS n FROM history").GetIntField("n"), 3);
    // With script access off nothing moves.
    m_doc->m_bScriptAccess = false;
    // Calls the handler directly. With access on, this step would move back to the entry of
    // January 2nd.
    m_view->OnHistoryBack();
    EXPECT_EQ(m_doc->m_strSessionTime, "2026-01-04 10:00:00");
}

TEST_F(MainViewTest, TheFrameRoutesViewCommandsToItsView)
{
    m_app->m_db.ExecDML("INSERT INTO history (find_text, find_date) VALUES ('old\r\nnew', '2026-01-01 10:00:00')");
    m_doc->m_strSessionTime = "2026-01-03 00:00:00";
    // The real frame this time, to check its queue and its routing as well as the view's handler.
    CMainFrame frame;
    frame.SetActiveView(m_view.get());
    frame.PostCommand(409);
    // A posted command waits for the event loop, so the find text is still empty right after the
    // call. Later the two lines of the entry come out as one line joined by " OR ".
    EXPECT_EQ(frame.GetFindText(), "");
    ASSERT_TRUE(WaitFor([&] { return frame.GetFindText() == "old OR new"; }));
    frame.SendCommand(410);
    EXPECT_EQ(m_doc->m_strSessionTime, "2026-01-01 10:00:00");   // nothing newer than the step
}

TEST_F(MainViewTest, TheDefaultSkinKeepsThePageContract)
{
    const std::string skin = ProgramFolder() + "skin/DefaultBig";
    std::filesystem::create_directories(skin);
    std::filesystem::copy_file(BuiltProgramFolder() + "skin/DefaultBig/DefaultBig.htm", skin + "/DefaultBig.htm",
                               std::filesystem::copy_options::overwrite_existing);
    // Plain LoadPage, not LoadWithAccess: this page has a configuration, and turning the access on
    // is what its own start must do here.
    ASSERT_TRUE(LoadPage(*m_view, skin + "/DefaultBig.htm"));
    // The skin start turns script access on once it has read the configuration.
    ASSERT_TRUE(WaitFor([&] { return m_doc->m_bScriptAccess; }));
    QVariant version;
    m_view->CallScriptFunction("__qzversion", {}, [&](const ScriptCallResult& r) { version = r.value; });
    ASSERT_TRUE(WaitFor([&] { return version.isValid(); }));
    // The product version of the program's version resource: skins made for the
    // program carry it in their qzlib.js.
    EXPECT_EQ(version.toString().toStdString(), "0.7.4.0");
    EXPECT_EQ(CQuazelApp::GetProductVersion(), "0.7.4.0");
    EXPECT_EQ(Eval(*m_view, "document.compatMode").toString(), "CSS1Compat");
    EXPECT_NE(Eval(*m_view, "document.getElementById('config').innerHTML").toString().indexOf("skin-version:1"), -1);
    EXPECT_TRUE(Eval(*m_view, "!!document.getElementById('view') && document.querySelector('input[type=text]') !== null")
                    .toBool());
    // The host reaches these handlers by name in script text, as in "qz.onUpdate(...)", so a name
    // that is no function would turn that event into a script error.
    EXPECT_TRUE(Eval(*m_view, "['onSkinEnter','onSkinLeave','onClearAll','onUpdate','onCreateThum','onUpdateThum',"
                              "'onSetSelect','onSetFocus','onModifyScore','onModifyTags','onModifyField','onModifyPath',"
                              "'onRegistedFile','onRemoveFile','onExtensionUpdated','imageBoxImpl','infoBarImpl']"
                              ".every(function (n) { return typeof qz[n] === 'function'; })")
                    .toBool());
    // Sends the event as the host would, as a script text. The element ids come from the movie id:
    // 5 gives "thum5" and, inside it, "img5".
    m_view->ExecScript("qz.onCreateThum({'id':'5','thum':'x.jpg','title':'t','ext':'.mp4','dir':'/d/','len':'00:00:01',"
                       "'size':'1KB','select':'0','exist':'1','score':'0','tags':[]}, 1)");
    EXPECT_TRUE(Eval(*m_view, "document.getElementById('thum5').contains(document.getElementById('img5'))").toBool());
    EXPECT_EQ(Eval(*m_view, "__qzexec(5, 0, 0)").toInt(), 0);
}

}  // namespace
