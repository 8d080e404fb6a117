// Owner of a folder opened for reading its entries (opendir, fdopendir):
// closes it on destruction.
#pragma once

#include <dirent.h>

#include <memory>

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;
