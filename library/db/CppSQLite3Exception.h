// The error of the database wrapper: a code and the message "NAME[code]: text".
// Raised by CppSQLite3DB and CppSQLite3Query; every caller of a statement catches it.
#pragma once

#include <exception>
#include <string>

// The wrapper's own errors (no connection, unknown column, ...) carry this code.
inline constexpr int CPPSQLITE_ERROR = 1000;

class CppSQLite3Exception : public std::exception {
public:
    CppSQLite3Exception(int errorCode, const std::string& errorText);

    int ErrorCode() const noexcept { return m_errorCode; }
    // "%s[%d]: %s" of the code's name, the code and the text.
    const std::string& ErrorMessage() const noexcept { return m_message; }
    const char* what() const noexcept override { return m_message.c_str(); }

    // SQLite's result-code name ("SQLITE_ERROR", ...), "CPPSQLITE_ERROR" for the
    // wrapper's code, "UNKNOWN_ERROR" for any other.
    static const char* ErrorCodeAsString(int errorCode) noexcept;

private:
    int m_errorCode;
    std::string m_message;
};
