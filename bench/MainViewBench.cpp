// The main view's result list on a library of 100,000 movies (the program makes
// the file, the sqlite3 program inserts rows with names, tags and Japanese
// titles), measured on a real page in list mode:
// - a search to the first page of 100 movie objects in the page, split into the
//   rebuild, the reading of the rows and their delivery, against the sqlite3
//   shell running the same CREATE TEMPORARY TABLE and SELECT ... LIMIT 100 on the
//   same file (".timer on"), as a ratio;
// - resident memory of the program and its renderer processes (from /proc)
//   before and after 10,000 rows reach the page, against the byte size of those
//   10,000 movie objects (the floor).
// Runs offscreen without the engine's sandbox. Measure in a Release folder
// configured without QZ_SANITIZE.
//
// Usage: bench_mainview
#include "library/db/CppSQLite3DB.h"
#include "library/document/QuazelApp.h"
#include "library/document/QuazelDoc.h"
#include "library/db/Schema.h"
#include "library/search/SearchQuery.h"
#include "skinhost/BridgeSchemeHandler.h"
#include "skinhost/IViewFrame.h"
#include "skinhost/MainView.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QWebEnginePage>

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

bool WaitFor(const std::function<bool()>& done)
{
    QDeadlineTimer deadline(300000);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

class Frame : public IViewFrame {
public:
    void SendCommand(unsigned) override {}
    void PostCommand(unsigned) override {}
    void EnableDrops(bool) override {}
    void SetFindText(const std::string& text) override { find = text; }
    std::string GetFindText() const override { return find; }
    std::string find;
};

// The page acknowledges each qz.onUpdate with the number of objects it got and
// their size in bytes.
class BenchView : public CMainView {
public:
    using CMainView::CMainView;
    void OnScriptCommand(const std::string& name, const CmdParams& params, ScriptReply&) override
    {
        if (name != "ack")
            return;
        ackAt = Clock::now();
        acked = true;
        const auto n = params.find("n");
        const auto b = params.find("b");
        rows = n == params.end() ? 0 : std::atol(n->second.c_str());
        bytes = b == params.end() ? 0 : std::atol(b->second.c_str());
    }
    bool acked = false;
    Clock::time_point ackAt;
    long rows = 0, bytes = 0;
};

std::string RunSqlite(const std::string& db, const std::string& input)
{
    QProcess p;
    p.start("sqlite3", {QString::fromStdString(db)});
    p.waitForStarted();
    p.write(input.data(), static_cast<qint64>(input.size()));
    p.closeWriteChannel();
    p.waitForFinished(600000);
    return p.readAllStandardOutput().toStdString() + p.readAllStandardError().toStdString();
}

// "Run Time: real 0.012 user ..." lines, in seconds.
std::vector<double> RunTimes(const std::string& output)
{
    std::vector<double> times;
    std::istringstream in(output);
    std::string line;
    while (std::getline(in, line)) {
        double real = 0;
        if (std::sscanf(line.c_str(), "Run Time: real %lf", &real) == 1)
            times.push_back(real * 1000);
    }
    return times;
}

long RssKb(int pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return 0;
}

// The program and every process below it (the engine's zygote and renderers).
long TreeRssKb()
{
    std::set<int> tree{getpid()};
    for (bool grew = true; grew;) {
        grew = false;
        for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
            bool isPid = false;
            const int pid = entry.toInt(&isPid);
            if (!isPid || tree.count(pid) != 0)
                continue;
            std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
            std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
            const std::size_t close = text.rfind(')');
            int ppid = 0;
            if (close != std::string::npos && std::sscanf(text.c_str() + close + 2, "%*c %d", &ppid) == 1
                && tree.count(ppid) != 0) {
                tree.insert(pid);
                grew = true;
            }
        }
    }
    long total = 0;
    for (const int pid : tree)
        total += RssKb(pid);
    return total;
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

    QTemporaryDir home;
    const std::string dir = home.path().toStdString() + "/";
    setenv("QUAZEL_HOME", dir.c_str(), 1);
    QDir(home.path()).mkpath("skin/bench");
    const std::string db = dir + "bench.qz";

    CQuazelApp quazel(dir);
    if (!quazel.OpenDatabase(db) || !CreateSchema()) {
        std::fprintf(stderr, "the library could not be made\n");
        return 1;
    }
    std::printf("inserting 100,000 movies with sqlite3 ...\n");
    std::fflush(stdout);
    RunSqlite(db, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000) "
                  "INSERT INTO movie (movie_name, movie_path, movie_length, movie_size, last_date, file_date, "
                  "regist_date, score, title, kana, tag) SELECT 'movie' || i, '/data/videos/' || (i % 97) || "
                  "'/movie' || i || '.mp4', i % 7200, i * 13 % 900000, '2026-01-01 00:00:00', "
                  "'2026-01-01 00:00:00', '2026-01-01 00:00:00', i % 5, CASE i % 3 WHEN 0 THEN '東京の夜 ' || i "
                  "WHEN 1 THEN '京都の春 ' || i ELSE 'Summer ' || i END, 'むーびー', char(13) || char(10) || "
                  "'tag' || (i % 11) || char(13) || char(10) || 'ジャンル' || (i % 5) || char(13) || char(10) "
                  "FROM n;");

    const std::string page = dir + "skin/bench/bench.htm";
    std::ofstream(page) << "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><script>"
                           "window.kept = []; var qz = { onSkinEnter: function () {}, onClearAll: function () {"
                           " document.getElementById('view').innerHTML = ''; window.kept = []; },"
                           " onSetFocus: function () {}, onSetSelect: function () {},"
                           " onUpdate: function (list, param) { var v = document.getElementById('view'), b = 0;"
                           "  for (var i = 0; i < list.length; i++) { var d = document.createElement('div');"
                           "   d.id = 'thum' + list[i].id; d.textContent = list[i].title + list[i].ext; v.appendChild(d);"
                           "   window.kept.push(list[i]); b += JSON.stringify(list[i]).length; }"
                           "  window.external.execCmd('ack?n=' + list.length + '&b=' + b); } };"
                           "function __qzversion() { return '"
                        << CQuazelApp::GetProductVersion()
                        << "'; }</script></head><body><div id=\"config\">skin-version:1;seamless-scroll:0</div>"
                           "<div id=\"view\"></div></body></html>";

    CQuazelDoc doc;
    doc.m_bAutoThum = false;
    Frame frame;
    BenchView view(doc);
    view.SetFrame(&frame);
    view.resize(800, 600);
    view.show();
    bool loaded = false;
    QObject::connect(view.page(), &QWebEnginePage::loadFinished, [&](bool ok) { loaded = ok; });
    view.Navigate(page);
    if (!WaitFor([&] { return loaded && doc.m_bScriptAccess && doc.m_totalCount == 100000; })) {
        std::fprintf(stderr, "the page did not start\n");
        return 1;
    }

    // A search to the first page of 100 objects in the page.
    constexpr int kRounds = 10;
    frame.find = "東京";
    double rebuild = 0, reading = 0, delivery = 0;
    for (int round = 0; round < kRounds; ++round) {
        view.m_pageSize = 100;
        view.m_bottomRow = 0;
        view.m_topRow = -1;
        view.acked = false;
        const auto t0 = Clock::now();
        view.Search();
        const auto t1 = Clock::now();
        view.LoadRows(true);
        const auto t2 = Clock::now();
        WaitFor([&] { return view.acked; });
        rebuild += Ms(t0, t1);
        reading += Ms(t1, t2);
        delivery += Ms(t2, view.ackAt);
    }
    rebuild /= kRounds;
    reading /= kRounds;
    delivery /= kRounds;
    SearchInputs inputs;
    inputs.findText = frame.find;
    const std::string query = BuildSearchQuery(inputs, "movie_id");
    std::string script = ".timer on\n";
    for (int round = 0; round < kRounds; ++round)
        script += "DROP TABLE IF EXISTS tempTable;\nCREATE TEMPORARY TABLE tempTable AS " + query
                  + ";\nSELECT m.* FROM tempTable AS t LEFT OUTER JOIN movie AS m ON t.movie_id = m.movie_id "
                    "LIMIT 100 OFFSET 0;\n";
    const std::vector<double> times = RunTimes(RunSqlite(db, ".output /dev/null\n" + script));
    double shellCreate = 0, shellSelect = 0;
    for (std::size_t i = 0; i + 2 < times.size() + 0 && i / 3 < kRounds; i += 3) {
        shellCreate += times[i + 1];
        shellSelect += times[i + 2];
    }
    shellCreate /= kRounds;
    shellSelect /= kRounds;
    std::printf("search to the first 100 movie objects in the page (%d hits), ms, mean of %d\n", doc.m_hitCount,
                kRounds);
    std::printf("  rebuild %8.2f   row reading %8.2f   delivery %8.2f   total %8.2f\n", rebuild, reading,
                delivery, rebuild + reading + delivery);
    std::printf("  sqlite3 shell: create %8.2f   select %8.2f   total %8.2f\n", shellCreate, shellSelect,
                shellCreate + shellSelect);
    std::printf("  ratio program / shell: %.1f\n", (rebuild + reading + delivery) / (shellCreate + shellSelect));

    // Memory for 10,000 rows in the page.
    frame.find.clear();
    view.Search();
    view.m_pageSize = 0;
    view.m_bottomRow = 0;
    view.acked = false;
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    const long before = TreeRssKb();
    view.m_pageSize = 10000;
    view.LoadRows(true);
    WaitFor([&] { return view.acked; });
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    const long after = TreeRssKb();
    std::printf("resident memory of the program and its renderers for %ld rows\n", view.rows);
    std::printf("  before %ld KB, after %ld KB, growth %ld KB\n", before, after, after - before);
    std::printf("  movie objects (floor) %ld KB, ratio growth / floor %.1f\n", view.bytes / 1024,
                static_cast<double>(after - before) / (static_cast<double>(view.bytes) / 1024.0));
    return 0;
}
