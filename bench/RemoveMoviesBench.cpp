// Removing 20 movies from the main view's result, as the remove command does for
// 20 selected movies (one removal batch; RemoveMovieAndItem each: the hit
// leaves the result table, the window's counts follow, the page is told, the
// row is deleted): the time the window's thread spends, on a result of 100,000
// rows (every movie of the library) against one of 1,000 (a find text) in the
// same library of 100,000 movies, so that only the result's size differs; each
// against its floor, the same 20 DELETE statements in one transaction on the
// same connection without a result. The movies are spread over the result from
// its first row on; after each side they are put back and the result is built
// again, so every round starts alike. Sides run in turn, each round, and the
// figures are medians of the rounds. Runs offscreen without the engine's
// sandbox, on a real page. Measure in a Release folder configured without
// QZ_SANITIZE.
//
// Usage: bench_removemovies [ROUNDS]   (default 15; the library is made in a
// temporary folder)
#include "bench/Median.h"
#include "bench/WaitWithEvents.h"
#include "library/db/CppSQLite3DB.h"
#include "library/db/CppSQLite3Exception.h"
#include "library/db/Schema.h"
#include "library/document/QuazelApp.h"
#include "library/document/QuazelDoc.h"
#include "library/document/RemovalBatch.h"
#include "platform/DatabaseLock.h"
#include "skinhost/bridge/BridgeSchemeHandler.h"
#include "skinhost/mainview/IViewFrame.h"
#include "skinhost/mainview/MainView.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QWebEnginePage>

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRemoved = 20;

double Ms(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

class Frame : public IViewFrame {
public:
    void SendCommand(unsigned) override {}
    void PostCommand(unsigned) override {}
    void SetFindText(const std::string&) override {}
    void EnableDrops(bool) override {}
    std::string GetFindText() const override { return find; }
    std::string GetSortText() const override { return "ファイル名(昇順)"; }
    std::string find;
};

class BenchView : public CMainView {
public:
    using CMainView::CMainView;
    // Runs a script in the page and waits for it: the page has caught up.
    void RunAndWait(const std::string& script)
    {
        bool done = false;
        Read(script, [&](const QVariant&) { done = true; });
        WaitFor([&] { return done; });
    }
};

constexpr int kMovies = 100000;
// One movie in a hundred has a title that the find text finds.
const char* const kRareName = "rare";

struct Side {
    const char* find;              // the find box's text
    int hits = 0;                  // the rows of its result
    std::vector<double> program;   // ms for the 20 removals, per round
    std::vector<double> floor;     // ms for the 20 DELETEs, per round
};

void Exec(const std::string& sql)
{
    CQuazelApp& app = theApp();
    DatabaseLockGuard lock(app.m_dbLock);
    app.m_db.ExecDML(sql);
}

bool MakeLibrary(const std::string& path)
{
    CQuazelApp& app = theApp();
    if (!app.OpenDatabase(path) || !CreateSchema())
        return false;
    Exec("BEGIN;");
    Exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(kMovies)
         + ") INSERT INTO movie (movie_name, movie_path, movie_length, movie_size, last_date, file_date, "
           "regist_date, score, title, kana, tag, hash) SELECT 'movie' || ((i * 7919) % "
         + std::to_string(kMovies)
         + "), '/data/videos/' || (i % 97) || '/movie' || i || '.mp4', i % 7200, i * 13 % 900000, "
           "'2026-01-01 00:00:00', '2026-01-01 00:00:00', '2026-01-01 00:00:00', i % 5, CASE WHEN i % 100 = 0 "
           "THEN '" + kRareName + " ' ELSE '東京の夜 ' END || i, "
           "'むーびー', char(13, 10) || 'tag' || (i % 11) || char(13, 10), 'h' || i FROM n;");
    Exec("COMMIT;");
    return true;
}

// The ids at 20 positions spread over a result just built, the first row among
// them (a fresh result has the row at position p at rowid p + 1).
std::vector<int> SpreadIds(int hits)
{
    std::vector<int> ids;
    CQuazelApp& app = theApp();
    DatabaseLockGuard lock(app.m_dbLock);
    for (int k = 0; k < kRemoved; ++k) {
        CppSQLite3Query q = app.m_db.ExecQuery("SELECT movie_id FROM tempTable WHERE rowid = "
                                               + std::to_string(k * (hits / kRemoved) + 1) + ";");
        if (!q.Eof())
            ids.push_back(q.GetIntField("movie_id"));
    }
    return ids;
}

