// First-page latency of a search over 100,000 movies, as the main view runs it:
// the library's movie count (kept by the document), the statement and the rows
// of "tempTable" the first page needs, the first 50 rows through the join with
// their movie objects formatted. The floor runs the same condition, order and
// LIMIT 50, written by hand, straight through sqlite3 without formatting. Prints,
// per case, the median of 10 runs of each (paired: one of each in turn) and
// their ratio, with the time the view spends afterwards writing the rest of the
// rows (a search without a condition writes them once the page is shown).
//
// Usage: bench_searchquery [library.qz]   (the library is generated when missing)
#include "library/db/CppSQLite3Exception.h"
#include "library/document/QuazelApp.h"
#include "library/document/QuazelDoc.h"
#include "library/db/Schema.h"
#include "library/search/ResultTable.h"
#include "library/search/SearchQuery.h"

#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kMovies = 100000;
constexpr int kRuns = 10;
constexpr int kPage = 50;

using Db = std::unique_ptr<sqlite3, int (*)(sqlite3*)>;
using Stmt = std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)>;

struct Word {
    const char* kana;
    const char* roma;
    const char* title;
};

// Readings with their romaji, and the file titles made from them.
const Word kWords[] = {
    {"さくら", "sakura", "桜"},        {"はなび", "hanabi", "花火"},       {"うみ", "umi", "海"},
    {"やま", "yama", "山"},            {"まつり", "matsuri", "祭り"},      {"りょこう", "ryokou", "旅行"},
    {"ねこ", "neko", "猫"},            {"いぬ", "inu", "犬"},              {"でんしゃ", "densha", "電車"},
    {"らいぶ", "raibu", "ライブ"},     {"けっこんしき", "kekkonshiki", "結婚式"},
    {"うんどうかい", "undoukai", "運動会"}, {"きゃんぷ", "kyanpu", "camp"}, {"どらいぶ", "doraibu", "drive"},
    {"ぱーてぃー", "paatii", "party"}, {"こんさーと", "konsaato", "concert"},
};

const char* const kFolders[] = {"/data/動画/旅行/", "/data/動画/家族/", "/data/アニメ/", "/data/videos/2019/",
                                "/data/videos/2020/", "/home/user/Movies/", "::USB16/clips/", "/data/music/"};
const char* const kExtensions[] = {"mp4", "mkv", "avi", "MP4", "mp3", "jpg", "wmv"};
const char* const kTags[] = {"★", "★★", "★★★", "★★★★", "★★★★★", "旅行", "家族", "音楽", "お気に入り",
                             "あとで見る", "HD", "SD", "夏", "冬"};
const char* const kCommentWords[] = {"natsu", "fuyu", "ame", "楽しい", "きれい", "good", "best", "memo", "再生済み"};

std::string RandomDate(std::mt19937& random)
{
    char text[32];
    std::snprintf(text, sizeof text, "20%02d-%02d-%02d %02d:%02d:%02d",
                  std::uniform_int_distribution<int>(10, 24)(random), std::uniform_int_distribution<int>(1, 12)(random),
                  std::uniform_int_distribution<int>(1, 28)(random), std::uniform_int_distribution<int>(0, 23)(random),
                  std::uniform_int_distribution<int>(0, 59)(random), std::uniform_int_distribution<int>(0, 59)(random));
    return text;
}

template <typename T, size_t N>
const T& Pick(std::mt19937& random, const T (&list)[N])
{
    return list[std::uniform_int_distribution<size_t>(0, N - 1)(random)];
}

bool Chance(std::mt19937& random, double p)
{
    return std::uniform_real_distribution<double>(0, 1)(random) < p;
}

