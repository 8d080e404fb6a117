// The registration's writes, committed in batches: a commit per file would be
// most of the time registration takes. A batch is committed once it holds 100
// files or its first file has waited a second, whichever comes first, when the
// registration queue runs empty, and before any other write on the connection.
// A killed program therefore loses at most the rows of files that are still
// there to be registered again. Used by the worker's registration job.
#pragma once

#include "shared/FileHash.h"

#include <chrono>
#include <functional>

class CppSQLite3DB;

class RegistrationBatch {
public:
    static constexpr int kMaxFiles = 100;
    static constexpr std::chrono::milliseconds kMaxWait{1000};

    explicit RegistrationBatch(const ISettleClock& clock = SystemSettleClock()) : m_clock(&clock) {}
    // Tests pass their own clock, which must outlive the batch.
    void SetClock(const ISettleClock& clock) { m_clock = &clock; }

    // Runs the writes of one file inside the batch, under the caller's database
    // lock, and commits when the batch is full or due. An exception of `write`
    // reaches the caller; the batch stays open for the next file.
    void Write(CppSQLite3DB& db, const std::function<void()>& write);
    // Commits when the first file of the open batch has waited long enough. Under
    // the caller's database lock.
    void CommitIfDue(CppSQLite3DB& db);
    // Commits the open batch now. Under the caller's database lock. A failure is
    // written to the run log: the batch's files are then registered again later.
    void Commit(CppSQLite3DB& db);

private:
    const ISettleClock* m_clock;
    int m_files = 0;
    std::chrono::steady_clock::time_point m_started{};
};
