/*
 * Carries out a pending request to delete the library file, closing the database first; the mode
 * picks a retried direct deletion or the shell's.
 */
#include "library/DeleteAtExit.h"

#include "library/QuazelApp.h"
#include "library/StreamOut.h"
#include "platform/ShellFile.h"
#include "shared/FileUtil.h"

bool DeleteLibraryAtExit(CQuazelApp& app)
{
    const std::string path = app.m_strDeleteFile;
    const int mode = app.m_nDeleteMode;
    // Cleared before acting, so a second call finds nothing to do and returns true.
    app.m_strDeleteFile.clear();
    app.m_nDeleteMode = 0;
    if (path.empty() || mode == 0)
        return true;
    app.CloseDatabase();
    const bool deleted = mode == 2 ? DeleteFileRetry(path) : ShellDeleteFile(path);
    if (!deleted)
        g_streamOut.Error("管理ファイルを削除できませんでした。%s", path.c_str());
    return deleted;
}
