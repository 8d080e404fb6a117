#include "library/jobs/StagingRecord.h"

#include "shared/DirHandle.h"
#include "shared/FileUtil.h"
#include "shared/FileWrite.h"
#include "shared/PathParts.h"
#include "shared/StreamOut.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view kRecordPrefix = "rec-";
constexpr std::string_view kWritingPrefix = "new-";
// The first word of a move's record, and of the line that says its copy is whole.
constexpr std::string_view kMoveWord = "move ";
constexpr std::string_view kWholeWord = "\nwhole ";
// A record holds a line of numbers and a few paths: far less than this.
constexpr std::size_t kMaxRecordBytes = 65536;

std::string RecordFolder(const std::string& tempFolder)
{
    return tempFolder + "/staging";
}

std::string Number(unsigned long long value)
{
    return std::to_string(value);
}

struct Recorded {
    dev_t device = 0;
    ino_t inode = 0;
    std::string path;  // the staging file
    std::optional<MoveRecord> move;
    // The source as it was when the copy was whole; only after MarkWhole.
    bool whole = false;
    dev_t sourceDevice = 0;
    ino_t sourceInode = 0;
    off_t size = 0;
    timespec modified{};
};

bool IsAbsolute(const std::string& path)
{
    return !path.empty() && path.front() == '/';
}

// "whole <dev> <ino> <size> <seconds> <nanoseconds>\n" after the paths of a move.
void ReadWholeLine(std::string_view rest, Recorded& recorded)
{
    if (!rest.starts_with(kWholeWord) || rest.back() != '\n')
        return;
    const std::string line(rest.substr(kWholeWord.size()));
    unsigned long long device = 0, inode = 0, seconds = 0, nanoseconds = 0;
    long long size = 0;
    char end = 0;
    if (std::sscanf(line.c_str(), "%llu %llu %lld %llu %llu%c", &device, &inode, &size, &seconds, &nanoseconds,
                    &end) != 6 ||
        end != '\n' || size < 0)
        return;
    recorded.whole = true;
    recorded.sourceDevice = static_cast<dev_t>(device);
    recorded.sourceInode = static_cast<ino_t>(inode);
    recorded.size = static_cast<off_t>(size);
    recorded.modified.tv_sec = static_cast<time_t>(seconds);
    recorded.modified.tv_nsec = static_cast<long>(nanoseconds);
}

// "move <dev> <ino> <movie id> <length>x4\n", then the staging file, the
// destination, the source and the library, each of its length.
bool ReadMoveRecord(const std::string& text, std::size_t newline, Recorded& recorded)
{
    unsigned long long device = 0, inode = 0;
    int movieId = 0;
    std::size_t lengths[4] = {};
    char end = 0;
    const std::string header = text.substr(kMoveWord.size(), newline - kMoveWord.size()) + "\n";
    if (std::sscanf(header.c_str(), "%llu %llu %d %zu %zu %zu %zu%c", &device, &inode, &movieId, &lengths[0],
                    &lengths[1], &lengths[2], &lengths[3], &end) != 8 ||
        end != '\n')
        return false;
    std::string_view body = std::string_view(text).substr(newline + 1);
    std::string fields[4];
    for (int i = 0; i < 4; ++i) {
        if (lengths[i] > body.size())
            return false;
        fields[i] = std::string(body.substr(0, lengths[i]));
        body.remove_prefix(lengths[i]);
        if (!IsAbsolute(fields[i]))
            return false;
    }
    recorded.device = static_cast<dev_t>(device);
    recorded.inode = static_cast<ino_t>(inode);
    recorded.path = fields[0];
    recorded.move = MoveRecord{movieId, fields[3], fields[2], fields[1]};
    ReadWholeLine(body, recorded);
    return true;
}

bool ReadRecord(const std::string& path, Recorded& recorded)
{
    const std::optional<std::string> read = ReadWholeFile(path);
    if (!read || read->size() > kMaxRecordBytes)
        return false;
    const std::string& text = *read;
    const std::size_t newline = text.find('\n');
    if (newline == std::string::npos)
        return false;
    if (text.starts_with(kMoveWord))
        return ReadMoveRecord(text, newline, recorded);
    unsigned long long device = 0, inode = 0;
    char end = 0;
    if (std::sscanf(text.substr(0, newline).c_str(), "%llu %llu%c", &device, &inode, &end) != 2)
        return false;
    recorded.device = static_cast<dev_t>(device);
    recorded.inode = static_cast<ino_t>(inode);
    recorded.path = text.substr(newline + 1);
    return IsAbsolute(recorded.path);
}

