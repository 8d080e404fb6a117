// Playing movies with outside programs. Until the players are wired up, a play
// request only says in the run log that it cannot be done yet.
#include "library/QuazelDoc.h"

#include "library/StreamOut.h"

bool CQuazelDoc::PlayWithProgram(int programIndex, int movieId, int startSeconds)
{
    if (movieId <= 0)
        return false;
    g_streamOut.Warning("再生はまだできません（ID %d、プログラム %d、%d 秒から）", movieId, programIndex, startSeconds);
    return false;
}

bool CQuazelDoc::PlayMovie(int movieId, const std::string& program, const std::string&, int startSeconds)
{
    if (movieId <= 0)
        return false;
    g_streamOut.Warning("再生はまだできません（ID %d、%s、%d 秒から）", movieId, program.c_str(), startSeconds);
    return false;
}
