/*
 * Keeps the list in memory and writes all of it back to the profile after each change. The
 * constructor closes gaps between stored keys, and m_storedKeys remembers how far Write must go to
 * blank the leftovers.
 */
#include "library/document/RecentFileList.h"

#include "platform/IniProfile.h"

#include <algorithm>

namespace {

std::string EntryKey(int index)
{
    return "File" + std::to_string(index + 1);
}

} // namespace

RecentFileList::RecentFileList(IniProfile& profile, int size)
    : m_profile(profile), m_size(std::clamp(size, 0, kMaxSize))
{
    for (int i = 0; i < m_size; ++i) {
        std::string path = m_profile.GetProfileString(kSection, EntryKey(i), "");
        if (!path.empty()) {
            m_entries.push_back(std::move(path));
            // The last key with text, not the number of entries: File1 and File3 filled with File2
            // empty gives two entries but 3 here.
            m_storedKeys = i + 1;
        }
    }
}

void RecentFileList::Add(const std::string& path)
{
    if (m_size == 0 || path.empty())
        return;
    // Reopening the newest file changes nothing, so the profile is not written.
    if (!m_entries.empty() && m_entries.front() == path)
        return;
    std::erase(m_entries, path);
    m_entries.insert(m_entries.begin(), path);
    if (m_entries.size() > static_cast<size_t>(m_size))
        m_entries.resize(static_cast<size_t>(m_size));
    Write();
}

bool RecentFileList::Remove(const std::string& path)
{
    if (std::erase(m_entries, path) == 0)
        return false;
    Write();
    return true;
}

void RecentFileList::Write()
{
    // Keys past the list's end (left by gaps in the file) are emptied, so that
    // the next start reads back exactly this list.
    const int count = std::max(static_cast<int>(m_entries.size()), m_storedKeys);
    // With three stored keys and one entry left, File1 gets the entry and File2 and File3 become
    // empty.
    for (int i = 0; i < count; ++i) {
        const size_t index = static_cast<size_t>(i);
        m_profile.WriteProfileString(kSection, EntryKey(i), index < m_entries.size() ? m_entries[index] : "");
    }
    m_storedKeys = static_cast<int>(m_entries.size());
}
