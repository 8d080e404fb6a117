// Reads the tags and the cover picture of a music file: MP4 items through TagLib,
// ID3 frames through libid3tag. tagpeek prints what it returns; its tests and its
// fuzz target call it in-process.
#pragma once

#include <optional>
#include <string>

// The nine texts tagpeek prints, in UTF-8 as the tag holds them (line breaks
// included: the fields block cleans them), and the first cover picture.
struct MusicTags {
    std::string title;
    std::string artist;
    std::string album;
    std::string grouping;
    std::string createTime;
    std::string writer;
    std::string genre;
    std::string track;
    std::string comment;
    std::string cover;  // the picture's bytes unchanged; empty when none or not asked for
};

// Tries the file as MP4 first, whatever its name, then as a file with ID3 tags.
// Nothing when the path names no regular file or neither reader can open it; a
// file that opens but holds no tag gives empty texts (and "0/0" for an MP4 track).
// The cover is read only when `wantCover` is set.
std::optional<MusicTags> ReadMusicTags(const std::string& path, bool wantCover);
