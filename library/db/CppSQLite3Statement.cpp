/*
 * Runs one prepared statement repeatedly: callers bind values, call ExecDML, and bind again. Every
 * run ends with a reset, because SQLite refuses new values for a statement that has been stepped
 * and not reset.
 */
#include "library/db/CppSQLite3Statement.h"

#include "library/db/CppSQLite3Exception.h"

#include <string>

CppSQLite3Statement::CppSQLite3Statement(sqlite3* db, SqliteStmt stmt) : m_db(db), m_stmt(std::move(stmt))
{
    // Rejecting an empty handle here lets the other methods use the statement unchecked.
    if (!m_stmt)
        throw CppSQLite3Exception(CPPSQLITE_ERROR, "Null Virtual Machine pointer");
}

void CppSQLite3Statement::Bind(int index, std::string_view text)
{
    // An empty view may carry a null pointer, which SQLite would store as NULL.
    const int rc = sqlite3_bind_text64(m_stmt.get(), index, text.empty() ? "" : text.data(), text.size(),
                                       SQLITE_TRANSIENT, SQLITE_UTF8);
    if (rc != SQLITE_OK)
        throw CppSQLite3Exception(rc, sqlite3_errmsg(m_db));
}

void CppSQLite3Statement::Bind(int index, std::int64_t value)
{
    const int rc = sqlite3_bind_int64(m_stmt.get(), index, value);
    if (rc != SQLITE_OK)
        throw CppSQLite3Exception(rc, sqlite3_errmsg(m_db));
}

int CppSQLite3Statement::ExecDML()
{
    int rc;
    // Any rows are discarded; stepping on to the end completes the write.
    while ((rc = sqlite3_step(m_stmt.get())) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) {
        // Saved before the reset, which may replace the message.
        const std::string text = sqlite3_errmsg(m_db);
        sqlite3_reset(m_stmt.get());
        throw CppSQLite3Exception(rc, text);
    }
    const int changes = sqlite3_changes(m_db);
    sqlite3_reset(m_stmt.get());
    return changes;
}