std::string IdList(const std::vector<int>& ids)
{
    std::string list;
    for (const int id : ids)
        list += (list.empty() ? "" : ",") + std::to_string(id);
    return list;
}

}  // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-sandbox", 0);
    CBridgeSchemeHandler::RegisterScheme();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication qapp(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;

    QTemporaryDir home;
    const std::string dir = home.path().toStdString() + "/";
    setenv("QUAZEL_HOME", dir.c_str(), 1);
    QDir(home.path()).mkpath("skin/bench");
    CQuazelApp quazel(dir);
    const std::string library = dir + "bench.qz";
    std::vector<Side> sides = {{"", kMovies, {}, {}}, {kRareName, kMovies / 100, {}, {}}};
    std::printf("making a library of %d movies ...\n", kMovies);
    std::fflush(stdout);
    if (!MakeLibrary(library)) {
        std::fprintf(stderr, "the library could not be made\n");
        return 1;
    }

    // A page with the bridge, in list mode, that keeps no items.
    const std::string page = dir + "skin/bench/remove.htm";
    std::ofstream(page) << "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head>"
                           "<body><div id=\"view\"></div></body></html>";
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
    if (!WaitFor([&] { return loaded && view.IsBridgePageLoaded(); })) {
        std::fprintf(stderr, "the page did not load\n");
        return 1;
    }
    for (int i = 0; i < 10; ++i)
        view.RunAndWait("0");

    for (int round = 0; round < rounds; ++round) {
        for (Side& side : sides) {
            frame.find = side.find;
            try {
                // The search with every movie, its rest and index written, as the
                // view has them once the first page shows.
                doc.m_totalCount = doc.GetMovieCount();
                view.Search();
                view.CompleteResult();
                if (doc.m_hitCount != side.hits) {
                    std::fprintf(stderr, "the result has %d rows, not %d\n", doc.m_hitCount, side.hits);
                    return 1;
                }
                const std::vector<int> ids = SpreadIds(doc.m_hitCount);
                const std::string list = IdList(ids);
                Exec("DROP TABLE IF EXISTS temp.kept; CREATE TEMP TABLE kept AS SELECT * FROM movie WHERE movie_id IN ("
                     + list + ");");

                // As the remove command does: one batch for the selected movies.
                const Clock::time_point start = Clock::now();
                {
                    const RemovalBatch batch;
                    for (const int id : ids)
                        view.RemoveMovieAndItem(id, false);
                }
                side.program.push_back(Ms(start, Clock::now()));
                view.RunAndWait("0");
                if (doc.m_hitCount != side.hits - kRemoved) {
                    std::fprintf(stderr, "the result did not lose its %d movies\n", kRemoved);
                    return 1;
                }
                Exec("INSERT INTO movie SELECT * FROM temp.kept;");

                // The floor: the same deletes in one transaction, without a result.
                const Clock::time_point floorStart = Clock::now();
                Exec("BEGIN");
                for (const int id : ids)
                    Exec("DELETE FROM movie WHERE movie_id = " + std::to_string(id));
                Exec("COMMIT");
                side.floor.push_back(Ms(floorStart, Clock::now()));
                Exec("INSERT INTO movie SELECT * FROM temp.kept; DROP TABLE temp.kept;");
            } catch (const CppSQLite3Exception& e) {
                std::fprintf(stderr, "%s\n", e.ErrorMessage().c_str());
                return 1;
            }
        }
    }

    std::printf("removing %d movies from a library of %d, medians of %d rounds (ms for all %d):\n", kRemoved, kMovies,
                rounds, kRemoved);
    for (const Side& side : sides) {
        const double program = Median(side.program), floor = Median(side.floor);
        std::printf("  %6d-row result: %8.2f ms (%.2f ms a movie); floor %8.2f ms; ratio to the floor %.2f\n",
                    side.hits, program, program / kRemoved, floor, floor > 0 ? program / floor : 0.0);
    }
    std::vector<double> pairs;
    for (int round = 0; round < rounds; ++round)
        pairs.push_back(sides[1].program[round] > 0 ? sides[0].program[round] / sides[1].program[round] : 0);
    std::printf("100,000 rows against 1,000 rows: ratio %.2f (median of the rounds' pairs)\n", Median(pairs));
    return 0;
}
