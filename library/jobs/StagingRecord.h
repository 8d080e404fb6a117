// Records of the staging files the worker writes (a download's ".part" in the
// download folder, a copy's ".tmp" beside its target), so that a program killed
// while it writes one does not leave it behind for good. A record lives in the
// program's temporary folder, names exactly the file its job created, and is
// locked for as long as its writer runs. After the next open of a library the
// worker removes the files that the records of ended writers name, and nothing
// else (LeftoverCheck).
//
// The record of a move across file systems says more: the movie, its library,
// both places, and, once the copy is whole and before it takes the
// destination's name, the source as it was copied. A move killed after that
// point is finished at the next open of its library (the row follows the copy
// and the source goes) or its copy is removed, and the run log says which.
#pragma once

#include "shared/UniqueFd.h"

#include <sys/stat.h>

#include <optional>
#include <string>

// What a move across file systems records besides its staging file.
struct MoveRecord {
    int movieId = 0;
    std::string library;      // the management file's path
    std::string source;       // the movie's file, as a drive path
    std::string destination;  // the place the copy is put in
};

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
    // The same for the staging file of a move.
    bool BeginMove(const std::string& tempFolder, const std::string& stagingPath, const MoveRecord& move);
    // Notes, on the disk, that the staging file of the move holds all of the
    // source, which is as `source` says (its identity, size and modification
    // time). Called after the copy was verified and before it is put in place.
    // False when the note could not be written; the job goes on without it.
    bool MarkWhole(const struct stat& source);
    void End();

private:
    bool Write(const std::string& tempFolder, const std::string& stagingPath, const std::string& header,
               const std::string& body);

    UniqueFd m_lock;
    std::string m_path;
};

// The rows of the open library, for finishing the moves that a killed program
// left (LeftoverCheck gives the document's).
class ILeftMoveRows {
public:
    virtual ~ILeftMoveRows() = default;
    // Whether `library` is the management file that is open.
    virtual bool IsOpenLibrary(const std::string& library) = 0;
    // The movie's file as a drive path; nothing when the movie has no row.
    virtual std::optional<std::string> ReadMoviePath(int movieId) = 0;
    // Writes the movie's new place; false, logged, when it cannot.
    virtual bool WriteMoviePath(int movieId, const std::string& path) = 0;
};

// Removes the staging files that the records of ended writers name, when they
// are still the very files recorded, and those records; a line in the run log
// tells each file removed. A move whose whole copy had taken the destination's
// name is finished or its copy removed, with a line that says which, when its
// library is the one `rows` has open; its record waits for that library
// otherwise. Records of running writers (this program's worker among them) are
// left alone, and so are those whose folder is not there (a medium that is not
// mounted). Returns the number of records handled with a file removed.
int RemoveLeftStagingFiles(const std::string& tempFolder, ILeftMoveRows* rows = nullptr);
