// The program-wide mark that an instance runs: a shared lock on "quazel.lock" in
// the runtime folder, held until the process ends. Start-up takes it; whether
// another instance held it already decides whether the finder is asked.
#pragma once

#include <string>

class CInstanceLock {
public:
    CInstanceLock() = default;
    ~CInstanceLock();
    CInstanceLock(const CInstanceLock&) = delete;
    CInstanceLock& operator=(const CInstanceLock&) = delete;

    // Takes the shared lock on the lock file in `folder` (ending in "/"). False
    // when the file cannot be opened or locked. `existed` tells whether another
    // instance held it: the exclusive try failed.
    bool Acquire(const std::string& folder, bool& existed);

private:
    int m_fd = -1;
};
