/*
 * Answers each question with one stat or lstat call; a failure of any kind, not only a missing
 * name, gives false or an empty result.
 */
#include "shared/FileStatus.h"

std::optional<struct stat> StatPath(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return st;
}

std::optional<struct stat> StatLink(const std::string& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return std::nullopt;
    return st;
}

bool PathExists(const std::string& path)
{
    return StatPath(path).has_value();
}

bool LinkExists(const std::string& path)
{
    return StatLink(path).has_value();
}

bool PathIsFolder(const std::string& path)
{
    const std::optional<struct stat> st = StatPath(path);
    // The optional is tested first, so a failed stat gives false before st_mode is read.
    return st && S_ISDIR(st->st_mode);
}

bool PathIsFile(const std::string& path)
{
    const std::optional<struct stat> st = StatPath(path);
    return st && S_ISREG(st->st_mode);
}
