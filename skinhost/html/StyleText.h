// A style text such as "display:none; height:100%" split into the properties
// CHtmlViewEx::SetStyle sets on an element, one name and value per piece.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Pieces are split at ';' (empty ones skipped) and at their first ':'; name and
// value are trimmed, and a piece without a name is skipped. The name is split at
// '-' with empty parts dropped and written lower case as the CSS property name
// ("-ms-filter" gives "ms-filter", "FONT-SIZE" "font-size").
std::vector<std::pair<std::string, std::string>> ParseStyleText(std::string_view text);
