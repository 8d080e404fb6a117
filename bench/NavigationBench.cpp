// Keyboard navigation over 10,000 items in a real page: the time of one
// accepted move, from OnNextItem to its report (the shim's private request,
// the focus events and the scroll), against the round trip of an empty script
// request made from the same page the same way (a script run by the program
// that calls execCmd once). Runs offscreen without the engine's sandbox.
// Measure in a Release folder configured without QZ_SANITIZE.
//
// Usage: bench_navigation
#include "bench/WaitWithEvents.h"
#include "library/db/Schema.h"
#include "library/document/QuazelApp.h"
#include "library/document/QuazelDoc.h"
#include "platform/CommandIds.h"
#include "skinhost/bridge/BridgeSchemeHandler.h"
#include "skinhost/mainview/IViewFrame.h"
#include "skinhost/mainview/MainView.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QWebEnginePage>

#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

class Frame : public IViewFrame {
public:
    void SendCommand(unsigned) override {}
    void PostCommand(unsigned) override {}
    void SetFindText(const std::string&) override {}
    void EnableDrops(bool) override {}
};

// The page's empty request answers nothing.
class BenchView : public CMainView {
public:
    using CMainView::CMainView;
    void OnScriptCommand(const std::string&, const CmdParams&, ScriptReply&) override {}
    // Runs a script in the page and waits for its value.
    void RunAndWait(const std::string& script)
    {
        bool done = false;
        Read(script, [&](const QVariant&) { done = true; });
        WaitFor([&] { return done; }, 120000, 1);
    }
};

}  // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-sandbox", 0);
    CBridgeSchemeHandler::RegisterScheme();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);

    QTemporaryDir home;
    const std::string dir = home.path().toStdString() + "/";
    setenv("QUAZEL_HOME", dir.c_str(), 1);
    QDir(home.path()).mkpath("skin/bench");
    CQuazelApp quazel(dir);
    if (!quazel.OpenDatabase(dir + "bench.qz") || !CreateSchema()) {
        std::fprintf(stderr, "the library could not be made\n");
        return 1;
    }
    constexpr int kItems = 10000;
    const std::string page = dir + "skin/bench/nav.htm";
    std::ofstream(page) << "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><style>body{margin:0}"
                           "#view{position:absolute;top:0;bottom:0;left:0;right:0;overflow:auto}"
                           "#view div{height:100px}</style><script>"
                           "var qz = { onSetFocus: function (id, on) { var e = document.getElementById('thum' + id);"
                           " if (e) e.className = on ? 'focus' : ''; }, onSetSelect: function () {} };"
                           "document.addEventListener('DOMContentLoaded', function () {"
                           " var v = document.getElementById('view');"
                           " for (var i = 1; i <= " << kItems << "; i++) { var d = document.createElement('div');"
                           " d.id = 'thum' + i; d.textContent = 'movie ' + i; v.appendChild(d); } });"
                           "</script></head><body><div id=\"view\"></div></body></html>";

    CQuazelDoc doc;
    doc.m_bAutoThum = false;
    Frame frame;
    BenchView view(doc);
    view.SetFrame(&frame);
    std::uint32_t now = 1000;
    view.SetTickClock([&now] { return now; });
    view.resize(800, 600);
    view.show();
    bool loaded = false;
    QObject::connect(view.page(), &QWebEnginePage::loadFinished, [&](bool ok) { loaded = ok; });
    view.Navigate(page);
    if (!WaitFor([&] { return loaded && view.IsBridgePageLoaded(); }, 120000, 1)) {
        std::fprintf(stderr, "the page did not load\n");
        return 1;
    }
    // The page has no configuration: the skin start ends without access. Let it
    // end, then reach the page directly.
    for (int i = 0; i < 10; ++i)
        view.RunAndWait("0");
    doc.m_bScriptAccess = true;
    view.m_focusId = 1;

    constexpr int kMoves = 2000;
    const auto m0 = Clock::now();
    for (int i = 0; i < kMoves; ++i) {
        now += 1000;   // past the throttle
        view.OnCommand(ID_NEXT_ITEM);
        view.RunAndWait("0");   // the move has reported
    }
    const double moveMs = std::chrono::duration<double, std::milli>(Clock::now() - m0).count() / kMoves;
    if (view.m_focusId != 1 + kMoves) {
        std::fprintf(stderr, "the moves did not all run (focus %d)\n", view.m_focusId);
        return 1;
    }

    const auto r0 = Clock::now();
    for (int i = 0; i < kMoves; ++i)
        view.RunAndWait("window.external.execCmd('getFocusThum')");
    const double tripMs = std::chrono::duration<double, std::milli>(Clock::now() - r0).count() / kMoves;

    std::printf("keyboard navigation over %d items, mean of %d moves\n", kItems, kMoves);
    std::printf("  accepted move to its report %8.3f ms\n", moveMs);
    std::printf("  empty request round trip    %8.3f ms\n", tripMs);
    std::printf("  ratio                       %8.2f\n", moveMs / tripMs);
    return 0;
}
