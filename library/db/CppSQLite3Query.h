// The rows of one query on the management file, read column by column by name.
// Made by CppSQLite3DB::ExecQuery; read under the database lock by every caller.
#pragma once

#include "library/db/SqliteHandles.h"

#include <cstdint>
#include <string>
#include <vector>

class CppSQLite3Query {
public:
    // A query without a statement: every read raises "Null Virtual Machine pointer".
    CppSQLite3Query() = default;
    // Takes the statement after its first step; `eof` tells whether it gave no row.
    CppSQLite3Query(sqlite3* db, SqliteStmt stmt, bool eof);

    CppSQLite3Query(CppSQLite3Query&&) noexcept = default;
    CppSQLite3Query& operator=(CppSQLite3Query&&) noexcept = default;
    CppSQLite3Query(const CppSQLite3Query&) = delete;
    CppSQLite3Query& operator=(const CppSQLite3Query&) = delete;

    // Whether the current row lies past the last one.
    bool Eof() const;
    // Steps to the next row; an error finalizes the query and raises.
    void NextRow();

    int NumFields() const;
    // The index of the column of that name; raises "Invalid field name requested".
    int FieldIndex(const std::string& name) const;
    bool FieldIsNull(const std::string& name) const;

    // NULL (and any read past the last row) gives the null value.
    int GetIntField(const std::string& name, int nullValue = 0) const;
    int64_t GetInt64Field(const std::string& name, int64_t nullValue = 0) const;
    std::string GetStringField(const std::string& name, const std::string& nullValue = {}) const;
    // The bytes of a blob column (the value of a text column as its bytes).
    std::vector<uint8_t> GetBlobField(const std::string& name) const;

    // Ends the query; also done when the object is destroyed.
    void Finalize();

private:
    sqlite3_stmt* CheckStatement() const;
    // The column of that name on the current row, or -1 past the last row.
    int ColumnForRead(const std::string& name) const;

    sqlite3* m_db = nullptr;
    SqliteStmt m_stmt;
    bool m_eof = true;
};
