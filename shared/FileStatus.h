// What a path names, asked of the file system. The names say whether a link is
// followed: "Path" looks at what the path leads to, as opening it would (stat);
// "Link" looks at the last name itself, so a link is seen as a link, even one
// whose target is missing (lstat). Callers choose by what they do next: reading
// or running a file follows links, taking or freeing a name does not.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>

// The status of what `path` leads to, links followed. Nothing when it cannot
// be read (errno tells why: ENOENT also for a link whose target is missing).
std::optional<struct stat> StatPath(const std::string& path);
// The status of the last name of `path` itself; a link is not followed.
// Nothing when it cannot be read (errno tells why).
std::optional<struct stat> StatLink(const std::string& path);

// Whether `path` leads to anything, links followed.
bool PathExists(const std::string& path);
// Whether the name is taken, by anything: a link counts even when its target
// is missing.
bool LinkExists(const std::string& path);
// Whether `path` leads to a folder, links followed.
bool PathIsFolder(const std::string& path);
// Whether `path` leads to a regular file, links followed.
bool PathIsFile(const std::string& path);
