// The main view's result table against the way it was written before: for every
// order of the sort box, a few of the skin's and a few conditions, the same ids
// (and star columns) in the same order, whichever number of rows is written
// first; pages read by position give the rows the old OFFSET read gave; and
// after hits are taken out, pages, positions and counts are those of the rows
// left, found through the index by movie.
#include "library/db/CppSQLite3Exception.h"
#include "library/search/ResultTable.h"
#include "library/search/SearchQuery.h"
#include "platform/DatabaseLock.h"

#include "tests/library/LibraryFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

// 400 movies with many ties in every sorted column (names, dates, sizes, stars,
// comments), some of them deleted so that ids have gaps.
const char* const kTiedMovies =
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400) "
    "INSERT INTO movie (movie_name, movie_path, kana, movie_length, movie_size, last_date, file_date, regist_date, "
    "score, view_count, comment1, comment2, comment3, tag, hash) SELECT "
    "'name' || (i * 7 % 13), '/m/' || (i * 11 % 17) || '/f' || (i % 150) || '.mp4', 'かな' || (i % 5), "
    "i * 3 % 4 * 100, i * 13 % 6 * 1000, '2024-01-0' || (1 + i * 5 % 4) || ' 00:00:00', "
    "'2023-0' || (1 + i % 3) || '-01 00:00:00', '2022-01-0' || (1 + i * 7 % 5) || ' 00:00:00', i % 6, i * 5 % 4, "
    "'c' || (i % 3), 'd' || (i * 7 % 2), 'e' || (i % 4), "
    "CASE i % 7 WHEN 0 THEN char(13, 10) || '★★★★★' || char(13, 10) "
    "WHEN 1 THEN char(13, 10) || '★' || char(13, 10, 13, 10) || '★★★' || char(13, 10) "
    "WHEN 2 THEN char(13, 10) || '★★' || char(13, 10) "
    "WHEN 3 THEN char(13, 10) || '★★★★' || char(13, 10, 13, 10) || '★★★★★x' || char(13, 10) "
    "WHEN 4 THEN '' WHEN 5 THEN '★' ELSE char(13, 10) || 'abc' || char(13, 10) END, 'h' || (i % 9) FROM n;"
    "DELETE FROM movie WHERE movie_id % 37 = 0;";

class ResultTableTest : public LibraryFixture {
protected:
    void SetUp() override
    {
        m_path = m_tmp.file("result.qz");
        MakeLibrary(m_path, kTiedMovies);
        ASSERT_TRUE(m_app->OpenDatabase(m_path));
        m_movies = std::stoi(Sql(m_path, "SELECT count(*) FROM movie;"));
    }

    // The rows of "tempTable" in rowid order: the id, and the star columns when
    // the statement has them.
    std::vector<std::string> Rows(bool stars)
    {
        const std::string columns = stars ? "movie_id || ':' || star5 || star4 || star3 || star2 || star1"
                                          : "movie_id";
        return Column("SELECT " + columns + " AS v FROM tempTable ORDER BY rowid;");
    }

    std::vector<std::string> Column(const std::string& sql)
    {
        std::vector<std::string> values;
        DatabaseLockGuard lock(m_app->m_dbLock);
        try {
            for (CppSQLite3Query q = m_app->m_db.ExecQuery(sql); !q.Eof(); q.NextRow())
                values.push_back(q.GetStringField(q.NumFields() == 1 ? "v" : "movie_id"));
        } catch (const CppSQLite3Exception& e) {
            ADD_FAILURE() << e.ErrorMessage() << "\n" << sql;
        }
        return values;
    }

    // The table as the view wrote it before: the whole statement at once.
    std::vector<std::string> Before(const SearchInputs& in)
    {
        {
            DatabaseLockGuard lock(m_app->m_dbLock);
            m_app->m_db.ExecDML("DROP TABLE tempTable;", false);
            m_app->m_db.ExecQuery("CREATE TEMPORARY TABLE tempTable AS " + BuildSearchQuery(in, "movie_id"));
        }
        return Rows(HasStars(in));
    }

    // The table as the view writes it now, `firstRows` of it at the search.
    std::vector<std::string> After(const SearchInputs& in, int firstRows, ResultTable& table)
    {
        {
            DatabaseLockGuard lock(m_app->m_dbLock);
            table.Fill(m_app->m_db, BuildResultQuery(in), SelectsEveryRow(in), m_movies, firstRows);
        }
        const int written = static_cast<int>(Rows(HasStars(in)).size());
        EXPECT_EQ(table.WrittenRows(), written);
        if (SelectsEveryRow(in) && firstRows >= 0 && firstRows < m_movies && in.scriptOrder.find(';') == std::string::npos) {
            EXPECT_FALSE(table.IsComplete());
            EXPECT_EQ(written, firstRows);
        } else {
            EXPECT_TRUE(table.IsComplete());
        }
        DatabaseLockGuard lock(m_app->m_dbLock);
        table.Complete(m_app->m_db);
        EXPECT_TRUE(table.IsComplete());
        return Rows(HasStars(in));
    }

