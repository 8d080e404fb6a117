// The main view's result list on a library of 100,000 movies (the program makes
// the file, the sqlite3 program inserts rows with names, tags and Japanese
// titles), measured on a real page in list mode, each against its floor:
// - a search to its first page of 100 movies read: the program's rebuild and
//   row reading against the sqlite3 shell running the same SQL sequence on the
//   same file (".timer on"): the data version, the DROP, the CREATE TEMPORARY
//   TABLE, the count of the result and the page's SELECT;
// - a page of 10 rows read at row 99,900 against the page at row 0;
// - the delivery of those 100 movie objects to the page (from the end of the
//   reading until a script sent after them has answered) against a bare page
//   (no bridge) given the same qz.onUpdate call with runJavaScript, and the
//   same answering script after it;
// - resident memory of the program and its renderer processes (from /proc)
//   grown by 10,000 rows in the page, against the bare page given the same
//   objects; each side runs in a process of its own (this program, started
//   again with --memory), three times in turn.
// Times are medians of paired runs (one of each in turn), so that the other
// work of a busy machine falls on both sides alike. Runs offscreen without the
// engine's sandbox. Measure in a Release folder configured without QZ_SANITIZE.
//
// Usage: bench_mainview
#include "bench/Median.h"
#include "bench/WaitWithEvents.h"
#include "library/db/CppSQLite3DB.h"
#include "library/db/CppSQLite3Exception.h"
#include "library/db/Schema.h"
#include "library/document/QuazelApp.h"
#include "library/document/QuazelDoc.h"
#include "library/search/ResultTable.h"
#include "library/search/SearchQuery.h"
#include "platform/DatabaseLock.h"
#include "skinhost/bridge/BridgeSchemeHandler.h"
#include "skinhost/mainview/IViewFrame.h"
#include "skinhost/mainview/MainView.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kMovies = 100000;
constexpr int kRounds = 10;
// The engine's rendering falls between a script and the next now and then: more runs.
constexpr int kDeliveryRounds = 30;
constexpr int kMemoryRows = 10000;
constexpr int kMemoryRuns = 3;
const char* const kSort = "アクセス(新しい順)";
const char* const kFind = "東京";

