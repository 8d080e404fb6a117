// The content hash of a library file: CRC-32 of its first 131072 bytes as eight
// lower-case hex digits. Registration stores it, sheet names carry it, and
// qzthumb prints it.
#pragma once

#include <chrono>
#include <functional>
#include <string>

// Bytes of a file that go into its content hash.
inline constexpr size_t kFileHashBytes = 131072;

// The clocks the settle wait (and the registration's batches) read. Tests pass
// their own, so that no test waits for real seconds to pass.
class ISettleClock {
public:
    virtual ~ISettleClock() = default;
    // The wall-clock time, compared with a file's modification time.
    virtual std::chrono::system_clock::time_point Now() const = 0;
    // A time that only moves forward, for how long a file has stayed the same.
    virtual std::chrono::steady_clock::time_point SteadyNow() const = 0;
};

// How the settle wait lets time pass between two looks at the file.
class ISleeper {
public:
    virtual ~ISleeper() = default;
    virtual void Sleep(std::chrono::milliseconds duration) const = 0;
};

// The system's clocks, and a sleeper that blocks the calling thread.
const ISettleClock& SystemSettleClock();
const ISleeper& ThreadSleeper();

// The hash of a regular file, or "" when it is not one or cannot be read.
// With `wait`, a file changed within the last two seconds is taken to be still
// written by another program: the call waits until its size and modification
// time have stayed the same for two seconds, and gives "" as soon as `stop`
// returns true. `stop` may be empty (never stop). Blocks the calling thread
// (through `sleeper`) while it waits.
std::string ComputeFileHash(const std::string& path, bool wait,
                            const std::function<bool()>& stop = {},
                            const ISettleClock& clock = SystemSettleClock(),
                            const ISleeper& sleeper = ThreadSleeper());
