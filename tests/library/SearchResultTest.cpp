// The search statement run against a real management file of twelve movies:
// which movies each find text, filter, sort label and skin addition lists.
#include "library/db/CppSQLite3Exception.h"
#include "library/search/SearchQuery.h"

#include "tests/library/LibraryFixture.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// Twelve movies, newest access first by id. Rows 3, 4 and 6 share a hash; the
// star tags sit on rows 1, 2, 3, 9 and 10; "abc" is in a folder (1), a comment
// (3), a tag (4), the writer (8) and, out of the text's reach, a genre (5).
const char* const kMovies =
    "INSERT INTO movie (movie_id, movie_name, movie_path, kana, roma, comment1, comment2, comment3, title, artist, "
    "album, writer, genre, tag, movie_size, movie_length, score, view_count, last_date, file_date, regist_date, hash) "
    "VALUES "
    "(1, 'alpha', '/data/abc/Alpha.mp4', 'あるふぁ', 'arufa', '', '', '', '', '', '', '', '', "
    "  char(13,10) || '★★★★★' || char(13,10,13,10) || 'ムーンウォーク' || char(13,10), 2000, 100, 5, 0, "
    "  '2024-01-12 00:00:00', '2023-01-01 00:00:00', '2023-01-01 00:00:00', 'aaaa0001'),"
    "(2, 'beta gamma', '/data/v/Beta Gamma.mkv', 'べーた', 'beeta', '50% off', '', '', '', '', '', '', '', "
    "  char(13,10) || '★★★' || char(13,10), 800, 200, 2, 0, "
    "  '2024-01-11 00:00:00', '2023-01-02 00:00:00', '2023-01-02 00:00:00', 'aaaa0002'),"
    "(3, 'delta', '/data/v/delta.avi', 'でるた', 'deruta', '', 'xabcx', '', '', '', '', '', '', "
    "  char(13,10) || '★★★★★' || char(13,10,13,10) || '★' || char(13,10), 1500, 300, 4, 0, "
    "  '2024-01-10 00:00:00', '2023-01-03 00:00:00', '2023-01-03 00:00:00', 'dddd0000'),"
    "(4, 'epsilon', '/data/v/Epsilon.mp4', 'いぷしろん', 'ipushiron', '', '', 'a_b', '', '', '', '', '', "
    "  char(13,10) || 'abc' || char(13,10), 100, 400, 1, 0, "
    "  '2024-01-09 00:00:00', '2023-01-04 00:00:00', '2023-01-04 00:00:00', 'dddd0000'),"
    "(5, 'zeta', '/data/v/zeta.mp4', 'ぜーた', 'zeeta', 'axb', '', '', '', '', '', '', 'abc', '', 300, 500, 0, 0, "
    "  '2024-01-08 00:00:00', '2023-01-05 00:00:00', '2023-01-05 00:00:00', 'aaaa0005'),"
    "(6, '動画 旅行', '/data/v/動画 旅行.mp4', 'どうが　りょこう', 'douga', '', '', '', 'travel', '', '', '', '', "
    "  char(13,10) || '旅' || char(13,10), 5000, 600, 3, 0, "
    "  '2024-01-07 00:00:00', '2023-01-06 00:00:00', '2023-01-06 00:00:00', 'dddd0000'),"
    "(7, 'eta', '/data/v/Eta.mp3', 'いーた', 'iita', '', '', '', '', 'Orchestra', '', '', '', "
    "  char(13,10) || 'ムーン' || char(13,10), 700, 700, 3, 0, "
    "  '2024-01-06 00:00:00', '2023-01-07 00:00:00', '2023-01-07 00:00:00', 'aaaa0007'),"
    "(8, 'theta', '/data/v/theta.mp4', 'しーた', 'shiita', '', '', '', '', '', '', 'abc', '', '', 250, 800, 3, 0, "
    "  '2024-01-05 00:00:00', '2023-01-08 00:00:00', '2023-01-08 00:00:00', 'aaaa0008'),"
    "(9, 'iota', '/data/v/Iota.mkv', 'いおた', 'iyota', 'line1' || char(13,10) || 'line2', '', '', '', '', '', '', "
    "  '', char(13,10) || '★★★★' || char(13,10), 1200, 900, 2, 0, "
    "  '2024-01-04 00:00:00', '2023-01-09 00:00:00', '2023-01-09 00:00:00', 'aaaa0009'),"
    "(10, 'kappa', '/data/w/Kappa.mp4', 'かっぱ', 'kappa', '', '', '', '', '', 'ab cd', '', '', "
    "  char(13,10) || '★★' || char(13,10), 900, 1000, 1, 0, "
    "  '2024-01-03 00:00:00', '2023-01-10 00:00:00', '2023-01-10 00:00:00', 'aaaa0010'),"
    "(11, 'lambda''s', '/data/w/Lambda''s.mp4', 'らむだ', 'ramuda', 'Tom''s', '', '', '', '', '', '', '', '', "
    "  400, 1100, 0, 0, '2024-01-02 00:00:00', '2023-01-11 00:00:00', '2023-01-11 00:00:00', 'aaaa0011'),"
    "(12, 'mu', '/data/w/Mu.mp4', 'みゅー', 'myuu', '50 yen', '', '', '', '', '', '', '', '', 600, 1200, 0, 0, "
    "  '2024-01-01 00:00:00', '2023-01-12 00:00:00', '2023-01-12 00:00:00', 'aaaa0012');";

