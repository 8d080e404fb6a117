// Only pages under the skin folders get the bridge, and only the shim of the
// view's own top frame holds the key of the view's current load: remote pages,
// other local pages, pages in other views, frames inside a skin and earlier
// loads cannot send requests, a framed page cannot reach into the skin page
// that frames it, and the program's calls never reach a page that is not a
// loaded skin page.
#include "tests/skinhost/BridgeFixture.h"

#include "library/search/FileUrl.h"
#include "shared/StreamOut.h"
#include "skinhost/bridge/BridgeSchemeHandler.h"
#include "tests/library/LogCapture.h"
#include "tests/skinhost/LoopbackServer.h"
#include "tests/support/TempProgramFolder.h"

#include <QImage>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Sends a request to the scheme with the page's own XMLHttpRequest; gives the
// status, or "error" when the request could not be made.
std::string OwnRequest(CHtmlViewEx& view, const std::string& url)
{
    return Eval(view, "(function(){ try { var x = new XMLHttpRequest(); x.open('GET', '" + url
                          + "', false); x.send(); return String(x.status) + ':' + x.responseText; }"
                            " catch (e) { return 'error'; } })()")
        .toString()
        .toStdString();
}

class BridgeSecurity : public BridgeTest {
protected:
    void ExpectNoBridge(const std::string& label)
    {
        EXPECT_EQ(Eval(m_view, "typeof window.__qzhost").toString(), "undefined") << label;
        EXPECT_EQ(Eval(m_view, "window.external && typeof window.external.execCmd").toString(), "undefined")
            << label;
        const std::string status = OwnRequest(m_view, "qzcmd://main/exec?n=1&s=0&r=hello");
        EXPECT_TRUE(status == "error" || status.rfind("200:", 0) != 0) << label << ": " << status;
        EXPECT_TRUE(m_view.received.empty()) << label;
    }

    // The program's default skin with its script library in the program folder;
    // gives the skin's folder.
    static std::string InstallDefaultSkin()
    {
        const std::string skin = ProgramFolder() + "skin/DefaultBig";
        std::filesystem::create_directories(skin);
        std::filesystem::copy_file(BuiltProgramFolder() + "skin/DefaultBig/DefaultBig.htm", skin + "/DefaultBig.htm",
                                   std::filesystem::copy_options::overwrite_existing);
        std::filesystem::copy_file(BuiltProgramFolder() + "skin/qzlib.js", ProgramFolder() + "skin/qzlib.js",
                                   std::filesystem::copy_options::overwrite_existing);
        return skin;
    }

    TestCmdView m_view;
};

TEST_F(BridgeSecurity, ARemotePageGetsNoBridge)
{
    LoopbackServer server("<!DOCTYPE html><html><body><p>remote</p></body></html>");
    ASSERT_TRUE(LoadPage(m_view, server.Url()));
    ExpectNoBridge("remote");
}

TEST_F(BridgeSecurity, ALocalPageOutsideTheSkinFoldersGetsNoBridge)
{
    TempDir elsewhere;
    ASSERT_TRUE(LoadPage(m_view, WritePage(elsewhere.file("outside.htm"), "<p>outside</p>")));
    ExpectNoBridge("outside");
    // A folder whose name only starts like the skin folder is outside too.
    const std::string lookalike = ProgramFolder() + "skin-not/page.htm";
    std::filesystem::create_directories(ProgramFolder() + "skin-not");
    ASSERT_TRUE(LoadPage(m_view, WritePage(lookalike, "<p>lookalike</p>")));
    ExpectNoBridge("lookalike");
}

bool Refused(const std::string& status)
{
    return status == "error" || status.rfind("200:", 0) != 0;
}

int RefusalWarnings(const LogCapture& log)
{
    int count = 0;
    for (const std::string& line : log.Texts(LOG_WARNING))
        count += line.find("スクリプトからの要求を拒否しました") != std::string::npos ? 1 : 0;
    return count;
}

