/*
 * Runs a SQLite wrapper against real database files in a temporary directory and checks results,
 * return values and error texts. Most tests share a fixture that opens one database with a table
 * t, then write through ExecDML, ExecBlobWrite or a compiled statement and read back through
 * ExecQuery. Failures are compared as whole strings: MessageOf runs a closure and turns the raised
 * exception into its message. The table of error cases opens a new database per case, since some
 * closures close their connection.
 */
#include "library/db/CppSQLite3DB.h"
#include "library/db/CppSQLite3Exception.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

class CppSQLite3Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        db.Open(dir.file("w.qz"));
        db.ExecDML("CREATE TABLE t (id integer primary key, name text, n integer, b blob)");
    }

    // Declared before db, so it is destroyed after it: the connection goes away while the
    // directory object still exists.
    TempDir dir;
    CppSQLite3DB db;
};

// Catches CppSQLite3Exception alone; another exception type passes through and fails the test.
// When the action raises nothing, the fixed text comes back, so a missing error shows up as a
// mismatch.
std::string MessageOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const CppSQLite3Exception& e) {
        return e.ErrorMessage();
    }
    return "(nothing raised)";
}

struct MessageCase {
    // Serves as file name and as failure label, so it must be unique: a repeated name would reopen
    // a file where table t already exists.
    const char* name;
    std::function<void(CppSQLite3DB&)> action;
    std::string expected;
};

TEST_F(CppSQLite3Test, ErrorsCarryTheCodeNameTheCodeAndTheText)
{
    // In the constraint case both inserts share one call, so the error comes from the second
    // statement. In the step case the argument is the smallest 64-bit integer, which has no
    // positive counterpart; SQLite finds that while running, not compiling, so ExecQuery itself
    // must take the first step.
    const std::vector<MessageCase> cases = {
        {"syntax error", [](CppSQLite3DB& d) { d.ExecDML("SELEC 1"); },
         "SQLITE_ERROR[1]: near \"SELEC\": syntax error"},
        {"syntax error in a query", [](CppSQLite3DB& d) { d.ExecQuery("SELECT FROM"); },
         "SQLITE_ERROR[1]: near \"FROM\": syntax error"},
        {"unknown column",
         [](CppSQLite3DB& d) { d.ExecQuery("SELECT name FROM t").GetStringField("nope"); },
         "CPPSQLITE_ERROR[1000]: Invalid field name requested"},
        {"constraint",
         [](CppSQLite3DB& d) { d.ExecDML("INSERT INTO t (id) VALUES(1); INSERT INTO t (id) VALUES(1)"); },
         "SQLITE_CONSTRAINT[19]: UNIQUE constraint failed: t.id"},
        {"error at a step", [](CppSQLite3DB& d) { d.ExecQuery("SELECT abs(-9223372036854775807 - 1) AS a"); },
         "SQLITE_ERROR[1]: integer overflow"},
        {"no connection",
         [](CppSQLite3DB& d) {
             d.Close();
             d.ExecDML("SELECT 1");
         },
         "CPPSQLITE_ERROR[1000]: Database not open"},
        {"query without connection",
         [](CppSQLite3DB& d) {
             d.Close();
             d.ExecQuery("SELECT 1");
         },
         "CPPSQLITE_ERROR[1000]: Database not open"},
        {"query without statement", [](CppSQLite3DB& d) { d.ExecQuery("  -- nothing").Eof(); },
         "CPPSQLITE_ERROR[1000]: Null Virtual Machine pointer"},
    };
    for (const MessageCase& c : cases) {
        CppSQLite3DB fresh;
        fresh.Open(dir.file(std::string(c.name) + ".qz"));
        fresh.ExecDML("CREATE TABLE t (id integer primary key, name text)");
        EXPECT_EQ(MessageOf([&] { c.action(fresh); }), c.expected) << c.name;
    }
}

TEST(CppSQLite3ExceptionTest, NamesKnownCodesAndNoOthers)
{
    EXPECT_STREQ(CppSQLite3Exception::ErrorCodeAsString(5), "SQLITE_BUSY");
    EXPECT_STREQ(CppSQLite3Exception::ErrorCodeAsString(26), "SQLITE_NOTADB");
    EXPECT_STREQ(CppSQLite3Exception::ErrorCodeAsString(101), "SQLITE_DONE");
    // 1000 is the wrapper's own code, used for errors that SQLite did not report; the codes above
    // it are SQLite result codes.
    EXPECT_STREQ(CppSQLite3Exception::ErrorCodeAsString(1000), "CPPSQLITE_ERROR");
    EXPECT_STREQ(CppSQLite3Exception::ErrorCodeAsString(4242), "UNKNOWN_ERROR");
    EXPECT_EQ(CppSQLite3Exception(4242, "x").ErrorMessage(), "UNKNOWN_ERROR[4242]: x");
}

