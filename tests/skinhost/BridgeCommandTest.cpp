// Commands of a fixture view driven by a real page: the order of effects,
// deferred actions, continuations, batches for other views, script errors and
// requests that arrive while a command waits.
#include "tests/skinhost/BridgeFixture.h"

#include "library/search/FileUrl.h"
#include "platform/PromptService.h"
#include "skinhost/bridge/BridgeSchemeHandler.h"

#include <QDir>
#include <QEventLoop>
#include <QImage>

#include <gtest/gtest.h>

namespace {

// Each test starts with m_view showing a page that has a div, an empty image and an input. Page
// scripts and effects call qz.ev, which adds to the page's log array, so the log gives the order
// in which things ran.
class BridgeCommand : public BridgeTest {
protected:
    void SetUp() override
    {
        // The path is kept because tests compare error URLs with it and load the page again.
        m_page = WritePage(SkinPage("command.htm"),
                           "<div id=\"view\"><img id=\"img1\" src=\"\" alt=\"\"></div><input id=\"edit\">");
        ASSERT_TRUE(LoadPage(m_view, m_page));
    }
    // The entries are joined as text, so the number 1 and the string '1' look alike here.
    std::string Log(CHtmlViewEx& view) { return Eval(view, "log.join(',')").toString().toStdString(); }

