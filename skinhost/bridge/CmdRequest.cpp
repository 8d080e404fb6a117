/*
 * Turns the text of a page's request into a command name and decoded parameters. The raw text is
 * cut at the separators first and each value is unescaped afterwards, so an escaped separator
 * stays inside its value: "addTag?mv=5&tag=a%26b" gives mv "5" and tag "a&b".
 */
#include "skinhost/bridge/CmdRequest.h"

#include "shared/TextConvert.h"

#include <array>
#include <utility>

namespace {

// Replaces every `from` by `to` in one pass, left to right. The texts are UTF-8
// and every pattern is ASCII, so a match can never start inside a character.
void ReplaceAll(std::string& text, std::string_view from, std::string_view to)
{
    std::string out;
    std::size_t pos = 0;
    for (;;) {
        // The search resumes behind each match and never looks at text already written to the
        // output.
        const std::size_t hit = text.find(from, pos);
        if (hit == std::string::npos)
            break;
        out.append(text, pos, hit - pos);
        out.append(to);
        pos = hit + from.size();
    }
    // Patterns are not empty, so a position still at 0 means nothing matched and the text can stay
    // as it is.
    if (pos == 0)
        return;
    out.append(text, pos, std::string::npos);
    text = std::move(out);
}

}  // namespace

CmdRequest ParseCmdRequest(std::string_view text)
{
    CmdRequest request;
    std::string_view rest = text;
    // Only the first question mark separates, so later ones belong to a value. Without one, the
    // whole text is read as parameters.
    const std::size_t mark = text.find('?');
    if (mark != std::string_view::npos) {
        request.name = std::string(text.substr(0, mark));
        rest = text.substr(mark + 1);
    }
    while (!rest.empty()) {
        const std::size_t amp = rest.find('&');
        const std::string_view piece = rest.substr(0, amp);
        rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
        if (piece.empty())
            continue;
        // The first equals sign splits: "where=a=1" gives the key "where" and the value "a=1". A
        // piece without one is stored under the empty key.
        const std::size_t eq = piece.find('=');
        std::string key;
        std::string_view value = piece;
        if (eq != std::string_view::npos) {
            // Only ASCII letters change case, so Japanese keys stay as they are.
            key = AsciiLower(TrimChars(piece.substr(0, eq)));
            value = piece.substr(eq + 1);
        }
        request.params.emplace(std::move(key), UnescapeCmdValue(value));
    }
    return request;
}

std::string UnescapeCmdValue(std::string_view value)
{
    // No replacement contains a percent sign or a hex digit, so decoded text cannot form a new
    // escape: "%2523" stays unchanged.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 15> kSteps = {{
        {"%23", "#"},
        {"%26", "&"},
        {"%3D", "="},
        {"%3d", "="},
        {"%20", " "},
        {"%5B", "["},
        {"%5b", "["},
        {"%5D", "]"},
        {"%5d", "]"},
        {"%7B", "{"},
        {"%7b", "{"},
        {"%7D", "}"},
        {"%7d", "}"},
        {"%D7", "\xC3\x97"},
        {"%d7", "\xC3\x97"},
    }};
    std::string text(value);
    if (text.find('%') == std::string::npos)
        return text;
    for (const auto& [from, to] : kSteps)
        ReplaceAll(text, from, to);
    return text;
}
