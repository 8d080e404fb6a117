// Three measures of following watched folders, each as a ratio against a plain
// tool doing the same work: setting up recursive watches on 10,000 folders
// against `inotifywait -r -m` until it reports its watches established; 10,000
// files made by one `touch` until the last added-notice has run on the
// user-interface thread, against `inotifywait -m` printing the last event (the
// counts must agree); and the romaji command over 100,000 rows against one
// UPDATE of the same rows in one transaction. Prints the median of the runs.
//
// Usage: bench_watch   (needs inotify-tools; measure in a Release folder
// configured without QZ_SANITIZE)
#include "library/watch/DirectoryChangeHandler.h"
#include "library/watch/DirectoryChangeWatcher.h"
#include "library/document/QuazelApp.h"
#include "library/document/QuazelDoc.h"
#include "library/db/Schema.h"
#include "platform/PromptService.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStringList>

#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
// Keep this a multiple of 100: MakeTree divides it by 100 to get the number of parent folders, so
// 10,000 gives 100 parents with 100 children each.
constexpr int kFolders = 10000;
constexpr int kFiles = 10000;
constexpr int kRows = 100000;
// Counts only the runs that are kept. The loops go from 0 through kRuns, so six passes are made
// and run 0 is dropped as a warm-up.
constexpr int kRuns = 5;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Takes its own copy, so sorting leaves the caller's samples in run order. The list must hold at
// least one value. Five samples give index 5 / 2 = 2, the middle one; an even count gives the
// upper of the two middle values.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Counts added-notices alone; other kinds of change do not touch the counter. BenchTouch uses it
// as its stop condition between passes of the event loop.
class CountingHandler : public CDirectoryChangeHandler {
public:
    int added = 0;
    void OnFileAdded(const std::string&) override { ++added; }
};

// Answers each prompt with OK, so a command that asks for confirmation runs through without a
// person.
class AlwaysOk : public PromptService {
protected:
    int DoAsk(const std::string&, const std::string&, PromptIcon, PromptButtons) override { return IDOK; }
};

// 100 folders of 100 folders below the root.
void MakeTree(const std::string& root)
{
    // create_directories makes the parent along with the child, so no separate step is needed for
    // the outer level. The last pair, i = 99 and j = 99, makes root/99/99.
    for (int i = 0; i < kFolders / 100; ++i)
        for (int j = 0; j < 100; ++j)
            std::filesystem::create_directories(root + "/" + std::to_string(i) + "/" + std::to_string(j));
}

// Starts inotifywait and waits for its "Watches established." line on stderr.
bool StartInotifywait(QProcess& process, const QStringList& args)
{
    // Status text on stderr must stay apart from events on stdout, because BenchTouch counts each
    // stdout line as one event.
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start("inotifywait", args);
    if (!process.waitForStarted())
        return false;
    // waitForReadyRead and readAll work on the current read channel only, so stderr has to be
    // selected before the wait and stdout again before the caller reads events.
    process.setReadChannel(QProcess::StandardError);
    QByteArray err;
    // The text is gathered across reads because the awaited line may arrive in pieces. The
    // 120-second limit holds for each wait, not for the whole loop.
    while (!err.contains("Watches established")) {
        if (!process.waitForReadyRead(120000))
            return false;
        err += process.readAll();
    }
    process.setReadChannel(QProcess::StandardOutput);
    return true;
}

void Stop(QProcess& process)
{
    // With -m the tool runs until it is stopped, so it is killed first; waiting then lets the
    // process end before its QProcess is destroyed.
    process.kill();
    process.waitForFinished();
}

