// The file name of a movie's thumbnail sheet. Every caller builds it here: the
// movie object, the thumbnail check and rendering job, and the sheet tools.
#pragma once

#include "library/document/QuazelDoc.h"

#include <string>
#include <string_view>

// Whether `hash` can name a sheet: eight hexadecimal digits, as the content
// hash is written. Anything else in a row's hash column is no sheet key.
bool IsSheetKey(std::string_view hash);

// "<thumb folder>/<w>x<h>x<c>x<r>/<name>.#<hash>.jpg". `name` is the movie's
// file title as it is on disk (its case kept); each size of 0 takes the
// value of `settings`. "" when the movie has no sheet name (see
// MakeThumbnailFileName): no sheet is made, shown, moved or deleted then.
// The worker's jobs pass their copy of the settings, so they never read the
// document's members while the user-interface thread rewrites them.
std::string MakeThumbnailPath(const CQuazelDoc::JobSettings& settings, std::string_view name,
                              std::string_view hash, int width = 0, int height = 0, int columns = 0,
                              int rows = 0);
// The same with the document's current values; for the user-interface thread.
std::string MakeThumbnailPath(const CQuazelDoc& doc, std::string_view name, std::string_view hash,
                              int width = 0, int height = 0, int columns = 0, int rows = 0);

// "<name>.#<hash>.jpg": the sheet's file name in any size folder; "" unless
// `hash` is a sheet key and the whole is one name (a row's text never adds a
// folder to the path).
std::string MakeThumbnailFileName(std::string_view name, std::string_view hash);

// Moves the sheet named `oldName` to `newName` in every size folder of
// `thumbFolder` (links are passed by), never over a file; a sheet that is not
// there or cannot be moved stays as it is. Does nothing when either name is "".
void RenameSheetInSizeFolders(const std::string& thumbFolder, const std::string& oldName, const std::string& newName);
