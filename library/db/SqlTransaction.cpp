#include "library/db/SqlTransaction.h"

#include "library/db/CppSQLite3DB.h"

SqlTransaction::SqlTransaction(CppSQLite3DB& db)
    : m_db(db)
{
    m_db.ExecDML("BEGIN IMMEDIATE");
}

SqlTransaction::~SqlTransaction()
{
    // SQLite may already have rolled back by itself (a full disk, RAISE(ROLLBACK));
    // then this ROLLBACK finds nothing to end, which is not an error here.
    if (!m_committed)
        m_db.ExecDML("ROLLBACK", false);
}

void SqlTransaction::Commit()
{
    m_db.ExecDML("COMMIT");
    m_committed = true;
}
