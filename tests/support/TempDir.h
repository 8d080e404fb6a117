// A fresh folder under the system's temporary folder, removed with everything in
// it when the object goes out of scope. Tests create their fixtures inside it.
#pragma once

#include <set>
#include <string>

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The folder, without a trailing "/".
    const std::string& path() const { return m_path; }
    // path() + "/" + name.
    std::string file(const std::string& name) const;
    // Writes `content` to `name` inside the folder and returns the full path.
    std::string write(const std::string& name, const std::string& content) const;

private:
    std::string m_path;
};

// The whole content of a file; empty when it cannot be read.
std::string ReadFileForTest(const std::string& path);
// Writes `bytes` as the whole content of a file; a failure fails the test.
void WriteFileForTest(const std::string& path, const std::string& bytes);

// The names in a folder: shows leftovers such as backups or temporary copies.
std::set<std::string> FolderEntries(const std::string& folder);