TEST_F(BridgeSecurity, ASkinPageCannotSendRequestsWithoutItsKey)
{
    ASSERT_TRUE(LoadPage(m_view, WritePage(SkinPage("private.htm"), "<img id=\"img1\" src=\"\" alt=\"\">")));
    EXPECT_EQ(Eval(m_view, "typeof window.external.execCmd").toString(), "function");
    m_view.echo = true;
    for (const std::string url : {"qzcmd://main/exec?n=1&s=0&r=x",
                                  "qzcmd://main/exec?t=0123&n=1&s=0&r=x",
                                  "qzcmd://main/__event?n=1&s=0&d=-605&id=img1",
                                  "qzcmd://main/__event?t=0123&n=1&s=0&d=-605&id=img1",
                                  "qzcmd://main/__error?n=1&s=0&m=x&f=y&l=1&c=1",
                                  "qzcmd://main/__piece?n=1&s=0&p=1&i=0&d=abc",
                                  "qzcmd://nohost/exec?n=1&s=0&r=x"})
        EXPECT_TRUE(Refused(OwnRequest(m_view, url))) << url;
    // The shim's helpers refuse callers without the key.
    Eval(m_view, "__qzhost.advise('wrong', 'img1'); __qzhost.runSide('wrong', null, 'window.external.execCmd(\"s\")')");
    EXPECT_TRUE(m_view.events.empty());
    EXPECT_TRUE(m_view.errors.empty());
    EXPECT_TRUE(m_view.received.empty());
    // With the key, a request to the public name is a request like execCmd's;
    // names that are neither public nor the shim's own are refused all the same.
    const std::string key = m_view.BridgeKey();
    EXPECT_EQ(OwnRequest(m_view, "qzcmd://main/exec?t=" + key + "&n=9&s=0&r=%E6%97%A5"),
              "200:{\"r\":\"日\",\"e\":[],\"k\":null}");
    EXPECT_TRUE(Refused(OwnRequest(m_view, "qzcmd://main/other?t=" + key + "&n=1&s=0&r=x")));
    // Pieces in order make one request, even cut between the escapes of a character.
    EXPECT_EQ(OwnRequest(m_view, "qzcmd://main/__piece?t=" + key + "&n=1&s=0&p=6&i=0&d=a%E6"),
              "200:{\"r\":\"1\",\"e\":[],\"k\":null}");
    EXPECT_EQ(OwnRequest(m_view, "qzcmd://main/__piece?t=" + key + "&n=2&s=0&p=6&i=1&d=%97"),
              "200:{\"r\":\"1\",\"e\":[],\"k\":null}");
    EXPECT_EQ(OwnRequest(m_view, "qzcmd://main/exec?t=" + key + "&n=3&s=0&p=6&r=%A5b"),
              "200:{\"r\":\"a日b\",\"e\":[],\"k\":null}");
    // Pieces out of order, and a request naming a transfer that failed, run nothing.
    EXPECT_EQ(OwnRequest(m_view, "qzcmd://main/__piece?t=" + key + "&n=1&s=0&p=7&i=0&d=ab"),
              "200:{\"r\":\"1\",\"e\":[],\"k\":null}");
    EXPECT_TRUE(Refused(OwnRequest(m_view, "qzcmd://main/__piece?t=" + key + "&n=2&s=0&p=7&i=2&d=cd")));
    EXPECT_TRUE(Refused(OwnRequest(m_view, "qzcmd://main/exec?t=" + key + "&n=3&s=0&p=7&r=ef")));
    EXPECT_TRUE(Refused(OwnRequest(m_view, "qzcmd://main/exec?t=" + key + "&n=4&s=0&p=8&r=ef")));
    // Text that is not UTF-8 is refused and reaches no command.
    m_view.received.clear();
    EXPECT_TRUE(Refused(OwnRequest(m_view, "qzcmd://main/exec?t=" + key + "&n=9&s=0&r=%FF%FE")));
    EXPECT_TRUE(m_view.received.empty());
}

