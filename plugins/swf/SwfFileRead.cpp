/*
 * Loads the start of a file into memory, checking its type on the opened descriptor rather than on
 * the path, so both concern the same file.
 */
#include "plugins/swf/SwfFileRead.h"

#include "shared/UniqueFd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

bool ReadFileStart(const std::string& path, std::size_t limit, std::vector<uint8_t>& out)
{
    out.clear();
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd)
        return false;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    // A negative size counts as zero, and the limit caps the allocation.
    const std::size_t expected = std::min(static_cast<std::size_t>(std::max<off_t>(st.st_size, 0)), limit);
    out.resize(expected);
    std::size_t got = 0;
    while (got < expected) {
        const ssize_t n = ::read(fd.get(), out.data() + got, expected - got);
        if (n == 0)
            break;  // the file shrank meanwhile
        if (n < 0) {
            // A signal interrupted the read before any data came, so it is tried again.
            if (errno == EINTR)
                continue;
            out.clear();
            return false;
        }
        got += static_cast<std::size_t>(n);
    }
    // Drops the unfilled tail when the file turned out shorter.
    out.resize(got);
    return true;
}
