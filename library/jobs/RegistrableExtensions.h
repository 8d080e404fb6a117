// Which files a library registers, by extension: the built-in lists of the four
// media categories and the list a library's settings make of them. The document
// builds its list when a library opens; the registration job and the settings
// dialog ask here.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The category a library without a mediaType setting has.
inline constexpr std::string_view kDefaultMediaType = "動画ファイル";

// The comma-separated built-in extensions of a category ("動画ファイル",
// "音楽ファイル", "画像ファイル", "書庫ファイル"); empty for any other name.
std::string GetMediaTypeExtensions(std::string_view category);

// The registrable extensions from the settings mediaType, extAdd and extDel (each
// absent when the library has no such row): the category's list, then the added
// pieces, less every entry equal to a deleted piece. Pieces are trimmed and
// lower-cased; empty ones are skipped.
std::vector<std::string> BuildExtensionList(const std::optional<std::string>& mediaType,
                                            const std::optional<std::string>& extAdd,
                                            const std::optional<std::string>& extDel);

// Whether a file with this extension (as written on disk, without the dot) is
// registrable: its lower-case form equals an entry of the list.
bool IsRegistrableExtension(const std::vector<std::string>& list, std::string_view extension);
