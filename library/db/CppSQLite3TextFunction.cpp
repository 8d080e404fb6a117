/*
 * Registers a callable as an SQL function and removes it when the object is destroyed. SQLite
 * stores the object's address and passes it back to Call, which is why the object must stay at one
 * place in memory.
 */
#include "library/db/CppSQLite3TextFunction.h"

#include "library/db/CppSQLite3Exception.h"

#include <new>

CppSQLite3TextFunction::CppSQLite3TextFunction(sqlite3* db, std::string name, Body body)
    : m_db(db), m_name(std::move(name)), m_body(std::move(body))
{
    // DETERMINISTIC promises the same result for the same text, so SQLite may reuse one; a body
    // must keep to that.
    const int rc = sqlite3_create_function_v2(m_db, m_name.c_str(), 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, this,
                                              &CppSQLite3TextFunction::Call, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        throw CppSQLite3Exception(rc, sqlite3_errmsg(m_db));
}

CppSQLite3TextFunction::~CppSQLite3TextFunction()
{
    // Null callbacks delete the function; the name and argument count must match the registration.
    sqlite3_create_function_v2(m_db, m_name.c_str(), 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, nullptr,
                               nullptr, nullptr, nullptr);
}

void CppSQLite3TextFunction::Call(sqlite3_context* context, int /*count*/, sqlite3_value** values)
{
    auto* self = static_cast<CppSQLite3TextFunction*>(sqlite3_user_data(context));
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(values[0]));
    const std::string_view argument =
        text != nullptr ? std::string_view(text, static_cast<std::size_t>(sqlite3_value_bytes(values[0])))
                        : std::string_view();
    // Exceptions must not travel through SQLite's C code, so they become the error of the running
    // statement.
    try {
        const std::string result = self->m_body(argument);
        sqlite3_result_text64(context, result.data(), result.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    } catch (const std::bad_alloc&) {
        sqlite3_result_error_nomem(context);
    } catch (const std::exception& e) {
        sqlite3_result_error(context, e.what(), -1);
    }
}