    std::string m_page;
    TestCmdView m_view;
};

TEST_F(BridgeCommand, EffectsRunInOrderBeforeExecCmdReturns)
{
    m_view.onCommand = [this](const std::string& name, const CmdParams&, ScriptReply& reply) {
        if (name != "raise")
            return;
        m_view.ExecScript("qz.ev(1)");
        m_view.SetInnerHtmlById("view", "<b id='made'>x</b>");
        m_view.ExecScript("qz.ev(2)");
        // Logs 3 if the markup set two effects earlier is already in the page, and 0 if the
        // effects ran out of order.
        m_view.ExecScript("qz.ev(document.getElementById('made') ? 3 : 0)");
        reply.Result() = "done";
    };
    // The log is read in the same script, right after execCmd returns, so effects that arrived any
    // later would be missing from the answer.
    EXPECT_EQ(Eval(m_view, "var r = window.external.execCmd('raise?'); r + ':' + log.join(',')").toString(),
              "done:1,2,3");
}

TEST_F(BridgeCommand, AThrowingEffectIsReportedAndTheNextOneRuns)
{
    m_view.onCommand = [this](const std::string&, const CmdParams&, ScriptReply&) {
        m_view.ExecScript("\n\n  null.boom();");
        m_view.ExecScript("qz.ev('next')");
    };
    Eval(m_view, "window.external.execCmd('throw?')");
    EXPECT_EQ(Log(m_view), "next");
    ASSERT_EQ(m_view.errors.size(), 1u);
    EXPECT_NE(m_view.errors[0].message.find("TypeError"), std::string::npos) << m_view.errors[0].message;
    EXPECT_EQ(m_view.errors[0].url, PathToFileUrl(m_page));
    EXPECT_EQ(m_view.errors[0].line, 3);
    EXPECT_EQ(m_view.errors[0].column, 8);
    EXPECT_EQ(m_view.errors[0].code, 0);
}

TEST_F(BridgeCommand, APageErrorKeepsItsLargeLineAndNoStopsThePage)
{
    // A false answer stands for No to the error question, which stops the page.
    m_view.errorAnswer = false;
    std::string script = "<script>";
    script.append(69999, '\n');
    script += "undefinedFunction();</script>";
    ASSERT_TRUE(LoadPage(m_view, WritePage(SkinPage("error.htm"), script)));
    ASSERT_TRUE(WaitFor([&] { return !m_view.errors.empty(); }));
    EXPECT_EQ(m_view.errors[0].line, 70005);   // after the five lines of the page's head
    EXPECT_NE(m_view.errors[0].message.find("undefinedFunction"), std::string::npos);
    // After No the page sends nothing and runs nothing the program sends.
    m_view.received.clear();
    EXPECT_EQ(Eval(m_view, "window.external.execCmd('x?')").toString(), "");
    m_view.ExecScript("qz.ev('late')");
    // A round trip to the page, so that the script sent before it would have had its chance to run
    // when the log is read.
    Eval(m_view, "0");
    EXPECT_TRUE(m_view.received.empty());
    EXPECT_EQ(Log(m_view), "");
}

TEST_F(BridgeCommand, DeferredActionsRunAfterExecCmdReturned)
{
    bool ran = false;
    m_view.onCommand = [&](const std::string&, const CmdParams&, ScriptReply& reply) {
        // The deferred action may send scripts of its own. It is queued before the effect but
        // still runs after it, and after the page's own line that follows execCmd.
        reply.Defer([&] {
            ran = true;
            m_view.ExecScript("qz.ev('deferred')");
        });
        m_view.ExecScript("qz.ev('effect')");
    };
    Eval(m_view, "window.external.execCmd('later?'); qz.ev('returned')");
    ASSERT_TRUE(WaitFor([&] { return Log(m_view) == "effect,returned,deferred"; })) << Log(m_view);
    EXPECT_TRUE(ran);
}

TEST_F(BridgeCommand, AContinuationReadsTheResolvedSourceOfAnImage)
{
    TempDir folder;
    // The space, the hash sign and the Japanese characters must be escaped in the URL; a bare hash
    // sign would cut the path off as a fragment.
    const std::string dir = folder.file("a #b 日本");
    QDir().mkpath(QString::fromStdString(dir));
    const std::string image = dir + "/画像 #1.png";
    QImage picture(8, 6, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(QString::fromStdString(image)));

    m_view.SetSrcById("img1", PathToFileUrl(image));
    // The picture is 8 pixels wide, so this width shows that the page really loaded the file from
    // the URL.
    ASSERT_TRUE(WaitFor([&] { return Eval(m_view, "document.getElementById('img1').naturalWidth").toInt() == 8; }));

    std::string seen;
    m_view.onCommand = [&](const std::string& name, const CmdParams&, ScriptReply& reply) {
        if (name != "which")
            return;
        m_view.ExecScript("qz.ev('before')");
        // The page is asked for the image's source while execCmd is still waiting. The value comes
        // back to this callback, and the result set on next, not on reply, is what execCmd
        // returns.
        reply.Continue(ScriptReply::Read::Src, "img1", [&](const std::string& value, ScriptReply& next) {
            seen = value;
            m_view.ExecScript("qz.ev('after')");
            next.Result() = FileUrlToPath(value);
        });
    };
    EXPECT_EQ(Eval(m_view, "window.external.execCmd('which?')").toString().toStdString(), image);
    EXPECT_EQ(FileUrlToPath(seen), image);
    EXPECT_EQ(Log(m_view), "before,after");
    // A continuation is answered once; sending it again gives nothing.
    EXPECT_EQ(Eval(m_view, "window.external.execCmd('__continue?k=c1&v=x')").toString(), "");
}

TEST_F(BridgeCommand, EventsForAnotherViewArriveInOneBatchInOrder)
{
    // This page counts batches with a microtask: the first event of a run queues one, and it
    // cannot run before the running script has ended. A thousand events in one script therefore
    // count once, while a second script would raise the count to 2.
    TestCmdView other("other");
    ASSERT_TRUE(LoadPage(other, WritePage(SkinPage("other.htm"),
        "<script>window.batches = 0; var queued = false; qz.ev = function (x) { log.push(x);"
        " if (!queued) { queued = true; Promise.resolve().then(function () { batches++; queued = false; }); } };"
        "</script>")));
    m_view.onCommand = [&](const std::string&, const CmdParams&, ScriptReply&) {
        for (int i = 0; i < 1000; ++i)
            other.ExecScript("qz.ev(" + std::to_string(i) + ")");
    };
    Eval(m_view, "window.external.execCmd('many?')");
    ASSERT_TRUE(WaitFor([&] { return Eval(other, "log.length").toInt() == 1000; }));
    // The strict comparison with the index checks order and completeness together: entry 0 is the
    // number 0, entry 999 the number 999.
    EXPECT_TRUE(Eval(other, "log.every(function (x, i) { return x === i; })").toBool());
    EXPECT_EQ(Eval(other, "batches").toInt(), 1);
}

// The program's own scripts travel in the batch as code, in order with the
// quoted ones, in a request's reply as text; a throwing one is reported and the
// batch goes on, and one that does not parse as text spoils nothing.
TEST_F(BridgeCommand, ProgramScriptsRunInOrderWithTheOthersInABatchAndInAReply)
{
    m_view.ExecScript("qz.ev('a')");
    m_view.ExecProgramScript("qz.ev('b');");
    // This script does not parse and the next one throws. Each is reported in turn, and the
    // scripts after them still run.
    m_view.ExecScript("qz.ev(");
    m_view.ExecProgramScript("null.boom()");
    // The trailing comment needs a line break after it in the batch, or it would swallow the
    // script that follows.
    m_view.ExecProgramScript("qz.ev('c') // to the end of the line");
    m_view.ExecScript("qz.ev('d')");
    ASSERT_TRUE(WaitFor([&] { return Log(m_view) == "a,b,c,d"; })) << Log(m_view);
    ASSERT_EQ(m_view.errors.size(), 2u);
    EXPECT_NE(m_view.errors[0].message.find("SyntaxError"), std::string::npos) << m_view.errors[0].message;
    EXPECT_NE(m_view.errors[1].message.find("TypeError"), std::string::npos) << m_view.errors[1].message;

    // Now the same kind of script goes out in a request's reply; it has to run before execCmd
    // returns, since the page reads the log at once.
    m_view.onCommand = [this](const std::string& name, const CmdParams&, ScriptReply&) {
        if (name == "raise")
            m_view.ExecProgramScript("qz.ev('e')");
    };
    EXPECT_EQ(Eval(m_view, "window.external.execCmd('raise?'); log.join(',')").toString(), "a,b,c,d,e");
}

// Answers Yes only after a request of the other view has arrived and waited.
class WaitingPrompt : public PromptService {
public:
    // Must be set before the first question, as DoAsk calls it without checking.
    std::function<void()> whileAsked;

protected:
    int DoAsk(const std::string&, const std::string&, PromptIcon, PromptButtons) override
    {
        whileAsked();
        return IDYES;
    }
};

TEST_F(BridgeCommand, ARequestSentDuringAQuestionStartsAfterIt)
{
    TestCmdView other("other");
    ASSERT_TRUE(LoadPage(other, WritePage(SkinPage("other.htm"), "")));
    std::vector<std::string> order;
    WaitingPrompt prompt;
    // Install returns the service it replaces. That one is put back below before prompt goes out
    // of scope, and the wait in between uses EXPECT so that a timeout cannot skip the restore.
    PromptService* previous = PromptService::Install(&prompt);
    prompt.whileAsked = [&] {
        // Sent without waiting for a value: the second request cannot be answered while the first
        // command is still inside its question, so waiting for its result here would never end
        // well.
        other.page()->runJavaScript("window.external.execCmd('second?')");
        // The other view's request shows up in the pending count of this view's bridge; the
        // question is answered only once it is seen waiting there or the wait gives up.
        WaitFor([&] { return m_view.Bridge().PendingCount() > 0; });
        order.push_back("answered");
    };
    m_view.onCommand = [&](const std::string&, const CmdParams&, ScriptReply&) {
        order.push_back("ask");
        PromptService::Current().Ask("続けますか？", "", PromptIcon::Question, PromptButtons::YesNo);
        order.push_back("asked");
    };
    other.onCommand = [&](const std::string& name, const CmdParams&, ScriptReply&) { order.push_back(name); };
    m_view.page()->runJavaScript("window.external.execCmd('first?')");
    EXPECT_TRUE(WaitFor([&] { return order.size() == 4; }));
    PromptService::Install(previous);
    // "second" comes after "asked", so the waiting request did not start inside the first command,
    // even though events were handled during the question.
    EXPECT_EQ(order, (std::vector<std::string>{"ask", "answered", "asked", "second"}));
}

TEST_F(BridgeCommand, SideScriptsSendSideRequests)
{
    m_view.echo = true;
    ASSERT_TRUE(m_view.RunSide("window.external.execCmd('inside'); qz.ev(document.getElementById('taglet') ? 1 : 0)"));
    // RunSide does not wait for the request to arrive, so the test does. The Eval below returns
    // after its own execCmd, and its request can be counted at once.
    ASSERT_TRUE(WaitFor([&] { return m_view.received.size() == 1; }));
    Eval(m_view, "window.external.execCmd('outside')");
    ASSERT_EQ(m_view.received.size(), 2u);
    EXPECT_EQ(m_view.received[0].text, "inside");
    EXPECT_TRUE(m_view.received[0].side);
    EXPECT_EQ(m_view.received[1].text, "outside");
    EXPECT_FALSE(m_view.received[1].side);
}

TEST_F(BridgeCommand, ACallbackOfALeftPageNeverArrives)
{
    ASSERT_TRUE(LoadPage(m_view, WritePage(SkinPage("call.htm"),
        "<script>function plain(a, b) { return a + ':' + b; }</script>")));
    std::vector<ScriptCallResult> results;
    m_view.CallScriptFunction("plain", {1, QString("a")}, [&](const ScriptCallResult& r) { results.push_back(r); });
    // A function the page does not have still gets its callback, with the status Missing in place
    // of a value.
    m_view.CallScriptFunction("missing", {}, [&](const ScriptCallResult& r) { results.push_back(r); });
    ASSERT_TRUE(WaitFor([&] { return results.size() == 2; }));
    EXPECT_EQ(results[0].value.toString(), "1:a");
    EXPECT_EQ(results[1].status, ScriptCallResult::Status::Missing);

    bool called = false;
    // The page is replaced before this answer is waited for. The Eval after the load gives a late
    // answer one more chance to arrive, and the callback must still not run.
    m_view.CallScriptFunction("plain", {2, 3}, [&](const ScriptCallResult&) { called = true; });
    ASSERT_TRUE(LoadPage(m_view, m_page));
    Eval(m_view, "0");
    EXPECT_FALSE(called);
}

TEST_F(BridgeCommand, ElementEventsOfRegisteredElementsReachTheView)
{
    m_view.SetEventSink(true);
    ASSERT_TRUE(m_view.AdviseElement("img1"));
    // Registrations are counted: after two and one removal the element is still registered, and
    // the second removal further down ends it.
    ASSERT_TRUE(m_view.AdviseElement("img1"));
    m_view.UnadviseElement("img1");
    // Lets the page take in the registrations before events are fired at it.
    Eval(m_view, "0");
    const auto fire = [](const std::string& type, const std::string& id) {
        // dispatchEvent returns false when a handler cancelled the event, so the script's value
        // tells whether the default action was stopped.
        return "(function(){ var e = new MouseEvent('" + type + "', {bubbles: true, cancelable: true, button: 2,"
               " ctrlKey: true, clientX: 3, clientY: 4}); return document.getElementById('" + id + "').dispatchEvent(e); })()";
    };
    // The view answers "0": the page's default action is cancelled.
    EXPECT_FALSE(Eval(m_view, fire("mousedown", "img1")).toBool());
    // The input was never registered, so its event keeps the default action and does not reach the
    // view.
    EXPECT_TRUE(Eval(m_view, fire("mousedown", "edit")).toBool());
    ASSERT_EQ(m_view.events.size(), 1u);
    EXPECT_EQ(m_view.events[0].dispatchId, ElementEvent::kMouseDown);
    EXPECT_EQ(m_view.events[0].elementId, "img1");
    EXPECT_EQ(m_view.events[0].button, 2);
    EXPECT_TRUE(m_view.events[0].ctrl);
    EXPECT_FALSE(m_view.events[0].shift);
    m_view.UnadviseElement("img1");
    Eval(m_view, "0");
    EXPECT_TRUE(Eval(m_view, fire("dblclick", "img1")).toBool());
    EXPECT_EQ(m_view.events.size(), 1u);
}

}  // namespace

