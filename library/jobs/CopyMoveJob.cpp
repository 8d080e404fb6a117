#include "library/jobs/CopyMoveJob.h"

#include "library/db/CppSQLite3Exception.h"
#include "library/document/QuazelApp.h"
#include "library/document/QuazelDoc.h"
#include "library/jobs/StagingRecord.h"
#include "library/jobs/WorkerMessages.h"
#include "platform/DatabaseLock.h"
#include "platform/PromptService.h"
#include "shared/FileUtil.h"
#include "shared/FileWrite.h"
#include "shared/PathParts.h"
#include "shared/StreamOut.h"
#include "shared/TextConvert.h"
#include "shared/UniqueFd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kBlockBytes = 16u << 20;
constexpr int kRenameSeconds = 2;
// Staging names tried beside the target before the copy gives up.
constexpr int kMaxStagingNames = 100;

enum class Outcome { Finished, Stopped };

bool StatFolder(const std::string& path, struct stat& st)
{
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string ErrorText(int error)
{
    return CutUtf8(std::strerror(error), 255);
}

// The file a copy is written to before it is put in place. Closed, and removed
// unless kept, when the object goes; recorded meanwhile, so that a program
// killed while it copies leaves it to the next open of a library.
class StagingFile {
public:
    StagingFile() = default;
    ~StagingFile()
    {
        Close();
        if (!m_path.empty() && !m_kept)
            DeleteFileRetry(m_path);
    }
    StagingFile(const StagingFile&) = delete;
    StagingFile& operator=(const StagingFile&) = delete;

    // Creates "<target>.tmp", or "<target>.2.tmp", ... when that name is taken:
    // an existing file of that name is never touched. A move records what it
    // moves, so that its next open can finish it or take it back.
    bool Create(const std::string& target, const std::optional<MoveRecord>& move)
    {
        for (int n = 1; n <= kMaxStagingNames; ++n) {
            const std::string name = target + (n == 1 ? std::string() : "." + std::to_string(n)) + ".tmp";
            m_fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
            if (m_fd >= 0) {
                m_path = name;
                if (move)
                    m_record.BeginMove(theApp().GetTempFolder(), m_path, *move);
                else
                    m_record.Begin(theApp().GetTempFolder(), m_path);
                return true;
            }
            if (errno != EEXIST)
                break;
        }
        return false;
    }
    int fd() const { return m_fd; }
    const std::string& path() const { return m_path; }
    // 0, or the error of the close.
    int Close()
    {
        if (m_fd < 0)
            return 0;
        const int result = ::close(m_fd);
        m_fd = -1;
        return result == 0 ? 0 : errno;
    }
    void Keep() { m_kept = true; }
    // The copy holds all of the source, which is as `source` says.
    void MarkWhole(const struct stat& source) { m_record.MarkWhole(source); }

private:
    std::string m_path;
    int m_fd = -1;
    bool m_kept = false;
    StagingRecord m_record;  // declared last: ends after the file is placed or removed
};

}  // namespace

bool WriteMoviePath(int movieId, const std::string& destination)
{
    CQuazelApp& app = theApp();
    const std::string stored = app.GetRealCasePath(app.EncodeVolumePath(destination));
    DatabaseLockGuard lock(app.m_dbLock);
    try {
        app.m_db.ExecDML("UPDATE movie SET movie_path = '" + EscapeSqlQuotes(stored) +
                         "' WHERE movie_id = " + std::to_string(movieId));
        return true;
    } catch (const CppSQLite3Exception& e) {
        g_streamOut.Error("%s", e.ErrorMessage().c_str());
        return false;
    }
}

std::optional<std::string> ReadMoviePath(int movieId)
{
    CQuazelApp& app = theApp();
    std::optional<std::string> stored;
    {
        DatabaseLockGuard lock(app.m_dbLock);
        try {
            CppSQLite3Query query =
                app.m_db.ExecQuery("SELECT movie_path FROM movie WHERE movie_id = " + std::to_string(movieId));
            if (!query.Eof())
                stored = query.GetStringField("movie_path");
        } catch (const CppSQLite3Exception& e) {
            g_streamOut.Error("%s", e.ErrorMessage().c_str());
        }
    }
    if (!stored)
        return std::nullopt;
    return app.DecodeVolumePath(*stored);
}

