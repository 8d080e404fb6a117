// The escapes for texts the program places into page script: EscapeJsString for
// a single-quoted script literal and EscapeHtml for text shown as HTML. The one
// implementation the movie object, the script results and the page events use.
#pragma once

#include <string>
#include <string_view>

// Made safe for a single-quoted script literal: "\" -> "\\", "'" -> "\'",
// '"' -> '\"', CR LF and a lone LF -> "\n", a lone CR -> "\r". Nothing can end
// the literal early, so a value always reads back unchanged.
std::string EscapeJsString(std::string_view text);

// Made safe as HTML text: "&", "<", ">" and '"' as entities, the blank as
// "&nbsp;", each CR LF as "<br>". Apply EscapeJsString after it where both apply.
std::string EscapeHtml(std::string_view text);

// Made safe as an HTML attribute value or text that must read back exactly:
// "&", "<", ">" and '"' as entities, nothing else changed.
std::string EscapeHtmlAttribute(std::string_view text);
