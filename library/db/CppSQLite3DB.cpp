/*
 * Runs statements on one SQLite connection and turns failing result codes into exceptions. A batch
 * transaction outlives the scope that opened it, so its rows stay uncommitted until CommitBatch,
 * Close or a write from outside the batch. The batch flag and the count of living scopes tell the
 * writing methods whether a transaction must be committed first.
 */
#include "library/db/CppSQLite3DB.h"

#include "library/db/CppSQLite3Exception.h"
#include "shared/StreamOut.h"

void CppSQLite3DB::Open(const std::string& path)
{
    Close();
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &raw,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    // SQLite can hand back a handle even when opening fails; owning it at once gets it closed when
    // the exception leaves.
    SqliteDb db(raw);
    if (rc != SQLITE_OK) {
        // Without a handle there is no connection to ask, so the text comes from the code alone.
        const std::string text = raw != nullptr ? sqlite3_errmsg(raw) : sqlite3_errstr(rc);
        throw CppSQLite3Exception(rc, text);
    }
    sqlite3_busy_timeout(db.get(), m_busyTimeoutMs);
    m_db = std::move(db);
}

void CppSQLite3DB::Close()
{
    // Must run while the handle still exists: SQLite rolls back a transaction left open when its
    // connection closes.
    CommitBatchBeforeOtherWrite();
    m_batchOpen = false;
    m_db.reset();
}

bool CppSQLite3DB::IsReadOnly() const
{
    return m_db && sqlite3_db_readonly(m_db.get(), "main") == 1;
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
    CommitBatchBeforeOtherWrite();
    return Exec(sql, raise);
}

// Does not commit the batch first, unlike ExecDML: the batch's own BEGIN, COMMIT and ROLLBACK run
// through here, and CommitBatch would otherwise be entered again from its own COMMIT.
int CppSQLite3DB::Exec(const std::string& sql, bool raise)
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
    // Counts the rows of the last INSERT, UPDATE or DELETE only, not the sum over a text of
    // several statements; a statement such as CREATE TABLE leaves the earlier count standing.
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
    // A text of blanks or comments prepares without error but gives an empty handle, so each
    // caller has to test for it or pass it to code that does.
    return stmt;
}

CppSQLite3Query CppSQLite3DB::ExecQuery(const std::string& sql)
{
    SqliteStmt stmt = Prepare(sql);
    if (!stmt)  // only blanks or comments: nothing to step
        return CppSQLite3Query();
    // Whether a statement writes is known only once it is prepared. A plain SELECT leaves the
    // batch open and still sees its uncommitted rows, being on the same connection.
    if (!sqlite3_stmt_readonly(stmt.get()))
        CommitBatchBeforeOtherWrite();
    const int rc = sqlite3_step(stmt.get());
    if (rc == SQLITE_DONE)
        return CppSQLite3Query(m_db.get(), std::move(stmt), true);
    if (rc == SQLITE_ROW)
        return CppSQLite3Query(m_db.get(), std::move(stmt), false);
    // The message is copied before the statement is finalized, as later SQLite calls may replace
    // it.
    const std::string text = sqlite3_errmsg(m_db.get());
    stmt.reset();
    throw CppSQLite3Exception(rc, text);
}

CppSQLite3Statement CppSQLite3DB::CompileStatement(const std::string& sql)
{
    SqliteStmt stmt = Prepare(sql);
    // Run under the same hold of the database lock, so no batch opens in between.
    if (stmt && !sqlite3_stmt_readonly(stmt.get()))
        CommitBatchBeforeOtherWrite();
    return CppSQLite3Statement(m_db.get(), std::move(stmt));
}

CppSQLite3TextFunction CppSQLite3DB::CreateTextFunction(const std::string& name, CppSQLite3TextFunction::Body body)
{
    return CppSQLite3TextFunction(CheckDb(), name, std::move(body));
}

int CppSQLite3DB::ExecBlobWrite(const std::string& sql, std::span<const uint8_t> blob)
{
    CommitBatchBeforeOtherWrite();
    SqliteStmt stmt = Prepare(sql);
    if (!stmt)
        throw CppSQLite3Exception(CPPSQLITE_ERROR, "Null Virtual Machine pointer");
    // An empty span may carry a null pointer, which SQLite would store as NULL.
    static const uint8_t kNoBytes = 0;
    const void* data = blob.empty() ? &kNoBytes : blob.data();
    int rc = sqlite3_bind_blob64(stmt.get(), 1, data, blob.size(), SQLITE_TRANSIENT);
    if (rc == SQLITE_OK) {
        // Rows, as from a RETURNING clause, are stepped over so that the statement runs to its
        // end.
        while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
        }
    }
    if (rc != SQLITE_DONE && rc != SQLITE_OK) {
        const std::string text = sqlite3_errmsg(m_db.get());
        throw CppSQLite3Exception(rc, text);
    }
    return sqlite3_changes(m_db.get());
}

CppSQLite3DB::BatchScope::BatchScope(CppSQLite3DB& db) : m_db(db)
{
    if (!m_db.HasOpenBatch()) {
        // IMMEDIATE takes the write lock now, so a competing writer is met here and not at the
        // batch's first insert.
        m_db.Exec("BEGIN IMMEDIATE", true);
        m_db.m_batchOpen = true;
    }
    // Raised last: when BEGIN throws, the destructor does not run, and the count must not have
    // changed.
    ++m_db.m_batchScopes;
}

CppSQLite3DB::BatchScope::~BatchScope()
{
    // Leaves the transaction open; the next scope joins it instead of beginning another.
    --m_db.m_batchScopes;
}

bool CppSQLite3DB::HasOpenBatch()
{
    // SQLite may have ended the transaction by itself (a full disk, an I/O error).
    if (m_batchOpen && (!m_db || sqlite3_get_autocommit(m_db.get()) != 0))
        m_batchOpen = false;
    return m_batchOpen;
}

void CppSQLite3DB::CommitBatch()
{
    if (!HasOpenBatch())
        return;
    try {
        Exec("COMMIT", true);
        m_batchOpen = false;
    } catch (const CppSQLite3Exception&) {
        // Runs without raising, so the COMMIT error is the one the caller receives.
        Exec("ROLLBACK", false);
        m_batchOpen = false;
        throw;
    }
}

void CppSQLite3DB::CommitBatchBeforeOtherWrite()
{
    // A living scope means the write belongs to the batch and must stay inside its transaction.
    if (m_batchScopes > 0 || !HasOpenBatch())
        return;
    try {
        CommitBatch();
    } catch (const CppSQLite3Exception& e) {
        // By now the batch has been rolled back, so its rows are gone although the caller's write
        // continues.
        g_streamOut.Error("%s", e.ErrorMessage().c_str());
    }
}
