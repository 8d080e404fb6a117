// The recently opened management files, newest first, kept in "Quazel.ini" under
// [Recent File List] as File1...FileN. The application object owns one; the
// document adds each file it opens or creates, start-up reads the first entry.
#pragma once

#include <string>
#include <vector>

class IniProfile;

class RecentFileList {
public:
    // The most entries a list may hold, whatever [Option] MRU says.
    static constexpr int kMaxSize = 30;

    // Reads File1...File<size> (size clamped to 0...kMaxSize; 0 keeps no list).
    RecentFileList(IniProfile& profile, int size);

    // Puts the path first (an equal entry, compared exactly, moves up; the
    // oldest drops off a full list) and writes the list when it changed.
    void Add(const std::string& path);
    // Takes the entry equal to the path (compared exactly) out of the list and
    // writes the list; false when there was none.
    bool Remove(const std::string& path);

    const std::vector<std::string>& Entries() const { return m_entries; }
    int Size() const { return m_size; }

    static constexpr const char* kSection = "Recent File List";

private:
    void Write();

    IniProfile& m_profile;
    int m_size;
    int m_storedKeys = 0;  // File1...File<m_storedKeys> may hold text in the file
    std::vector<std::string> m_entries;
};