// What became of a record's files: handled now, nothing of them left, or not to
// be decided yet (a folder is not there, or the move's library is not open).
enum class Left { Removed, Gone, Wait };

bool FolderOfIsThere(const std::string& path)
{
    struct stat folder {};
    const std::string parent = PathParts::FromPath(path).folder;
    return ::stat(parent.empty() ? "/" : parent.c_str(), &folder) == 0;
}

bool IsRecordedFile(const struct stat& st, dev_t device, ino_t inode)
{
    return S_ISREG(st.st_mode) && st.st_dev == device && st.st_ino == inode;
}

Left RemoveRecordedFile(const Recorded& recorded)
{
    struct stat st {};
    if (::lstat(recorded.path.c_str(), &st) != 0)
        return FolderOfIsThere(recorded.path) ? Left::Gone : Left::Wait;
    // Another file under that name since (the staging file was put in place
    // and a new one came): not ours.
    if (!IsRecordedFile(st, recorded.device, recorded.inode))
        return Left::Gone;
    if (::unlink(recorded.path.c_str()) != 0) {
        g_streamOut.Warning("中断された処理の作業ファイルを削除できませんでした。%s", recorded.path.c_str());
        return Left::Gone;
    }
    g_streamOut.Output("中断された処理の作業ファイルを削除しました。%s", recorded.path.c_str());
    return Left::Removed;
}

// A move killed after its whole copy took the destination's name. When the copy
// still has all of the source and the row names either place, the move is
// finished: the row follows the copy and the source, as it was copied, goes.
// Otherwise the copy goes, unless the source is gone too: then it is the only
// one and stays.
Left FinishMove(const Recorded& recorded, const struct stat& copy, ILeftMoveRows& rows)
{
    const MoveRecord& move = *recorded.move;
    struct stat source {};
    const bool present = ::lstat(move.source.c_str(), &source) == 0;
    if (!present && (errno != ENOENT || !FolderOfIsThere(move.source)))
        return Left::Wait;
    const bool intact = present && IsRecordedFile(source, recorded.sourceDevice, recorded.sourceInode) &&
                        source.st_size == recorded.size && source.st_mtim.tv_sec == recorded.modified.tv_sec &&
                        source.st_mtim.tv_nsec == recorded.modified.tv_nsec;
    const bool whole = copy.st_size == recorded.size;
    const std::optional<std::string> row = rows.ReadMoviePath(move.movieId);

    bool finished = whole && row && *row == move.destination;
    if (!finished && whole && row && *row == move.source && (intact || !present))
        finished = rows.WriteMoviePath(move.movieId, move.destination);
    if (finished) {
        if (intact && ::unlink(move.source.c_str()) != 0)
            g_streamOut.Error("コピー元のファイルを削除できませんでした。%s", move.source.c_str());
        g_streamOut.Output("中断された移動を完了しました。%s → %s", move.source.c_str(), move.destination.c_str());
        return Left::Removed;
    }
    if (!present) {
        g_streamOut.Warning("中断された移動のコピーは、元のファイルがないため残しました。%s", move.destination.c_str());
        return Left::Gone;
    }
    // A row that followed a copy that is no longer whole goes back to the source.
    const bool rowOffTheCopy = !row || *row != move.destination || rows.WriteMoviePath(move.movieId, move.source);
    if (!rowOffTheCopy || ::unlink(move.destination.c_str()) != 0) {
        g_streamOut.Warning("中断された移動のコピーを削除できませんでした。%s", move.destination.c_str());
        return Left::Gone;
    }
    g_streamOut.Output("中断された移動のコピーを削除しました。%s", move.destination.c_str());
    return Left::Removed;
}

Left HandleRecord(const Recorded& recorded, ILeftMoveRows* rows)
{
    // Before the copy was whole nothing was put in place: only the staging file
    // can be left.
    if (!recorded.move || !recorded.whole)
        return RemoveRecordedFile(recorded);
    const Left staging = RemoveRecordedFile(recorded);
    if (staging != Left::Gone)
        return staging;
    const MoveRecord& move = *recorded.move;
    struct stat copy {};
    if (::lstat(move.destination.c_str(), &copy) != 0)
        return FolderOfIsThere(move.destination) ? Left::Gone : Left::Wait;
    // The destination is no longer the copy: nothing of the move is left.
    if (!IsRecordedFile(copy, recorded.device, recorded.inode))
        return Left::Gone;
    if (rows == nullptr || !rows->IsOpenLibrary(move.library))
        return Left::Wait;
    return FinishMove(recorded, copy, *rows);
}

}  // namespace

