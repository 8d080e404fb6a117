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

private:
    sqlite3* CheckDb() const;
    SqliteStmt Prepare(const std::string& sql) const;

    SqliteDb m_db;
    int m_busyTimeoutMs = 60000;
};
