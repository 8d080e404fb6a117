// One statement prepared once and run many times with other values bound to its
// "?" parameters. Made by CppSQLite3DB::CompileStatement; used under the
// database lock, like every statement, and not after the connection is closed.
#pragma once

#include "library/db/SqliteHandles.h"

#include <cstdint>
#include <string_view>

class CppSQLite3Statement {
public:
    CppSQLite3Statement(sqlite3* db, SqliteStmt stmt);
    CppSQLite3Statement(CppSQLite3Statement&&) noexcept = default;
    CppSQLite3Statement& operator=(CppSQLite3Statement&&) noexcept = default;

    // Binds parameter `index` (from 1) to a text, copied, or to an integer.
    // Errors raise CppSQLite3Exception.
    void Bind(int index, std::string_view text);
    void Bind(int index, std::int64_t value);

    // Runs the statement to its end and makes it ready for the next values (the
    // bound ones stay); returns the number of changed rows. Errors raise
    // CppSQLite3Exception, and the statement is ready again all the same.
    int ExecDML();

private:
    sqlite3* m_db;
    SqliteStmt m_stmt;
};
