/*
 * Gives one process a private folder to work in and clears away those of processes that have
 * ended. An flock on the folder itself tells the two apart: the owner holds it through an open
 * descriptor, and the kernel drops it when the process dies, however it dies. Get makes and locks
 * the folder on demand, and the cleanup removes only folders whose lock it can take itself.
 */
#include "library/jobs/JobTempFolder.h"

#include "shared/DirHandle.h"
#include "shared/FileStatus.h"
#include "shared/FileUtil.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view kFolderPrefix = "jobs-";
// A folder is made under this name and named as a job folder once it is
// locked, so that no other program's cleanup ever sees it unlocked.
constexpr std::string_view kNewPrefix = "new-jobs-";

UniqueFd OpenFolder(const std::string& path)
{
    // Close-on-exec matters for the lock: a child that inherited the descriptor would keep the
    // folder locked after its owner had gone.
    return UniqueFd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

}  // namespace

JobTempFolder::~JobTempFolder()
{
    Release();
}

void JobTempFolder::Release()
{
    if (!m_path.empty())
        RemoveFolderTree(m_path);
    // The lock goes last, so the folder is still marked as owned while its contents are being
    // removed.
    m_path.clear();
    m_ownerLock = UniqueFd();
}

std::string JobTempFolder::Get(const std::string& parent)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Made again when someone removed it, or when the program folder changed.
    if (!m_path.empty() && (m_path.compare(0, parent.size() + 1, parent + "/") != 0 || !PathIsFolder(m_path)))
        Release();
    if (m_path.empty() && !parent.empty()) {
        std::string made = parent + "/" + std::string(kNewPrefix) + "XXXXXX";
        if (::mkdtemp(made.data()) != nullptr) {
            // The random ending is carried over: with parent "/t", "/t/new-jobs-Ab3xYz" becomes
            // "/t/jobs-Ab3xYz".
            const std::string named =
                parent + "/" + std::string(kFolderPrefix) + made.substr(parent.size() + 1 + kNewPrefix.size());
            UniqueFd folder = OpenFolder(made);
            if (folder && ::flock(folder.get(), LOCK_EX) == 0 && ::rename(made.c_str(), named.c_str()) == 0) {
                m_path = named;
                m_ownerLock = std::move(folder);
            } else {
                ::rmdir(made.c_str());
            }
        }
    }
    return m_path;
}

void JobTempFolder::RemoveLeftFolders(const std::string& parent)
{
    // The names are gathered first, so that no folder is removed while the directory is still
    // being read.
    std::vector<std::string> names;
    {
        const DirHandle dir(::opendir(parent.c_str()));
        if (!dir)
            return;
        while (const dirent* entry = ::readdir(dir.get())) {
            const std::string_view name = entry->d_name;
            if (name.starts_with(kFolderPrefix))
                names.emplace_back(name);
        }
    }
    for (const std::string& name : names) {
        const std::string path = parent + "/" + name;
        // A lock belongs to one opening of the folder, so this process's own job folder, opened a
        // second time here, is refused and stays too.
        const UniqueFd folder = OpenFolder(path);
        // Locked: its owner still runs.
        if (!folder || ::flock(folder.get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        RemoveFolderTree(path);
    }
}
