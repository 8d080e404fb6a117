// The in-memory summary of one movie that commands work on once the user picked
// it: id, score, path, tags and hash. Filled by CQuazelDoc::GetMovieInfo; the
// views and the command interpreter own the copies they make.
#pragma once

#include "shared/PathParts.h"

#include <string>

struct MovieInfo {
    int m_movieId = 0;     // 0 when nothing was loaded
    int m_score = 0;
    PathParts m_path;      // the stored path as a path on disk, split
    std::string m_strTag;  // as stored: each tag framed by CR LF
    std::string m_strHash;
};
