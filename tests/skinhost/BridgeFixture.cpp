/*
 * Runs a real web view from a test by turning the engine's asynchronous answers into plain return
 * values. LoadPage and Eval each hand a callback to the page and pump the event loop through
 * WaitFor until it has set a flag. TestCmdView records what arrives before it answers, so a test
 * can check both. The page paths hang off one static folder, which SetUpTestSuite must have
 * created first.
 */
#include "tests/skinhost/BridgeFixture.h"

#include "skinhost/bridge/BridgeSchemeHandler.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>

std::unique_ptr<TempDir> BridgeTest::s_home;

bool WaitFor(const std::function<bool()>& done, int seconds)
{
    QDeadlineTimer deadline(seconds * 1000);
    while (!done()) {
        // Checked only after done() has failed, so a condition met during the last pump still
        // counts, even past the deadline.
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

bool LoadPage(CHtmlViewEx& view, const std::string& pathOrUrl)
{
    bool finished = false, ok = false;
    // Connected before Navigate so that a quick load cannot finish unseen.
    const auto connection = QObject::connect(view.page(), &QWebEnginePage::loadFinished, [&](bool success) {
        finished = true;
        ok = success;
    });
    view.Navigate(pathOrUrl);
    WaitFor([&] { return finished; });
    // The lambda refers to locals of this call; a later load of the same view would write through
    // them after the return.
    QObject::disconnect(connection);
    return ok;
}

QVariant Eval(CHtmlViewEx& view, const std::string& script)
{
    // In order with what the program queued for the page, as the views' own reads are.
    view.Bridge().FlushScripts(&view);
    // The page may answer after a wait that gave up, even from the page's
    // destructor once the test has ended: the callback holds its state itself.
    struct Answer {
        bool done = false;
        QVariant value;
    };
    const auto answer = std::make_shared<Answer>();
    view.page()->runJavaScript(QString::fromStdString(script), [answer](const QVariant& value) {
        answer->value = value;
        answer->done = true;
    });
    EXPECT_TRUE(WaitFor([&] { return answer->done; })) << script.substr(0, 200);
    // After a timeout this is an invalid QVariant, which reads as 0, false or an empty string.
    return answer->value;
}

void TestCmdView::ExecCmd(const std::string& request, ScriptReply& reply)
{
    received.push_back({"exec", request, reply.Request().side});
    if (echo)
        reply.Result() = request;
    else
        CHtmlCmdView::ExecCmd(request, reply);
}

void TestCmdView::OnScriptCommand(const std::string& name, const CmdParams& params, ScriptReply& reply)
{
    if (onCommand)
        onCommand(name, params, reply);
}

bool TestCmdView::OnScriptError(int line, int column, int code, const std::string& message, const std::string& url)
{
    errors.push_back({line, column, code, message, url});
    return errorAnswer;
}

void TestCmdView::OnElementEvent(const ElementEvent& event, ScriptReply& reply)
{
    events.push_back(event);
    reply.Result() = "0";
}

void BridgeTest::SetUpTestSuite()
{
    // Runs once per derived suite; the first folder is kept, so QUAZEL_HOME stays the same for the
    // whole run.
    if (s_home)
        return;
    s_home = std::make_unique<TempDir>();
    ::setenv("QUAZEL_HOME", s_home->path().c_str(), 1);
    QDir().mkpath(QString::fromStdString(s_home->file("skin/test")));
    QDir().mkpath(QString::fromStdString(s_home->file("taglet")));
}

void BridgeTest::TearDownTestSuite() {}

std::string BridgeTest::ProgramFolder()
{
    return s_home->path() + "/";
}

std::string BridgeTest::SkinPage(const std::string& name)
{
    return s_home->file("skin/test/" + name);
}

std::string BridgeTest::WritePage(const std::string& path, const std::string& body)
{
    // Creates no folders, so the parent must exist. The stream closes on return, before the caller
    // loads the page.
    std::ofstream out(path, std::ios::binary);
    out << "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><script>\n"
           "window.log = [];\nvar qz = { ev: function (x) { log.push(x); } };\n"
           "</script></head><body>\n"
        << body << "\n</body></html>\n";
    return path;
}
