// The missing-file command's walk over 100,000 registered movies whose files lie
// on a local disk, half of them gone, with the dialog answered Cancel, against the
// floor of one stat per path in a plain loop. The walk runs on the user-interface
// thread, so its cost above the floor is what the user waits for. Prints the
// median of the runs of each and their ratio.
//
// Usage: bench_missingfiles
#include "library/document/DialogService.h"
#include "library/document/QuazelApp.h"
#include "library/document/QuazelDoc.h"
#include "library/db/Schema.h"

#include <sqlite3.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kMovies = 100000;
// The loop in main makes one run more than this and drops the first, so an odd count here gives
// Median a true middle value.
constexpr int kRuns = 5;

// Stands in for the user: it notes how many files the walk offered for deletion and returns false,
// which is the Cancel answer.
class CancelDialogs : public DialogService {
public:
    // Holds the count of the latest call only; main compares it with the stat count of the last
    // run.
    std::size_t listed = 0;
    bool RunFileDelete(FileDeleteChoice& choice) override
    {
        listed = choice.texts.size();
        return false;
    }
};

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Takes a copy, so sorting leaves the caller's order alone. The list must not be empty; five
// values give index 2, and an even count gives the upper of the two middle ones.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Every second movie's file exists (empty); ten folders keep directories small.
std::vector<std::string> MakePaths(const std::string& root)
{
    std::vector<std::string> paths;
    for (int folder = 0; folder < 10; ++folder)
        std::filesystem::create_directories(root + "/" + std::to_string(folder));
    for (int i = 0; i < kMovies; ++i) {
        // Folder and existence both follow from i: movie 12 lies in folder 2 and exists, movie 13
        // belongs to folder 3 and does not. The even folders thus hold 10,000 files each and the
        // odd ones stay empty.
        paths.push_back(root + "/" + std::to_string(i % 10) + "/movie " + std::to_string(i) + ".mp4");
        if (i % 2 == 0)
            std::ofstream(paths.back()).flush();
    }
    return paths;
}

// Fills the table through a connection of its own, in one transaction, so that SQLite does not
// commit 100,000 times. A return before COMMIT closes the connection, which rolls the rows back.
bool Insert(const std::string& library, const std::vector<std::string>& paths)
{
    sqlite3* raw = nullptr;
    if (sqlite3_open(library.c_str(), &raw) != SQLITE_OK)
        return false;
    std::unique_ptr<sqlite3, int (*)(sqlite3*)> db(raw, sqlite3_close);
    sqlite3_exec(raw, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(raw,
                       "INSERT INTO movie (movie_path, last_date, file_date, regist_date) VALUES (?, '2020-01-01', "
                       "'2020-01-01', '2020-01-01')",
                       -1, &stmt, nullptr);
    // Declared after db, so it is destroyed first: sqlite3_close refuses a connection that still
    // has an open statement.
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> owned(stmt, sqlite3_finalize);
    for (const std::string& path : paths) {
        // SQLITE_STATIC makes SQLite keep the pointer without copying; the string lives in paths,
        // which outlasts the step.
        sqlite3_bind_text(stmt, 1, path.c_str(), static_cast<int>(path.size()), SQLITE_STATIC);
        if (sqlite3_step(stmt) != SQLITE_DONE)
            return false;
        // A stepped statement must be reset before the next bind is accepted.
        sqlite3_reset(stmt);
    }
    return sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
}

}  // namespace

int main()
{
    // A writable array, because mkdtemp replaces the X characters in place; the same array names
    // the folder to remove at the end.
    char folderTemplate[] = "/tmp/qzbench-missing-XXXXXX";
    if (::mkdtemp(folderTemplate) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string programFolder = std::string(folderTemplate) + "/";
    const std::string library = programFolder + "bench.qz";
    int status = 0;
    {
        CQuazelApp app(programFolder);
        const std::vector<std::string> paths = MakePaths(programFolder + "media");
        if (!app.OpenDatabase(library))
            return 1;
        CreateSchema();
        app.CloseDatabase();
        if (!Insert(library, paths) || !app.OpenDatabase(library))
            return 1;

        CQuazelDoc doc;
        CancelDialogs dialogs;
        DialogService::Install(&dialogs);
        std::vector<double> program, floor;
        std::size_t missing = 0;
        for (int run = 0; run <= kRuns; ++run) {
            Clock::time_point start = Clock::now();
            doc.RemoveMissingFiles();
            const double p = Ms(Clock::now() - start);
            start = Clock::now();
            // Counted afresh in each run, so it ends at one run's total, 50,000, and not a sum
            // over the runs.
            missing = 0;
            struct stat st{};
            for (const std::string& path : paths)
                missing += ::stat(path.c_str(), &st) != 0 ? 1 : 0;
            const double f = Ms(Clock::now() - start);
            if (run > 0) {  // the first run only warms the caches
                program.push_back(p);
                floor.push_back(f);
            }
        }
        // dialogs is local to this block, so it is withdrawn before it is destroyed.
        DialogService::Install(nullptr);
        if (dialogs.listed != missing) {
            std::fprintf(stderr, "the walk listed %zu files, stat found %zu missing\n", dialogs.listed, missing);
            status = 1;
        }
        const double p = Median(program), f = Median(floor);
        std::printf("%d movies, %zu missing: walk %.1f ms, stat floor %.1f ms, ratio %.2f\n", kMovies, missing, p, f,
                    p / f);
        app.CloseDatabase();
    }
    std::filesystem::remove_all(folderTemplate);
    return status;
}