TEST_F(CppSQLite3Test, ExecuteReturnsChangedRowsOrMinusOneWhenNotRaising)
{
    // Two inserts give 1, not 2: the result is not summed over the statements of one call. The
    // update below touches both rows in a single statement and gives 2.
    EXPECT_EQ(db.ExecDML("INSERT INTO t (name) VALUES('a'); INSERT INTO t (name) VALUES('b')"), 1);
    EXPECT_EQ(db.ExecDML("UPDATE t SET n = 5"), 2);
    // Fails because SetUp already created t; the false argument turns the exception into -1.
    EXPECT_EQ(db.ExecDML("CREATE TABLE t (x)", false), -1);
    db.Close();
    EXPECT_EQ(db.ExecDML("SELECT 1", false), -1);
}

TEST_F(CppSQLite3Test, QueryRunsOnlyItsFirstStatement)
{
    CppSQLite3Query query = db.ExecQuery("SELECT 1 AS one; INSERT INTO t (name) VALUES('sneaked')");
    EXPECT_EQ(query.GetIntField("one"), 1);
    // Finalized before counting, so an insert run at any point of the query's life would be seen.
    query.Finalize();
    EXPECT_TRUE(db.ExecQuery("SELECT count(*) AS n FROM t WHERE name='sneaked'").GetIntField("n") == 0);
}

TEST_F(CppSQLite3Test, ReadsColumnsByNameWithNullAsZeroOrEmpty)
{
    // Row 2 sets just its id, leaving name and n NULL. The query lists columns in another order
    // than the table, so a lookup by table position would fail.
    db.ExecDML("INSERT INTO t (id, name, n) VALUES(1, '動画 ★', 42); INSERT INTO t (id) VALUES(2)");
    CppSQLite3Query query = db.ExecQuery("SELECT n, name, id FROM t ORDER BY id");
    ASSERT_FALSE(query.Eof());
    EXPECT_EQ(query.NumFields(), 3);
    EXPECT_EQ(query.GetStringField("name"), "動画 ★");
    EXPECT_EQ(query.GetIntField("n"), 42);
    EXPECT_EQ(query.GetStringField("n"), "42");
    query.NextRow();
    ASSERT_FALSE(query.Eof());
    EXPECT_EQ(query.GetIntField("id"), 2);
    EXPECT_TRUE(query.FieldIsNull("name"));
    EXPECT_EQ(query.GetStringField("name"), "");
    EXPECT_EQ(query.GetIntField("n"), 0);
    // The second argument replaces 0 as the answer for NULL.
    EXPECT_EQ(query.GetIntField("n", -7), -7);
    query.NextRow();
    EXPECT_TRUE(query.Eof());
    // Reading past the last row gives 0 and does not raise.
    EXPECT_EQ(query.GetIntField("n"), 0);
}

TEST_F(CppSQLite3Test, TextReadsAsAnIntegerTheWayTheDatabaseReadsIt)
{
    db.ExecDML("INSERT INTO t (id, name) VALUES(1, 'abc'); INSERT INTO t (id, name) VALUES(2, '12abc');"
               "INSERT INTO t (id, name) VALUES(3, '-1')");
    CppSQLite3Query query = db.ExecQuery("SELECT name FROM t ORDER BY id");
    std::vector<int> values;
    // A new query already stands on its first row, so Eof is tested before the first NextRow.
    for (; !query.Eof(); query.NextRow())
        values.push_back(query.GetIntField("name"));
    EXPECT_EQ(values, (std::vector<int>{0, 12, -1}));
}

TEST_F(CppSQLite3Test, BlobsKeepEveryByte)
{
    // The zero bytes would cut a copy made as a C string, and 0xff, 0xfe and the final lone 0xc3
    // are not valid UTF-8.
    const std::vector<uint8_t> bytes = {0x00, 0xff, 0xfe, 'a', 0x00, 0xc3};
    EXPECT_EQ(db.ExecBlobWrite("INSERT INTO t (id, b) VALUES(1, ?)", bytes), 1);
    // SQLite binds a null blob pointer as NULL, and an empty vector may hand out a null pointer,
    // so length zero needs its own handling.
    EXPECT_EQ(db.ExecBlobWrite("INSERT INTO t (id, b) VALUES(2, ?)", {}), 1);
    CppSQLite3Query query = db.ExecQuery("SELECT b, typeof(b) AS type FROM t ORDER BY id");
    EXPECT_EQ(query.GetBlobField("b"), bytes);
    query.NextRow();
    // An empty block is still a blob: the layout column is "not null".
    EXPECT_EQ(query.GetStringField("type"), "blob");
    EXPECT_TRUE(query.GetBlobField("b").empty());
}

