#include "shared/FileUtil.h"

#include "shared/DirHandle.h"
#include "shared/FileStatus.h"
#include "shared/FileWrite.h"
#include "shared/UniqueFd.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr std::string_view kInvalidNameChars = "*?<>:/|\"\\";
constexpr auto kDefaultRetry = 2s;

// A path with a NUL byte would be cut short by every system call and so name
// another file than the caller meant.
bool IsUsablePath(const std::string& path)
{
    return !path.empty() && path.find('\0') == std::string::npos;
}

// Errors that another program may clear by itself a moment later (a file
// still held, permissions being fixed). Anything else fails at once.
bool IsTransient(int err)
{
    return err == EBUSY || err == ETXTBSY || err == EACCES || err == EPERM || err == EAGAIN;
}

// Runs `attempt` (0 on success, else an errno value) until it succeeds, fails
// for good, or more than `limit` has passed; one retry every 100 ms.
template <class Attempt>
bool RetryFor(std::chrono::steady_clock::duration limit, Attempt attempt)
{
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        const int err = attempt();
        if (err == 0)
            return true;
        if (!IsTransient(err))
            return false;
        std::this_thread::sleep_for(100ms);
        if (std::chrono::steady_clock::now() - start > limit)
            return false;
    }
}

int ErrnoOf(int result)
{
    return result == 0 ? 0 : errno;
}

// Deletes a temporary file unless it was put in place.
class TempFileGuard {
public:
    explicit TempFileGuard(std::string path) : m_path(std::move(path)) {}
    ~TempFileGuard()
    {
        if (!m_kept)
            ::unlink(m_path.c_str());
    }
    TempFileGuard(const TempFileGuard&) = delete;
    TempFileGuard& operator=(const TempFileGuard&) = delete;
    const std::string& path() const { return m_path; }
    void Keep() { m_kept = true; }

private:
    std::string m_path;
    bool m_kept = false;
};

// A hidden name beside `target` for mkostemp. It carries no media extension,
// so a folder watcher never takes the half-written copy for a new file.
std::string TempTemplateBeside(const std::string& target)
{
    const std::size_t slash = target.rfind('/');
    return (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) + ".~qzXXXXXX";
}

// Copies from the current offset of `in` to the end into `out`: in the kernel
// where the file systems allow it, else through sendfile, else read/write.
int CopyData(int in, int out)
{
    enum class Way { CopyRange, SendFile, ReadWrite } way = Way::CopyRange;
    std::vector<char> buffer;
    for (;;) {
        ssize_t n = 0;
        if (way == Way::CopyRange) {
            n = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
        } else if (way == Way::SendFile) {
            n = ::sendfile(out, in, nullptr, 1 << 30);
        } else {
            if (buffer.empty())
                buffer.resize(1 << 20);
            n = ::read(in, buffer.data(), buffer.size());
            if (n > 0 && !WriteAll(out, std::string_view(buffer.data(), static_cast<std::size_t>(n))))
                return errno;
        }
        if (n > 0)
            continue;
        if (n < 0 && errno == EINTR)
            continue;
        if (way == Way::ReadWrite)
            return n == 0 ? 0 : errno;
        // End of data, or a way these file systems do not offer: the next way
        // goes on from the same offsets and finds the end for itself.
        if (n == 0 || errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)
            way = way == Way::CopyRange ? Way::SendFile : Way::ReadWrite;
        else
            return errno;
    }
}

// Copies the regular file `source` into a new temporary file beside `target`
// with the source's permissions and modification time, and checks that the
// copy has the source's size. On success `temp` holds the copy's guard.
int CopyToTempBeside(const std::string& source, const std::string& target,
                     std::unique_ptr<TempFileGuard>& temp)
{
    UniqueFd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!in)
        return errno;
    struct stat st {};
    if (::fstat(in.get(), &st) != 0)
        return errno;
    if (!S_ISREG(st.st_mode))
        return S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    std::string name = TempTemplateBeside(target);
    UniqueFd out(::mkostemp(name.data(), O_CLOEXEC));
    if (!out)
        return errno;
    auto guard = std::make_unique<TempFileGuard>(name);
    if (const int err = CopyData(in.get(), out.get()))
        return err;
    struct stat after {}, written {};
    if (::fstat(in.get(), &after) != 0 || ::fstat(out.get(), &written) != 0)
        return errno;
    if (written.st_size != after.st_size)
        return EIO;
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (::fchmod(out.get(), st.st_mode & 07777) != 0 || ::futimens(out.get(), times) != 0)
        return errno;
    temp = std::move(guard);
    return 0;
}

int CopyOnce(const std::string& source, const std::string& target)
{
    std::unique_ptr<TempFileGuard> temp;
    if (const int err = CopyToTempBeside(source, target, temp))
        return err;
    if (::rename(temp->path().c_str(), target.c_str()) != 0)
        return errno;
    temp->Keep();
    return 0;
}

