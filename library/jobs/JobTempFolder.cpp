#include "library/jobs/JobTempFolder.h"

#include "shared/FileStatus.h"
#include "shared/FileUtil.h"

#include <sys/stat.h>

#include <cstdlib>

JobTempFolder::~JobTempFolder()
{
    if (!m_path.empty())
        RemoveFolderTree(m_path);
}

std::string JobTempFolder::Get(const std::string& parent)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Made again when someone removed it, or when the program folder changed.
    if (!m_path.empty() && (m_path.compare(0, parent.size() + 1, parent + "/") != 0 || !PathIsFolder(m_path))) {
        RemoveFolderTree(m_path);
        m_path.clear();
    }
    if (m_path.empty() && !parent.empty()) {
        std::string pattern = parent + "/jobs-XXXXXX";
        if (::mkdtemp(pattern.data()) != nullptr)
            m_path = std::move(pattern);
    }
    return m_path;
}