void BenchSetup(const std::string& root)
{
    MakeTree(root + "/tree");
    std::vector<double> ours, theirs;
    for (int run = 0; run <= kRuns; ++run) {
        // The handler is declared before the watcher, so it is destroyed after it and the pointer
        // given to WatchDirectory stays valid for the watcher's whole life.
        CountingHandler handler;
        CDirectoryChangeWatcher watcher;
        Clock::time_point start = Clock::now();
        watcher.WatchDirectory(root + "/tree", &handler, true);
        const double o = Ms(Clock::now() - start);
        // Our watches are dropped and posted events delivered before the tool starts, which keeps
        // this work out of the tool's time.
        watcher.UnwatchAllDirectories();
        QCoreApplication::sendPostedEvents();

        QProcess tool;
        start = Clock::now();
        if (!StartInotifywait(tool, {"-r", "-m", QString::fromStdString(root + "/tree")})) {
            std::fprintf(stderr, "inotifywait did not start (inotify-tools installed?)\n");
            return;
        }
        // Includes starting the process as well as setting its watches.
        const double t = Ms(Clock::now() - start);
        Stop(tool);
        if (run > 0) {
            ours.push_back(o);
            theirs.push_back(t);
        }
    }
    // The 100 added here are the parent folders that MakeTree creates above the 10,000 leaves.
    std::printf("recursive watches on %d folders: %.1f ms, inotifywait %.1f ms, ratio %.2f\n", kFolders + 100,
                Median(ours), Median(theirs), Median(ours) / Median(theirs));
}

QStringList FileNames(const std::string& folder)
{
    QStringList names;
    for (int i = 0; i < kFiles; ++i)
        names << QString::fromStdString(folder + "/f" + std::to_string(i) + ".avi");
    return names;
}

void BenchTouch(const std::string& root)
{
    std::vector<double> ours, theirs;
    int ourCount = 0;
    int theirCount = 0;
    for (int run = 0; run <= kRuns; ++run) {
        // Each run gets new folders, since touch on a file that already exists only changes its
        // times and creates nothing to report.
        const std::string mine = root + "/touch-ours-" + std::to_string(run);
        const std::string tools = root + "/touch-tool-" + std::to_string(run);
        std::filesystem::create_directories(mine);
        std::filesystem::create_directories(tools);

        CountingHandler handler;
        CDirectoryChangeWatcher watcher;
        watcher.WatchDirectory(mine, &handler, true);
        // Delivers what the setup posted, so that it does not fall into the timed part.
        QCoreApplication::sendPostedEvents();
        QProcess touch;
        Clock::time_point start = Clock::now();
        // start does not wait for touch to finish, so notices are handled while files are still
        // being made. The time therefore runs from launching touch to the last notice.
        touch.start("touch", FileNames(mine));
        // The loop polls without sleeping: processEvents returns once nothing is pending. After
        // 120 seconds it gives up, and the lower count shows in the printed result.
        while (handler.added < kFiles) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            if (Ms(Clock::now() - start) > 120000)
                break;
        }
        const double o = Ms(Clock::now() - start);
        ourCount = handler.added;
        touch.waitForFinished();
        watcher.UnwatchAllDirectories();

        QProcess tool;
        // Only create events are asked for, so one file gives one line. touch also opens and
        // closes each file, and those extra lines would reach kFiles too early.
        if (!StartInotifywait(tool, {"-m", "-e", "create", QString::fromStdString(tools)}))
            return;
        QProcess touchTool;
        start = Clock::now();
        touchTool.start("touch", FileNames(tools));
        int lines = 0;
        while (lines < kFiles && tool.waitForReadyRead(120000)) {
            // One wait can bring many lines, so all complete ones are drained before waiting
            // again; a partial line stays buffered until its end arrives.
            while (tool.canReadLine()) {
                tool.readLine();
                ++lines;
            }
        }
        const double t = Ms(Clock::now() - start);
        theirCount = lines;
        touchTool.waitForFinished();
        Stop(tool);
        if (run > 0) {
            ours.push_back(o);
            theirs.push_back(t);
        }
    }
    std::printf("%d files by one touch: last notice after %.1f ms (%d notices), inotifywait %.1f ms (%d events), "
                "ratio %.2f\n",
                kFiles, Median(ours), ourCount, Median(theirs), theirCount, Median(ours) / Median(theirs));
    if (ourCount != theirCount)
        std::printf("the counts differ\n");
}

