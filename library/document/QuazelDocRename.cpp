// Renaming a movie with its file and sheets, deleting the open library with its
// folders, and the duplicate search command.
#include "library/document/QuazelDoc.h"

#include "library/db/CppSQLite3Exception.h"
#include "library/db/CppSQLite3Query.h"
#include "library/document/DialogService.h"
#include "library/document/IShellHost.h"
#include "library/document/LibraryTrust.h"
#include "library/document/QuazelApp.h"
#include "library/readings/RomajiTable.h"
#include "shared/FileStatus.h"
#include "shared/StreamOut.h"
#include "library/search/ThumbnailPath.h"
#include "platform/CommandIds.h"
#include "platform/DatabaseLock.h"
#include "platform/Messages.h"
#include "platform/PromptService.h"
#include "platform/ShellFile.h"
#include "shared/FileUtil.h"
#include "shared/PathParts.h"
#include "shared/TextConvert.h"

#include <string_view>

#include <sys/stat.h>

namespace {

constexpr int kMoveTimeoutSeconds = 1;

bool IsUsableName(std::string_view text)
{
    return IsValidFileName(text) && text.find('\0') == std::string_view::npos;
}

// The new file name of a renamed movie stays one name in the movie's folder.
bool IsUsableFileName(const std::string& name, const std::string& extension)
{
    PathParts parts;
    parts.SetName(name);
    parts.SetExtension(extension);
    return IsUsableName(name) && IsUsableName(extension) && IsPathComponent(parts.GetFileName());
}

// Deletes a folder of the library at once or into the trash. A folder the trash
// does not take stays where it is: the user asked for the trash, not for loss.
// "/", the home folder, the program folder and a folder holding one of them (the
// folder is a setting that may name any folder), and a folder outside the
// library's own that the user did not agree to, are kept and named in a message.
void DeleteLibraryFolder(const CQuazelDoc& doc, const std::string& folder, bool permanent)
{
    if (folder.empty() || !LinkExists(folder))
        return;
    const CLibraryTrust trust(doc.m_strLibraryPath, theApp().m_strAppDir);
    if (trust.IsProtected(folder) || !doc.IsFolderAllowed(folder)) {
        g_streamOut.Error("このフォルダは削除できません。%s", folder.c_str());
        PromptService::Current().Ask("次のフォルダは削除できないため、削除せずに残しました。\n" + folder, "",
                                     PromptIcon::Warning, PromptButtons::Ok);
        return;
    }
    const bool deleted = permanent ? RemoveFolderTree(folder) : ShellDeleteFile(folder);
    if (!deleted) {
        g_streamOut.Error("フォルダを削除できませんでした。%s", folder.c_str());
        PromptService::Current().Ask("削除に失敗しました", "", PromptIcon::Error, PromptButtons::Ok);
    }
}

} // namespace

bool CQuazelDoc::RenameMovie(int movieId, const std::string& name, const std::string& extension, bool moveFile)
{
    if (movieId <= 0 || !IsUsableFileName(name, extension))
        return false;
    CQuazelApp& app = theApp();
    std::string storedPath;
    std::string hash;
    {
        DatabaseLockGuard lock(app.m_dbLock);
        try {
            CppSQLite3Query query =
                app.m_db.ExecQuery("SELECT movie_path, hash FROM movie WHERE movie_id=" + std::to_string(movieId));
            if (query.Eof())
                return false;
            storedPath = query.GetStringField("movie_path");
            hash = query.GetStringField("hash");
        } catch (const CppSQLite3Exception& e) {
            g_streamOut.Error("%s", e.ErrorMessage().c_str());
            return false;
        }
    }
    // The stored form keeps a volume path in volume form; the file is moved on
    // its drive path.
    PathParts oldStored = PathParts::FromPath(storedPath);
    PathParts newStored = oldStored;
    newStored.SetName(name);
    newStored.SetExtension(extension);
    const std::string oldFile = app.DecodeVolumePath(storedPath);
    PathParts newFileParts = PathParts::FromPath(oldFile);
    newFileParts.SetName(name);
    newFileParts.SetExtension(extension);
    const std::string newFile = newFileParts.GetFullPath();

    // Never replaces a file: a target that exists fails the move.
    if (moveFile && !MoveFileRetry(oldFile, newFile, kMoveTimeoutSeconds))
        return false;

    const std::string kana = GetKanaReading(name);
    const std::string roma = KanaToRomaji(kana);
    bool written = false;
    {
        DatabaseLockGuard lock(app.m_dbLock);
        try {
            written = app.m_db.ExecDML("UPDATE movie SET movie_name='" + EscapeSqlQuotes(AsciiLower(name)) +
                                       "', movie_path='" + EscapeSqlQuotes(newStored.GetFullPath()) + "', kana='" +
                                       EscapeSqlQuotes(kana) + "', roma='" + EscapeSqlQuotes(roma) +
                                       "' WHERE movie_id=" + std::to_string(movieId)) > 0;
        } catch (const CppSQLite3Exception& e) {
            g_streamOut.Error("%s", e.ErrorMessage().c_str());
        }
    }
    if (!written) {
        // File and row must agree: the file goes back to the name the row holds.
        if (moveFile && !MoveFileRetry(newFile, oldFile, kMoveTimeoutSeconds))
            g_streamOut.Error("ファイル名を元に戻せませんでした。%s", newFile.c_str());
        return false;
    }

    // Sheets are named after the title as it is on disk, so a change of case
    // renames them too.
    if (oldStored.name != name)
        RenameSheetInSizeFolders(m_strThumbFolder, MakeThumbnailFileName(oldStored.name, hash),
                                 MakeThumbnailFileName(name, hash));
    return true;
}

void CQuazelDoc::OnDeleteManagementFile()
{
    // After a failed open the window may stay without a library: nothing to delete.
    if (m_strPathName.empty())
        return;
    LibraryDeleteChoice choice;
    if (!DialogService::Current().RunLibraryDelete(choice))
        return;
    CQuazelApp& app = theApp();
    if (choice.deleteThumbs)
        DeleteLibraryFolder(*this, m_strThumbFolder, choice.permanent);
    if (choice.deleteDownloads) {
        // The download folder is watched; its watch must not report its deletion.
        m_dirWatcher->UnwatchAllDirectories();
        DeleteLibraryFolder(*this, m_strDownloadFolder, choice.permanent);
    }
    // The file itself goes once the database is closed at exit.
    app.m_strDeleteFile = m_strPathName;
    app.m_nDeleteMode = choice.permanent ? 2 : 1;
    PromptService::Current().Ask("管理ファイルを削除しました。\nQuazelは終了されます。", "", PromptIcon::Information,
                                 PromptButtons::Ok);
    // Queued: a page's request may be running this command.
    if (IShellHost* host = app.GetShellHost(); host != nullptr && app.HasMainWindow())
        host->PostToMainWindow(WM_CLOSE, 0, 0);
}

void CQuazelDoc::OnFindDuplicates()
{
    static const std::string kDuplicates = "{::duplication}";
    IShellHost* host = theApp().GetShellHost();
    if (host == nullptr)
        return;
    host->SetFindText(kDuplicates);
    AddSearchHistory(kDuplicates);
    host->PostToMainWindow(WM_COMMAND, ID_SEARCH, 0);
}
