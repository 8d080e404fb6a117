// One copy or move of a registered file waiting in the document's queue; the
// main view's commands and the script bridge queue it, the worker carries it out.
#pragma once

#include <cstdint>
#include <string>

struct CopyMoveJob {
    std::string m_strFolder;     // destination folder
    int m_movieId = 0;
    bool m_bMove = false;        // move, else copy
    std::uint64_t m_serial = 0;  // given when queued: which item a job took
};
