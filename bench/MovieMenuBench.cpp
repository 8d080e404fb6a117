// The movie menu from a right click on a thumbnail: from the page's context-menu
// notice (dispatched in a real page, reported by the shim) to the frame's
// "メディア(&M)" popup showing, against a popup of the same menu without the
// page. Runs offscreen without the engine's sandbox. Measure in a Release folder
// configured without QZ_SANITIZE.
//
// Usage: bench_moviemenu
#include "app/frame/MainFrame.h"
#include "bench/WaitWithEvents.h"
#include "library/db/Schema.h"
#include "library/document/QuazelApp.h"
#include "library/document/QuazelDoc.h"
#include "skinhost/bridge/BridgeSchemeHandler.h"
#include "skinhost/mainview/MainView.h"

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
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

class BenchView : public CMainView {
public:
    using CMainView::CMainView;
    // Makes the asynchronous Read blocking: its callback sets the flag, and WaitFor returns once
    // the flag is seen.
    void Run(const std::string& script)
    {
        bool done = false;
        Read(script, [&](const QVariant&) { done = true; });
        WaitFor([&] { return done; }, 120000, 1);
    }
};

}  // namespace

int main(int argc, char** argv)
{
    // Overwrite 0 keeps a value already set by the caller. Qt reads the platform name while
    // QApplication is constructed, so these lines have to come first.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-sandbox", 0);
    // Qt WebEngine accepts custom schemes only before the application object exists, and the
    // shared-context attribute has the same limit.
    CBridgeSchemeHandler::RegisterScheme();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);

    // Declared ahead of the library, document and view, so it is destroyed after them and the
    // folder outlives their use of it.
    QTemporaryDir home;
    const std::string dir = home.path().toStdString() + "/";
    // Overwrite 1, unlike the settings above: a caller's own home must not be used in place of the
    // temporary one.
    setenv("QUAZEL_HOME", dir.c_str(), 1);
    QDir(home.path()).mkpath("skin/bench");
    CQuazelApp quazel(dir);
    if (!quazel.OpenDatabase(dir + "bench.qz") || !CreateSchema()) {
        std::fprintf(stderr, "the library could not be made\n");
        return 1;
    }
    const std::string page = dir + "skin/bench/menu.htm";
    // The unnamed stream closes at the end of this statement, so the page is complete on disk
    // before Navigate asks for it.
    std::ofstream(page) << "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><script>"
                           "var qz = { onSetFocus: function () {}, onSetSelect: function () {} };"
                           "</script></head><body><div id=\"thum1\"><img id=\"img1\" "
                           "style=\"display:block;width:200px;height:100px\"></div></body></html>";

    CQuazelDoc doc;
    doc.m_bAutoThum = false;
    CMainFrame frame;
    frame.SetDocument(&doc);
    BenchView view(doc);
    frame.SetActiveView(&view);
    view.resize(800, 600);
    view.show();
    bool loaded = false;
    // A failed load leaves the flag false, so the wait below ends in the error message.
    QObject::connect(view.page(), &QWebEnginePage::loadFinished, [&](bool ok) { loaded = ok; });
    view.Navigate(page);
    if (!WaitFor([&] { return loaded && view.IsBridgePageLoaded(); }, 120000, 1)) {
        std::fprintf(stderr, "the page did not load\n");
        return 1;
    }
    for (int i = 0; i < 10; ++i)
        view.Run("0");
    doc.m_bScriptAccess = true;
    view.SetEventSink(true);
    view.AdviseElement("img1");

    QMenu* media = nullptr;
    // Matched by the exact label, mnemonic included; without a match, or with an action that has
    // no submenu, the pointer stays null.
    for (QAction* action : frame.menuBar()->actions())
        if (action->text() == "メディア(&M)")
            media = action->menu();
    if (media == nullptr) {
        std::fprintf(stderr, "the frame has no movie menu\n");
        return 1;
    }
    bool shown = false;
    Clock::time_point shownAt;
    // Qt emits this just before the menu appears, so painting is not timed. Taking the time here
    // also keeps the rest of the waiting out of both figures.
    QObject::connect(media, &QMenu::aboutToShow, [&] {
        shown = true;
        shownAt = Clock::now();
    });

    constexpr int kRounds = 200;
    double pageMs = 0;
    for (int i = 0; i < kRounds; ++i) {
        // Cleared before the script is sent, because the menu may open while Run is still waiting.
        shown = false;
        const auto t0 = Clock::now();
        view.Run("document.getElementById('img1').dispatchEvent(new MouseEvent('contextmenu',"
                 " {bubbles: true, cancelable: true, button: 2})); 0");
        if (!WaitFor([&] { return shown; }, 120000, 1)) {
            std::fprintf(stderr, "the menu did not show\n");
            return 1;
        }
        pageMs += std::chrono::duration<double, std::milli>(shownAt - t0).count();
        // Closes the popup so that the next round opens it afresh and the signal fires again.
        media->hide();
    }
    pageMs /= kRounds;

    double directMs = 0;
    for (int i = 0; i < kRounds; ++i) {
        shown = false;
        const auto t0 = Clock::now();
        // Unlike exec, popup does not block until the menu closes, so the loop can go on to hide
        // it.
        media->popup(QPoint(40, 40));
        WaitFor([&] { return shown; }, 120000, 1);
        directMs += std::chrono::duration<double, std::milli>(shownAt - t0).count();
        media->hide();
    }
    directMs /= kRounds;

    std::printf("movie menu, mean of %d\n", kRounds);
    std::printf("  context-menu notice to the menu shown %8.3f ms\n", pageMs);
    std::printf("  QMenu::popup of the same menu         %8.3f ms\n", directMs);
    // The view is destroyed before the frame, being declared later, so the frame must let go of it
    // first.
    frame.SetActiveView(nullptr);
    return 0;
}
