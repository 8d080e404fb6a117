// Test support for the skin host: a program folder with test pages under
// "skin/", a command view that records what reaches it, and helpers that load
// pages, run page script and wait for the engine without a fixed sleep.
#pragma once

#include "skinhost/html/HtmlCmdView.h"
#include "tests/support/TempDir.h"

#include <QVariant>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

// Pumps the event loop until `done` holds; false after `seconds` (a failure
// deadline, never a measured time).
bool WaitFor(const std::function<bool()>& done, int seconds = 20);

// Loads the page and waits until it has finished loading.
bool LoadPage(CHtmlViewEx& view, const std::string& pathOrUrl);
// Runs script in the page's main world, after the scripts the program queued
// for it, and gives its value.
QVariant Eval(CHtmlViewEx& view, const std::string& script);

class TestCmdView : public CHtmlCmdView {
public:
    struct Received {
        std::string name;
        std::string text;
        bool side = false;
    };
    struct Error {
        int line, column, code;
        std::string message, url;
    };

    explicit TestCmdView(std::string host = "main") : CHtmlCmdView(std::move(host)) { resize(400, 300); }

    // When set, every execCmd answers with its own request text.
    bool echo = false;
    std::function<void(const std::string& name, const CmdParams& params, ScriptReply& reply)> onCommand;
    bool errorAnswer = true;

    std::vector<Received> received;
    std::vector<Error> errors;
    std::vector<ElementEvent> events;
    int contextMenus = 0;

    void ExecCmd(const std::string& request, ScriptReply& reply) override;
    void OnScriptCommand(const std::string& name, const CmdParams& params, ScriptReply& reply) override;
    bool IsScriptErrorHandled() const override { return true; }
    bool OnScriptError(int line, int column, int code, const std::string& message, const std::string& url) override;
    void OnElementEvent(const ElementEvent& event, ScriptReply& reply) override;
    void OnShowContextMenu(const QPoint&) override { ++contextMenus; }

    // A script the program runs as a side script (taglets, startup.js).
    bool RunSide(const std::string& script) { return ExecSideScript(script); }
};

// One program folder (QUAZEL_HOME) for the whole run, with the test pages.
class BridgeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    // "<program folder>/skin/test/<name>".
    static std::string SkinPage(const std::string& name);
    static std::string ProgramFolder();
    // Writes a page; `body` goes into the body of a standards-mode page that
    // defines qz.ev(x), which appends x to window.log.
    static std::string WritePage(const std::string& path, const std::string& body);

    static std::unique_ptr<TempDir> s_home;
};