// Ids rise as last_date falls, so this one list serves both as the newest-first order and as the
// sorted form in which random orders are compared.
const std::vector<int> kAll = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

// One row of the table below: five inputs that the test copies into SearchInputs, and the ids the
// finished statement must return for them.
struct ResultCase {
    // Becomes part of the GoogleTest name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    std::string name;
    // Blank-separated terms are joined by AND, and "or" binds tighter: "delta or zeta mp4" means
    // (delta or zeta) and mp4, which leaves 5, since 3 is an avi; the other grouping would list 3
    // too. A lone "-" or "!" drops out together with an "or" right after it, so "abc - or mp4"
    // gives 1, 4 and 8, just as "abc mp4" does. Percent and underscore are literal: "50%" finds 2
    // but not 12 with its "50 yen", and "a_b" finds 4 but not 5 with its "axb".
    std::string findText;
    // Each entry is read like a find text and narrows the result further: "mp4" and "abc" as two
    // filters give 1, 4 and 8. An entry in braces is taken as SQL, so "mp4" with "{score >= 3}"
    // leaves 1, 6 and 8.
    std::vector<std::string> filters;
    // A bare SQL condition, without braces, that applies on top of the find text: "mp4" with
    // "score = 3" leaves 6 and 8, while 7 has the score but is an mp3.
    std::string scriptWhere;
    // A sort label, or SQL in braces. With a leading "#" it takes the place of sortText; without
    // one it ranks after it, so a lowest-score sortText still puts 5, 11 and 12 first when the
    // skin asks for the highest scores.
    std::string scriptOrder;
    // An unknown label adds no order of its own. With "不明" here and the highest-score label in
    // scriptOrder, the list starts with 1 (score 5) and 3 (score 4).
    std::string sortText;
    // In the order the rows must come, or ascending when asSet is true.
    std::vector<int> ids;
    bool asSet = false;  // random orders: only the members are compared
};

// The class also serves a plain TEST_F, which GoogleTest allows as long as that test does not call
// GetParam().
class SearchResultTest : public LibraryFixture, public ::testing::WithParamInterface<ResultCase> {
protected:
    void SetUp() override
    {
        m_path = m_tmp.file("search.qz");
        MakeLibrary(m_path, kMovies);
        // A fatal failure in SetUp keeps the test body from running, so the tests can rely on an
        // open database.
        ASSERT_TRUE(m_app->OpenDatabase(m_path));
    }

    // Returns the ids in the statement's own row order. An SQL error is recorded as a test failure
    // together with the statement, and the rows read up to then are returned.
    std::vector<int> Ids(const std::string& sql)
    {
        std::vector<int> ids;
        // Declared ahead of the query, so the lock is released only after the query object is
        // gone.
        DatabaseLockGuard lock(m_app->m_dbLock);
        try {
            for (CppSQLite3Query q = m_app->m_db.ExecQuery(sql); !q.Eof(); q.NextRow())
                ids.push_back(q.GetIntField("movie_id"));
        } catch (const CppSQLite3Exception& e) {
            ADD_FAILURE() << e.ErrorMessage() << "\n" << sql;
        }
        return ids;
    }

    std::string m_path;
};

