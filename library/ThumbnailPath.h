// The file name of a movie's thumbnail sheet. Every caller builds it here: the
// movie object, the thumbnail check and rendering job, and the sheet tools.
#pragma once

#include <string>
#include <string_view>

class CQuazelDoc;

// "<thumb folder>/<w>x<h>x<c>x<r>/<name>.#<hash>.jpg". `name` is the movie's
// file title as it is on disk (its case kept); each size of 0 takes the
// document's current value.
std::string MakeThumbnailPath(const CQuazelDoc& doc, std::string_view name, std::string_view hash,
                              int width = 0, int height = 0, int columns = 0, int rows = 0);

// "<name>.#<hash>.jpg": the sheet's file name in any size folder.
std::string MakeThumbnailFileName(std::string_view name, std::string_view hash);
