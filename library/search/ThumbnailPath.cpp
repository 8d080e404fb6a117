#include "library/search/ThumbnailPath.h"

#include "library/document/QuazelDoc.h"

std::string MakeThumbnailPath(const CQuazelDoc& doc, std::string_view name, std::string_view hash, int width,
                              int height, int columns, int rows)
{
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
    if (width == 0)
        width = settings.thumbWidth;
    if (height == 0)
        height = settings.thumbHeight;
    if (columns == 0)
        columns = settings.thumbColumns;
    if (rows == 0)
        rows = settings.thumbRows;

    std::string path = settings.thumbFolder;
    // A folder set by the user may end in "/"; the sheet path names it once.
    if (path.empty() || path.back() != '/')
        path += '/';
    path += std::to_string(width) + 'x' + std::to_string(height) + 'x' + std::to_string(columns) + 'x'
        + std::to_string(rows);
    path += '/';
    path += MakeThumbnailFileName(name, hash);
    return path;
}

std::string MakeThumbnailFileName(std::string_view name, std::string_view hash)
{
    std::string fileName(name);
    fileName.append(".#").append(hash).append(".jpg");
    return fileName;
}
