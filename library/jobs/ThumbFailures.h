// The files whose thumbnail sheet could not be made, each with the size and time
// it had then. The rendering job does not try such a file again until it changes
// or the user asks for a new sheet, so that a file without pictures (sound
// alone, a damaged video) does not start the capture program, and log its
// failure, every time a page or the extension pane shows it. Any thread.
#pragma once

#include <sys/types.h>

#include <ctime>
#include <mutex>
#include <string>
#include <unordered_map>

class ThumbFailures {
public:
    // Notes that the file's sheet could not be made, as the file is now. True
    // when that is news (the file was not noted, or has changed since): the
    // caller reports it once.
    bool Remember(const std::string& path);
    // The file's sheet was made.
    void Forget(const std::string& path);
    // Whether the file's sheet could not be made and the file is as it was then.
    bool FailedUnchanged(const std::string& path) const;

private:
    // What a file was like: gone, or its size and modification time.
    struct Stamp {
        bool exists = false;
        off_t size = 0;
        timespec modified{};
        bool operator==(const Stamp& other) const;
    };
    static Stamp StampOf(const std::string& path);

    mutable std::mutex m_lock;
    std::unordered_map<std::string, Stamp> m_failed;
};