// Fills the table through its own SQLite connection, so the app must have closed the library
// first. Returns false if opening, a row or the final commit fails.
bool InsertRows(const std::string& library)
{
    sqlite3* raw = nullptr;
    if (sqlite3_open(library.c_str(), &raw) != SQLITE_OK)
        return false;
    std::unique_ptr<sqlite3, int (*)(sqlite3*)> db(raw, sqlite3_close);
    // One transaction for all rows; otherwise each of the 100,000 inserts would be a commit of its
    // own.
    sqlite3_exec(raw, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(raw,
                       "INSERT INTO movie (movie_path, kana, last_date, file_date, regist_date) VALUES (?, "
                       "'とうきょうたわーのよる', '2020-01-01', '2020-01-01', '2020-01-01')",
                       -1, &stmt, nullptr);
    // Declared after the connection, so it is finalized first; sqlite3_close refuses to close
    // while a statement is still open.
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> owned(stmt, sqlite3_finalize);
    for (int i = 0; i < kRows; ++i) {
        const std::string path = "/media/movie " + std::to_string(i) + ".mp4";
        sqlite3_bind_text(stmt, 1, path.c_str(), static_cast<int>(path.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(stmt) != SQLITE_DONE)
            return false;
        // A stepped statement must be reset before the next path can be bound to it.
        sqlite3_reset(stmt);
    }
    return sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
}

double PlainUpdate(const std::string& library)
{
    sqlite3* raw = nullptr;
    if (sqlite3_open(library.c_str(), &raw) != SQLITE_OK)
        return 0;
    std::unique_ptr<sqlite3, int (*)(sqlite3*)> db(raw, sqlite3_close);
    const Clock::time_point start = Clock::now();
    // The clock stops after COMMIT, so the commit is counted, while opening and closing the
    // connection are not.
    sqlite3_exec(raw, "BEGIN; UPDATE movie SET roma = kana || ''; COMMIT;", nullptr, nullptr, nullptr);
    return Ms(Clock::now() - start);
}

void BenchRomaji(const std::string& root)
{
    const std::string library = root + "/romaji.qz";
    CQuazelApp& app = theApp();
    if (!app.OpenDatabase(library))
        return;
    CreateSchema();
    app.CloseDatabase();
    if (!InsertRows(library))
        return;
    std::vector<double> ours, theirs;
    AlwaysOk ok;
    PromptService::Install(&ok);
    {
        CQuazelDoc doc;
        for (int run = 0; run <= kRuns; ++run) {
            // The app and PlainUpdate take turns with the file: one closes it before the other
            // opens it, so neither waits on the other's lock. Opening and closing stay outside our
            // time.
            if (!app.OpenDatabase(library))
                break;
            Clock::time_point start = Clock::now();
            doc.OnUpdateRomaji();
            const double o = Ms(Clock::now() - start);
            app.CloseDatabase();
            // Rewrites roma in the same rows, so each kept run of our command starts from the
            // values this UPDATE left.
            const double t = PlainUpdate(library);
            if (run > 0) {
                ours.push_back(o);
                theirs.push_back(t);
            }
        }
    }
    // Takes the pointer back before the local prompt object goes out of scope.
    PromptService::Install(nullptr);
    std::printf("romaji of %d rows: %.1f ms, one UPDATE %.1f ms, ratio %.2f\n", kRows, Median(ours),
                Median(theirs), Median(ours) / Median(theirs));
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication qt(argc, argv);
    // mkdtemp writes the final name over the X characters, so this must be a writable array.
    char folderTemplate[] = "/tmp/qzbench-watch-XXXXXX";
    if (::mkdtemp(folderTemplate) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string root = folderTemplate;
    {
        // The inner block ends the app before its folder is removed.
        CQuazelApp app(root + "/");
        BenchSetup(root);
        BenchTouch(root);
        BenchRomaji(root);
    }
    std::filesystem::remove_all(root);
    return 0;
}
