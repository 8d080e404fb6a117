/*
 * Decides whether removing a folder would take a protected one with it. GetProtectedFolders
 * collects the list, and WouldDeleteProtectedFolder compares the candidate with each entry, both
 * as written and with links resolved.
 */
#include "library/document/ProtectedFolders.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <pwd.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Absolute, with "." and ".." gone and no trailing separator.
fs::path Lexical(const std::string& path)
{
    std::error_code ec;
    fs::path full = fs::absolute(fs::path(path), ec);
    if (ec)
        full = fs::path(path);
    full = full.lexically_normal();
    // A path such as "/home/a/" has an empty last component after normalizing, which would break
    // the comparison by components. The root is left alone.
    if (!full.has_filename() && full != full.root_path())
        full = full.parent_path();
    return full;
}

// As Lexical, with every link that exists resolved.
fs::path Resolved(const std::string& path)
{
    std::error_code ec;
    fs::path resolved = fs::weakly_canonical(Lexical(path), ec);
    return ec ? Lexical(path) : Lexical(resolved.string());
}

// Whether `inner` is `outer` or lies inside it.
bool IsSameOrInside(const fs::path& outer, const fs::path& inner)
{
    // Whole components are compared, not characters, so "/home/a" does not contain "/home/ab".
    auto o = outer.begin();
    auto i = inner.begin();
    for (; o != outer.end(); ++o, ++i) {
        if (i == inner.end() || *o != *i)
            return false;
    }
    return true;
}

std::string HomeFolder()
{
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/')
        return home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr)
        return entry->pw_dir;
    return {};
}

}  // namespace

std::vector<std::string> GetProtectedFolders(const std::string& programFolder)
{
    std::vector<std::string> folders{"/"};
    if (std::string home = HomeFolder(); !home.empty())
        folders.push_back(std::move(home));
    if (!programFolder.empty())
        folders.push_back(programFolder);
    return folders;
}

bool WouldDeleteProtectedFolder(const std::string& folder, const std::vector<std::string>& kept)
{
    const fs::path asWritten = Lexical(folder);
    const fs::path resolved = Resolved(folder);
    for (const std::string& keep : kept) {
        for (const fs::path& target : {asWritten, resolved}) {
            // The folder to delete is the outer path: with "/home/a" kept, "/home" is refused but
            // "/home/a/x" is not.
            if (IsSameOrInside(target, Lexical(keep)) || IsSameOrInside(target, Resolved(keep)))
                return true;
        }
    }
    return false;
}