// A page of another view, a key of an earlier load and another view's key: all
// refused, nothing reaches a command, and each load of the view asked warns once.
TEST_F(BridgeSecurity, EveryRequestNeedsTheKeyOfTheViewsCurrentLoad)
{
    int commands = 0;
    m_view.onCommand = [&commands](const std::string&, const CmdParams&, ScriptReply&) { ++commands; };
    const std::string skinPage = WritePage(SkinPage("keyed.htm"), "<img id=\"img1\" src=\"\" alt=\"\">");
    ASSERT_TRUE(LoadPage(m_view, skinPage));
    const std::string firstKey = m_view.BridgeKey();

    TestCmdView other("pane");
    TempDir elsewhere;
    ASSERT_TRUE(LoadPage(other, WritePage(elsewhere.file("other.htm"), "<p>other</p>")));
    LogCapture log;
    // "find" is a command that records the search in the library's history.
    const std::string find = "&n=1&s=0&r=" + QUrl::toPercentEncoding("find?key=x").toStdString();
    for (const std::string& url : {"qzcmd://main/exec?" + find.substr(1), "qzcmd://main/exec?t=" + other.BridgeKey() + find,
                                   "qzcmd://main/__event?t=" + other.BridgeKey() + "&n=2&s=0&d=-605&id=img1"})
        EXPECT_TRUE(Refused(OwnRequest(other, url))) << url;
    EXPECT_EQ(RefusalWarnings(log), 1);

    // A new load gives a new key: the old one is refused, from any page.
    ASSERT_TRUE(LoadPage(m_view, skinPage));
    EXPECT_NE(m_view.BridgeKey(), firstKey);
    EXPECT_TRUE(Refused(OwnRequest(other, "qzcmd://main/exec?t=" + firstKey + find)));
    EXPECT_TRUE(Refused(OwnRequest(m_view, "qzcmd://main/exec?t=" + firstKey + find)));
    EXPECT_TRUE(Refused(OwnRequest(m_view, "qzcmd://main/__event?t=" + firstKey + "&n=2&s=0&d=-605&id=img1")));
    EXPECT_EQ(RefusalWarnings(log), 2);
    EXPECT_TRUE(m_view.received.empty());
    EXPECT_EQ(commands, 0);
    // The new page's own shim still works.
    EXPECT_EQ(Eval(m_view, "window.external.execCmd('find?key=y')").toString(), "");
    ASSERT_EQ(m_view.received.size(), 1u);
    EXPECT_EQ(m_view.received[0].text, "find?key=y");
    EXPECT_EQ(commands, 1);
}

// A skin shows no local page in a frame, one outside the skin folders or one
// inside them: such a page would share the skin page's origin and could reach
// through it into the program (its external object, qz.exec of its script
// library, its eval or timers, a script put into its document). The frames show
// nothing, the run log says why, and the skin keeps its script library and its
// pictures.
TEST_F(BridgeSecurity, AFramedPageCannotReachTheProgram)
{
    const std::string skin = InstallDefaultSkin();
    ASSERT_TRUE(LoadPage(m_view, skin + "/DefaultBig.htm"));
    ASSERT_EQ(Eval(m_view, "typeof qz.exec + ' ' + typeof window.external.execCmd").toString(), "function function");
    // Pictures load from the skin's folder and from the program's thumbnail folder.
    QImage picture(4, 3, QImage::Format_RGB32);
    picture.fill(Qt::red);
    std::filesystem::create_directories(ProgramFolder() + "thum");
    ASSERT_TRUE(picture.save(QString::fromStdString(skin + "/own.png")));
    ASSERT_TRUE(picture.save(QString::fromStdString(ProgramFolder() + "thum/sheet.png")));
    Eval(m_view, "window.pictures = []; ['" + PathToFileUrl(skin + "/own.png") + "', '"
                     + PathToFileUrl(ProgramFolder() + "thum/sheet.png") + "'].forEach(function (src) {"
                     " var i = new Image(); i.onload = function () { pictures.push(i.naturalWidth); };"
                     " i.onerror = function () { pictures.push('error'); }; i.src = src; }); 0");
    ASSERT_TRUE(WaitFor([&] { return Eval(m_view, "pictures.length").toInt() == 2; }));
    EXPECT_EQ(Eval(m_view, "pictures.join(',')").toString(), "4,4");

    m_view.echo = true;
    // Each framed page tries every way and tells the skin page what happened.
    const std::string framed =
        "<script>var out = [], x = new XMLHttpRequest();"
        " try { x.open('GET', 'qzcmd://main/exec?n=1&s=0&r=find%3Fkey%3Down', false); x.send();"
        "  out.push('own=' + (x.status === 200 ? 'answered' : 'refused')); } catch (e) { out.push('own=refused'); }"
        " out.push('shim=' + typeof window.__qzhost + '/' + typeof (window.external && window.external.execCmd));"
        " var tries = {"
        " external: function () { return parent.external.execCmd('find?key=external'); },"
        " qzexec: function () { return parent.qz.exec('find?key=qzexec'); },"
        " topEval: function () { return top.eval(\"window.external.execCmd('find?key=eval')\"); },"
        " timer: function () { return parent.setTimeout(\"window.external.execCmd('find?key=timer')\", 0); },"
        " element: function () { var d = parent.document, e = d.createElement('script');"
        "  e.textContent = \"window.external.execCmd('find?key=element')\"; d.body.appendChild(e); return 'put'; } };"
        " for (var name in tries) { try { out.push(name + '=' + tries[name]()); } catch (e) { out.push(name + '=refused'); } }"
        " parent.postMessage(location.pathname + ' ' + out.join(','), '*');</script>";
    TempDir elsewhere;
    const std::string inside = WritePage(skin + "/framed.htm", framed);
    const std::string outside = WritePage(elsewhere.file("framed.htm"), framed);
    LogCapture log;
    Eval(m_view, "window.framed = []; window.frameLoads = 0;"
                 " addEventListener('message', function (e) { framed.push(String(e.data)); });"
                 "['" + PathToFileUrl(inside) + "', '" + PathToFileUrl(outside)
                     + "'].forEach(function (src) { var f = document.createElement('iframe');"
                       " f.onload = function () { frameLoads++; }; f.src = src; document.body.appendChild(f); }); 0");
    ASSERT_TRUE(WaitFor([&] { return Eval(m_view, "frameLoads").toInt() == 2; }));
    // What a framed page might have started has had its turn.
    Eval(m_view, "0");
    EXPECT_EQ(Eval(m_view, "framed.join('|')").toString().toStdString(), "");
    for (const TestCmdView::Received& request : m_view.received)
        ADD_FAILURE() << "reached the program: " << request.text;
    int blocked = 0;
    for (const std::string& line : log.Texts(LOG_WARNING))
        blocked += line.find("フレームにはローカルのページを表示しません") != std::string::npos ? 1 : 0;
    EXPECT_EQ(blocked, 2);
    // The skin page itself still reaches the program.
    EXPECT_EQ(Eval(m_view, "qz.exec('find?key=skin')").toString(), "find?key=skin");
}