// Puts `from` at `to` unless something exists there, on file systems without
// the no-replace rename: a hard link fails when the name is taken; where even
// links are missing, the name is checked first (a file created in between
// could still be replaced, which nothing else here can prevent).
int MoveWithoutNoReplace(const std::string& from, const std::string& to)
{
    struct stat st {};
    if (::lstat(from.c_str(), &st) != 0)
        return errno;
    if (!S_ISDIR(st.st_mode)) {
        if (::link(from.c_str(), to.c_str()) == 0) {
            if (::unlink(from.c_str()) == 0)
                return 0;
            const int err = errno;
            ::unlink(to.c_str());
            return err;
        }
        const int err = errno;
        if (err != EPERM && err != EOPNOTSUPP && err != ENOSYS)
            return err;
    }
    if (LinkExists(to))
        return EEXIST;
    return ErrnoOf(::rename(from.c_str(), to.c_str()));
}

int PlaceNoReplace(const std::string& from, const std::string& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    const int err = errno;
    if (err == EINVAL || err == ENOSYS || err == EOPNOTSUPP)
        return MoveWithoutNoReplace(from, to);
    return err;
}

// Across file systems: copy, check, put in place without replacing, and only
// then delete the source. When the source cannot be deleted the copy is taken
// back, so the move either happened whole or not at all.
int MoveAcrossFileSystems(const std::string& source, const std::string& target)
{
    struct stat st {};
    if (::lstat(source.c_str(), &st) != 0)
        return errno;
    if (!S_ISREG(st.st_mode))
        return EXDEV;
    std::unique_ptr<TempFileGuard> temp;
    if (const int err = CopyToTempBeside(source, target, temp))
        return err;
    if (const int err = PlaceNoReplace(temp->path(), target))
        return err;
    temp->Keep();
    if (::unlink(source.c_str()) != 0 && errno != ENOENT) {
        const int err = errno;
        ::unlink(target.c_str());
        return err;
    }
    return 0;
}

int MoveOnce(const std::string& source, const std::string& target)
{
    const int err = PlaceNoReplace(source, target);
    return err == EXDEV ? MoveAcrossFileSystems(source, target) : err;
}

// Replaces an existing target by the source in one rename; across file
// systems the copy replaces the target and the source is deleted afterwards.
int ReplaceByMove(const std::string& source, const std::string& target)
{
    if (::rename(source.c_str(), target.c_str()) == 0)
        return 0;
    if (errno != EXDEV)
        return errno;
    if (const int err = CopyOnce(source, target))
        return err;
    return ErrnoOf(::unlink(source.c_str()));
}

// Empties the open folder `folderFd`. Sub-folders are opened relative to their
// parent with O_NOFOLLOW and only on the same device, so neither a link (even
// one swapped in during the walk) nor a file system mounted inside is entered.
void RemoveContents(int folderFd, dev_t device)
{
    const int listFd = ::fcntl(folderFd, F_DUPFD_CLOEXEC, 0);
    if (listFd < 0)
        return;
    DirHandle dir(::fdopendir(listFd));
    if (!dir) {
        ::close(listFd);
        return;
    }
    while (const dirent* entry = ::readdir(dir.get())) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        struct stat st {};
        if (::fstatat(folderFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            if (st.st_dev == device) {
                UniqueFd child(::openat(folderFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
                if (child)
                    RemoveContents(child.get(), device);
            }
            ::unlinkat(folderFd, name, AT_REMOVEDIR);
        } else {
            RetryFor(kDefaultRetry, [&] { return ErrnoOf(::unlinkat(folderFd, name, 0)); });
        }
    }
}

std::string ToChars(std::int64_t value)
{
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// "%1.2f" without the C library, whose decimal separator follows the locale
// Qt sets from the user's environment.
std::string Fixed2(double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
    return std::string(buffer, result.ptr);
}

// "%02d": at least two characters, zeros after the sign.
std::string TwoDigits(std::int32_t value)
{
    std::string text = ToChars(value);
    if (value >= 0 && text.size() < 2)
        text.insert(0, 1, '0');
    return text;
}

} // namespace

bool IsValidFileName(std::string_view text)
{
    return text.find_first_of(kInvalidNameChars) == std::string_view::npos;
}

std::string MakeSafeFileName(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        if (kInvalidNameChars.find(c) != std::string_view::npos)
            c = '_';
    }
    return out;
}

bool IsPathComponent(std::string_view text)
{
    return !text.empty() && text != "." && text != ".." && text.find('/') == std::string_view::npos &&
           text.find('\0') == std::string_view::npos;
}

bool IsPathBelowFolder(std::string_view text)
{
    for (std::size_t pos = 0;;) {
        const std::size_t slash = text.find('/', pos);
        if (!IsPathComponent(text.substr(pos, slash == std::string_view::npos ? slash : slash - pos)))
            return false;
        if (slash == std::string_view::npos)
            return true;
        pos = slash + 1;
    }
}

int RenameNoReplace(const std::string& from, const std::string& to)
{
    return PlaceNoReplace(from, to);
}

bool MakeTempFileName(std::string& out)
{
    const char* env = std::getenv("TMPDIR");
    std::string folder = env != nullptr && *env != '\0' ? env : "/tmp";
    TrimTrailingBackslashes(folder);
    std::string name = (folder == "/" ? std::string() : folder) + "/~smXXXXXX";
    UniqueFd fd(::mkostemp(name.data(), O_CLOEXEC));
    if (!fd)
        return false;
    out = std::move(name);
    return true;
}

void TrimTrailingBackslashes(std::string& text)
{
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
}

std::optional<std::string> ReadWholeFile(const std::string& path)
{
    if (!IsUsablePath(path))
        return std::nullopt;
    // O_NONBLOCK: opening a FIFO must not wait for a writer.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd)
        return std::nullopt;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    std::string data;
    data.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n == 0)
            return data;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        data.append(buffer, static_cast<std::size_t>(n));
    }
}