    static bool HasStars(const SearchInputs& in)
    {
        return BuildSearchQuery(in, "movie_id").find("AS star1") != std::string::npos;
    }

    std::string m_path;
    int m_movies = 0;
};

SearchInputs Inputs(std::string sortText, std::string scriptOrder = {}, std::string findText = {},
                    std::string scriptWhere = {})
{
    SearchInputs in;
    in.sortText = std::move(sortText);
    in.scriptOrder = std::move(scriptOrder);
    in.findText = std::move(findText);
    in.scriptWhere = std::move(scriptWhere);
    return in;
}

TEST_F(ResultTableTest, EveryOrderListsTheSameRowsInTheSameOrder)
{
    std::vector<SearchInputs> searches;
    for (const SortLabel& sort : kSortLabels)
        searches.push_back(Inputs(std::string(sort.label)));
    searches.push_back(Inputs(""));
    searches.push_back(Inputs("アクセス(新しい順)", "{movie_name DESC}"));
    searches.push_back(Inputs("スコア(高い順)", "#スター数(少ない順)"));
    searches.push_back(Inputs("", "{hash DESC, kana}"));
    searches.push_back(Inputs("", "{kana; DROP TABLE movie}"));
    searches.push_back(Inputs("スター数(多い順)", "", "c1"));
    searches.push_back(Inputs("ファイル名(降順)", "", "", "movie_name > 'name3'"));

    ASSERT_GT(m_movies, 300);
    for (const SearchInputs& in : searches) {
        const std::vector<std::string> before = Before(in);
        const bool random = BuildSearchQuery(in, "movie_id").find("random()") != std::string::npos;
        for (const int firstRows : {0, 1, 50, m_movies - 1, m_movies, -1}) {
            ResultTable table;
            std::vector<std::string> after = After(in, firstRows, table);
            EXPECT_EQ(table.HitCount(), static_cast<int>(before.size()));
            if (random) {
                // A random order is only compared as the set of its rows.
                std::vector<std::string> a = before, b = after;
                std::sort(a.begin(), a.end());
                std::sort(b.begin(), b.end());
                EXPECT_EQ(a, b) << in.sortText << " first " << firstRows;
            } else {
                EXPECT_EQ(after, before) << in.sortText << " " << in.scriptOrder << " first " << firstRows;
            }
        }
    }
    // Nothing after the first statement of a skin's order ran.
    EXPECT_EQ(std::stoi(Sql(m_path, "SELECT count(*) FROM movie;")), m_movies);
}

TEST_F(ResultTableTest, PagesByPositionGiveTheRowsOfTheOldOffset)
{
    ResultTable table;
    {
        DatabaseLockGuard lock(m_app->m_dbLock);
        table.Fill(m_app->m_db, BuildResultQuery(Inputs("ファイル名(降順)")), true, m_movies, 20);
    }
    const int hits = table.HitCount();
    for (const auto& [first, count] : std::vector<std::pair<int, int>>{
             {0, 10}, {37, 10}, {hits - 3, 10}, {hits, 10}, {hits + 5, 10}, {5, 0}, {0, -1}, {100, -1}}) {
        {
            DatabaseLockGuard lock(m_app->m_dbLock);
            if (first + count > table.WrittenRows() || count < 0)
                table.Complete(m_app->m_db);
        }
        const std::vector<std::string> old = Column(
            "SELECT m.* FROM tempTable AS t LEFT OUTER JOIN movie AS m ON t.movie_id = m.movie_id LIMIT "
            + std::to_string(count) + " OFFSET " + std::to_string(first) + ";");
        EXPECT_EQ(Column(table.PageQuery(first, count)), old) << first << " " << count;
        if (first < hits && count > 0) {
            EXPECT_FALSE(old.empty());
        }
    }
}

struct RemovalCase {
    const char* name;
    int firstRows;                 // written at the search; -1: all
    std::vector<int> before;       // written positions removed before the rest is written (of the rows left)
    std::vector<int> after;        // positions removed after it
};

class ResultTableRemoval : public ResultTableTest, public ::testing::WithParamInterface<RemovalCase> {
protected:
    // The table's ids in rowid order.
    std::vector<std::string> Ids() { return Column("SELECT movie_id AS v FROM tempTable ORDER BY rowid;"); }

    // Removes the hit at `position` of `left` (the ids in order) and checks
    // what the table says of it.
    void Remove(ResultTable& table, std::vector<std::string>& left, int position)
    {
        ASSERT_LT(position, static_cast<int>(left.size()));
        const int id = std::stoi(left[static_cast<std::size_t>(position)]);
        const int hits = table.HitCount();
        DatabaseLockGuard lock(m_app->m_dbLock);
        EXPECT_EQ(table.RemoveHit(m_app->m_db, id), position) << id;
        // As the document does next.
        m_app->m_db.ExecDML("DELETE FROM movie WHERE movie_id = " + std::to_string(id) + ";");
        left.erase(left.begin() + position);
        EXPECT_EQ(table.HitCount(), hits - 1);
        // A movie that is no hit any more is not found again.
        EXPECT_EQ(table.RemoveHit(m_app->m_db, id), -1);
        EXPECT_EQ(table.HitCount(), hits - 1);
    }

