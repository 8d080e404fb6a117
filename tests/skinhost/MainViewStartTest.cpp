// The skin start and the document hints with a recording skin: the order of what
// the page hears, the version boxes, pages that get no start, taglets, and the
// default skin end to end on a library of 25 movies.
#include "tests/skinhost/MainViewFixture.h"

#include "tests/skinhost/LoopbackServer.h"
#include "tests/support/ScriptedPrompt.h"
#include "tests/support/TempProgramFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

// Follows what a page and the program hear as the view starts a skin, passes hints on and leaves
// for another page. Pages written by WriteSkin log their handler calls, with a fresh log after a
// load, and the view records the commands that scripts send through execCmd. StartPage takes a
// page through the start; after that a test calls OnUpdate or Navigate and uses Settle or WaitFor,
// because page events arrive later than the call. Script access on the document decides whether a
// page gets a start, hints or scripts.
const char* const kTooOld = "スキンのバージョンが古いです。\n最新バージョンのスキンを入手してください。";

class MainViewStart : public MainViewFixture {
protected:
    // The page counts the calls of its version function itself, so the count is 0 when a start
    // ends before asking.
    int VersionCalls() { return Eval(*m_view, "window.versionCalls").toInt(); }
    // The start takes this script from disk, so it must be written before StartPage.
    void WriteStartup(const std::string& script)
    {
        std::ofstream(ProgramFolder() + "taglet/startup.js") << script;
    }
};

TEST_F(MainViewStart, TheStartRunsInItsOrder)
{
    AddMovies(3);
    WriteStartup("rec('startup'); window.external.execCmd('startup?');");
    // The start drops a condition left from before. Settings change only where the config names
    // them: the columns become 4, while the 7 rows set below stay.
    m_doc->m_strScriptWhere = "left over";
    const std::string page = WriteSkin("order.htm", SkinPageOptions().Config("skin-version:1;thum-column:4"));
    m_doc->m_thumbRows = 7;
    ASSERT_TRUE(StartPage(page));
    EXPECT_EQ(Log(), "create:1@1,create:2@2,create:3@3,focus:1,1,enter,startup");
    EXPECT_EQ(VersionCalls(), 1);
    ASSERT_EQ(m_view->commands.size(), 1u);
    // The name is the text before the question mark. The side flag is set for a command from the
    // startup script, as it is for one from a taglet.
    EXPECT_EQ(m_view->commands[0].name, "startup");
    EXPECT_TRUE(m_view->commands[0].side);
    EXPECT_EQ(m_doc->m_strScriptWhere, "");
    EXPECT_EQ(m_doc->m_thumbColumns, 4);
    EXPECT_EQ(m_doc->m_thumbRows, 7);   // not named: kept
    // The program's elements and styles.
    EXPECT_EQ(Eval(*m_view, "document.body.lastElementChild.id + ',' + document.body.lastElementChild"
                            ".previousElementSibling.id + ',' + document.getElementById('config').style.display + ','"
                            " + document.getElementById('taglet').style.display + ',' + document.body.style.height")
                  .toString()
                  .toStdString(),
              "taglet,exchange,none,none,100%");
    EXPECT_EQ(m_view->AdvisedElements(), (std::vector<std::string>{"img1", "img2", "img3"}));
    EXPECT_EQ(m_frame.resultText, "  3 / 3  ");
    EXPECT_EQ(m_frame.panes[6], "100%");
    // Loading the page again starts it again, from the top.
    m_view->commands.clear();
    ASSERT_TRUE(StartPage(page));
    EXPECT_EQ(Log(), "create:1@1,create:2@2,create:3@3,focus:1,1,enter,startup");
    EXPECT_EQ(m_view->commands.size(), 1u);
}

// access and versionCalls tell how far the start came: the version function is asked only when
// access is on. box is a std::string because the mismatch text is put together at run time.
struct VersionCase {
    const char* label;
    const char* config;     // "-" for none
    const char* script;     // page script that changes __qzversion
    std::string box;        // expected text, "" for none
    const char* caption;
    bool access;
    int versionCalls;
};