TEST_P(SearchResultTest, ListsTheExpectedMovies)
{
    const ResultCase& c = GetParam();
    SearchInputs in;
    in.findText = c.findText;
    in.filters = c.filters;
    in.scriptWhere = c.scriptWhere;
    in.scriptOrder = c.scriptOrder;
    in.sortText = c.sortText;
    const std::string sql = BuildSearchQuery(in, "movie_id");
    std::vector<int> ids = Ids(sql);
    // A random order cannot be predicted, so the ids are sorted to match the ascending list in the
    // case.
    if (c.asSet)
        std::sort(ids.begin(), ids.end());
    // A non-fatal check, so the table is still counted below when the list is wrong.
    EXPECT_EQ(ids, c.ids) << sql;
    // The table is still there: nothing in a find text runs as a statement of its own.
    EXPECT_EQ(Ids("SELECT movie_id FROM movie").size(), 12u);
}

// The order used by the cases that are not about sorting: last_date, latest first.
const char* const kNewest = "アクセス(新しい順)";

// Movie 3 leads both star orders because it has a five-star and a one-star tag: it goes ahead of 1
// at the top end and ahead of 10 at the low end. Movies without star tags come last both ways. In
// Duplicates the filter, the skin condition and the random skin order must have no effect: the
// result is the rows with hash dddd0000 by falling size, 5000, 1500 and 100. The quoted "or" finds
// 7 through "Orchestra", so case is ignored.
INSTANTIATE_TEST_SUITE_P(
    Fixture, SearchResultTest,
    ::testing::Values(
        ResultCase{"Empty", "", {}, "", "", kNewest, kAll},
        ResultCase{"AnywhereInTheText", "abc", {}, "", "", kNewest, {1, 3, 4, 8}},
        ResultCase{"And", "abc mp4", {}, "", "", kNewest, {1, 4, 8}},
        ResultCase{"OrGroupFirst", "delta or zeta mp4", {}, "", "", kNewest, {5}},
        ResultCase{"OrGroupLast", "avi delta OR zeta", {}, "", "", kNewest, {3}},
        ResultCase{"QuotedOrIsATerm", "\"or\"", {}, "", "", kNewest, {7}},
        ResultCase{"LoneOrIsNothing", "or", {}, "", "", kNewest, kAll},
        ResultCase{"LoneMinusBeforeFinalOr", "zeta - or", {}, "", "", kNewest, {5}},
        ResultCase{"LoneMinusJoinsNothing", "abc - or mp4", {}, "", "", kNewest, {1, 4, 8}},
        ResultCase{"LoneBangJoinsNothing", "abc ! OR mp4", {}, "", "", kNewest, {1, 4, 8}},
        ResultCase{"LoneMinusInsideAGroup", "zeta or - avi", {}, "", "", kNewest, {3, 5}},
        ResultCase{"Not", "-mp4", {}, "", "", kNewest, {2, 3, 7, 9}},
        ResultCase{"NotPhrase", "-\"beta gamma\"", {}, "", "", kNewest, {1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        ResultCase{"TagTermMatchesWholeTags", "!ムーン", {}, "", "", kNewest, {7}},
        ResultCase{"TagTermIgnoresTheText", "!旅", {}, "", "", kNewest, {6}},
        ResultCase{"PlainTermMatchesAWholeTag", "旅", {}, "", "", kNewest, {6}},
        ResultCase{"WildcardAtTheEnd", "/data/w/*", {}, "", "", kNewest, {10, 11, 12}},
        ResultCase{"WildcardAtTheStart", "*ウォーク", {}, "", "", kNewest, {1}},
        ResultCase{"LiteralPercent", "50%", {}, "", "", kNewest, {2}},
        ResultCase{"LiteralUnderscore", "a_b", {}, "", "", kNewest, {4}},
        ResultCase{"Quote", "'s", {}, "", "", kNewest, {11}},
        ResultCase{"QuoteCannotEndTheLiteral", "x'); DROP TABLE movie; --", {}, "", "", kNewest, {}},
        ResultCase{"UnclosedQuote", "\"beta gam", {}, "", "", kNewest, {2}},
        ResultCase{"RawCondition", "{movie_size > 1000}", {}, "", "", kNewest, {1, 3, 6, 9}},
        ResultCase{"EmptyBraces", "{}", {}, "", "", kNewest, kAll},
        ResultCase{"Duplicates", "{::DUPLICATION}", {"zeta"}, "score > 100", "#ランダム", kNewest, {6, 3, 4}},
        ResultCase{"MostStars", "", {}, "", "", "スター数(多い順)", {3, 1, 9, 2, 10, 4, 5, 6, 7, 8, 11, 12}},
        ResultCase{"FewestStars", "", {}, "", "", "スター数(少ない順)", {3, 10, 2, 9, 1, 4, 5, 6, 7, 8, 11, 12}},
        ResultCase{"Random", "", {}, "", "", "ランダム", kAll, true},
        ResultCase{"FiltersEqualFindText", "", {"mp4", "abc"}, "", "", kNewest, {1, 4, 8}},
        ResultCase{"BracedFilter", "", {"mp4", "{score >= 3}"}, "", "", kNewest, {1, 6, 8}},
        ResultCase{"FilterWithIdeographicBlank", "", {"abc　mp4"}, "", "", kNewest, {1, 4, 8}},
        ResultCase{"FindAndFilter", "abc", {"mp4"}, "", "", kNewest, {1, 4, 8}},
        ResultCase{"SkinCondition", "mp4", {}, "score = 3", "", kNewest, {6, 8}},
        ResultCase{"SkinOrderReplaces", "", {}, "", "#{random()}", "スコア(低い順)", kAll, true},
        ResultCase{"SkinOrderReplacesInOrder", "", {}, "", "#{movie_size DESC}", kNewest,
                   {6, 1, 3, 9, 10, 2, 7, 12, 11, 5, 8, 4}},
        ResultCase{"SkinOrderAppended", "", {}, "", "スコア(高い順)", "スコア(低い順)",
                   {5, 11, 12, 4, 10, 2, 9, 6, 7, 8, 3, 1}},
        ResultCase{"UnknownLabelWithSkinOrder", "", {}, "", "スコア(高い順)", "不明",
                   {1, 3, 6, 7, 8, 2, 9, 4, 10, 5, 11, 12}}),
    [](const ::testing::TestParamInfo<ResultCase>& info) { return info.param.name; });

// Texts whose SQL a careless builder would get wrong: each must still give a
// statement SQLite prepares.
TEST_F(SearchResultTest, MalformedInputStillPrepares)
{
    // Each text is used both as the find text and as the only filter, and is combined with each
    // order below: 25 texts by 7 orders make 175 statements.
    const char* const finds[] = {"\"abc", "-", "!", "or", "OR or", "a - or", "a ! or", "- or -", "a - or ! or", "-\"", "\"", "\"\"",
                                 "{}", "{{}}", "{", "}", "''", "\\", "a\\", "%_*?", "-\"a", "!\"",
                                 "\r\n", "　", "{::duplication}"};
    // Markers with nothing usable behind them. An ORDER BY left without a term would be a syntax
    // error.
    const char* const orders[] = {"", "#", "##", "不明", "#不明", "{}", "#{}"};
    sqlite3* db = nullptr;
    // Preparing resolves table and column names, so it needs a connection to a file with the real
    // schema. Nothing is executed, so read-only access is enough.
    ASSERT_EQ(sqlite3_open_v2(m_path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    std::unique_ptr<sqlite3, int (*)(sqlite3*)> owner(db, sqlite3_close);
    for (const char* find : finds) {
        for (const char* order : orders) {
            SearchInputs in;
            in.findText = find;
            in.filters = {find};
            in.scriptOrder = order;
            // An unknown label, so that the ordering depends on scriptOrder alone.
            in.sortText = "不明";
            const std::string sql = BuildSearchQuery(in, "movie_id");
            sqlite3_stmt* stmt = nullptr;
            // SQLite compiles only the first statement of a text, so a second one would not make
            // the prepare fail; it shows up only in what is left behind this pointer. The pointer
            // leads into sql, which must outlive the check.
            const char* tail = nullptr;
            EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, &tail), SQLITE_OK)
                << sqlite3_errmsg(db) << "\n" << sql;
            // One statement: nothing but a ";" may follow it.
            EXPECT_TRUE(tail == nullptr || std::string(tail).find_first_not_of(" ;") == std::string::npos) << sql;
            // Does nothing for the null left by a failed prepare. A statement not finalized would
            // make sqlite3_close refuse to close the connection.
            sqlite3_finalize(stmt);
        }
    }
}

} // namespace
