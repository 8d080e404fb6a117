// The removals of one command (the selected movies, the missing files) in one
// transaction: each removal's DELETE would otherwise be a commit of its own,
// and a commit is most of what a removal costs on a disk. Made and ended on the
// user-interface thread without the database lock held; the rows are gone for
// good once it ends. Writes of other threads meanwhile share the transaction.
#pragma once

#include "library/db/CppSQLite3DB.h"

#include <memory>

class RemovalBatch {
public:
    RemovalBatch();
    ~RemovalBatch();
    RemovalBatch(const RemovalBatch&) = delete;
    RemovalBatch& operator=(const RemovalBatch&) = delete;

private:
    // Null when no transaction could be opened: each removal then commits alone.
    std::unique_ptr<CppSQLite3DB::BatchScope> m_scope;
};