// The config's skin-version is judged first. With -1 a box comes up and the start ends; with 0 or
// no config it ends silently. With 1 or 2 the answer of __qzversion is compared with the product
// version. A mismatch, even the number 7 in place of a text, or an error gives a box, and the
// start goes on.
TEST_F(MainViewStart, VersionsAndBoxes)
{
    const std::string version = CQuazelApp::GetProductVersion();
    const std::string mismatch =
        "qzlib.jsのバージョンとアプリケーションのバージョンが異なります。\n一部の処理が正しく動作しない可能性があります。\n"
        "もう一度最新のバージョンをインストールしてみてください。\n"
        "インストールの際、skinフォルダ内にあるqzlib.jsファイルが正しく上書きされているかどうかをお確かめください。\n\n"
        + version + " - ";
    const VersionCase cases[] = {
        {"too old", "skin-version:-1", "", kTooOld, "", false, 0},
        {"no config", "-", "", "", "", false, 0},
        {"version 0", "skin-version:0", "", "", "", false, 0},
        {"other version", "skin-version:2",
         "window.addEventListener('DOMContentLoaded', function () { realVersion = function () { return '0.0.1'; }; });",
         mismatch + "0.0.1", "バージョン不正", true, 1},
        {"a number", "skin-version:1",
         "window.addEventListener('DOMContentLoaded', function () { realVersion = function () { return 7; }; });",
         mismatch + "7", "バージョン不正", true, 1},
        {"thrown", "skin-version:1",
         "window.addEventListener('DOMContentLoaded', function () { realVersion = function () { throw new Error('bad'); }; });",
         "JavaScriptによるアクセスがシステムに拒否されました。\n\nError:80020009\nError: bad", "システムエラー", true, 1},
        {"missing", "skin-version:1",
         "window.addEventListener('DOMContentLoaded', function () { window.__qzversion = undefined; });",
         "JavaScriptによるアクセスがシステムに拒否されました。\n\nError:80020006\nReferenceError: __qzversion is not defined",
         "システムエラー", true, 0},
    };
    AddMovies(2);
    for (const VersionCase& c : cases) {
        ScriptedPrompt prompt;
        if (!c.box.empty())
            prompt.Expect(c.box, IDOK);
        ASSERT_TRUE(StartPage(WriteSkin("version.htm", SkinPageOptions().Config(c.config).Script(c.script)))) << c.label;
        EXPECT_EQ(m_doc->m_bScriptAccess, c.access) << c.label;
        EXPECT_EQ(VersionCalls(), c.versionCalls) << c.label;
        if (!c.box.empty()) {
            ASSERT_EQ(prompt.Asked().size(), 1u) << c.label;
            // An empty caption in the table means that the caption is not compared.
            if (*c.caption != '\0') {
                EXPECT_EQ(prompt.Asked()[0].caption, c.caption) << c.label;
            }
            EXPECT_EQ(prompt.Asked()[0].buttons, PromptButtons::Ok) << c.label;
        }
        // Without access the page hears nothing at all; with it the start goes on after the box.
        EXPECT_EQ(Log(), c.access ? "create:1@1,create:2@2,focus:1,1,enter" : "") << c.label;
    }
}

// The page has a config, a list and an enter handler like a skin, so only its coming from a server
// keeps the start away. Access is set by hand first to show that the load takes it back.
TEST_F(MainViewStart, ARemotePageWithAConfigGetsNoStart)
{
    WriteStartup("window.external.execCmd('startup?');");
    m_doc->m_bScriptAccess = true;
    LoopbackServer server("<!DOCTYPE html><html><body><div id=\"config\">skin-version:1</div><div id=\"view\"></div>"
                      "<script>window.log = []; var qz = {onSkinEnter: function () { log.push('enter'); }};"
                      "</script></body></html>");
    ASSERT_TRUE(LoadPage(*m_view, server.Url()));
    for (int i = 0; i < 4; ++i)
        Settle();
    EXPECT_FALSE(m_doc->m_bScriptAccess);
    EXPECT_EQ(Log(), "");
    EXPECT_TRUE(Eval(*m_view, "typeof window.__qzhost === 'undefined' && !document.getElementById('exchange')").toBool());
    EXPECT_TRUE(m_view->commands.empty());
}

