// The settings a skin page gives in its "config" element ("key: value;" records),
// parsed without a browser. The main view applies them at every skin start; a
// setting the page does not name keeps what the view or document held.
#pragma once

#include <optional>
#include <string>
#include <string_view>

struct SkinConfig {
    int version = 0;                       // "skin-version": 0 when not given
    std::optional<std::string> scrollId;   // "scroll-id"
    std::optional<int> thumbWidth;         // "thum-width"
    std::optional<int> thumbHeight;        // "thum-height"
    std::optional<int> thumbColumns;       // "thum-column"
    std::optional<int> thumbRows;          // "thum-row"
    std::optional<bool> multiSelect;       // "multi-select": any integer but 0
    std::optional<int> scrollMode;         // "seamless-scroll"
};

// Records are split at ";" (empty ones skipped); key and value are the texts
// before and after the first ":", trimmed and with A-Z lowered (the value too).
// Records without ":" and unknown keys are ignored; a later record wins.
// Integers read like atoi: blanks, a sign, digits up to the first other
// character, 0 without digits; values beyond the int range are clamped.
SkinConfig ParseSkinConfig(std::string_view text);

// The integer rule above on its own.
int ParseConfigInt(std::string_view text);
