/*
 * Converts between absolute paths and "file:" URLs, working on bytes, so a path in whatever
 * encoding survives the trip. The two functions share no state.
 */
#include "library/search/FileUrl.h"

#include "shared/TextConvert.h"

#include <cstddef>

namespace {

bool NeedsEncoding(unsigned char b)
{
    if (b < 0x20 || b >= 0x7F)
        return true;
    // "%" is in the set so that a file name holding "%41" goes out as "%2541" and does not come
    // back as "A".
    return std::string_view("%#? \"<>\\^`{}|").find(static_cast<char>(b)) != std::string_view::npos;
}

} // namespace

std::string PathToFileUrl(std::string_view path)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string url = "file://";
    url.reserve(url.size() + path.size() + path.size() / 2);
    for (char ch : path) {
        const auto b = static_cast<unsigned char>(ch);
        if (NeedsEncoding(b)) {
            url += '%';
            url += kHex[b >> 4];
            url += kHex[b & 0x0F];
        } else {
            url += ch;
        }
    }
    return url;
}

std::string FileUrlToPath(std::string_view url)
{
    constexpr std::string_view kScheme = "file:";
    if (AsciiLower(url.substr(0, kScheme.size())) != kScheme)
        return {};
    std::string_view rest = url.substr(kScheme.size());
    // Cut before decoding, so that an encoded "%23" stays part of the name.
    rest = rest.substr(0, rest.find_first_of("?#"));
    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        const std::size_t slash = rest.find('/');
        const std::string_view host = rest.substr(0, slash);
        if (!host.empty() && AsciiLower(host) != "localhost")
            return {};
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    }
    if (rest.empty() || rest.front() != '/')
        return {};

    std::string path;
    path.reserve(rest.size());
    for (std::size_t i = 0; i < rest.size(); ++i) {
        // A "%" without two hexadecimal digits after it is copied as it is: "100%" stays "100%".
        if (rest[i] == '%' && i + 2 < rest.size() && HexDigitValue(rest[i + 1]) >= 0 && HexDigitValue(rest[i + 2]) >= 0) {
            path += static_cast<char>(HexDigitValue(rest[i + 1]) * 16 + HexDigitValue(rest[i + 2]));
            i += 2;
        } else {
            path += rest[i];
        }
    }
    if (path.find('\0') != std::string::npos)
        return {};
    return path;
}