// The view leaves a skin for a remote page: script access goes off when the
// load starts, and the remote page, which catches any call of the shim's helper
// object or the skin's handlers, hears nothing while it loads or after.
TEST_F(MainViewStart, ARemotePageAfterASkinHearsNothingWhileLoadingOrAfter)
{
    AddMovies(3);
    ASSERT_TRUE(StartPage(WriteSkin("leaving.htm")));
    ASSERT_TRUE(m_doc->m_bScriptAccess);
    // The two proxies turn a call of whatever name into an entry in caught. The server sends the
    // first part and holds the rest until Release, so the page's script has run while the load is
    // still open.
    LoopbackServer server(
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><script>window.caught = [];"
        " var keep = function (name) { return function () {"
        "  caught.push(name + JSON.stringify(Array.prototype.slice.call(arguments))); }; };"
        " window.__qzhost = new Proxy({}, { get: function (t, name) { return keep(String(name)); } });"
        " window.qz = new Proxy({}, { get: function (t, name) { return keep('qz.' + String(name)); } });"
        "</script></head><body><div id=\"view\"></div><!-- " + std::string(4096, 'x') + " -->\n",
        "<p id=\"end\">end</p></body></html>", true);
    bool finished = false;
    QObject::connect(m_view->page(), &QWebEnginePage::loadFinished, [&finished](bool) { finished = true; });
    m_view->Navigate(server.Url());
    // caught exists in the new page only, so from here on Eval no longer reaches the skin.
    ASSERT_TRUE(WaitFor([&] { return Eval(*m_view, "typeof window.caught").toString() == "object"; }));
    EXPECT_FALSE(m_doc->m_bScriptAccess);
    // Runs once while the page is still loading and once after, so both states are tried with a
    // rebuild, a hint and a direct script.
    auto driveTheView = [&] {
        m_view->OnResearch();
        TickAt(m_now + 1000);
        m_view->OnUpdate(8, HintObject(1));
        m_view->ExecScript("caught.push('exec')");
        for (int i = 0; i < 4; ++i)
            Settle();
    };
    driveTheView();
    EXPECT_FALSE(finished);
    server.Release();
    ASSERT_TRUE(WaitFor([&] { return finished; }));
    driveTheView();
    EXPECT_EQ(Eval(*m_view, "JSON.stringify(caught)").toString().toStdString(), "[]");
    EXPECT_FALSE(m_doc->m_bScriptAccess);
}

// Only the latest taglet waits: the first is replaced and its command is not sent. On the next
// start the markup is put into the element taglet, the script runs after the enter handler, and
// the element is emptied. Loading the page once more shows that the taglet was used up.
TEST_F(MainViewStart, ATagletWaitsForAccessAndRunsOnceAsSide)
{
    AddMovies(1);
    ASSERT_TRUE(StartPage(WriteSkin("off.htm", SkinPageOptions().Config("-"))));
    m_view->OnUpdate(4, std::make_pair(std::string("<b id=\"t\">x</b>"),
                                       std::string("rec('taglet:' + document.getElementById('t').id);"
                                                   " window.external.execCmd('taglet?');")));
    m_view->OnUpdate(4, std::make_pair(std::string("<i id=\"t\">y</i>"),
                                       std::string("rec('taglet2:' + document.getElementById('t').tagName);"
                                                   " window.external.execCmd('taglet2?');")));
    Settle();
    EXPECT_EQ(Log(), "");
    const std::string page = WriteSkin("on.htm");
    ASSERT_TRUE(StartPage(page));
    EXPECT_EQ(Log(), "create:1@1,focus:1,1,enter,taglet2:I");
    ASSERT_EQ(m_view->commands.size(), 1u);
    EXPECT_EQ(m_view->commands[0].name, "taglet2");
    EXPECT_TRUE(m_view->commands[0].side);
    EXPECT_EQ(Eval(*m_view, "document.getElementById('taglet').innerHTML").toString(), "");
    ASSERT_TRUE(StartPage(page));
    EXPECT_EQ(Log(), "create:1@1,focus:1,1,enter");
    // With access on a taglet runs at once.
    m_view->OnUpdate(4, std::make_pair(std::string(), std::string("rec('now');")));
    Settle();
    EXPECT_EQ(Log(), "create:1@1,focus:1,1,enter,now");
}

// Score, remove and path hints name a movie, while the tag hints go to the selected movies, here 1
// and 4, which takes multi-select. The tag events carry the tags left after the change, so
// removing the sole tag gives an empty text.
TEST_F(MainViewStart, HintsReachThePage)
{
    AddMovies(4);
    Sql("UPDATE movie SET score = 3, kana = 'かな' WHERE movie_id = 2;");
    ASSERT_TRUE(StartPage(WriteSkin("hints.htm", SkinPageOptions().Config("skin-version:1;multi-select:1"))));
    ClearLog();
    m_view->OnUpdate(8, 99);            // no such movie
    m_view->OnUpdate(8, 2);
    m_view->OnUpdate(9, 3);
    m_view->OnUpdate(6, 2);
    m_view->OnUpdate(0, 2);             // not a hint
    m_view->SetSelected(1, true);
    m_view->SetSelected(4, true);
    m_view->OnUpdate(1, std::string("new"));
    m_view->OnUpdate(1, std::string("new"));   // already there: no event
    m_view->OnUpdate(2, std::string("new"));
    Settle();
    EXPECT_EQ(Log(), "score:2,3,remove:3,path:2,/data/movie2.mp4,tags:1,new,tags:4,new,tags:1,,tags:4,");
    // PreLoad is read again from the settings file.
    std::ofstream(ProgramFolder() + "Quazel.ini") << "[Option]\nPreLoad=3\n";
    m_view->OnUpdate(5, {});
    EXPECT_EQ(m_view->m_preLoad, 3);
}