namespace {

// A move within one file system: a rename that never replaces, then the row. When
// the row cannot be written the file goes back.
void RenameMove(const CopyMoveJob& job, const std::string& source, const std::string& destination)
{
    if (!MoveFileRetry(source, destination, kRenameSeconds))
        return;
    if (WriteMoviePath(job.m_movieId, destination))
        return;
    if (!MoveFileRetry(destination, source, kRenameSeconds)) {
        g_streamOut.Error("移動したファイルを元の場所に戻せませんでした。%s", destination.c_str());
        return;
    }
    g_streamOut.Error("ファイルの移動を取り消しました。%s", source.c_str());
}

// Every copy, and a move across file systems.
Outcome CopyThrough(CQuazelDoc& doc, const CopyMoveJob& job, const std::string& source,
                    const std::string& destination)
{
    UniqueFd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    struct stat st {};
    if (source.empty() || !in || ::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        g_streamOut.Error("コピー元のファイルを開けません。%s", source.c_str());
        return Outcome::Finished;
    }
    struct stat existing {};
    // A move never replaces a file: no need to copy first to find that out.
    if (job.m_bMove && ::lstat(destination.c_str(), &existing) == 0) {
        g_streamOut.Error("コピー先にファイルを移動できません。%s", destination.c_str());
        return Outcome::Finished;
    }

    std::optional<MoveRecord> move;
    if (job.m_bMove) {
        std::error_code error;
        const std::filesystem::path library = std::filesystem::absolute(doc.GetJobSettings().libraryPath, error);
        move = MoveRecord{job.m_movieId, library.string(), source, destination};
    }
    StagingFile staging;
    if (!staging.Create(destination, move)) {
        ShowErrorMessage("コピー先にファイルを作れません。%s", destination.c_str());
        return Outcome::Finished;
    }

    std::vector<char> buffer(kBlockBytes);
    const std::int64_t length = st.st_size;
    std::int64_t copied = 0;
    int error = 0;
    for (;;) {
        if (doc.IsWorkerHeld()) {
            staging.Close();
            PostProgress(0, 0);
            return Outcome::Stopped;
        }
        const ssize_t n = ::read(in.get(), buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            g_streamOut.Error("コピー元のファイルを読めません。%s", source.c_str());
            return Outcome::Finished;
        }
        if (n == 0)
            break;
        if (!WriteAll(staging.fd(), std::string_view(buffer.data(), static_cast<std::size_t>(n)))) {
            error = errno;
            break;
        }
        copied += n;
        PostProgress(100, length > 0 ? static_cast<int>(copied * 100 / length) : 100);
    }
    // The data reaches the disk before the name does: a crash never leaves a
    // partial file under the destination's name.
    if (error == 0 && ::fsync(staging.fd()) != 0)
        error = errno;
    if (const int closeError = staging.Close(); error == 0)
        error = closeError;
    if (error != 0) {
        ShowErrorMessage("コピー先に書き込みできませんでした。\n%s", ErrorText(error).c_str());
        return Outcome::Finished;
    }
    // The copy is whole only when it has as many bytes as the source has now.
    struct stat copiedFrom {};
    if (::fstat(in.get(), &copiedFrom) != 0 || copiedFrom.st_size != copied) {
        g_streamOut.Error("コピー中にコピー元のファイルが変わりました。%s", source.c_str());
        return Outcome::Finished;
    }
    staging.MarkWhole(copiedFrom);

    // A copy replaces a file of that name in one rename; a move never replaces one.
    const bool placed = job.m_bMove ? MoveFileRetry(staging.path(), destination, 0)
                                    : ::rename(staging.path().c_str(), destination.c_str()) == 0;
    if (!placed) {
        g_streamOut.Error("コピー先にファイルを移動できません。%s", destination.c_str());
        return Outcome::Finished;
    }
    staging.Keep();
    if (!job.m_bMove)
        return Outcome::Finished;

    if (!WriteMoviePath(job.m_movieId, destination)) {
        // The row still names the source, which is still there: the copy goes.
        DeleteFileRetry(destination);
        g_streamOut.Error("ファイルの移動を取り消しました。%s", source.c_str());
        return Outcome::Finished;
    }
    in = UniqueFd();
    if (!DeleteFileRetry(source))
        g_streamOut.Error("コピー元のファイルを削除できませんでした。%s", source.c_str());
    return Outcome::Finished;
}

}  // namespace

bool ProcessCopyMoveQueue(CQuazelDoc& doc)
{
    if (doc.IsWorkerHeld())
        return false;
    std::size_t queued = 0;
    std::optional<CopyMoveJob> job;
    {
        std::lock_guard lock(doc.m_queueLock);
        queued = doc.m_copyMoveQueue.size();
        if (queued == 0)
            return false;
        job = doc.m_copyMoveQueue.front();
    }

    const std::optional<std::string> source = ReadMoviePath(job->m_movieId);
    const PathParts parts = PathParts::FromPath(source.value_or(""));
    std::string folder = job->m_strFolder;
    TrimTrailingBackslashes(folder);
    const std::string destination = (folder == "/" ? std::string() : folder) + "/" + parts.GetFileName();
    PostStatusText((job->m_bMove ? "moving(" : "copying(") + std::to_string(queued) + ") : " + source.value_or(""),
                   0);

    Outcome outcome = Outcome::Finished;
    struct stat from {}, to {};
    const bool folders = source && StatFolder(parts.folder, from) && StatFolder(folder, to);
    // The row's file name becomes the destination's: it must be one name.
    if (!source || !IsPathComponent(parts.GetFileName())) {
        g_streamOut.Error("コピー元のファイルを開けません。%s", source.value_or("").c_str());
    } else if (folders && from.st_dev == to.st_dev && from.st_ino == to.st_ino) {
        g_streamOut.Output("コピー先がコピー元と同じフォルダです。%s", source->c_str());
    } else if (job->m_bMove && folders && from.st_dev == to.st_dev) {
        RenameMove(*job, *source, destination);
    } else {
        outcome = CopyThrough(doc, *job, *source, destination);
    }
    if (outcome == Outcome::Stopped)
        return false;

    PostProgress(0, 0);
    doc.FinishJob(doc.m_copyMoveQueue, *job);
    return true;
}
