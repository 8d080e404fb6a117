/*
 * Walks the rows of a statement whose first step was already taken, so callers read first and then
 * call NextRow until Eof is true. The getters find their column through ColumnForRead and answer
 * with a null value, or an empty blob, for NULL and past the end. Without a statement, whether
 * never given or finalized, reads raise.
 */
#include "library/db/CppSQLite3Query.h"

#include "library/db/CppSQLite3Exception.h"

#include <cstring>

CppSQLite3Query::CppSQLite3Query(sqlite3* db, SqliteStmt stmt, bool eof)
    : m_db(db), m_stmt(std::move(stmt)), m_eof(eof)
{
}

sqlite3_stmt* CppSQLite3Query::CheckStatement() const
{
    if (!m_stmt)
        throw CppSQLite3Exception(CPPSQLITE_ERROR, "Null Virtual Machine pointer");
    return m_stmt.get();
}

bool CppSQLite3Query::Eof() const
{
    CheckStatement();
    return m_eof;
}

void CppSQLite3Query::NextRow()
{
    sqlite3_stmt* stmt = CheckStatement();
    // Stepping a finished statement again would make SQLite restart it at the first row.
    if (m_eof)
        return;
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW)
        return;
    if (rc == SQLITE_DONE) {
        m_eof = true;
        return;
    }
    // Copied before the statement is finalized, which may change the connection's message.
    const std::string text = sqlite3_errmsg(m_db);
    m_stmt.reset();
    m_eof = true;
    throw CppSQLite3Exception(rc, text);
}

int CppSQLite3Query::NumFields() const
{
    return sqlite3_column_count(CheckStatement());
}

int CppSQLite3Query::FieldIndex(const std::string& name) const
{
    sqlite3_stmt* stmt = CheckStatement();
    const int count = sqlite3_column_count(stmt);
    for (int i = 0; i < count; ++i) {
        const char* column = sqlite3_column_name(stmt, i);
        // The comparison is exact, including case; of two columns with the same name the first is
        // taken.
        if (column != nullptr && name == column)
            return i;
    }
    throw CppSQLite3Exception(CPPSQLITE_ERROR, "Invalid field name requested");
}

int CppSQLite3Query::ColumnForRead(const std::string& name) const
{
    // The name is looked up before the end is considered, so a wrong column name raises even on an
    // empty result.
    const int index = FieldIndex(name);
    return m_eof ? -1 : index;
}

bool CppSQLite3Query::FieldIsNull(const std::string& name) const
{
    const int index = ColumnForRead(name);
    return index < 0 || sqlite3_column_type(m_stmt.get(), index) == SQLITE_NULL;
}

int CppSQLite3Query::GetIntField(const std::string& name, int nullValue) const
{
    const int index = ColumnForRead(name);
    if (index < 0 || sqlite3_column_type(m_stmt.get(), index) == SQLITE_NULL)
        return nullValue;
    // Keeps only the low 32 bits: a stored 4294967297 reads as 1. Larger values need
    // GetInt64Field.
    return sqlite3_column_int(m_stmt.get(), index);
}

int64_t CppSQLite3Query::GetInt64Field(const std::string& name, int64_t nullValue) const
{
    const int index = ColumnForRead(name);
    if (index < 0 || sqlite3_column_type(m_stmt.get(), index) == SQLITE_NULL)
        return nullValue;
    return sqlite3_column_int64(m_stmt.get(), index);
}

std::string CppSQLite3Query::GetStringField(const std::string& name, const std::string& nullValue) const
{
    const int index = ColumnForRead(name);
    if (index < 0 || sqlite3_column_type(m_stmt.get(), index) == SQLITE_NULL)
        return nullValue;
    const auto* text = sqlite3_column_text(m_stmt.get(), index);
    // Asked after the text call, so it is the UTF-8 byte count; using it keeps any zero bytes
    // inside the text.
    const int size = sqlite3_column_bytes(m_stmt.get(), index);
    if (text == nullptr)
        return {};
    return std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(size));
}

std::vector<uint8_t> CppSQLite3Query::GetBlobField(const std::string& name) const
{
    const int index = ColumnForRead(name);
    if (index < 0 || sqlite3_column_type(m_stmt.get(), index) == SQLITE_NULL)
        return {};
    const auto* bytes = static_cast<const uint8_t*>(sqlite3_column_blob(m_stmt.get(), index));
    const int size = sqlite3_column_bytes(m_stmt.get(), index);
    // SQLite gives a null pointer for a blob of length zero.
    if (bytes == nullptr || size <= 0)
        return {};
    return std::vector<uint8_t>(bytes, bytes + size);
}

void CppSQLite3Query::Finalize()
{
    // Eof raises too from here on, since it checks for the statement before it looks at the flag.
    m_stmt.reset();
    m_eof = true;
}
