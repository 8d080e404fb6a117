/*
 * Makes a uniquely named folder, hands out paths inside it and deletes the whole tree at the end.
 * The free functions read, write and list files at any path.
 */
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

TempDir::TempDir()
{
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset, giving "/tmp/qztest-XXXXXX".
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/qztest-XXXXXX";
    // mkdtemp replaces the X's in place, so it needs a writable buffer ending in a null.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) == nullptr)
        ADD_FAILURE() << "cannot create a temporary folder";
    m_path = buffer.data();
}

TempDir::~TempDir()
{
    // With an error code the removal reports failure without throwing from a destructor.
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

std::string TempDir::file(const std::string& name) const
{
    return m_path + "/" + name;
}

std::string TempDir::write(const std::string& name, const std::string& content) const
{
    const std::string path = file(name);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    out << content;
    return path;
}

std::string ReadFileForTest(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::set<std::string> FolderEntries(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

void WriteFileForTest(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    // Flushing first brings out write errors that buffering would otherwise hide from this check.
    if (!out.flush())
        ADD_FAILURE() << "cannot write " << path;
}
