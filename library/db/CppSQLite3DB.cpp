#include "library/db/CppSQLite3DB.h"

#include "library/db/CppSQLite3Exception.h"

void CppSQLite3DB::Open(const std::string& path)
{
    Close();
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &raw,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    SqliteDb db(raw);
    if (rc != SQLITE_OK) {
        const std::string text = raw != nullptr ? sqlite3_errmsg(raw) : sqlite3_errstr(rc);
        throw CppSQLite3Exception(rc, text);
    }
    sqlite3_busy_timeout(db.get(), m_busyTimeoutMs);
    m_db = std::move(db);
}

void CppSQLite3DB::Close()
{
    m_db.reset();
}

void CppSQLite3DB::SetBusyTimeout(int milliseconds)
{
    m_busyTimeoutMs = milliseconds;
    if (m_db)
        sqlite3_busy_timeout(m_db.get(), milliseconds);
}

sqlite3* CppSQLite3DB::CheckDb() const
{
    if (!m_db)
        throw CppSQLite3Exception(CPPSQLITE_ERROR, "Database not open");
    return m_db.get();
}

int CppSQLite3DB::ExecDML(const std::string& sql, bool raise)
{
    if (!m_db) {
        if (!raise)
            return -1;
        CheckDb();
    }
    char* rawError = nullptr;
    const int rc = sqlite3_exec(m_db.get(), sql.c_str(), nullptr, nullptr, &rawError);
    SqliteText error(rawError);
    if (rc != SQLITE_OK) {
        if (!raise)
            return -1;
        throw CppSQLite3Exception(rc, error ? error.get() : sqlite3_errmsg(m_db.get()));
    }
    return sqlite3_changes(m_db.get());
}

SqliteStmt CppSQLite3DB::Prepare(const std::string& sql) const
{
    sqlite3* db = CheckDb();
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &raw, &tail);
    SqliteStmt stmt(raw);
    if (rc != SQLITE_OK)
        throw CppSQLite3Exception(rc, sqlite3_errmsg(db));
    return stmt;
}

CppSQLite3Query CppSQLite3DB::ExecQuery(const std::string& sql)
{
    SqliteStmt stmt = Prepare(sql);
    if (!stmt)  // only blanks or comments: nothing to step
        return CppSQLite3Query();
    const int rc = sqlite3_step(stmt.get());
    if (rc == SQLITE_DONE)
        return CppSQLite3Query(m_db.get(), std::move(stmt), true);
    if (rc == SQLITE_ROW)
        return CppSQLite3Query(m_db.get(), std::move(stmt), false);
    const std::string text = sqlite3_errmsg(m_db.get());
    stmt.reset();
    throw CppSQLite3Exception(rc, text);
}

CppSQLite3Statement CppSQLite3DB::CompileStatement(const std::string& sql)
{
    return CppSQLite3Statement(m_db.get(), Prepare(sql));
}

CppSQLite3TextFunction CppSQLite3DB::CreateTextFunction(const std::string& name, CppSQLite3TextFunction::Body body)
{
    return CppSQLite3TextFunction(CheckDb(), name, std::move(body));
}

int CppSQLite3DB::ExecBlobWrite(const std::string& sql, std::span<const uint8_t> blob)
{
    SqliteStmt stmt = Prepare(sql);
    if (!stmt)
        throw CppSQLite3Exception(CPPSQLITE_ERROR, "Null Virtual Machine pointer");
    // An empty span may carry a null pointer, which SQLite would store as NULL.
    static const uint8_t kNoBytes = 0;
    const void* data = blob.empty() ? &kNoBytes : blob.data();
    int rc = sqlite3_bind_blob64(stmt.get(), 1, data, blob.size(), SQLITE_TRANSIENT);
    if (rc == SQLITE_OK) {
        while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
        }
    }
    if (rc != SQLITE_DONE && rc != SQLITE_OK) {
        const std::string text = sqlite3_errmsg(m_db.get());
        throw CppSQLite3Exception(rc, text);
    }
    return sqlite3_changes(m_db.get());
}
