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
// A record holds a line of numbers and a path: far less than this.
constexpr std::size_t kMaxRecordBytes = 65536;

std::string RecordFolder(const std::string& tempFolder)
{
    return tempFolder + "/staging";
}

struct Recorded {
    dev_t device = 0;
    ino_t inode = 0;
    std::string path;
};

bool ReadRecord(const std::string& path, Recorded& recorded)
{
    const std::optional<std::string> read = ReadWholeFile(path);
    if (!read || read->size() > kMaxRecordBytes)
        return false;
    const std::string& text = *read;
    const std::size_t newline = text.find('\n');
    if (newline == std::string::npos)
        return false;
    unsigned long long device = 0, inode = 0;
    char end = 0;
    if (std::sscanf(text.substr(0, newline).c_str(), "%llu %llu%c", &device, &inode, &end) != 2)
        return false;
    recorded.device = static_cast<dev_t>(device);
    recorded.inode = static_cast<ino_t>(inode);
    recorded.path = text.substr(newline + 1);
    return !recorded.path.empty() && recorded.path.front() == '/';
}

// What became of the recorded file: removed now, gone already, or not to be
// decided yet (its folder is not there).
enum class Left { Removed, Gone, Unreachable };

Left RemoveRecordedFile(const Recorded& recorded)
{
    struct stat st {};
    if (::lstat(recorded.path.c_str(), &st) != 0) {
        struct stat folder {};
        const std::string parent = PathParts::FromPath(recorded.path).folder;
        if (::stat(parent.empty() ? "/" : parent.c_str(), &folder) != 0)
            return Left::Unreachable;
        return Left::Gone;
    }
    // Another file under that name since (the staging file was put in place
    // and a new one came): not ours.
    if (!S_ISREG(st.st_mode) || st.st_dev != recorded.device || st.st_ino != recorded.inode)
        return Left::Gone;
    if (::unlink(recorded.path.c_str()) != 0) {
        g_streamOut.Warning("中断された処理の作業ファイルを削除できませんでした。%s", recorded.path.c_str());
        return Left::Gone;
    }
    g_streamOut.Output("中断された処理の作業ファイルを削除しました。%s", recorded.path.c_str());
    return Left::Removed;
}

}  // namespace

bool StagingRecord::Begin(const std::string& tempFolder, const std::string& stagingPath)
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
    const std::string text = std::to_string(static_cast<unsigned long long>(st.st_dev)) + " " +
                             std::to_string(static_cast<unsigned long long>(st.st_ino)) + "\n" + stagingPath;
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

void StagingRecord::End()
{
    if (m_path.empty())
        return;
    ::unlink(m_path.c_str());
    m_path.clear();
    m_lock = UniqueFd();
}

int RemoveLeftStagingFiles(const std::string& tempFolder)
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
            const Left left = RemoveRecordedFile(recorded);
            if (left == Left::Unreachable)
                continue;
            if (left == Left::Removed)
                ++removed;
        }
        ::unlink(path.c_str());
    }
    return removed;
}