// Writes the movies through a plain connection into a file that already holds
// the program's schema. The seed is fixed, so every run measures the same data.
void Generate(const std::string& path)
{
    sqlite3* raw = nullptr;
    sqlite3_open(path.c_str(), &raw);
    Db db(raw, sqlite3_close);
    sqlite3_exec(raw, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* rawStmt = nullptr;
    sqlite3_prepare_v2(raw,
                       "INSERT INTO movie (movie_id, movie_name, movie_path, movie_length, movie_size, last_date, "
                       "file_date, regist_date, score, view_count, hash, kana, roma, tag, comment1, comment2, "
                       "comment3, container) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                       -1, &rawStmt, nullptr);
    Stmt stmt(rawStmt, sqlite3_finalize);
    std::mt19937 random(20240601);
    for (int id = 1; id <= kMovies; ++id) {
        const Word& word = Pick(random, kWords);
        const std::string title = std::string(word.title) + "_" + std::to_string(id % 997);
        const std::string path = std::string(Pick(random, kFolders)) + title + "." + Pick(random, kExtensions);
        std::string tag;
        const int tagCount = std::uniform_int_distribution<int>(0, 6)(random);
        for (int t = 0; t < tagCount; ++t)
            tag += std::string("\r\n") + Pick(random, kTags);
        if (!tag.empty())
            tag += "\r\n";
        std::string comment1;
        for (const char* commentWord : kCommentWords) {
            if (Chance(random, 0.1))
                comment1 += std::string(commentWord) + " ";
        }
        // The word of the one-word case: in about 1% of the movies.
        if (Chance(random, 0.01))
            comment1 += "hinode";
        const std::string comment2 = Chance(random, 0.3) ? "コメント " + std::to_string(id) : "";
        char hash[16];
        std::snprintf(hash, sizeof hash, "%08x", static_cast<unsigned>(random()));

        int column = 1;
        auto text = [&](const std::string& value) {
            sqlite3_bind_text(stmt.get(), column++, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
        };
        auto number = [&](sqlite3_int64 value) { sqlite3_bind_int64(stmt.get(), column++, value); };
        number(id);
        text(title);
        text(path);
        number(std::uniform_int_distribution<int>(5, 7200)(random));
        number(std::uniform_int_distribution<int>(100, 4000000)(random));
        text(RandomDate(random));
        text(RandomDate(random));
        text(RandomDate(random));
        number(std::uniform_int_distribution<int>(0, 5)(random));
        number(std::uniform_int_distribution<int>(0, 40)(random));
        text(hash);
        text(word.kana);
        text(word.roma);
        text(tag);
        text(comment1);
        text(comment2);
        text("");
        text("MPEG-4");
        sqlite3_step(stmt.get());
        sqlite3_reset(stmt.get());
    }
    sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr);
}

struct Case {
    const char* name;
    SearchInputs inputs;
    std::string floor;  // the same search written by hand, with LIMIT 50
};

const std::string kText =
    "(movie_path || ' ' || kana || roma || comment1 || comment2 || comment3 || title || artist || album || writer)";

std::string Plain(const std::string& t)
{
    return "(" + kText + " LIKE '%" + t + "%' ESCAPE '\\' OR tag LIKE '%\r\n" + t + "\r\n%' ESCAPE '\\')";
}

std::vector<Case> Cases()
{
    const std::string newest = "アクセス(新しい順)";
    const std::string byAccess = " ORDER BY last_date DESC LIMIT 50";
    std::vector<Case> cases;
    cases.push_back({"empty find text", SearchInputs{"", {}, newest, "", ""}, "SELECT * FROM movie" + byAccess});
    cases.push_back({"one word (1%)", SearchInputs{"hinode", {}, newest, "", ""},
                     "SELECT * FROM movie WHERE (" + Plain("hinode") + ")" + byAccess});
    cases.push_back({"a or b -c", SearchInputs{"natsu or fuyu -ame", {}, newest, "", ""},
                     "SELECT * FROM movie WHERE ((" + Plain("natsu") + " OR " + Plain("fuyu") + ") AND (" + kText
                         + " NOT LIKE '%ame%' ESCAPE '\\' AND tag NOT LIKE '%\r\name\r\n%' ESCAPE '\\'))" + byAccess});
    cases.push_back({"tag term", SearchInputs{"!旅行", {}, newest, "", ""},
                     "SELECT * FROM movie WHERE ((tag LIKE '%\r\n旅行\r\n%' ESCAPE '\\'))" + byAccess});
    cases.push_back({"star sort", SearchInputs{"", {}, "スター数(多い順)", "", ""},
                     "SELECT *, tag LIKE '%\r\n★★★★★\r\n%' AS star5, tag LIKE '%\r\n★★★★\r\n%' AS star4, "
                     "tag LIKE '%\r\n★★★\r\n%' AS star3, tag LIKE '%\r\n★★\r\n%' AS star2, "
                     "tag LIKE '%\r\n★\r\n%' AS star1 FROM movie "
                     "ORDER BY star5 DESC, star4 DESC, star3 DESC, star2 DESC, star1 DESC, last_date DESC LIMIT 50"});
    cases.push_back({"abc*", SearchInputs{"abc*", {}, newest, "", ""},
                     "SELECT * FROM movie WHERE ((" + kText
                         + " LIKE 'abc%' ESCAPE '\\' OR tag LIKE '\r\nabc%\r\n' ESCAPE '\\'))" + byAccess});
    cases.push_back({"filter + skin condition", SearchInputs{"", {"natsu"}, newest, "score >= 3", ""},
                     "SELECT * FROM movie WHERE (" + Plain("natsu") + ") AND (score >= 3)" + byAccess});
    return cases;
}

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return (values[values.size() / 2 - 1] + values[values.size() / 2]) / 2;
}

struct Run {
    double ms = 0;
    double tableMs = 0;  // building the statement and writing the first rows of "tempTable"
    double countMs = 0;  // the library's movie count (kept by the document)
    double pageMs = 0;   // the first page through the join, formatted
    double restMs = 0;   // the rows written after the first page, not part of `ms`
    int hits = 0;
    int rows = 0;
    size_t bytes = 0;  // of the formatted objects, so the work cannot be left out
};

// What the main view does for the first page (CMainView::Search, then the first
// load), and afterwards the rest of the rows it writes at its next tick.
Run RunProgram(CQuazelApp& app, CQuazelDoc& doc, ResultTable& result, const SearchInputs& inputs)
{
    Run run;
    const Clock::time_point start = Clock::now();
    DatabaseLockGuard lock(app.m_dbLock);
    try {
        doc.m_totalCount = doc.GetMovieCount();
        const Clock::time_point counted = Clock::now();
        run.countMs = Ms(counted - start);
        result.Fill(app.m_db, BuildResultQuery(inputs), SelectsEveryRow(inputs), doc.m_totalCount,
                    kPage);
        run.hits = doc.m_hitCount = result.HitCount();
        const Clock::time_point filled = Clock::now();
        run.tableMs = Ms(filled - counted);
        CppSQLite3Query query = app.m_db.ExecQuery(result.PageQuery(0, kPage));
        std::string list;
        for (; !query.Eof(); query.NextRow()) {
            list += doc.FormatMovieObject(query, ++run.rows, true) + ",";
        }
        run.bytes = list.size();
        const Clock::time_point paged = Clock::now();
        run.pageMs = Ms(paged - filled);
        run.ms = Ms(paged - start);
        result.Complete(app.m_db);
        run.restMs = Ms(Clock::now() - paged);
    } catch (const CppSQLite3Exception& e) {
        std::fprintf(stderr, "%s\n", e.ErrorMessage().c_str());
    }
    return run;
}

// The floor: the hand-written statement, every column read, nothing formatted.
Run RunFloor(sqlite3* db, const std::string& sql)
{
    Run run;
    const Clock::time_point start = Clock::now();
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &raw, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "%s\n", sqlite3_errmsg(db));
        return run;
    }
    Stmt stmt(raw, sqlite3_finalize);
    while (sqlite3_step(raw) == SQLITE_ROW) {
        ++run.rows;
        for (int i = 0, n = sqlite3_column_count(raw); i < n; ++i) {
            if (sqlite3_column_type(raw, i) == SQLITE_INTEGER)
                run.bytes += static_cast<size_t>(sqlite3_column_int64(raw, i) & 1);
            else
                run.bytes += static_cast<size_t>(sqlite3_column_bytes(raw, i)) + (sqlite3_column_text(raw, i) ? 1 : 0);
        }
    }
    run.ms = Ms(Clock::now() - start);
    return run;
}

} // namespace

