/*
 * Runs the cleanup after killed programs when the document has asked for it. The request is a flag
 * shared under the queue lock; once it is taken, staging files are handled first and job folders
 * second, both in the program's temporary folder. The staging cleanup reaches the movie rows
 * through a small adapter over the copy job's functions.
 */
#include "library/jobs/LeftoverCheck.h"

#include "library/document/QuazelApp.h"
#include "library/document/QuazelDoc.h"
#include "library/jobs/CopyMoveJob.h"
#include "library/jobs/JobTempFolder.h"
#include "library/jobs/StagingRecord.h"

#include <sys/stat.h>

#include <mutex>
#include <string>

namespace {

// The rows of the library the document has open.
class OpenLibraryRows : public ILeftMoveRows {
public:
    explicit OpenLibraryRows(std::string libraryPath) : m_libraryPath(std::move(libraryPath)) {}

    // The same file, however its path was written.
    bool IsOpenLibrary(const std::string& library) override
    {
        // Device and inode are compared, so a link or a relative path still matches. If either
        // file cannot be examined, the answer is no.
        struct stat open {}, named {};
        return !m_libraryPath.empty() && ::stat(m_libraryPath.c_str(), &open) == 0 &&
               ::stat(library.c_str(), &named) == 0 && open.st_dev == named.st_dev && open.st_ino == named.st_ino;
    }
    // The leading "::" picks the free function; without it the method would call itself without
    // end.
    std::optional<std::string> ReadMoviePath(int movieId) override { return ::ReadMoviePath(movieId); }
    bool WriteMoviePath(int movieId, const std::string& path) override { return ::WriteMoviePath(movieId, path); }

private:
    std::string m_libraryPath;
};

}  // namespace

bool RemoveLeftovers(CQuazelDoc& doc)
{
    if (doc.IsWorkerHeld())
        return false;
    {
        std::lock_guard lock(doc.m_queueLock);
        if (!doc.m_bRemoveLeftovers)
            return false;
        // Cleared before the work starts, so that a request made during the cleanup is kept for
        // another run.
        doc.m_bRemoveLeftovers = false;
    }
    const std::string tempFolder = theApp().GetTempFolder();
    OpenLibraryRows rows(doc.GetJobSettings().libraryPath);
    RemoveLeftStagingFiles(tempFolder, &rows);
    JobTempFolder::RemoveLeftFolders(tempFolder);
    return true;
}
