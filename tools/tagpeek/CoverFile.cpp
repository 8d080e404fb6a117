#include "tools/tagpeek/CoverFile.h"

#include "shared/FileWrite.h"
#include "shared/UniqueFd.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

bool WriteCoverFile(const std::string& path, std::string_view bytes)
{
    // The temporary name sits in the target's folder so the rename cannot cross
    // file systems; O_EXCL never reuses a file someone else made, and mode 0666
    // lets the umask give the cover the permissions of any new file.
    std::string temporary;
    UniqueFd fd;
    for (int attempt = 0; attempt < 100 && !fd; ++attempt) {
        temporary = path + ".tagpeek-" + std::to_string(::getpid()) + "-" + std::to_string(attempt) + ".tmp";
        fd = UniqueFd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (!fd && errno != EEXIST)
            return false;
    }
    if (!fd)
        return false;
    const bool written = WriteAll(fd.get(), bytes);
    fd = UniqueFd();
    if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}
