// Owners of the SQLite C handles, so no connection or statement is ever freed by
// hand. Used by the database wrapper (CppSQLite3DB, CppSQLite3Query) only.
#pragma once

#include <sqlite3.h>

#include <memory>

// sqlite3_close_v2 lets a connection outlive its last statements instead of
// failing with SQLITE_BUSY: a query object still alive when the connection is
// closed finalizes later and the connection goes with it.
struct SqliteDbDeleter {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using SqliteDb = std::unique_ptr<sqlite3, SqliteDbDeleter>;

struct SqliteStmtDeleter {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using SqliteStmt = std::unique_ptr<sqlite3_stmt, SqliteStmtDeleter>;

struct SqliteTextDeleter {
    void operator()(char* text) const { sqlite3_free(text); }
};
using SqliteText = std::unique_ptr<char, SqliteTextDeleter>;
