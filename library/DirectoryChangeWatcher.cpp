/*
 * Checks a watch request and then answers that watching is not supported, so no watch ever starts.
 * The stop and query methods keep no state and therefore answer false to every call.
 */
#include "library/DirectoryChangeWatcher.h"

#include "library/StreamOut.h"

#include <sys/stat.h>

unsigned long CDirectoryChangeWatcher::WatchDirectory(const std::string& folder, CDirectoryChangeHandler* handler,
                                                      bool /*subtree*/)
{
    if (folder.empty() || handler == nullptr)
        return kErrorInvalidParameter;
    struct stat st {};
    // stat follows symbolic links, so a link to a folder passes, while a plain file or missing
    // path ends here without a warning line.
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return kErrorBadPathName;
    g_streamOut.Warning("フォルダを監視できませんでした。%s", folder.c_str());
    return kErrorNotSupported;
}

bool CDirectoryChangeWatcher::StopWatching(const std::string& /*folder*/)
{
    return false;
}

bool CDirectoryChangeWatcher::StopWatchingHandler(CDirectoryChangeHandler* /*handler*/)
{
    return false;
}

bool CDirectoryChangeWatcher::UnwatchAllDirectories()
{
    return false;
}

bool CDirectoryChangeWatcher::IsWatching(const std::string& /*folder*/) const
{
    return false;
}
