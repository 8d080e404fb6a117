// The one table of the FORMAT.INI keys the analysers ask for, with the
// placeholders each key's writer fills, in the writer's order; and the
// CODECS.INI sections. Writers ask through it; the lint test reads it.
#pragma once

#include <span>
#include <string_view>

struct IniKey {
    std::string_view section;
    std::string_view key;
    // Placeholder names without their '#' signs.
    std::span<const std::string_view> placeholders;
};

std::span<const IniKey> FormatIniKeys();
// Null when the table has no such section and key (compared exactly).
const IniKey* FindFormatIniKey(std::string_view section, std::string_view key);

std::span<const std::string_view> CodecIniSections();
