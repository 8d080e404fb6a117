/*
 * Builds a sheet's path from a size folder and a file name, and renames a sheet across the size
 * folders. Both MakeThumbnailPath overloads end in the one that takes settings, so they share one
 * format. A refused file name travels on as an empty string, which RenameSheetInSizeFolders takes
 * as nothing to do.
 */
#include "library/search/ThumbnailPath.h"

#include "library/document/QuazelDoc.h"
#include "shared/FileStatus.h"
#include "shared/FileUtil.h"

#include <filesystem>

namespace {

constexpr std::size_t kSheetKeyDigits = 8;
constexpr int kSheetMoveSeconds = 1;

}  // namespace

bool IsSheetKey(std::string_view hash)
{
    return hash.size() == kSheetKeyDigits &&
           hash.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
}

std::string MakeThumbnailPath(const CQuazelDoc& doc, std::string_view name, std::string_view hash, int width,
                              int height, int columns, int rows)
{
    // Only the fields the other overload reads are copied; one it starts to read must be added
    // here.
    CQuazelDoc::JobSettings current;
    current.thumbWidth = doc.m_thumbWidth;
    current.thumbHeight = doc.m_thumbHeight;
    current.thumbColumns = doc.m_thumbColumns;
    current.thumbRows = doc.m_thumbRows;
    current.thumbFolder = doc.m_strThumbFolder;
    return MakeThumbnailPath(current, name, hash, width, height, columns, rows);
}

std::string MakeThumbnailPath(const CQuazelDoc::JobSettings& settings, std::string_view name,
                              std::string_view hash, int width, int height, int columns, int rows)
{
    // Each zero is replaced on its own: width 320 with settings of 160, 120, 3 and 2 gives
    // "320x120x3x2".
    if (width == 0)
        width = settings.thumbWidth;
    if (height == 0)
        height = settings.thumbHeight;
    if (columns == 0)
        columns = settings.thumbColumns;
    if (rows == 0)
        rows = settings.thumbRows;

    const std::string fileName = MakeThumbnailFileName(name, hash);
    if (fileName.empty())
        return {};
    std::string path = settings.thumbFolder;
    // A folder set by the user may end in "/"; the sheet path names it once.
    if (path.empty() || path.back() != '/')
        path += '/';
    path += std::to_string(width) + 'x' + std::to_string(height) + 'x' + std::to_string(columns) + 'x'
        + std::to_string(rows);
    path += '/';
    path += fileName;
    return path;
}

std::string MakeThumbnailFileName(std::string_view name, std::string_view hash)
{
    if (!IsSheetKey(hash))
        return {};
    std::string fileName(name);
    fileName.append(".#").append(hash).append(".jpg");
    // The joined name is tested, not the title alone: "a" and "0123abcd" are tested as
    // "a.#0123abcd.jpg".
    return IsPathComponent(fileName) ? fileName : std::string();
}

void RenameSheetInSizeFolders(const std::string& thumbFolder, const std::string& oldName, const std::string& newName)
{
    // An empty name would make the paths below point at the size folder itself.
    if (oldName.empty() || newName.empty() || oldName == newName || thumbFolder.empty())
        return;
    namespace fs = std::filesystem;
    std::error_code error;
    for (fs::directory_iterator it(thumbFolder, error), end; !error && it != end; it.increment(error)) {
        // A separate error code keeps one unreadable entry from ending the loop, which stops once
        // `error` is set. is_directory follows links, hence the extra is_symlink test.
        std::error_code typeError;
        if (!it->is_directory(typeError) || it->is_symlink(typeError))
            continue;
        const std::string folder = it->path().string();
        if (LinkExists(folder + "/" + oldName))
            MoveFileRetry(folder + "/" + oldName, folder + "/" + newName, kSheetMoveSeconds);
    }
}