bool StagingRecord::Begin(const std::string& tempFolder, const std::string& stagingPath)
{
    return Write(tempFolder, stagingPath, "", "\n" + stagingPath);
}

bool StagingRecord::BeginMove(const std::string& tempFolder, const std::string& stagingPath, const MoveRecord& move)
{
    const std::string header = std::string(kMoveWord);
    const std::string lengths = " " + std::to_string(move.movieId) + " " + Number(stagingPath.size()) + " " +
                                Number(move.destination.size()) + " " + Number(move.source.size()) + " " +
                                Number(move.library.size()) + "\n";
    return Write(tempFolder, stagingPath, header,
                 lengths + stagingPath + move.destination + move.source + move.library);
}

bool StagingRecord::Write(const std::string& tempFolder, const std::string& stagingPath, const std::string& header,
                          const std::string& body)
{
    End();
    struct stat st {};
    if (::lstat(stagingPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    const std::string folder = RecordFolder(tempFolder);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    // Written and locked under a name the cleanup passes by, then named as a
    // record: a record is never seen unlocked while its writer lives.
    std::string writing = folder + "/" + std::string(kWritingPrefix) + "XXXXXX";
    UniqueFd fd(::mkostemp(writing.data(), O_CLOEXEC));
    if (!fd)
        return false;
    const std::string text = header + Number(st.st_dev) + " " + Number(st.st_ino) + body;
    const std::string record = folder + "/" + std::string(kRecordPrefix) +
                               writing.substr(folder.size() + 1 + kWritingPrefix.size());
    if (::flock(fd.get(), LOCK_EX) != 0 || !WriteAll(fd.get(), text) ||
        ::rename(writing.c_str(), record.c_str()) != 0) {
        ::unlink(writing.c_str());
        return false;
    }
    m_lock = std::move(fd);
    m_path = record;
    return true;
}

bool StagingRecord::MarkWhole(const struct stat& source)
{
    if (m_path.empty())
        return false;
    // Appended, and on the disk before the copy takes the destination's name:
    // whoever reads the record later reads a whole line or none.
    const std::string line = std::string(kWholeWord) + Number(source.st_dev) + " " + Number(source.st_ino) + " " +
                             std::to_string(static_cast<long long>(source.st_size)) + " " +
                             Number(static_cast<unsigned long long>(source.st_mtim.tv_sec)) + " " +
                             Number(static_cast<unsigned long long>(source.st_mtim.tv_nsec)) + "\n";
    return WriteAll(m_lock.get(), line) && ::fdatasync(m_lock.get()) == 0;
}

void StagingRecord::End()
{
    if (m_path.empty())
        return;
    ::unlink(m_path.c_str());
    m_path.clear();
    m_lock = UniqueFd();
}

int RemoveLeftStagingFiles(const std::string& tempFolder, ILeftMoveRows* rows)
{
    const std::string folder = RecordFolder(tempFolder);
    std::vector<std::string> names;
    {
        const DirHandle dir(::opendir(folder.c_str()));
        if (!dir)
            return 0;
        while (const dirent* entry = ::readdir(dir.get())) {
            const std::string_view name = entry->d_name;
            if (name.starts_with(kRecordPrefix) || name.starts_with(kWritingPrefix))
                names.emplace_back(name);
        }
    }
    int removed = 0;
    for (const std::string& name : names) {
        const std::string path = folder + "/" + name;
        UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        // Locked: its writer still runs.
        if (!fd || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        // Removed meanwhile by its writer or another cleanup.
        struct stat held {}, named {};
        if (::fstat(fd.get(), &held) != 0 || ::lstat(path.c_str(), &named) != 0 || held.st_ino != named.st_ino)
            continue;
        Recorded recorded;
        // A record its writer never finished names nothing that is certain.
        if (name.starts_with(kRecordPrefix) && ReadRecord(path, recorded)) {
            const Left left = HandleRecord(recorded, rows);
            if (left == Left::Wait)
                continue;
            if (left == Left::Removed)
                ++removed;
        }
        ::unlink(path.c_str());
    }
    return removed;
}