// The number of commands is taken when the load starts: 1 proves that the leave handler had run
// and its command had reached the view before the next page began.
TEST_F(MainViewStart, TheLeaveHandlerRunsBeforeTheNextPageLoads)
{
    AddMovies(1);
    const std::string first = WriteSkin("leave1.htm", SkinPageOptions().Script("window.leaveCommand = 'saving?';"));
    const std::string second = WriteSkin("leave2.htm", SkinPageOptions().Script("rec('second');"));
    ASSERT_TRUE(StartPage(first));
    m_doc->m_strSkinPage = second;
    bool secondLoaded = false;
    std::size_t commandsAtLoad = 0;
    const auto connection = QObject::connect(m_view->page(), &QWebEnginePage::loadStarted, [&] {
        secondLoaded = true;
        commandsAtLoad = m_view->commands.size();
    });
    bool finished = false;
    const auto done = QObject::connect(m_view->page(), &QWebEnginePage::loadFinished, [&] { finished = true; });
    // The two hints together take the view to the page in m_strSkinPage, so that path is set
    // first.
    m_view->OnUpdate(10, 1);
    m_view->OnUpdate(3, {});
    ASSERT_TRUE(WaitFor([&] { return finished; }));
    QObject::disconnect(connection);
    QObject::disconnect(done);
    EXPECT_TRUE(secondLoaded);
    EXPECT_EQ(commandsAtLoad, 1u);
    ASSERT_FALSE(m_view->commands.empty());
    EXPECT_EQ(m_view->commands[0].name, "saving");
    for (int i = 0; i < 6; ++i)
        Settle();
    EXPECT_EQ(Log(), "second,create:1@1,focus:1,1,enter");
}

// The script busies the page for six seconds, and a wait for its end would delay the next page by
// as much. A count of 0 at the load shows that the view left without the late command.
TEST_F(MainViewStart, ALeaveHandlerThatDoesNotEndHoldsTheNavigationTwoSecondsAtMost)
{
    // The handler keeps the page busy well beyond the two seconds, then tells the program.
    const std::string first = WriteSkin("stuck1.htm", SkinPageOptions().Script(
        "qz.onSkinLeave = function () { var t = Date.now(); while (Date.now() - t < 6000) {}"
        " window.external.execCmd('late?'); };"));
    const std::string second = WriteSkin("stuck2.htm", SkinPageOptions().Script("rec('second');"));
    ASSERT_TRUE(StartPage(first));
    m_doc->m_strSkinPage = second;
    bool loaded = false;
    // Starts at a value that cannot pass for the expected 0, so the check needs a reading taken in
    // loadStarted.
    std::size_t commandsAtLoad = 99;
    const auto connection = QObject::connect(m_view->page(), &QWebEnginePage::loadStarted, [&] {
        loaded = true;
        commandsAtLoad = m_view->commands.size();
    });
    bool finished = false;
    const auto done = QObject::connect(m_view->page(), &QWebEnginePage::loadFinished, [&] { finished = true; });
    m_view->OnUpdate(10, 1);
    m_view->OnUpdate(3, {});
    EXPECT_TRUE(WaitFor([&] { return finished; }, 30));
    QObject::disconnect(connection);
    QObject::disconnect(done);
    EXPECT_TRUE(loaded);
    EXPECT_EQ(commandsAtLoad, 0u);
    for (int i = 0; i < 6; ++i)
        Settle();
    // The library is empty here, so no row is created and the focus is 0.
    EXPECT_EQ(Log(), "second,focus:0,1,enter");
}

