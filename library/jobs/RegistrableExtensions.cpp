/*
 * Builds the list of file extensions accepted for registration and tests an extension against it.
 * A media type name picks a built-in comma list, additions are appended, and removals are applied
 * last. Pieces are trimmed and lower-cased as they enter, so the lookup only lower-cases its
 * argument and compares exactly.
 */
#include "library/jobs/RegistrableExtensions.h"

#include "shared/TextConvert.h"

#include <algorithm>

namespace {

// The trimmed, lower-cased, non-empty pieces of a comma list.
std::vector<std::string> SplitPieces(std::string_view list)
{
    std::vector<std::string> pieces;
    std::size_t start = 0;
    // For "avi," start reaches 4, the size, where substr still gives an empty piece, which is
    // dropped; start 5 then ends the loop.
    while (start <= list.size()) {
        std::size_t comma = list.find(',', start);
        if (comma == std::string_view::npos)
            comma = list.size();
        const std::string_view piece = TrimChars(list.substr(start, comma - start), " \t\r\n");
        if (!piece.empty())
            pieces.push_back(AsciiLower(piece));
        start = comma + 1;
    }
    return pieces;
}

}  // namespace

std::string GetMediaTypeExtensions(std::string_view category)
{
    static constexpr struct {
        std::string_view name;
        std::string_view extensions;
    } kCategories[] = {
        {"動画ファイル", "avi,wmv,mpg,rm,rmvb,flv,asf,mpeg,mkv,swf,ogm,mp4,mov,avs,divx,3gp,3g2,m4v"},
        {"音楽ファイル", "mp3,m4a,aac"},
        {"画像ファイル", "jpg,png,bmp"},
        {"書庫ファイル", "zip"},
    };
    for (const auto& c : kCategories) {
        if (c.name == category)
            return std::string(c.extensions);
    }
    return {};
}

std::vector<std::string> BuildExtensionList(const std::optional<std::string>& mediaType,
                                            const std::optional<std::string>& extAdd,
                                            const std::optional<std::string>& extDel)
{
    // An unset media type means the default one; a set but unknown name adds no built-in
    // extensions, leaving only those of `extAdd`.
    std::vector<std::string> list =
        SplitPieces(GetMediaTypeExtensions(mediaType ? std::string_view(*mediaType) : kDefaultMediaType));
    if (extAdd) {
        for (std::string& piece : SplitPieces(*extAdd))
            list.push_back(std::move(piece));
    }
    if (extDel) {
        // Every entry goes, so an extension both built in and added is gone too.
        for (const std::string& piece : SplitPieces(*extDel))
            std::erase(list, piece);
    }
    return list;
}

bool IsRegistrableExtension(const std::vector<std::string>& list, std::string_view extension)
{
    if (extension.empty())
        return false;
    // The dot must already be gone: ".JPG" becomes ".jpg", which does not equal "jpg".
    const std::string lower = AsciiLower(extension);
    return std::find(list.begin(), list.end(), lower) != list.end();
}
