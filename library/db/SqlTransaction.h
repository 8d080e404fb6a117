// One write transaction on a connection: BEGIN IMMEDIATE when made, ROLLBACK when
// left without Commit(). Code that writes several statements as one change (dialogs
// saving their rows, the schema upgrade steps) holds one under the database lock.
#pragma once

class CppSQLite3DB;

class SqlTransaction {
public:
    // Starts the transaction, taking the write lock at once; raises
    // CppSQLite3Exception when it cannot (busy past the timeout, one already open).
    explicit SqlTransaction(CppSQLite3DB& db);
    // Rolls back unless committed; never raises.
    ~SqlTransaction();
    SqlTransaction(const SqlTransaction&) = delete;
    SqlTransaction& operator=(const SqlTransaction&) = delete;

    // Makes the changes permanent; raises CppSQLite3Exception when COMMIT fails,
    // and the destructor then rolls back what is still open.
    void Commit();

private:
    CppSQLite3DB& m_db;
    bool m_committed = false;
};
