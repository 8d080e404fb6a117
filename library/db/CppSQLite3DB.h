// The one connection to a management file (theApp's m_db). Every statement of
// every thread goes through it while the database lock is held; errors are raised
// as CppSQLite3Exception. Texts go in and come out as UTF-8, unconverted.
#pragma once

#include "library/db/CppSQLite3Query.h"
#include "library/db/CppSQLite3Statement.h"
#include "library/db/CppSQLite3TextFunction.h"
#include "library/db/SqliteHandles.h"

#include <cstdint>
#include <span>
#include <string>

class CppSQLite3DB {
public:
    CppSQLite3DB() = default;
    CppSQLite3DB(const CppSQLite3DB&) = delete;
    CppSQLite3DB& operator=(const CppSQLite3DB&) = delete;

    // Opens (a missing file is created as an empty database) after closing the
    // connection that is open. SQLite reads nothing yet, so a file that is no
    // database only fails at its first statement.
    void Open(const std::string& path);
    void Close();
    bool IsOpen() const { return m_db != nullptr; }
    // Whether SQLite could only open the file for reading (its mode, an
    // immutable file, a read-only mount): every write then fails.
    bool IsReadOnly() const;

    // Kept for the connections opened later too.
    void SetBusyTimeout(int milliseconds);
    int BusyTimeout() const { return m_busyTimeoutMs; }

    // Runs one or more statements; returns the number of changed rows. An error
    // raises, or with `raise` off returns -1.
    int ExecDML(const std::string& sql, bool raise = true);
    // Prepares the first statement of the text (the text after it never runs) and
    // takes its first step.
    CppSQLite3Query ExecQuery(const std::string& sql);
    // Prepares the first statement of the text to be run many times with values
    // bound to its parameters. Errors raise, and so does a text without a statement.
    CppSQLite3Statement CompileStatement(const std::string& sql);
    // Makes `body` callable as `name`(text) in this connection's statements while
    // the returned object lives. Errors raise.
    CppSQLite3TextFunction CreateTextFunction(const std::string& name, CppSQLite3TextFunction::Body body);
    // Runs one statement whose single "?" parameter is bound to the bytes as a
    // blob; returns the number of changed rows. Errors raise.
    int ExecBlobWrite(const std::string& sql, std::span<const uint8_t> blob);

    // A batch: one writer's small writes share a transaction that stays open
    // between its statement blocks, so that they cost one commit. The writer
    // runs them while a BatchScope lives (the first opens the transaction). Any
    // other write on the connection, and closing it, commits the batch first:
    // only the batch's own rows ever wait for their commit.
    class BatchScope {
    public:
        // Raises CppSQLite3Exception when the transaction cannot be opened.
        explicit BatchScope(CppSQLite3DB& db);
        ~BatchScope();
        BatchScope(const BatchScope&) = delete;
        BatchScope& operator=(const BatchScope&) = delete;

    private:
        CppSQLite3DB& m_db;
    };
    bool HasOpenBatch();
    // Makes the batch's rows permanent; nothing without a batch. When COMMIT
    // fails the batch is rolled back and CppSQLite3Exception raised.
    void CommitBatch();

private:
    sqlite3* CheckDb() const;
    SqliteStmt Prepare(const std::string& sql) const;
    int Exec(const std::string& sql, bool raise);
    // Before a write outside the batch: commits the batch, reporting a failure
    // in the run log (the write itself goes on).
    void CommitBatchBeforeOtherWrite();

    SqliteDb m_db;
    int m_busyTimeoutMs = 60000;
    bool m_batchOpen = false;
    int m_batchScopes = 0;
};
