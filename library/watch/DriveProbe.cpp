/*
 * Asks the system about folders and files, and puts a deadline on a test that may block.
 * RunWithTimeLimit runs the test on a detached thread, which stores its answer in a TimedResult
 * under the lock and signals; the caller sleeps on the same object until the answer or the limit.
 */
#include "library/watch/DriveProbe.h"

#include "shared/FileStatus.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace {

class SystemDriveProbe : public IDriveProbe {
public:
    int64_t NowSeconds() override
    {
        return std::chrono::duration_cast<std::chrono::seconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    bool IsFolderReadable(const std::string& folder) override
    {
        return PathIsFolder(folder) && ::access(folder.c_str(), R_OK | X_OK) == 0;
    }

    bool CanReadAttributes(const std::string& path) override
    {
        return PathExists(path);
    }
};

// Shared between the waiting caller and the test's thread, which may outlive it.
struct TimedResult {
    std::mutex lock;
    std::condition_variable done;
    std::optional<bool> result;
};

} // namespace

std::shared_ptr<IDriveProbe> MakeSystemDriveProbe()
{
    return std::make_shared<SystemDriveProbe>();
}

std::optional<bool> RunWithTimeLimit(std::function<bool()> test, std::chrono::milliseconds limit)
{
    // Held by both sides, so a thread that finishes after the caller has left still writes to live
    // memory.
    auto shared = std::make_shared<TimedResult>();
    try {
        std::thread([shared, test = std::move(test)] {
            const bool value = test();
            std::lock_guard guard(shared->lock);
            shared->result = value;
            shared->done.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        return std::nullopt;
    }
    std::unique_lock guard(shared->lock);
    // The predicate also covers a test that finished before the wait began, and spurious wake-ups.
    shared->done.wait_for(guard, limit, [&] { return shared->result.has_value(); });
    return shared->result;
}