double Ms(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

void Settle(int ms)
{
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < until)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

class Frame : public IViewFrame {
public:
    void SendCommand(unsigned) override {}
    void EnableDrops(bool) override {}
    void PostCommand(unsigned) override {}
    void SetFindText(const std::string& text) override { find = text; }
    std::string GetFindText() const override { return find; }
    std::string GetSortText() const override { return kSort; }
    std::string find;
};

// Runs the script in the page and waits until it has run.
void RunAndWait(QWebEnginePage* page, const std::string& script)
{
    bool done = false;
    page->runJavaScript(QString::fromStdString(script), [&](const QVariant&) { done = true; });
    WaitFor([&] { return done; }, 300000);
}

int KeptInPage(QWebEnginePage* page)
{
    bool done = false;
    int kept = 0;
    page->runJavaScript("window.kept.length", [&](const QVariant& v) {
        kept = v.toInt();
        done = true;
    });
    WaitFor([&] { return done; }, 300000);
    return kept;
}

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

// A sqlite3 shell kept open on the library, so that its connection stays as warm
// as the program's between its rounds.
class Shell {
public:
    explicit Shell(const std::string& db)
    {
        m_process.start("sqlite3", {QString::fromStdString(db)});
        m_process.waitForStarted();
        Write(".timer on\n");
    }
    ~Shell()
    {
        m_process.closeWriteChannel();
        m_process.waitForFinished(60000);
    }
    // Runs the statements, their rows discarded; the sum of their times in ms.
    double Run(const std::string& statements)
    {
        Write(".output /dev/null\n" + statements + "\n.output stdout\n.print @@end@@\n");
        std::string output;
        while (output.find("@@end@@") == std::string::npos && m_process.waitForReadyRead(600000))
            output += m_process.readAllStandardOutput().toStdString();
        double sum = 0;
        for (const double t : RunTimes(output))
            sum += t;
        return sum;
    }

private:
    void Write(const std::string& text) { m_process.write(text.data(), static_cast<qint64>(text.size())); }
    static std::vector<double> RunTimes(const std::string& output);
    QProcess m_process;
};

// "Run Time: real 0.012 user ..." lines, in milliseconds.
std::vector<double> Shell::RunTimes(const std::string& output)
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

// The skin page: its onUpdate makes an item per object and keeps the objects.
std::string WritePage(const std::string& dir)
{
    QDir(QString::fromStdString(dir)).mkpath("skin/bench");
    const std::string page = dir + "skin/bench/bench.htm";
    std::ofstream(page) << "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><script>"
                           "window.kept = []; var qz = { onSkinEnter: function () {}, onClearAll: function () {"
                           " document.getElementById('view').innerHTML = ''; window.kept = []; },"
                           " onSetFocus: function () {}, onSetSelect: function () {},"
                           " onUpdate: function (list, param) { var v = document.getElementById('view');"
                           "  for (var i = 0; i < list.length; i++) { var d = document.createElement('div');"
                           "   d.id = 'thum' + list[i].id; d.textContent = list[i].title + list[i].ext; v.appendChild(d);"
                           "   window.kept.push(list[i]); } } };"
                           "function __qzversion() { return '"
                        << CQuazelApp::GetProductVersion()
                        << "'; }</script></head><body><div id=\"config\">skin-version:1;seamless-scroll:0</div>"
                           "<div id=\"view\"></div></body></html>";
    return page;
}

void MakeLibrary(const std::string& db)
{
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
}

// The movie objects of the rows [first, first + count) of the result in
// "tempTable", as the view's list mode makes them.
std::string FormatRows(CQuazelDoc& doc, int first, int count)
{
    std::string list;
    CQuazelApp& app = theApp();
    DatabaseLockGuard lock(app.m_dbLock);
    CppSQLite3Query q = app.m_db.ExecQuery(ResultTable().PageQuery(first, count));
    for (int offset = first + 1; !q.Eof(); q.NextRow(), ++offset)
        list += doc.FormatMovieObject(q, offset, true) + ",";
    if (!list.empty())
        list.pop_back();
    return list;
}

// The page made and started as the program starts a skin page.
bool StartView(CMainView& view, Frame& frame, CQuazelDoc& doc, const std::string& page)
{
    view.SetFrame(&frame);
    view.resize(800, 600);
    view.show();
    bool loaded = false;
    QObject::connect(view.page(), &QWebEnginePage::loadFinished, [&](bool ok) { loaded = ok; });
    view.Navigate(page);
    return WaitFor([&] { return loaded && doc.m_bScriptAccess && doc.m_totalCount == kMovies; }, 300000);
}

bool StartBare(QWebEngineView& bare, const std::string& page)
{
    bare.resize(800, 600);
    bare.show();
    bool loaded = false;
    QObject::connect(bare.page(), &QWebEnginePage::loadFinished, [&](bool ok) { loaded = ok; });
    bare.load(QUrl::fromLocalFile(QString::fromStdString(page)));
    return WaitFor([&] { return loaded; }, 300000);
}

// One side of the memory measurement, in a process of its own: prints the
// growth of the process tree's resident memory for 10,000 rows in the page.
int MeasureMemory(const std::string& side, const std::string& dir)
{
    CQuazelApp quazel(dir);
    if (!quazel.OpenDatabase(dir + "bench.qz"))
        return 1;
    const std::string page = dir + "skin/bench/bench.htm";
    CQuazelDoc doc;
    doc.m_bAutoThum = false;
    Frame frame;
    long before = 0, after = 0, selfBefore = 0, selfAfter = 0;
    int kept = 0;
    if (side == "program") {
        CMainView view(doc);
        if (!StartView(view, frame, doc, page))
            return 1;
        view.m_pageSize = kMemoryRows;
        view.m_bottomRow = 0;
        view.Search();
        Settle(2000);
        before = TreeRssKb();
        selfBefore = RssKb(getpid());
        view.LoadRows(true);
        WaitFor([&] { return KeptInPage(view.page()) == kMemoryRows; }, 300000);
        Settle(2000);
        after = TreeRssKb();
        selfAfter = RssKb(getpid());
        kept = KeptInPage(view.page());
    } else {
        QWebEngineView bare;
        if (!StartBare(bare, page))
            return 1;
        ResultTable result;
        {
            DatabaseLockGuard lock(quazel.m_dbLock);
            SearchInputs inputs;
            inputs.sortText = kSort;
            result.Fill(quazel.m_db, BuildResultQuery(inputs), true, doc.GetMovieCount(), kMemoryRows);
        }
        Settle(2000);
        before = TreeRssKb();
        selfBefore = RssKb(getpid());
        {
            const std::string script = "qz.onUpdate([" + FormatRows(doc, 0, kMemoryRows) + "], '')";
            RunAndWait(bare.page(), script);
        }
        Settle(2000);
        after = TreeRssKb();
        selfAfter = RssKb(getpid());
        kept = KeptInPage(bare.page());
    }
    std::printf("rows=%d growth_kb=%ld program_kb=%ld\n", kept, after - before, selfAfter - selfBefore);
    return kept == kMemoryRows ? 0 : 1;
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

    if (argc == 4 && std::strcmp(argv[1], "--memory") == 0) {
        setenv("QUAZEL_HOME", argv[3], 1);
        return MeasureMemory(argv[2], argv[3]);
    }

    QTemporaryDir home;
    const std::string dir = home.path().toStdString() + "/";
    setenv("QUAZEL_HOME", dir.c_str(), 1);
    const std::string db = dir + "bench.qz";
    const std::string page = WritePage(dir);

    CQuazelApp quazel(dir);
    if (!quazel.OpenDatabase(db) || !CreateSchema()) {
        std::fprintf(stderr, "the library could not be made\n");
        return 1;
    }
    MakeLibrary(db);

    CQuazelDoc doc;
    doc.m_bAutoThum = false;
    Frame frame;
    CMainView view(doc);
    QWebEngineView bare;
    if (!StartView(view, frame, doc, page) || !StartBare(bare, page)) {
        std::fprintf(stderr, "the pages did not start\n");
        return 1;
    }

    // A search to the first page of 100 movies read, against the shell.
    frame.find = kFind;
    SearchInputs inputs;
    inputs.findText = kFind;
    inputs.sortText = kSort;
    const std::string statements = "PRAGMA data_version;\nDROP TABLE IF EXISTS tempTable;\n"
                                   "CREATE TEMPORARY TABLE tempTable AS " + BuildResultQuery(inputs)
                                   + ";\nSELECT COUNT(*) AS ct FROM tempTable;\n" + ResultTable().PageQuery(0, 100);
    Shell sqlite(db);
    std::vector<double> rebuild, reading, shell;
    for (int round = 0; round <= kRounds; ++round) {
        RunAndWait(view.page(), "qz.onClearAll()");
        view.m_pageSize = 100;
        view.m_bottomRow = 0;
        view.m_topRow = -1;
        const auto t0 = Clock::now();
        view.Search();
        const auto t1 = Clock::now();
        view.LoadRows(true);
        const auto t2 = Clock::now();
        Settle(50);
        // The shell's run of the same round, right after; the first round of each warms.
        const double shellMs = sqlite.Run(statements);
        if (round > 0) {
            rebuild.push_back(Ms(t0, t1));
            reading.push_back(Ms(t1, t2));
            shell.push_back(shellMs);
        }
    }
    const int hits = doc.m_hitCount;
    std::printf("search to its first 100 movies read (%d hits), ms, median of %d paired runs\n", hits, kRounds);
    std::printf("  program: rebuild %.2f + reading %.2f = %.2f   sqlite3 shell, same statements: %.2f   ratio %.2f\n",
                Median(rebuild), Median(reading), Median(rebuild) + Median(reading), Median(shell),
                (Median(rebuild) + Median(reading)) / Median(shell));

    // Pages of 10 rows at row 0 and at row 99,900 of the whole library.
    frame.find.clear();
    view.m_pageSize = 10;
    view.m_bottomRow = 0;
    view.Search();
    view.CompleteResult();
    std::vector<double> atStart, atEnd;
    for (int round = 0; round <= kRounds; ++round) {
        std::vector<double>* sides[] = {&atStart, &atEnd};
        for (int side = 0; side < 2; ++side) {
            view.m_bottomRow = side == 0 ? 0 : 99900;
            const auto t0 = Clock::now();
            view.LoadRows(true);
            const auto t1 = Clock::now();
            if (round > 0)
                sides[side]->push_back(Ms(t0, t1));
            Settle(20);
        }
    }
    std::printf("a page of 10 rows read, ms, median of %d paired runs\n", kRounds);
    std::printf("  at row 99,900 %.3f   at row 0 %.3f   ratio %.2f\n", Median(atEnd), Median(atStart),
                Median(atEnd) / Median(atStart));

    // Delivery of 100 movie objects, against the bare page.
    // One search; each round reads its first page again into an emptied page,
    // once the event loop has caught up, so that only the delivery is timed.
    frame.find = kFind;
    view.m_pageSize = 100;
    view.Search();
    std::vector<double> delivery, bareDelivery;
    for (int round = 0; round <= kDeliveryRounds; ++round) {
        RunAndWait(view.page(), "qz.onClearAll()");
        Settle(50);
        view.m_bottomRow = 0;
        view.LoadRows(true);
        const auto t0 = Clock::now();
        Clock::time_point ran;
        bool done = false;
        // Posted after the bridge's flush of the rows: its answer comes once they ran.
        QTimer::singleShot(0, &view, [&] {
            view.page()->runJavaScript("0", [&](const QVariant&) {
                ran = Clock::now();
                done = true;
            });
        });
        WaitFor([&] { return done; }, 300000);
        const int programKept = KeptInPage(view.page());

        RunAndWait(bare.page(), "qz.onClearAll()");
        const std::string rows = "qz.onUpdate([" + FormatRows(doc, 0, 100) + "], '')";
        Settle(50);
        // As the program's: the rows, then a script whose answer says they ran.
        const auto t1 = Clock::now();
        bare.page()->runJavaScript(QString::fromStdString(rows));
        RunAndWait(bare.page(), "0");
        const auto t2 = Clock::now();
        if (programKept != 100 || KeptInPage(bare.page()) != 100) {
            std::fprintf(stderr, "a page did not get its 100 objects\n");
            return 1;
        }
        if (round > 0) {
            delivery.push_back(Ms(t0, ran));
            bareDelivery.push_back(Ms(t1, t2));
        }
    }
    std::printf("delivery of 100 movie objects to the page, ms, median of %d paired runs\n", kDeliveryRounds);
    std::printf("  program %.2f   bare page %.2f   ratio %.2f\n", Median(delivery), Median(bareDelivery),
                Median(delivery) / Median(bareDelivery));

    // Memory of 10,000 rows in the page, each side in a process of its own.
    quazel.CloseDatabase();
    std::vector<double> growth, bareGrowth, own, bareOwn;
    for (int run = 0; run < kMemoryRuns; ++run) {
        for (const char* side : {"program", "bare"}) {
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(QCoreApplication::applicationFilePath(), {"--memory", side, QString::fromStdString(dir)});
            child.waitForFinished(600000);
            const std::string out = child.readAllStandardOutput().toStdString();
            long kb = 0, ownKb = 0;
            int rows = 0;
            if (child.exitCode() != 0
                || std::sscanf(out.c_str(), "rows=%d growth_kb=%ld program_kb=%ld", &rows, &kb, &ownKb) != 3) {
                std::fprintf(stderr, "the %s side failed: %s\n", side, out.c_str());
                return 1;
            }
            const bool program = std::strcmp(side, "program") == 0;
            (program ? growth : bareGrowth).push_back(static_cast<double>(kb));
            (program ? own : bareOwn).push_back(static_cast<double>(ownKb));
        }
    }
    std::printf("resident memory grown by %d rows in the page (program and renderers), KB, median of %d runs\n",
                kMemoryRows, kMemoryRuns);
    std::printf("  program %.0f   bare page %.0f   ratio %.2f   (the program's own process: %.0f and %.0f)\n",
                Median(growth), Median(bareGrowth), Median(growth) / Median(bareGrowth), Median(own),
                Median(bareOwn));
    return 0;
}
