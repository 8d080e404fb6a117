/*
 * Turns a style text into name and value pairs: ParseStyleText cuts the text into pieces and
 * PropertyName normalises each name. Both consume a shrinking view of the caller's text and keep
 * no state between calls.
 */
#include "skinhost/html/StyleText.h"

#include "shared/TextConvert.h"

namespace {

std::string PropertyName(std::string_view name)
{
    std::string out;
    while (!name.empty()) {
        const std::size_t dash = name.find('-');
        const std::string_view part = name.substr(0, dash);
        // Without a dash the rest becomes empty, which ends the loop; npos + 1 would wrap to 0 and
        // read the same part forever.
        name = dash == std::string_view::npos ? std::string_view() : name.substr(dash + 1);
        if (part.empty())
            continue;
        if (!out.empty())
            out += '-';
        out += AsciiLower(part);
    }
    return out;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> ParseStyleText(std::string_view text)
{
    std::vector<std::pair<std::string, std::string>> out;
    while (!text.empty()) {
        const std::size_t semi = text.find(';');
        const std::string_view piece = text.substr(0, semi);
        text = semi == std::string_view::npos ? std::string_view() : text.substr(semi + 1);
        const std::size_t colon = piece.find(':');
        const std::string_view name = TrimChars(piece.substr(0, colon));
        if (colon == std::string_view::npos || name.empty())
            continue;
        std::string property = PropertyName(name);
        // A name of dashes alone, as in "--:1", passes the check above but normalises to nothing,
        // so it is dropped here.
        if (!property.empty())
            out.emplace_back(std::move(property), std::string(TrimChars(piece.substr(colon + 1))));
    }
    return out;
}