int main(int argc, char** argv)
{
    char folderTemplate[] = "/tmp/qzbench-XXXXXX";
    if (::mkdtemp(folderTemplate) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string programFolder = std::string(folderTemplate) + "/";
    const std::string library = argc > 1 ? argv[1] : programFolder + "bench.qz";

    int status = 0;
    {
        CQuazelApp app(programFolder);
        const bool generate = !fs::exists(library);
        if (!app.OpenDatabase(library))
            return 1;
        if (generate) {
            CreateSchema();
            app.CloseDatabase();
            const Clock::time_point start = Clock::now();
            Generate(library);
            std::printf("generated %d movies in %.0f ms: %s\n", kMovies, Ms(Clock::now() - start), library.c_str());
            if (!app.OpenDatabase(library))
                return 1;
        }
        CQuazelDoc doc;
        doc.m_strThumbFolder = programFolder + "thum/bench";
        doc.m_thumbWidth = 160;
        doc.m_thumbHeight = 120;
        doc.m_thumbColumns = 3;
        doc.m_thumbRows = 2;

        sqlite3* raw = nullptr;
        if (sqlite3_open_v2(library.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            return 1;
        Db floorDb(raw, sqlite3_close);

        std::printf("%-24s %7s %11s %9s %7s   %-28s %s\n", "case", "hits", "program ms", "floor ms", "ratio",
                    "count + table + page ms", "rest ms");
        ResultTable result;
        for (const Case& c : Cases()) {
            // One run of each first, so both read from a warm page cache.
            RunProgram(app, doc, result, c.inputs);
            RunFloor(floorDb.get(), c.floor);
            std::vector<double> program, floor, table, counts, page, rest;
            Run last, lastFloor;
            for (int i = 0; i < kRuns; ++i) {
                last = RunProgram(app, doc, result, c.inputs);
                program.push_back(last.ms);
                table.push_back(last.tableMs);
                counts.push_back(last.countMs);
                page.push_back(last.pageMs);
                rest.push_back(last.restMs);
                lastFloor = RunFloor(floorDb.get(), c.floor);
                floor.push_back(lastFloor.ms);
            }
            if (last.rows != lastFloor.rows) {
                std::fprintf(stderr, "%s: the program read %d rows, the floor %d\n", c.name, last.rows,
                             lastFloor.rows);
                status = 1;
            }
            const double p = Median(program), f = Median(floor);
            char parts[64];
            std::snprintf(parts, sizeof parts, "%.2f + %.2f + %.2f", Median(counts), Median(table), Median(page));
            std::printf("%-24s %7d %11.2f %9.2f %7.2f   %-28s %.2f\n", c.name, last.hits, p, f, f > 0 ? p / f : 0.0,
                        parts, Median(rest));
        }
    }
    fs::remove_all(programFolder);
    return status;
}
