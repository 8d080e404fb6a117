#include "shared/FileHash.h"

#include "shared/FileStatus.h"
#include "shared/MakeCRC32.h"
#include "shared/UniqueFd.h"

#include <cerrno>
#include <chrono>
#include <ctime>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// How long a file must stay unchanged before it counts as completely written.
constexpr auto kSettleTime = 2s;
// How often a waiting call looks at the file and at the caller's stop condition.
constexpr auto kPollInterval = 100ms;

struct FileState {
    off_t size = 0;
    timespec mtime{};
    bool operator==(const FileState& o) const
    {
        return size == o.size && mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec;
    }
};

bool ReadState(int fd, FileState& state)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return false;
    state.size = st.st_size;
    state.mtime = st.st_mtim;
    return true;
}

bool ChangedRecently(const FileState& state)
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const auto age = std::chrono::seconds(now.tv_sec - state.mtime.tv_sec)
        + std::chrono::nanoseconds(now.tv_nsec - state.mtime.tv_nsec);
    // A time in the future (a clock set back, a remote file system) counts as
    // recent; the settle wait below then decides.
    return age < kSettleTime;
}

// True once the file has kept its size and modification time for kSettleTime;
// false when the caller asks to stop or the file cannot be examined.
bool WaitUntilSettled(int fd, const std::function<bool()>& stop)
{
    FileState last;
    if (!ReadState(fd, last))
        return false;
    if (!ChangedRecently(last))
        return true;
    auto stableSince = std::chrono::steady_clock::now();
    for (;;) {
        if (stop && stop())
            return false;
        std::this_thread::sleep_for(kPollInterval);
        FileState now;
        if (!ReadState(fd, now))
            return false;
        if (!(now == last)) {
            last = now;
            stableSince = std::chrono::steady_clock::now();
        } else if (std::chrono::steady_clock::now() - stableSince >= kSettleTime) {
            return !(stop && stop());
        }
    }
}

// Reads until `buffer` is full or the file ends; false on a read error.
bool ReadPrefix(int fd, std::vector<uint8_t>& buffer)
{
    size_t filled = 0;
    while (filled < buffer.size()) {
        const ssize_t n = ::read(fd, buffer.data() + filled, buffer.size() - filled);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            break;
        filled += static_cast<size_t>(n);
    }
    buffer.resize(filled);
    return true;
}

} // namespace

std::string ComputeFileHash(const std::string& path, bool wait, const std::function<bool()>& stop)
{
    // Only regular files are read: opening a FIFO or a device could block or
    // disturb it. The type is checked again on the open file, which cannot be
    // swapped underneath us; O_NONBLOCK keeps that open from waiting for a writer.
    if (!PathIsFile(path))
        return {};
    struct stat st {};
    UniqueFd file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.get() < 0 || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};

    if (wait && !WaitUntilSettled(file.get(), stop))
        return {};

    std::vector<uint8_t> buffer(kFileHashBytes);
    if (!ReadPrefix(file.get(), buffer))
        return {};

    CMakeCRC32 crc;
    crc.Update(buffer.data(), static_cast<uint32_t>(buffer.size()));
    return crc.GetHexDigest(true);
}