    // Every position reads the row left there, alone and in pages.
    void ExpectPositions(const ResultTable& table, const std::vector<std::string>& left)
    {
        EXPECT_EQ(Ids(), left);
        const std::vector<std::string> rowids = Column("SELECT rowid AS v FROM tempTable ORDER BY rowid;");
        ASSERT_EQ(rowids.size(), left.size());
        for (std::size_t i = 0; i < rowids.size(); ++i) {
            EXPECT_EQ(table.RowidAt(static_cast<int>(i)), std::stoi(rowids[i])) << i;
            EXPECT_EQ(table.PositionOf(std::stoi(rowids[i])), static_cast<int>(i)) << i;
        }
        const int n = static_cast<int>(left.size());
        for (const auto& [first, count] : std::vector<std::pair<int, int>>{
                 {0, 10}, {1, 3}, {n / 2, 7}, {n - 3, 10}, {n, 5}, {0, -1}, {n - 1, 1}}) {
            std::vector<std::string> expected;
            for (int i = std::max(first, 0); i < n && (count < 0 || i < first + count); ++i)
                expected.push_back(left[static_cast<std::size_t>(i)]);
            EXPECT_EQ(Column(table.PageQuery(first, count)), expected) << first << " " << count;
        }
        EXPECT_EQ(table.WrittenRows(), n);
        EXPECT_EQ(table.HitCount(), n);
    }
};

TEST_P(ResultTableRemoval, PagesPositionsAndCountsAreThoseOfTheRowsLeft)
{
    const RemovalCase& c = GetParam();
    const SearchInputs in = Inputs("ファイル名(降順)");
    std::vector<std::string> left = Before(in);
    ResultTable table;
    {
        DatabaseLockGuard lock(m_app->m_dbLock);
        table.Fill(m_app->m_db, BuildResultQuery(in), true, m_movies, c.firstRows);
    }
    for (const int position : c.before)
        Remove(table, left, position);
    {
        DatabaseLockGuard lock(m_app->m_dbLock);
        table.Complete(m_app->m_db);
        EXPECT_TRUE(table.IsFinished());
        // Found by movie without reading every row.
        const std::string plan =
            m_app->m_db.ExecQuery("EXPLAIN QUERY PLAN SELECT rowid FROM tempTable WHERE movie_id = 5;")
                .GetStringField("detail");
        EXPECT_NE(plan.find("INDEX"), std::string::npos) << plan;
    }
    ExpectPositions(table, left);
    for (const int position : c.after)
        Remove(table, left, position);
    ExpectPositions(table, left);
}

INSTANTIATE_TEST_SUITE_P(Cases, ResultTableRemoval, ::testing::Values(
    RemovalCase{"WholeTable", -1, {}, {0, 5, 5, 100, 50}},
    RemovalCase{"TheLastRowsThenTheFirst", -1, {}, {380, 369, 0, 0}},
    RemovalCase{"BeforeTheRestIsWritten", 20, {0, 18, 3}, {10, 200}},
    RemovalCase{"TheLastWrittenRowsBeforeTheRest", 20, {19, 18}, {17, 17, 0}},
    RemovalCase{"EveryWrittenRowBeforeTheRest", 3, {0, 0, 0}, {1}},
    RemovalCase{"NothingWrittenFirst", 0, {}, {2, 2}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ResultTableTest, RowsAddedBeforeTheRestIsWrittenAreCounted)
{
    ResultTable table;
    {
        DatabaseLockGuard lock(m_app->m_dbLock);
        table.Fill(m_app->m_db, BuildResultQuery(Inputs("アクセス(新しい順)")), true, m_movies, 10);
    }
    EXPECT_EQ(table.HitCount(), m_movies);
    Sql(m_path, "INSERT INTO movie (movie_name, last_date, file_date, regist_date) "
                "VALUES ('late', '2030-01-01 00:00:00', '2030-01-01', '2030-01-01');");
    DatabaseLockGuard lock(m_app->m_dbLock);
    EXPECT_TRUE(table.Complete(m_app->m_db));
    EXPECT_EQ(table.HitCount(), m_movies + 1);
    EXPECT_EQ(table.WrittenRows(), m_movies + 1);
    EXPECT_FALSE(table.Complete(m_app->m_db));
}

TEST_F(ResultTableTest, ATableWrittenBySomeoneElseGetsNoRest)
{
    ResultTable table;
    DatabaseLockGuard lock(m_app->m_dbLock);
    table.Fill(m_app->m_db, BuildResultQuery(Inputs("アクセス(新しい順)")), true, m_movies, 10);
    m_app->m_db.ExecDML("DROP TABLE tempTable; CREATE TEMP TABLE tempTable (movie_id integer);"
                        "INSERT INTO tempTable VALUES (3); INSERT INTO tempTable VALUES (1);");
    EXPECT_FALSE(table.Complete(m_app->m_db));
    EXPECT_TRUE(table.IsComplete());
    EXPECT_EQ(m_app->m_db.ExecQuery("SELECT group_concat(movie_id) AS ids FROM tempTable;").GetStringField("ids"),
              "3,1");
}

}  // namespace
