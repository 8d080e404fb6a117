/*
 * Builds a sheet path from the thumb folder, a folder named after the four sizes, and the file
 * name. Since the sizes are part of the path, sheets of one movie in different layouts do not
 * overwrite each other.
 */
#include "library/ThumbnailPath.h"

#include "library/QuazelDoc.h"

std::string MakeThumbnailPath(const CQuazelDoc& doc, std::string_view name, std::string_view hash, int width,
                              int height, int columns, int rows)
{
    if (width == 0)
        width = doc.m_thumbWidth;
    if (height == 0)
        height = doc.m_thumbHeight;
    if (columns == 0)
        columns = doc.m_thumbColumns;
    if (rows == 0)
        rows = doc.m_thumbRows;

    std::string path = doc.m_strThumbFolder;
    // A folder set by the user may end in "/"; the sheet path names it once.
    if (path.empty() || path.back() != '/')
        path += '/';
    // Sizes 160, 120, 4 and 5 give the folder "160x120x4x5".
    path += std::to_string(width) + 'x' + std::to_string(height) + 'x' + std::to_string(columns) + 'x'
        + std::to_string(rows);
    path += '/';
    path += MakeThumbnailFileName(name, hash);
    return path;
}

std::string MakeThumbnailFileName(std::string_view name, std::string_view hash)
{
    std::string fileName(name);
    // The name "a.avi" and hash "12ab" give "a.avi.#12ab.jpg".
    fileName.append(".#").append(hash).append(".jpg");
    return fileName;
}
