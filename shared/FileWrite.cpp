#include "shared/FileWrite.h"

#include "shared/FileStatus.h"
#include "shared/UniqueFd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <optional>
#include <random>

namespace {

// Creates a new, empty file beside `target` and sets `name` to its path. The
// name is hidden and carries no media extension, so a folder watcher never
// takes the half-written file for a new one.
UniqueFd CreateFileBeside(const std::string& target, std::string& name)
{
    const std::size_t slash = target.rfind('/');
    const std::string prefix = (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) + ".~qz";
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(random()));
        name = prefix + suffix;
        UniqueFd fd(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666));
        if (fd || errno != EEXIST)
            return fd;
    }
    return UniqueFd();
}

}  // namespace

bool WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0) {
            errno = EIO;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool WriteFileAtomically(const std::string& path, std::string_view bytes)
{
    return WriteFileAtomically(path, [bytes](int fd) { return WriteAll(fd, bytes); });
}

bool WriteFileAtomically(const std::string& path, const std::function<bool(int fd)>& write)
{
    // A NUL byte would cut the path short and name another file.
    if (path.empty() || path.find('\0') != std::string::npos) {
        errno = EINVAL;
        return false;
    }
    std::string temp;
    UniqueFd fd = CreateFileBeside(path, temp);
    if (!fd)
        return false;
    const std::optional<struct stat> old = StatPath(path);
    bool ok = (!old || !S_ISREG(old->st_mode) || ::fchmod(fd.get(), old->st_mode & 07777) == 0) && write(fd.get()) &&
              ::fsync(fd.get()) == 0;
    ok = ::close(fd.release()) == 0 && ok;
    if (ok && ::rename(temp.c_str(), path.c_str()) == 0)
        return true;
    const int error = errno;
    ::unlink(temp.c_str());
    errno = error;
    return false;
}
