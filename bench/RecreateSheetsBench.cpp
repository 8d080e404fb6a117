// The "recreate all sheets" command over libraries of 10,000 to 100,000 movies
// against the floor of putting the same sheet keys into a vector in the same run.
// The command reads every movie under the database lock on the user-interface
// thread and queues a sheet for each, replacing a queued one of the same movie
// and size; with the queue's key set that is linear, so the time per movie and
// the ratio to the floor stay level as the library grows, where a search of the
// queue per movie would make both grow with the library. Prints the median of
// the runs at each size.
//
// Usage: bench_recreatesheets
#include "library/db/Schema.h"
#include "library/document/QuazelApp.h"
#include "library/document/QuazelDoc.h"
#include "platform/PromptService.h"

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
constexpr int kRuns = 5;
constexpr int kSizes[] = {10000, 20000, 50000, 100000};

// Answers the command's question with OK.
class OkPrompt : public PromptService {
protected:
    int DoAsk(const std::string&, const std::string&, PromptIcon, PromptButtons) override { return IDOK; }
};

struct SheetKey {
    int movieId, width, height, columns, rows;
};

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

bool Insert(const std::string& library, int movies)
{
    sqlite3* raw = nullptr;
    if (sqlite3_open(library.c_str(), &raw) != SQLITE_OK)
        return false;
    std::unique_ptr<sqlite3, int (*)(sqlite3*)> db(raw, sqlite3_close);
    const std::string sql = "BEGIN; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                            std::to_string(movies) +
                            ") INSERT INTO movie (movie_name, movie_path, hash, last_date, file_date, regist_date) "
                            "SELECT 'movie ' || i, '/videos/' || (i % 100) || '/Movie ' || i || '.mp4', "
                            "printf('%08x', i), '2020-01-01', '2020-01-01', '2020-01-01' FROM n; COMMIT;";
    return sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

}  // namespace

int main()
{
    char folderTemplate[] = "/tmp/qzbench-sheets-XXXXXX";
    if (::mkdtemp(folderTemplate) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string programFolder = std::string(folderTemplate) + "/";
    int status = 0;
    {
        CQuazelApp app(programFolder);
        OkPrompt prompt;
        PromptService::Install(&prompt);
        std::printf("%8s %12s %12s %8s %14s\n", "movies", "command ms", "floor ms", "ratio", "us per movie");
        for (const int movies : kSizes) {
            const std::string library = programFolder + "bench" + std::to_string(movies) + ".qz";
            if (!app.OpenDatabase(library))
                return 1;
            CreateSchema();
            app.CloseDatabase();
            if (!Insert(library, movies) || !app.OpenDatabase(library))
                return 1;
            CQuazelDoc doc;
            doc.m_thumbWidth = 160;
            doc.m_thumbHeight = 120;
            doc.m_thumbColumns = 4;
            doc.m_thumbRows = 3;
            std::vector<double> command, floor;
            for (int run = 0; run <= kRuns; ++run) {
                Clock::time_point start = Clock::now();
                doc.OnRecreateAllThumbnails();
                const double c = Ms(Clock::now() - start);
                start = Clock::now();
                std::vector<SheetKey> keys;
                for (int id = 1; id <= movies; ++id)
                    keys.push_back(SheetKey{id, doc.m_thumbWidth, doc.m_thumbHeight, doc.m_thumbColumns,
                                            doc.m_thumbRows});
                const double f = Ms(Clock::now() - start);
                if (doc.m_thumbQueue.size() != static_cast<std::size_t>(movies) ||
                    keys.size() != static_cast<std::size_t>(movies)) {
                    std::fprintf(stderr, "%zu sheets queued for %d movies\n", doc.m_thumbQueue.size(), movies);
                    status = 1;
                }
                if (run > 0) {  // the first run only warms the caches
                    command.push_back(c);
                    floor.push_back(f);
                }
            }
            const double c = Median(command), f = Median(floor);
            std::printf("%8d %12.1f %12.2f %8.0f %14.2f\n", movies, c, f, c / f, c * 1000.0 / movies);
            app.CloseDatabase();
        }
        PromptService::Install(nullptr);
    }
    std::filesystem::remove_all(folderTemplate);
    return status;
}
