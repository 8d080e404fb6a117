// The media fields of a file (container and stream descriptions, length, size,
// music tags, camera data, creation time) as one fields block, gathered from the
// picture itself or from the companion programs tagpeek and vidsonde. The
// registration job, the property sheet and the script bridge read them; every
// reader maps element names through the one fixed list of media columns.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

class CXmlDoc;
class ProcessSlot;

// The movie columns a fields block may set, and no others: element names outside
// this list are never used as column names.
inline constexpr std::array<std::string_view, 16> kMediaColumns = {
    "title",     "artist", "album", "grouping", "create_time", "writer",       "genre",      "track",
    "comment1", "container", "video", "audio",  "extra",       "movie_length", "movie_size", "camera"};

// One column of the fixed list and the value a block gives it (valid UTF-8).
struct MediaField {
    std::string_view column;  // one of kMediaColumns
    std::string value;
};

// The column of the fixed list named exactly `name`; empty when there is none.
std::string_view FindMediaColumn(std::string_view name);

// Reads the children of the first `fields` element of a block in document order
// and appends them to `fields`: a name outside the fixed list is skipped with a
// warning naming it and `path`; a name already in `fields` is skipped (the first
// counts); a value that is not UTF-8 is decoded as code page 932, and dropped with
// a warning when that fails too. False when the block has no `fields` element.
bool ReadMediaFields(const CXmlDoc& block, const std::string& path, std::vector<MediaField>& fields);

// Fills `out` with the fields block of the file at `path`: for a "jpg" picture
// (extension in any case) camera, video, create_time and movie_size from its EXIF
// block, header and file status; for every other file the block of vidsonde,
// after that of tagpeek for "mp3", "m4a" and "aac". Each program runs at most
// `timeoutSeconds`, with its pid in `slot` when given; a program that fails adds
// nothing and is logged. False, with `out` untouched and nothing run, when the
// path is not a regular file.
bool GetMediaFields(ProcessSlot* slot, CXmlDoc& out, int timeoutSeconds, const std::string& path);
