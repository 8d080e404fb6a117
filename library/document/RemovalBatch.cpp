/*
 * Holds a database batch open for the object's lifetime, taking the database lock at each end but
 * not in between.
 */
#include "library/document/RemovalBatch.h"

#include "library/db/CppSQLite3Exception.h"
#include "library/document/QuazelApp.h"
#include "platform/DatabaseLock.h"
#include "shared/StreamOut.h"

RemovalBatch::RemovalBatch()
{
    CQuazelApp& app = theApp();
    DatabaseLockGuard lock(app.m_dbLock);
    try {
        m_scope = std::make_unique<CppSQLite3DB::BatchScope>(app.m_db);
    } catch (const CppSQLite3Exception&) {
        // A library that cannot be written says so at each removal.
    }
}

RemovalBatch::~RemovalBatch()
{
    if (!m_scope)
        return;
    CQuazelApp& app = theApp();
    DatabaseLockGuard lock(app.m_dbLock);
    // The scope ends before the commit, under the same lock.
    m_scope.reset();
    // An exception leaving a destructor would end the program, so a failed commit is logged here.
    try {
        app.m_db.CommitBatch();
    } catch (const CppSQLite3Exception& e) {
        g_streamOut.Error("登録から削除できませんでした。%s", e.ErrorMessage().c_str());
    }
}
