/*
 * Finds the running executable through /proc/self/exe and derives the program folder from it,
 * unless QUAZEL_HOME names another.
 */
#include "shared/ProgramFolder.h"

#include "shared/FileStatus.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace {

bool ReadExecutablePath(std::string& path)
{
    std::vector<char> buffer(4096);
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    // readlink cuts a long path without reporting it, so a result that fills the buffer counts as
    // a failure.
    if (n <= 0 || static_cast<size_t>(n) >= buffer.size())
        return false;
    path.assign(buffer.data(), static_cast<size_t>(n));
    return true;
}

bool IsAbsoluteFolder(const char* path)
{
    // An empty value is refused too, since its first character is the terminator.
    return path[0] == '/' && PathIsFolder(path);
}

} // namespace

std::string CheckProgramFolderOverride()
{
    const char* home = std::getenv("QUAZEL_HOME");
    if (home == nullptr || IsAbsoluteFolder(home))
        return {};
    return std::string("QUAZEL_HOME は存在する絶対パスのフォルダを指定してください: ") + home;
}

bool GetProgramFolder(bool folderOnly, std::string& out)
{
    std::string exe;
    // Read even when QUAZEL_HOME decides the folder, so a failure here fails both modes.
    if (!ReadExecutablePath(exe))
        return false;
    if (!folderOnly) {
        out = exe;
        return true;
    }
    std::string folder;
    if (const char* home = std::getenv("QUAZEL_HOME")) {
        if (!IsAbsoluteFolder(home))
            return false;
        folder = home;
    } else {
        // Keeps the slash: /opt/q/prog gives /opt/q/.
        folder = exe.substr(0, exe.rfind('/') + 1);
    }
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    out = std::move(folder);
    return true;
}
