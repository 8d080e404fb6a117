// Records of the staging files the worker writes (a download's ".part" in the
// download folder, a copy's ".tmp" beside its target), so that a program killed
// while it writes one does not leave it behind for good. A record lives in the
// program's temporary folder, names exactly the file its job created, and is
// locked for as long as its writer runs. After the next open of a library the
// worker removes the files that the records of ended writers name, and nothing
// else (LeftoverCheck).
#pragma once

#include "shared/UniqueFd.h"

#include <string>

class StagingRecord {
public:
    StagingRecord() = default;
    // Removes the record: the staging file has been put in place or removed.
    ~StagingRecord() { End(); }
    StagingRecord(const StagingRecord&) = delete;
    StagingRecord& operator=(const StagingRecord&) = delete;

    // Records the staging file the caller has just created, identified by its
    // device and inode as well as its path. False, with nothing recorded, when
    // the record cannot be written; the job goes on without one.
    bool Begin(const std::string& tempFolder, const std::string& stagingPath);
    void End();

private:
    UniqueFd m_lock;
    std::string m_path;
};

// Removes the staging files that the records of ended writers name, when they
// are still the very files recorded, and those records; a line in the run log
// tells each file removed. Records of running writers (this program's worker
// among them) are left alone, and so are those whose folder is not there (a
// medium that is not mounted). Returns the number of files removed.
int RemoveLeftStagingFiles(const std::string& tempFolder);
