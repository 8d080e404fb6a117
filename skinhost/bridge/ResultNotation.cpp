/*
 * Assembles command answers as script literals; finished records can be passed to the list builder
 * as items.
 */
#include "skinhost/bridge/ResultNotation.h"

#include "library/search/ScriptEscape.h"

std::string QuoteResultText(std::string_view text)
{
    return "'" + EscapeJsString(text) + "'";
}

std::string MakeResultRecord(const std::vector<std::pair<std::string, std::string>>& fields)
{
    std::string out = "{";
    // Only values are escaped, so keys must be plain names without quotes or backslashes.
    for (const auto& [key, value] : fields)
        out += "'" + key + "':" + QuoteResultText(value) + ",";
    if (!fields.empty())
        out.pop_back();
    return out + "}";
}

std::string MakeResultList(const std::vector<std::string>& items)
{
    std::string out = "[";
    for (const std::string& item : items)
        out += item + ",";
    // Without this check an empty list would lose its opening bracket.
    if (!items.empty())
        out.pop_back();
    return out + "]";
}