// The answer depends on the script name in the path: dl.php and dltl.php are refused, while
// list.php passes although it carries a query too.
TEST_F(MainViewStart, DownloadLinksAreNotOpened)
{
    EXPECT_FALSE(m_view->OnBeforeNavigate2(QUrl("http://example.invalid/dl.php?dl=12")));
    EXPECT_FALSE(m_view->OnBeforeNavigate2(QUrl("http://example.invalid/dltl.php?dl=3")));
    EXPECT_TRUE(m_view->OnBeforeNavigate2(QUrl("http://example.invalid/list.php?x=1")));
}

TEST_F(MainViewStart, TheDefaultSkinShowsTheLibraryAndSearches)
{
    // Ids 3, 6 and so on up to 24 have apple in the path, 8 of 25, so after the search movie 3 is
    // shown and movie 1 is gone.
    AddMovies(25, 1, "CASE WHEN i % 3 = 0 THEN '/data/apple' || i ELSE '/data/pear' || i END || '.mp4'");
    const std::string skin = ProgramFolder() + "skin/DefaultBig";
    std::filesystem::create_directories(skin);
    std::filesystem::copy_file(BuiltProgramFolder() + "skin/DefaultBig/DefaultBig.htm", skin + "/DefaultBig.htm",
                               std::filesystem::copy_options::overwrite_existing);
    m_doc->m_strSkinPage = skin + "/DefaultBig.htm";
    // No TickAt follows: without the injected clock the view must come to the load and the search
    // on its own, so the test waits for results instead of stepping time.
    m_view->SetTickClock({});
    m_view->OnInitialUpdate();
    ASSERT_TRUE(WaitFor([&] { return m_frame.resultText == "  25 / 25  "; }));
    ASSERT_TRUE(WaitFor([&] { return Eval(*m_view, "!!document.getElementById('thum1')").toBool(); }));
    EXPECT_TRUE(Eval(*m_view, "!!document.getElementById('thum2') && !!document.getElementById('img2')").toBool());
    EXPECT_TRUE(m_doc->m_bScriptAccess);
    m_frame.findText = "apple";
    EXPECT_TRUE(m_view->OnCommand(32781));
    const std::string k = Sql("SELECT COUNT(*) FROM movie WHERE movie_path LIKE '%apple%';");
    const std::string expected = "  " + k.substr(0, k.find('\n')) + " / 25  ";
    EXPECT_TRUE(WaitFor([&] { return m_frame.resultText == expected; })) << m_frame.resultText;
    EXPECT_TRUE(WaitFor([&] { return Eval(*m_view, "!!document.getElementById('thum3') && "
                                                   "!document.getElementById('thum1')").toBool(); }));
}

}  // namespace

namespace {

// A new hash and pushState both change the address without loading a document. If the view took
// either for a new page, the log would gain a second start.
TEST_F(MainViewStart, AJumpInsideThePageStartsNothing)
{
    AddMovies(1);
    ASSERT_TRUE(StartPage(WriteSkin("hash.htm")));
    Eval(*m_view, "location.hash = 'part2'; history.pushState({}, '', '#part3'); 0");
    for (int i = 0; i < 6; ++i)
        Settle();
    EXPECT_EQ(Log(), "create:1@1,focus:1,1,enter");
}

}  // namespace

namespace {

// A link the view refuses (a package download) leaves the skin page working:
// its key, its access and its registered elements stay.
TEST_F(MainViewStart, ARefusedNavigationLeavesTheSkinPageWorking)
{
    AddMovies(1);
    ASSERT_TRUE(StartPage(WriteSkin("refused.htm")));
    // The key and the number of elements are noted before the link is followed, so that a reset by
    // the refused navigation would show.
    const std::string key = m_view->BridgeKey();
    const std::size_t advised = m_view->AdvisedElements().size();
    Eval(*m_view, "location.href = 'file:///nowhere/dl.php?dl=1'; 0");
    for (int i = 0; i < 6; ++i)
        Settle();
    EXPECT_EQ(m_view->BridgeKey(), key);
    EXPECT_TRUE(m_doc->m_bScriptAccess);
    EXPECT_TRUE(m_view->IsBridgePageLoaded());
    EXPECT_EQ(m_view->AdvisedElements().size(), advised);
    m_view->commands.clear();
    // A command from the page and then a script to the page check both directions after the
    // refusal.
    Eval(*m_view, "window.external.execCmd('after?'); 0");
    EXPECT_TRUE(m_view->HasCommand("after"));
    ClearLog();
    m_view->ExecScript("rec('still')");
    Settle();
    EXPECT_EQ(Log(), "still");
}

}  // namespace
