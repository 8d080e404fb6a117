// One file or folder waiting in the document's registration queue; the watched
// folders, dropped files and the watcher's notices queue them, the worker takes them.
#pragma once

#include <cstdint>
#include <string>

struct RegisterJob {
    std::string m_strPath;       // a file or a folder
    bool m_bSubfolders = false;  // a folder is scanned with its subfolders
    std::uint64_t m_serial = 0;  // given when queued: which item a job took
};
