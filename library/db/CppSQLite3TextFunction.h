// A function of one text argument, written in the program, that the statements
// of one connection may call by name while this object lives. Made by
// CppSQLite3DB::CreateTextFunction; the connection must outlive it.
#pragma once

#include "library/db/SqliteHandles.h"

#include <functional>
#include <string>
#include <string_view>

class CppSQLite3TextFunction {
public:
    // The text for an argument; NULL comes as the empty text.
    using Body = std::function<std::string(std::string_view)>;

    // Errors raise CppSQLite3Exception.
    CppSQLite3TextFunction(sqlite3* db, std::string name, Body body);
    // Takes the function out of the connection again.
    ~CppSQLite3TextFunction();
    CppSQLite3TextFunction(const CppSQLite3TextFunction&) = delete;
    CppSQLite3TextFunction& operator=(const CppSQLite3TextFunction&) = delete;

private:
    static void Call(sqlite3_context* context, int count, sqlite3_value** values);

    sqlite3* m_db;
    std::string m_name;
    Body m_body;
};
