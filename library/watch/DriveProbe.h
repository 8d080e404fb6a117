// How the document looks at drives and files when it decides whether a movie is
// present: a clock for its drive cache and the tests that touch the disk. The
// document takes one in its constructor; tests pass their own.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class IDriveProbe {
public:
    virtual ~IDriveProbe() = default;
    // Seconds of a clock that only moves forward.
    virtual int64_t NowSeconds() = 0;
    // Whether the folder (a mount point) can be listed. May block on a hung mount.
    virtual bool IsFolderReadable(const std::string& folder) = 0;
    // Whether the file's attributes can be read. May block on a hung mount.
    virtual bool CanReadAttributes(const std::string& path) = 0;
};

// The probe of the running system: the steady clock, access() and stat().
std::shared_ptr<IDriveProbe> MakeSystemDriveProbe();

// Runs the test on a thread of its own and waits at most `limit` for it. Nothing
// when the limit passed first: the thread is left to finish (or hang) by itself,
// so `test` must own everything it uses.
std::optional<bool> RunWithTimeLimit(std::function<bool()> test, std::chrono::milliseconds limit);
