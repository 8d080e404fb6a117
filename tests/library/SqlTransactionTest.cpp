/*
 * Runs SqlTransaction on a database file in a temporary folder and checks what reaches the disk. A
 * transaction begins in the constructor and is kept by Commit; leaving the scope without Commit
 * rolls it back. The failure cases and the commit test read the file through a separate sqlite3
 * process, which sees committed data only, so pending changes cannot pass for saved ones. The
 * remaining tests cover starts that must fail: against a second writer, inside another transaction
 * and on a closed database.
 */
#include "library/db/SqlTransaction.h"

#include "library/db/CppSQLite3DB.h"
#include "library/db/CppSQLite3Exception.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

class SqlTransactionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_path = m_dir.file("t.qz");
        m_db.Open(m_path);
        m_db.ExecDML("CREATE TABLE parent (id integer primary key);"
                     "CREATE TABLE t (id integer primary key, name text,"
                     " parent integer REFERENCES parent(id) DEFERRABLE INITIALLY DEFERRED);"
                     "CREATE TRIGGER refuse_abort BEFORE INSERT ON t WHEN NEW.name = 'abort'"
                     " BEGIN SELECT RAISE(ABORT, 'refused'); END;"
                     "CREATE TRIGGER refuse_rollback BEFORE INSERT ON t WHEN NEW.name = 'rollback'"
                     " BEGIN SELECT RAISE(ROLLBACK, 'rolled back'); END;"
                     "INSERT INTO parent VALUES(1);"
                     "INSERT INTO t VALUES(1, 'a''b', 1);"
                     "INSERT INTO t VALUES(2, '二', NULL);"
                     "PRAGMA foreign_keys = ON;");
    }

    // The file's content as the sqlite3 program prints it, read beside our connection.
    std::string Dump() const
    {
        const ChildResult result = RunChild({"/usr/bin/sqlite3", "-batch", m_path, ".dump"});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        return result.out;
    }

    TempDir m_dir;
    std::string m_path;
    CppSQLite3DB m_db;
};

struct FailureCase {
    const char* name;
    // Has to throw, either by itself or through a failing statement; otherwise the loop commits
    // and the case fails.
    std::function<void(SqlTransaction&, CppSQLite3DB&)> body;
};

TEST_F(SqlTransactionTest, AFailureMidWayLeavesTheFileAsItWas)
{
    const std::vector<FailureCase> cases = {
        {"trigger RAISE(ABORT) after two writes",
         [](SqlTransaction&, CppSQLite3DB& db) {
             db.ExecDML("UPDATE t SET name = 'changed' WHERE id = 1");
             db.ExecDML("INSERT INTO t VALUES(3, 'c', 1)");
             // ABORT undoes this insert alone and leaves the transaction open, so the two earlier
             // writes go away only if the rollback works.
             db.ExecDML("INSERT INTO t VALUES(4, 'abort', 1)");
         }},
        {"trigger RAISE(ROLLBACK), which ends the transaction itself",
         [](SqlTransaction&, CppSQLite3DB& db) {
             db.ExecDML("DELETE FROM t WHERE id = 2");
             // SQLite has already rolled back when this throws, so the destructor runs with no
             // transaction left to end.
             db.ExecDML("INSERT INTO t VALUES(4, 'rollback', 1)");
         }},
        {"COMMIT refused by a deferred constraint",
         [](SqlTransaction& transaction, CppSQLite3DB& db) {
             // No parent 99 exists, yet the insert passes; the error comes from Commit, and SQLite
             // keeps the transaction open after such a refusal.
             db.ExecDML("INSERT INTO t VALUES(3, 'orphan', 99)");
             transaction.Commit();
         }},
        {"the caller's own error",
         [](SqlTransaction&, CppSQLite3DB& db) {
             db.ExecDML("DELETE FROM t");
             throw std::runtime_error("caller gave up");
         }},
    };
    const std::string before = Dump();
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        bool raised = false;
        try {
            // Declared inside the try block so that unwinding destroys it before the handler runs,
            // and thus before the file is dumped again.
            SqlTransaction transaction(m_db);
            c.body(transaction, m_db);
            transaction.Commit();
        } catch (const CppSQLite3Exception&) {
            raised = true;
        } catch (const std::runtime_error&) {
            raised = true;
        }
        EXPECT_TRUE(raised);
        EXPECT_EQ(Dump(), before);
        // Nothing is left open: the next transaction starts.
        EXPECT_NO_THROW(SqlTransaction{m_db});
    }
}

TEST_F(SqlTransactionTest, CommitKeepsEveryChange)
{
    {
        // The inner block ends the transaction object before the file is read.
        SqlTransaction transaction(m_db);
        m_db.ExecDML("INSERT INTO t VALUES(3, 'c', 1)");
        m_db.ExecDML("DELETE FROM t WHERE id = 2");
        transaction.Commit();
    }
    const ChildResult rows = RunChild({"/usr/bin/sqlite3", "-batch", m_path, "SELECT id, name FROM t ORDER BY id"});
    EXPECT_EQ(rows.out, "1|a'b\n3|c\n");
}

TEST_F(SqlTransactionTest, TheWriteLockIsTakenAtTheStart)
{
    SqlTransaction held(m_db);
    CppSQLite3DB other;
    other.Open(m_path);
    // Without waiting, the busy error comes at once.
    other.SetBusyTimeout(0);
    try {
        // A plain BEGIN takes no lock and would succeed here, so a failure at this point shows
        // that the constructor itself asks for the write lock.
        SqlTransaction second(other);
        FAIL() << "a second writer started";
    } catch (const CppSQLite3Exception& e) {
        EXPECT_EQ(e.ErrorCode(), 5) << e.ErrorMessage();  // SQLITE_BUSY
    }
}

TEST_F(SqlTransactionTest, AStartThatFailsRaisesTheWrappersError)
{
    SqlTransaction outer(m_db);
    // Pending work of the outer transaction, which the failed nested start must not undo.
    m_db.ExecDML("INSERT INTO t VALUES(3, 'c', 1)");
    try {
        SqlTransaction nested(m_db);
        FAIL() << "a nested transaction started";
    } catch (const CppSQLite3Exception& e) {
        EXPECT_EQ(e.ErrorMessage(), "SQLITE_ERROR[1]: cannot start a transaction within a transaction");
    }
    // The failed start left the outer transaction alone.
    outer.Commit();
    // Two rows from SetUp plus the one inserted above.
    EXPECT_EQ(m_db.ExecQuery("SELECT count(*) AS n FROM t").GetIntField("n"), 3);

    // Never opened, so the constructor has no connection to begin on and must throw.
    CppSQLite3DB closed;
    EXPECT_THROW(SqlTransaction{closed}, CppSQLite3Exception);
}

}  // namespace
