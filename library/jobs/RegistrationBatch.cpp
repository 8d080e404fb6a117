/*
 * Keeps a file count and start time beside the connection's own batch state, which Write asks
 * first because other code can end a batch unnoticed here.
 */
#include "library/jobs/RegistrationBatch.h"

#include "library/db/CppSQLite3DB.h"
#include "library/db/CppSQLite3Exception.h"
#include "shared/StreamOut.h"

void RegistrationBatch::Write(CppSQLite3DB& db, const std::function<void()>& write)
{
    // A batch that another write committed (or a library switch closed) starts anew.
    if (!db.HasOpenBatch()) {
        m_files = 0;
        m_started = m_clock->SteadyNow();
    }
    {
        CppSQLite3DB::BatchScope scope(db);
        write();
    }
    // Not reached when write throws, so a failed file is not counted; the 100th success commits at
    // once.
    if (++m_files >= kMaxFiles)
        Commit(db);
    else
        CommitIfDue(db);
}

void RegistrationBatch::CommitIfDue(CppSQLite3DB& db)
{
    if (db.HasOpenBatch() && m_clock->SteadyNow() - m_started >= kMaxWait)
        Commit(db);
}

void RegistrationBatch::Commit(CppSQLite3DB& db)
{
    // Cleared before the attempt, so the count restarts even when the commit fails.
    m_files = 0;
    try {
        db.CommitBatch();
    } catch (const CppSQLite3Exception& e) {
        g_streamOut.Error("登録を書き込めませんでした。%s", e.ErrorMessage().c_str());
    }
}