bool CreateFolderTree(const std::string& path)
{
    if (!IsUsablePath(path))
        return false;
    std::string full = path;
    TrimTrailingBackslashes(full);
    full += '/';
    bool result = false;
    for (std::size_t slash = full.find('/'); slash != std::string::npos; slash = full.find('/', slash + 1)) {
        if (slash == 0)
            continue;  // the root
        const std::string prefix = full.substr(0, slash);
        if (PathIsFolder(prefix))
            continue;
        result = ::mkdir(prefix.c_str(), 0777) == 0;
    }
    return result;
}

bool RemoveFolderTree(const std::string& path)
{
    if (!IsUsablePath(path))
        return false;
    // Without its trailing "/", so that a link given as the path is not
    // resolved by the lookup itself.
    std::string folder = path;
    TrimTrailingBackslashes(folder);
    if (folder == "/")
        return false;
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0)
        return false;
    if (S_ISLNK(st.st_mode))
        return ::unlink(folder.c_str()) == 0;
    if (!S_ISDIR(st.st_mode))
        return false;
    UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd)
        RemoveContents(fd.get(), st.st_dev);
    return ::rmdir(folder.c_str()) == 0;
}

bool DeleteFileRetry(const std::string& path)
{
    if (!IsUsablePath(path))
        return false;
    return RetryFor(kDefaultRetry, [&] {
        const int err = ErrnoOf(::unlink(path.c_str()));
        return err == ENOENT ? 0 : err;
    });
}

bool CopyFileRetry(const std::string& source, const std::string& target)
{
    if (!IsUsablePath(source) || !IsUsablePath(target))
        return false;
    return RetryFor(kDefaultRetry, [&] { return CopyOnce(source, target); });
}

bool MoveFileRetry(const std::string& source, const std::string& target, int timeoutSeconds)
{
    if (!IsUsablePath(source) || !IsUsablePath(target))
        return false;
    return RetryFor(std::chrono::seconds(timeoutSeconds), [&] { return MoveOnce(source, target); });
}

bool SafeCopyFile(const std::string& source, const std::string& target)
{
    // The copy is written beside the target and renamed over it, so the old
    // target stays whole until the new one is complete: no backup is needed.
    return CopyFileRetry(source, target);
}

bool SafeMoveFile(const std::string& source, const std::string& target)
{
    if (!IsUsablePath(source) || !IsUsablePath(target))
        return false;
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0 && errno == ENOENT)
        return MoveFileRetry(source, target, 2);
    return RetryFor(kDefaultRetry, [&] { return ReplaceByMove(source, target); });
}

std::string FormatByteSize(std::int64_t bytes)
{
    constexpr std::int64_t kKB = 1024, kMB = kKB * 1024, kGB = kMB * 1024, kTB = kGB * 1024;
    const auto value = static_cast<double>(bytes);
    if (bytes < kKB)
        return ToChars(bytes);
    if (bytes < kMB)
        return Fixed2(value / static_cast<double>(kKB)) + "KB";
    if (bytes < kGB)
        return Fixed2(value / static_cast<double>(kMB)) + "MB";
    if (bytes < kTB)
        return Fixed2(value / static_cast<double>(kGB)) + "GB";
    return Fixed2(value / static_cast<double>(kTB)) + "TB";
}

std::string FormatDuration(std::int32_t seconds)
{
    if (seconds < 0)
        return "--:--:--";
    return TwoDigits(seconds / 3600) + ":" + TwoDigits(seconds % 3600 / 60) + ":" + TwoDigits(seconds % 60);
}

std::string FormatBase36(std::uint32_t value, int width)
{
    static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string out(static_cast<std::size_t>(width > 0 ? width : 0), '0');
    for (auto it = out.rbegin(); it != out.rend() && value != 0; ++it) {
        *it = kDigits[value % 36];
        value /= 36;
    }
    return out;
}
