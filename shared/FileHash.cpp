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

bool ChangedRecently(const FileState& state, const ISettleClock& clock)
{
    const auto modified = std::chrono::system_clock::time_point(std::chrono::duration_cast<
        std::chrono::system_clock::duration>(std::chrono::seconds(state.mtime.tv_sec)
                                             + std::chrono::nanoseconds(state.mtime.tv_nsec)));
    // A time in the future (a clock set back, a remote file system) counts as
    // recent; the settle wait below then decides.
    return clock.Now() - modified < kSettleTime;
}

// True once the file has kept its size and modification time for kSettleTime;
// false when the caller asks to stop or the file cannot be examined.
bool WaitUntilSettled(int fd, const std::function<bool()>& stop, const ISettleClock& clock,
                      const ISleeper& sleeper)
{
    FileState last;
    if (!ReadState(fd, last))
        return false;
    if (!ChangedRecently(last, clock))
        return true;
    auto stableSince = clock.SteadyNow();
    for (;;) {
        if (stop && stop())
            return false;
        sleeper.Sleep(kPollInterval);
        FileState now;
        if (!ReadState(fd, now))
            return false;
        if (!(now == last)) {
            last = now;
            stableSince = clock.SteadyNow();
        } else if (clock.SteadyNow() - stableSince >= kSettleTime) {
            return !(stop && stop());
        }
    }
}

class SystemClock : public ISettleClock {
public:
    std::chrono::system_clock::time_point Now() const override { return std::chrono::system_clock::now(); }
    std::chrono::steady_clock::time_point SteadyNow() const override { return std::chrono::steady_clock::now(); }
};

class BlockingSleeper : public ISleeper {
public:
    void Sleep(std::chrono::milliseconds duration) const override { std::this_thread::sleep_for(duration); }
};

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

const ISettleClock& SystemSettleClock()
{
    static const SystemClock clock;
    return clock;
}

const ISleeper& ThreadSleeper()
{
    static const BlockingSleeper sleeper;
    return sleeper;
}

std::string ComputeFileHash(const std::string& path, bool wait, const std::function<bool()>& stop,
                            const ISettleClock& clock, const ISleeper& sleeper)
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

    if (wait && !WaitUntilSettled(file.get(), stop, clock, sleeper))
        return {};

    std::vector<uint8_t> buffer(kFileHashBytes);
    if (!ReadPrefix(file.get(), buffer))
        return {};

    CMakeCRC32 crc;
    crc.Update(buffer.data(), static_cast<uint32_t>(buffer.size()));
    return crc.GetHexDigest(true);
}
