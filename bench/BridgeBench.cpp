// The bridge between skin pages and the program, measured on a real page:
// - execCmd round trips per second for an empty, a 1 KB and a 100 KB request,
//   against an in-page function that returns a string (the floor);
// - the latency from ExecScript to the page handler's acknowledgement (itself an
//   execCmd), median and 95th percentile, for 1000 single events and for one
//   batch of 1000, against calling the same handler inside the page.
// Prints each pair and their ratio. Runs offscreen without the engine's sandbox.
//
// Usage: bench_bridge
#include "skinhost/BridgeSchemeHandler.h"
#include "skinhost/HtmlCmdView.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QTemporaryDir>
#include <QWebEnginePage>

#include <stdlib.h>

#include <algorithm>
#include <functional>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

class AckView : public CHtmlCmdView {
public:
    void OnScriptCommand(const std::string& name, const CmdParams&, ScriptReply& reply) override
    {
        if (name == "ack")
            acks.push_back(Clock::now());
        reply.Result() = "ok";
    }
    std::vector<Clock::time_point> acks;
};

bool WaitFor(const std::function<bool()>& done)
{
    QDeadlineTimer deadline(120000);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

QVariant Eval(QWebEnginePage* page, const QString& script)
{
    bool done = false;
    QVariant result;
    page->runJavaScript(script, [&](const QVariant& v) {
        result = v;
        done = true;
    });
    WaitFor([&] { return done; });
    return result;
}

double Percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(p * static_cast<double>(values.size())))];
}

void RoundTrips(AckView& view)
{
    std::printf("execCmd round trips per second (in-page function as floor)\n");
    for (const int size : {0, 1024, 100 * 1024}) {
        const int count = size > 10000 ? 200 : 2000;
        const QString script = QString(
            "(function () { var req = 'x?v=' + 'a'.repeat(%1), n = %2, i, t;"
            " function floor(s) { return 'ok' + s.length; }"
            " t = performance.now(); for (i = 0; i < n; i++) window.external.execCmd(req);"
            " var bridge = performance.now() - t;"
            " t = performance.now(); for (i = 0; i < n; i++) floor(req);"
            " var local = Math.max(performance.now() - t, 0.001);"
            " return [n * 1000 / bridge, n * 1000 / local]; })()").arg(size).arg(count);
        const QVariantList r = Eval(view.page(), script).toList();
        const double bridge = r.value(0).toDouble(), local = r.value(1).toDouble();
        std::printf("  %6d bytes: bridge %10.0f /s, in page %12.0f /s, ratio %8.1f\n", size, bridge, local,
                    local / bridge);
    }
}

void EventLatency(AckView& view)
{
    constexpr int kEvents = 1000;
    std::vector<double> single;
    for (int i = 0; i < kEvents; ++i) {
        view.acks.clear();
        const auto start = Clock::now();
        view.ExecScript("qz.ev(" + std::to_string(i) + ")");
        WaitFor([&] { return !view.acks.empty(); });
        single.push_back(std::chrono::duration<double, std::milli>(view.acks[0] - start).count());
    }
    view.acks.clear();
    const auto start = Clock::now();
    for (int i = 0; i < kEvents; ++i)
        view.ExecScript("qz.ev(" + std::to_string(i) + ")");
    WaitFor([&] { return view.acks.size() == static_cast<std::size_t>(kEvents); });
    std::vector<double> batch;
    for (const auto& ack : view.acks)
        batch.push_back(std::chrono::duration<double, std::milli>(ack - start).count());
    const QVariantList inPage = Eval(view.page(),
        "(function () { var times = [], i, t; for (i = 0; i < 1000; i++) { t = performance.now(); qz.ev(i);"
        " times.push(performance.now() - t); } return times; })()").toList();
    std::vector<double> local;
    for (const QVariant& v : inPage)
        local.push_back(v.toDouble());
    std::printf("event latency to the handler's acknowledgement, ms (median / 95th percentile)\n");
    std::printf("  1000 single events: %7.3f / %7.3f\n", Percentile(single, 0.5), Percentile(single, 0.95));
    std::printf("  one batch of 1000:  %7.3f / %7.3f\n", Percentile(batch, 0.5), Percentile(batch, 0.95));
    std::printf("  in-page call:       %7.3f / %7.3f\n", Percentile(local, 0.5), Percentile(local, 0.95));
    std::printf("  ratio single/in-page (median): %.1f\n", Percentile(single, 0.5) / Percentile(local, 0.5));
}

}  // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-sandbox", 0);
    CBridgeSchemeHandler::RegisterScheme();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);

    // Only pages under the program folder's skin folder reach the bridge.
    QTemporaryDir home;
    setenv("QUAZEL_HOME", home.path().toLocal8Bit().constData(), 1);
    QDir(home.path()).mkpath("skin/bench");
    const std::string page = home.path().toStdString() + "/skin/bench/bench.htm";
    std::ofstream(page) << "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><script>"
                           "var qz = { ev: function (i) { window.external.execCmd('ack?i=' + i); } };"
                           "</script></head><body>bench</body></html>";

    AckView view;
    bool loaded = false;
    QObject::connect(view.page(), &QWebEnginePage::loadFinished, [&](bool ok) { loaded = ok; });
    view.Navigate(page);
    if (!WaitFor([&] { return loaded; })) {
        std::fprintf(stderr, "the page did not load\n");
        return 1;
    }
    RoundTrips(view);
    EventLatency(view);
    return 0;
}