namespace {

TEST_F(BridgeCommand, DomWritesAndReadsFollowThePageContract)
{
    ASSERT_TRUE(LoadPage(m_view, WritePage(SkinPage("dom.htm"),
        "<div id=\"config\">a(null)b</div><div id=\"Body\">x</div><img id=\"pic\" src=\"\" alt=\"\">"
        "<div id=\"box\" style=\"position:absolute;left:10px;top:20px;width:30px;height:40px\"></div>")));
    struct Read {
        bool done = false, found = false;
        std::string text;
    };
    // Turns a read that answers through a callback into a plain call: it starts the read, waits
    // until the callback has filled r, and returns it.
    const auto readText = [&](std::function<void(CHtmlViewEx::TextCallback)> start) {
        Read r;
        start([&](bool found, const std::string& text) {
            r.done = true;
            r.found = found;
            r.text = text;
        });
        EXPECT_TRUE(WaitFor([&] { return r.done; }));
        return r;
    };
    Read r = readText([&](auto cb) { m_view.GetConfigText(cb); });
    EXPECT_TRUE(r.found);
    // The config text is returned with "(null)" taken out, so "a(null)b" reads as "ab".
    EXPECT_EQ(r.text, "ab");
    // Only the exact id "body" names the body.
    r = readText([&](auto cb) { m_view.GetInnerHtmlText("Body", cb); });
    EXPECT_EQ(r.text, "x");
    r = readText([&](auto cb) { m_view.GetAttributeValue("pic", "title", cb); });
    EXPECT_FALSE(r.found);
    m_view.SetAttributeValue("pic", "title", "never");   // only attributes the element has change
    m_view.SetAttributeValue("pic", "alt", "now");
    r = readText([&](auto cb) { m_view.GetAttributeValue("pic", "title", cb); });
    EXPECT_FALSE(r.found);
    r = readText([&](auto cb) { m_view.GetAttributeValue("pic", "alt", cb); });
    EXPECT_EQ(r.text, "now");

    // Declarations are split at semicolons and trimmed. The empty one and the one without a name
    // are passed over, and display still takes effect between them.
    m_view.SetStyle("config", "  -ms-filter : x ;;display:none; :skipped");
    m_view.SetStyle("body", "height:100%");
    // 4 is not a valid position, so the call reports false and inserts nothing.
    EXPECT_FALSE(m_view.InsertAdjacentHtml("body", 4, "<p id='no'></p>"));
    EXPECT_TRUE(m_view.InsertAdjacentHtml("body", CHtmlViewEx::BeforeEnd, "<div id=\"exchange\"></div>"));
    // Removes the div with the id "Body"; the document's body stays, as the values read next show.
    m_view.RemoveElementById("Body");
    EXPECT_EQ(Eval(m_view, "[getComputedStyle(document.getElementById('config')).display,"
                           " document.body.style.height, document.body.lastElementChild.id,"
                           " !!document.getElementById('no'), !!document.getElementById('Body')].join()")
                  .toString(),
              "none,100%,exchange,false,false");

    bool done = false;
    CHtmlViewEx::Rect rect;
    m_view.GetElementRect("box", [&](bool found, const CHtmlViewEx::Rect& r) {
        // Taking found as the flag makes the wait fail when the element is missing, not just when
        // no answer comes.
        done = found;
        rect = r;
    });
    ASSERT_TRUE(WaitFor([&] { return done; }));
    EXPECT_EQ(rect.left, 10);
    EXPECT_EQ(rect.top, 20);
    // The rectangle holds edges, not sizes: left 10 plus width 30 gives 40, and top 20 plus height
    // 40 gives 60.
    EXPECT_EQ(rect.right, 40);
    EXPECT_EQ(rect.bottom, 60);

    // Before any page has loaded nothing runs.
    TestCmdView fresh;
    EXPECT_FALSE(fresh.ExecScript("1"));
}

}  // namespace
