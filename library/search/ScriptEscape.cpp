#include "library/search/ScriptEscape.h"

#include <cstddef>

// Both escapes look at ASCII bytes only; in UTF-8 no byte of a multibyte
// character is ASCII, so walking byte by byte never splits a character.

std::string EscapeJsString(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 8 + 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\'': out += "\\'"; break;
        case '"': out += "\\\""; break;
        case '\n': out += "\\n"; break;
        case '\r':
            if (i + 1 < text.size() && text[i + 1] == '\n') {
                out += "\\n";
                ++i;
            } else {
                // A lone CR would end the literal as surely as a LF does.
                out += "\\r";
            }
            break;
        default: out += c; break;
        }
    }
    return out;
}

std::string EscapeHtml(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 4 + 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case ' ': out += "&nbsp;"; break;
        case '\r':
            if (i + 1 < text.size() && text[i + 1] == '\n') {
                out += "<br>";
                ++i;
            } else {
                out += c;
            }
            break;
        default: out += c; break;
        }
    }
    return out;
}

std::string EscapeHtmlAttribute(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 4 + 2);
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c; break;
        }
    }
    return out;
}