// A remote page that defines the shim's helper object to catch the program's
// calls (and the key in them) catches nothing, while it loads and after.
TEST_F(BridgeSecurity, ARemotePageThatDefinesTheHostObjectGetsNoCall)
{
    ASSERT_TRUE(LoadPage(m_view, WritePage(SkinPage("before.htm"), "<div id=\"config\">x</div>")));
    const std::string catcher =
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><script>window.caught = [];"
        " var keep = function (name) { return function () {"
        "  caught.push(name + JSON.stringify(Array.prototype.slice.call(arguments))); }; };"
        " window.__qzhost = new Proxy({}, { get: function (t, name) { return keep(String(name)); } });"
        " window.qz = new Proxy({}, { get: function (t, name) { return keep('qz.' + String(name)); } });"
        " window.__qzversion = keep('__qzversion');"
        "</script></head><body><div id=\"config\">skin-version:1</div><!-- "
        + std::string(4096, 'x') + " -->\n";
    LoopbackServer server(catcher, "<p id=\"end\">end</p></body></html>", true);
    bool finished = false;
    QObject::connect(m_view.page(), &QWebEnginePage::loadFinished, [&finished](bool) { finished = true; });
    m_view.Navigate(server.Url());
    ASSERT_TRUE(WaitFor([&] { return Eval(m_view, "typeof window.caught").toString() == "object"; }));
    ASSERT_FALSE(finished);
    std::vector<std::string> answers;
    auto callEverything = [&] {
        m_view.ExecScript("caught.push('exec')");
        m_view.RunSide("caught.push('side')");
        m_view.SetInnerHtmlById("config", "changed");
        m_view.SetEventSink(true);
        m_view.AdviseElement("config");
        m_view.CallScriptFunction("__qzversion", {}, [&answers](const ScriptCallResult&) { answers.push_back("call"); });
        m_view.GetConfigText([&answers](bool, const std::string& text) { answers.push_back("config:" + text); });
        m_view.Bridge().FlushScripts(&m_view);
        for (int i = 0; i < 5; ++i)
            Eval(m_view, "0");
    };
    callEverything();
    EXPECT_FALSE(finished);
    server.Release();
    ASSERT_TRUE(WaitFor([&] { return finished; }));
    ASSERT_TRUE(Eval(m_view, "!!document.getElementById('end')").toBool());
    callEverything();
    EXPECT_EQ(Eval(m_view, "JSON.stringify(caught)").toString().toStdString(), "[]");
    EXPECT_EQ(Eval(m_view, "document.getElementById('config').innerHTML").toString(), "skin-version:1");
    EXPECT_EQ(Eval(m_view, "document.documentElement.outerHTML.indexOf('" + m_view.BridgeKey() + "')").toInt(), -1);
    // The calls that answer say that nothing was called; reads never answer.
    EXPECT_EQ(answers, (std::vector<std::string>{"call", "call"}));
}

}  // namespace
