/*
 * Chooses the folder's path from the environment, then creates it or checks the existing one. Each
 * failure leaves its reason in `error` and gives an empty result.
 */
#include "platform/RuntimeFolder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Makes `path` (no trailing "/") a folder of ours with mode 0700.
bool MakePrivateFolder(const std::string& path, std::string& error)
{
    // An existing entry is no error yet; the checks below decide about it.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    // lstat looks at a link itself, not its target, so a link fails the folder test.
    if (::lstat(path.c_str(), &st) != 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        error = path + ": フォルダではありません";
        return false;
    }
    if (st.st_uid != ::geteuid()) {
        error = path + ": 他のユーザーのフォルダです";
        return false;
    }
    // Mode 0750 has group bits (050) and is tightened; 0700 needs no call.
    if ((st.st_mode & 077) != 0 && ::chmod(path.c_str(), 0700) != 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace

std::string GetRuntimeFolder(std::string& error)
{
    std::string folder;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // A relative or empty value is ignored in favour of /tmp.
    if (runtime != nullptr && runtime[0] == '/') {
        folder = runtime;
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        folder += "/quazel";
    } else {
        folder = "/tmp/quazel-" + std::to_string(::geteuid());
    }
    if (!MakePrivateFolder(folder, error))
        return {};
    return folder + "/";
}
