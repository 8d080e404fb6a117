/*
 * Turns a skin's config text of semicolon-separated name:value records into a SkinConfig.
 * ParseSkinConfig cuts and matches the records and leaves the numbers to ParseConfigInt, which
 * gives 0 for text without leading digits.
 */
#include "skinhost/html/SkinConfig.h"

#include "shared/TextConvert.h"

#include <climits>

int ParseConfigInt(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && IsAsciiBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Capped at each digit so that long input cannot overflow. The cap is one above INT_MAX so
        // that -2147483648 stays reachable, while a positive 2147483648 is cut to INT_MAX below.
        if (value > static_cast<long long>(INT_MAX) + 1)
            value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative)
        value = -value;
    if (value > INT_MAX)
        value = INT_MAX;
    return static_cast<int>(value);
}

SkinConfig ParseSkinConfig(std::string_view text)
{
    SkinConfig config;
    std::size_t pos = 0;
    // The last record needs no semicolon: for multi-select:1 end becomes 14, pos 15, and the loop
    // stops.
    while (pos <= text.size()) {
        std::size_t end = text.find(';', pos);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view record = text.substr(pos, end - pos);
        pos = end + 1;
        const std::size_t colon = record.find(':');
        if (record.empty() || colon == std::string_view::npos)
            continue;
        // Names match in any letter case, and a repeated name overwrites the earlier value. Only
        // the first colon splits, so later ones stay in the value.
        const std::string key = AsciiLower(std::string(TrimChars(record.substr(0, colon))));
        const std::string value = AsciiLower(std::string(TrimChars(record.substr(colon + 1))));
        if (key == "skin-version")
            config.version = ParseConfigInt(value);
        else if (key == "scroll-id")
            config.scrollId = value;
        else if (key == "thum-width")
            config.thumbWidth = ParseConfigInt(value);
        else if (key == "thum-height")
            config.thumbHeight = ParseConfigInt(value);
        else if (key == "thum-column")
            config.thumbColumns = ParseConfigInt(value);
        else if (key == "thum-row")
            config.thumbRows = ParseConfigInt(value);
        else if (key == "multi-select")
            config.multiSelect = ParseConfigInt(value) != 0;
        else if (key == "seamless-scroll")
            config.scrollMode = ParseConfigInt(value);
    }
    return config;
}
