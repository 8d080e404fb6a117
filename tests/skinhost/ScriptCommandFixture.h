// Test support for the script commands: a library made by the program's code and
// filled with the sqlite3 program, a main view showing a page that logs every qz
// event it receives, and a frame that records what the commands ask of it.
#pragma once

#include "library/document/QuazelApp.h"
#include "library/document/QuazelDoc.h"
#include "skinhost/mainview/IViewFrame.h"
#include "skinhost/mainview/MainView.h"
#include "tests/skinhost/BridgeFixture.h"
#include "tests/support/ScriptedPrompt.h"

#include <QPoint>

#include <functional>
#include <memory>
#include <string>
#include <vector>

// The frame's find box, sort box and search requests, kept as plain values.
class ScriptFrame : public IViewFrame {
public:
    explicit ScriptFrame(CQuazelDoc& doc) : m_doc(doc) {}

    void SendCommand(unsigned id) override { sent.push_back(id); }
    void EnableDrops(bool) override {}
    void PostCommand(unsigned id) override { posted.push_back(id); }
    // Line breaks become " OR ", as in the find box.
    void SetFindText(const std::string& text) override;
    std::string GetFindText() const override { return findText; }
    std::string GetSortText() const override { return sortText; }
    // The entries of the sort box are the search's sort labels.
    bool SelectSortText(const std::string& label) override;
    void RequestSearch(const std::string& text, bool search, bool history) override;
    // The frame's key-command table.
    unsigned CommandForKeyId(int id) override;
    void ShowTextMenu(const std::string& text, int submenu) override { textMenus.emplace_back(text, submenu); }

    std::vector<unsigned> sent, posted;
    std::vector<std::pair<std::string, int>> textMenus;
    std::string findText;
    std::string sortText;
    // Called inside RequestSearch (the test sees the document at that moment).
    std::function<void()> onRequestSearch;

private:
    CQuazelDoc& m_doc;
};

// A main view that records where the movie menu would open.
class ScriptMainView : public CMainView {
public:
    using CMainView::CMainView;
    std::vector<QPoint> menus;

protected:
    void PopupMovieMenu(const QPoint& screenPos) override { menus.push_back(screenPos); }
};

struct CommandAnswer {
    std::string result;
    std::vector<std::string> effects;
    std::size_t deferred = 0;
};

class ScriptCommandTest : public BridgeTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The management file: movies 1-8 and two bookmarks (see the .cpp).
    std::string LibraryPath() const { return m_data.file("lib.qz"); }
    // Runs statements with the sqlite3 program and gives what it printed.
    std::string Sql(const std::string& sql) const;
    std::string Dump() const { return Sql(".dump"); }
    // Makes the current result the movies given, in that order.
    void SetHits(const std::vector<int>& movieIds);

    // The command as the bridge hands it over (side mark included), called
    // directly: events then reach the page by runJavaScript.
    CommandAnswer Run(const std::string& name, const CmdParams& params = {}, bool side = false);
    // The request sent by the page itself; the value execCmd returned.
    std::string Exec(const std::string& request);
    // The qz events the page ran since the last call, joined by ";".
    std::string TakeEvents();

    ScriptedPrompt m_noBoxes;
    TempDir m_data;
    std::unique_ptr<CQuazelApp> m_app;
    std::unique_ptr<CQuazelDoc> m_doc;
    std::unique_ptr<ScriptFrame> m_frame;
    std::unique_ptr<ScriptMainView> m_view;
};

// The page's script that logs every qz event as "name(arg,arg)" into window.events.
extern const char* const kEventLogScript;
