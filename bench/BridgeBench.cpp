// The bridge between skin pages and the program, measured on a real page
// against the transport's floor: a bare synchronous XMLHttpRequest to a scheme
// handler of its own that answers at once (no token, no queue, no command):
// - execCmd round trips per second for an empty, a 1 KB and a 100 KB request,
//   against the bare request of the same size;
// - the latency from ExecScript to the page handler's acknowledgement (itself an
//   execCmd), median and 95th percentile, for 1000 single events and for one
//   batch of 1000, against runJavaScript of a handler that acknowledges with
//   the bare request.
// Each pair alternates in rounds on the same page, so that the other work of a
// busy machine falls on both alike. Prints each pair and its ratio. Runs
// offscreen without the engine's sandbox.
//
// Usage: bench_bridge
#include "bench/WaitWithEvents.h"
#include "skinhost/bridge/BridgeSchemeHandler.h"
#include "skinhost/html/HtmlCmdView.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>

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

constexpr const char* kBareScheme = "qzbare";

// The floor's handler: answers every request at once with "ok", and notes when
// an acknowledgement arrived.
class BareHandler : public QWebEngineUrlSchemeHandler {
public:
    void requestStarted(QWebEngineUrlRequestJob* job) override
    {
        if (job->requestUrl().path().startsWith("/ack"))
            acks.push_back(Clock::now());
        auto* buffer = new QBuffer(job);
        buffer->setData("ok");
        buffer->open(QIODevice::ReadOnly);
        job->reply("text/plain", buffer);
    }
    std::vector<Clock::time_point> acks;
};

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

double Median(std::vector<double> values)
{
    return Percentile(std::move(values), 0.5);
}

void RoundTrips(AckView& view)
{
    constexpr int kRounds = 5;
    std::printf("round trips per second, median of %d alternating rounds (floor: a bare synchronous request)\n",
                kRounds);
    for (const int size : {0, 1024, 100 * 1024}) {
        const int count = size > 10000 ? 40 : 400;
        std::vector<double> bridge, bare;
        for (int round = 0; round < kRounds; ++round) {
            const QString script = QString(
                "(function () { var v = 'a'.repeat(%1), n = %2, i, t, x;"
                " t = performance.now(); for (i = 0; i < n; i++) window.external.execCmd('x?v=' + v);"
                " var bridge = performance.now() - t;"
                " t = performance.now(); for (i = 0; i < n; i++) {"
                "  x = new XMLHttpRequest(); x.open('GET', '%3://floor/x?v=' + v, false); x.send();"
                "  if (x.responseText !== 'ok') return [0, 0]; }"
                " var bare = performance.now() - t;"
                " return [n * 1000 / bridge, n * 1000 / bare]; })()").arg(size).arg(count).arg(kBareScheme);
            const QVariantList r = Eval(view.page(), script).toList();
            bridge.push_back(r.value(0).toDouble());
            bare.push_back(r.value(1).toDouble());
        }
        std::printf("  %6d bytes: bridge %8.0f /s, bare request %8.0f /s, ratio %.2f\n", size, Median(bridge),
                    Median(bare), Median(bare) / Median(bridge));
    }
}

void EventLatency(AckView& view, BareHandler& bare)
{
    constexpr int kEvents = 1000;
    std::vector<double> single, bareSingle;
    for (int i = 0; i < kEvents; ++i) {
        view.acks.clear();
        auto start = Clock::now();
        view.ExecScript("qz.ev(" + std::to_string(i) + ")");
        WaitFor([&] { return !view.acks.empty(); });
        single.push_back(std::chrono::duration<double, std::milli>(view.acks[0] - start).count());

        bare.acks.clear();
        start = Clock::now();
        view.page()->runJavaScript(QString("qz.bareEv(%1)").arg(i));
        WaitFor([&] { return !bare.acks.empty(); });
        bareSingle.push_back(std::chrono::duration<double, std::milli>(bare.acks[0] - start).count());
    }

    view.acks.clear();
    auto start = Clock::now();
    for (int i = 0; i < kEvents; ++i)
        view.ExecScript("qz.ev(" + std::to_string(i) + ")");
    WaitFor([&] { return view.acks.size() == static_cast<std::size_t>(kEvents); });
    std::vector<double> batch;
    for (const auto& ack : view.acks)
        batch.push_back(std::chrono::duration<double, std::milli>(ack - start).count());

    bare.acks.clear();
    start = Clock::now();
    QString all;
    for (int i = 0; i < kEvents; ++i)
        all += QString("qz.bareEv(%1);").arg(i);
    view.page()->runJavaScript(all);
    WaitFor([&] { return bare.acks.size() == static_cast<std::size_t>(kEvents); });
    std::vector<double> bareBatch;
    for (const auto& ack : bare.acks)
        bareBatch.push_back(std::chrono::duration<double, std::milli>(ack - start).count());

    std::printf("event latency to the handler's acknowledgement, ms (median / 95th percentile)\n");
    std::printf("  1000 single events: bridge %7.3f / %7.3f   bare %7.3f / %7.3f   ratio %.2f\n",
                Percentile(single, 0.5), Percentile(single, 0.95), Percentile(bareSingle, 0.5),
                Percentile(bareSingle, 0.95), Percentile(single, 0.5) / Percentile(bareSingle, 0.5));
    std::printf("  one batch of 1000:  bridge %7.3f / %7.3f   bare %7.3f / %7.3f   ratio %.2f\n",
                Percentile(batch, 0.5), Percentile(batch, 0.95), Percentile(bareBatch, 0.5),
                Percentile(bareBatch, 0.95), Percentile(batch, 0.5) / Percentile(bareBatch, 0.5));
}

}  // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-sandbox", 0);
    CBridgeSchemeHandler::RegisterScheme();
    QWebEngineUrlScheme bareScheme(kBareScheme);
    bareScheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    bareScheme.setFlags(QWebEngineUrlScheme::LocalScheme | QWebEngineUrlScheme::LocalAccessAllowed
                        | QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(bareScheme);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);

    // Only pages under the program folder's skin folder reach the bridge.
    QTemporaryDir home;
    setenv("QUAZEL_HOME", home.path().toLocal8Bit().constData(), 1);
    QDir(home.path()).mkpath("skin/bench");
    const std::string page = home.path().toStdString() + "/skin/bench/bench.htm";
    std::ofstream(page) << "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><script>"
                           "var qz = { ev: function (i) { window.external.execCmd('ack?i=' + i); },"
                           " bareEv: function (i) { var x = new XMLHttpRequest();"
                           "  x.open('GET', '" << kBareScheme << "://floor/ack?i=' + i, false); x.send(); } };"
                           "</script></head><body>bench</body></html>";

    AckView view;
    BareHandler bare;
    view.page()->profile()->installUrlSchemeHandler(kBareScheme, &bare);
    bool loaded = false;
    QObject::connect(view.page(), &QWebEnginePage::loadFinished, [&](bool ok) { loaded = ok; });
    view.Navigate(page);
    if (!WaitFor([&] { return loaded; })) {
        std::fprintf(stderr, "the page did not load\n");
        return 1;
    }
    RoundTrips(view);
    EventLatency(view, bare);
    view.page()->profile()->removeUrlSchemeHandler(&bare);
    return 0;
}
