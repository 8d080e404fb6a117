// Test support for the main view: a library made by the program's own schema
// code with rows inserted by the sqlite3 program, a recording frame, a recording
// skin page whose qz handlers log every call, and a main view shown at 800x600
// on the offscreen platform so that layout metrics are real.
#pragma once

#include "tests/skinhost/BridgeFixture.h"

#include "library/document/QuazelApp.h"
#include "library/document/QuazelDoc.h"
#include "skinhost/mainview/IViewFrame.h"
#include "skinhost/mainview/MainView.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The frame as the view sees it: the find and sort boxes, the hit label, the
// status panes, the tray animation and the commands, all recorded.
class RecordingViewFrame : public IViewFrame {
public:
    void SendCommand(unsigned id) override { sent.push_back(id); }
    void PostCommand(unsigned id) override { posted.push_back(id); }
    void EnableDrops(bool enable) override { drops.push_back(enable); }
    void ShowTextMenu(const std::string& text, int submenu) override { textMenus.push_back({text, submenu}); }
    void TrackMovieMenu(int x, int y) override { movieMenus.push_back({x, y}); }
    // The tray animation's changes, as the frame takes them.
    void SetTrayAnimating(bool on) override
    {
        if (tray.empty() || tray.back() != on)
            tray.push_back(on);
    }
    void SetFindText(const std::string& text) override { findText = text; }
    std::string GetFindText() const override { return findText; }
    std::string GetSortText() const override { return sortText; }
    void SetResultText(const std::string& text) override { resultText = text; }
    void SetStatusPaneText(int pane, const std::string& text) override
    {
        if (pane >= 0 && pane < static_cast<int>(panes.size()))
            panes[static_cast<std::size_t>(pane)] = text;
    }

    std::vector<unsigned> sent, posted;
    std::string findText, sortText, resultText;
    std::array<std::string, 7> panes;
    std::vector<bool> drops;
    std::vector<bool> tray;
    std::vector<std::pair<std::string, int>> textMenus;
    std::vector<std::pair<int, int>> movieMenus;
};

// A main view that records the script commands its pages send (name and whether
// they came from a side script) instead of running them.
class RecordingMainView : public CMainView {
public:
    using CMainView::CMainView;
    struct Command {
        std::string name;
        bool side = false;
    };
    std::vector<Command> commands;
    void OnScriptCommand(const std::string& name, const CmdParams&, ScriptReply& reply) override
    {
        commands.push_back({name, reply.Request().side});
    }
    bool HasCommand(const std::string& name) const;
};

struct SkinPageOptions {
    std::string config = "skin-version:1";   // the "config" element; "-" for none
    int itemHeight = 100;                     // pixels of each "thum%d"
    std::string viewStyle = "position:absolute;top:0;bottom:0;left:0;right:0;overflow:auto";
    std::string script;                       // more script after the handlers

    SkinPageOptions& Config(std::string v) { config = std::move(v); return *this; }
    SkinPageOptions& Height(int v) { itemHeight = v; return *this; }
    SkinPageOptions& View(std::string v) { viewStyle = std::move(v); return *this; }
    SkinPageOptions& Script(std::string v) { script = std::move(v); return *this; }
};

class MainViewFixture : public BridgeTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Inserts `count` movies with ids from `firstId` on; `pathOf` is an SQL
    // expression of i (1-based) for movie_path.
    void AddMovies(int count, int firstId = 1,
                   const std::string& pathOf = "'/data/movie' || i || '.mp4'");
    // Runs SQL with the sqlite3 program on the library; gives what it printed.
    std::string Sql(const std::string& sql) const;
    // A skin page under the program folder whose qz handlers append to window.log.
    std::string WriteSkin(const std::string& name, const SkinPageOptions& options = {});
    // Loads the page and waits until its skin start has finished (or found no access).
    bool StartPage(const std::string& path);
    // The page's log, joined by ",".
    std::string Log();
    void ClearLog();
    // Waits until the page has run everything the program sent it so far.
    void Settle();
    // One tick of the view's timer at the injected clock's time `ms`.
    void TickAt(std::uint32_t ms);

    std::string m_dbPath;
    TempDir m_data;
    std::unique_ptr<CQuazelApp> m_app;
    std::unique_ptr<CQuazelDoc> m_doc;
    RecordingViewFrame m_frame;
    std::unique_ptr<RecordingMainView> m_view;
    std::uint32_t m_now = 1000000;
};