TEST_F(CppSQLite3Test, BlobWriteRaisesItsError)
{
    db.ExecBlobWrite("INSERT INTO t (id, b) VALUES(1, ?)", std::vector<uint8_t>{1});
    EXPECT_EQ(MessageOf([&] { db.ExecBlobWrite("INSERT INTO t (id, b) VALUES(1, ?)", std::vector<uint8_t>{2}); }),
              "SQLITE_CONSTRAINT[19]: UNIQUE constraint failed: t.id");
}

TEST_F(CppSQLite3Test, CompiledStatementRunsAgainWithNewValuesAndAfterAnError)
{
    CppSQLite3Statement insert = db.CompileStatement("INSERT INTO t (id, name) VALUES(?, ?)");
    for (const auto& [id, name] : std::vector<std::pair<int, std::string>>{{1, "it's"}, {2, ""}, {3, "かな"}}) {
        insert.Bind(1, static_cast<std::int64_t>(id));
        insert.Bind(2, name);
        EXPECT_EQ(insert.ExecDML(), 1);
    }
    // Parameter 2 is not bound again, so it keeps the third name; row 4 below therefore repeats
    // it. SQLite needs a reset before a statement that failed can be bound again, and the wrapper
    // has to do that itself.
    insert.Bind(1, std::int64_t{1});
    EXPECT_EQ(MessageOf([&] { insert.ExecDML(); }), "SQLITE_CONSTRAINT[19]: UNIQUE constraint failed: t.id");
    insert.Bind(1, std::int64_t{4});
    EXPECT_EQ(insert.ExecDML(), 1);
    CppSQLite3Query query = db.ExecQuery("SELECT group_concat(id || ':' || name || ':' || typeof(name), ',') AS v "
                                         "FROM (SELECT * FROM t ORDER BY id)");
    // An empty text stays a text, not NULL.
    EXPECT_EQ(query.GetStringField("v"), "1:it's:text,2::text,3:かな:text,4:かな:text");
    EXPECT_EQ(MessageOf([&] { db.CompileStatement("  "); }), "CPPSQLITE_ERROR[1000]: Null Virtual Machine pointer");
}

TEST_F(CppSQLite3Test, TextFunctionIsCallableWhileItLives)
{
    db.ExecDML("INSERT INTO t (id, name) VALUES(1, 'ab'); INSERT INTO t (id) VALUES(2);");
    {
        // The returned object holds the registration. At the closing brace it is destroyed and the
        // name twice becomes unknown to SQL.
        const CppSQLite3TextFunction twice =
            db.CreateTextFunction("twice", [](std::string_view text) { return std::string(text) + std::string(text); });
        EXPECT_EQ(db.ExecDML("UPDATE t SET name = twice(name)"), 2);
    }
    // group_concat skips NULL, so the trailing comma proves that row 2 now holds an empty text:
    // the function received NULL as empty text.
    EXPECT_EQ(db.ExecQuery("SELECT group_concat(name, ',') AS v FROM t").GetStringField("v"), "abab,");
    EXPECT_EQ(MessageOf([&] { db.ExecDML("UPDATE t SET name = twice(name)"); }),
              "SQLITE_ERROR[1]: no such function: twice");
}

TEST_F(CppSQLite3Test, OpenCreatesAMissingFileAndKeepsTheBusyTimeout)
{
    CppSQLite3DB fresh;
    EXPECT_EQ(fresh.BusyTimeout(), 60000);
    fresh.Open(dir.file("created.qz"));
    EXPECT_TRUE(fresh.IsOpen());
    EXPECT_EQ(fresh.ExecQuery("SELECT count(*) AS n FROM sqlite_master").GetIntField("n"), 0);
    // Opens an object that is already open. The failure must leave it closed, not still attached
    // to created.qz.
    EXPECT_EQ(MessageOf([&] { fresh.Open(dir.file("no/such/folder/x.qz")); }),
              "SQLITE_CANTOPEN[14]: unable to open database file");
    EXPECT_FALSE(fresh.IsOpen());
}

} // namespace
