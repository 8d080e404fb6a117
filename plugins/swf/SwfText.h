// Text characters: static text (DefineText, DefineText2), runs of glyphs of
// one font, colour and height placed along a baseline, and edit text
// (DefineEditText), a field with its font, layout, border and initial text.
// Fonts are found when the tag is read, as they stand at that point.
#pragma once

#include "plugins/swf/SwfFont.h"
#include "plugins/swf/SwfRecords.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct SwfGlyphEntry {
    uint32_t index = 0;
    int32_t advance = 0;  // twips
};

struct SwfGlyphRun {
    const SwfFont* font = nullptr;  // null: the run draws nothing
    SwfRgba colour;
    int32_t x = 0, y = 0;  // twips: the first glyph's origin on the baseline
    uint16_t height = 0;   // twips: the EM square's size
    std::vector<SwfGlyphEntry> glyphs;
};

struct SwfText {
    SwfRect bounds;
    SwfMatrix matrix;
    std::vector<SwfGlyphRun> runs;
};

struct SwfEditText {
    SwfRect bounds;
    const SwfFont* font = nullptr;
    std::string fontClass;
    uint16_t height = 240;  // twips
    SwfRgba colour{0, 0, 0, 255};
    uint16_t maxLength = 0;  // 0: none
    uint8_t align = 0;       // 0 left, 1 right, 2 centre, 3 justify
    uint16_t leftMargin = 0, rightMargin = 0, indent = 0;
    int16_t leading = 0;
    bool wordWrap = false, multiline = false, password = false, border = false, html = false, useOutlines = false;
    std::string text;  // the initial text in UTF-8 (Shift-JIS in older movies, decoded)
};

class CSwfDictionary;

// The body of a DefineText (`version` 1) or DefineText2 (2) tag after its
// id; its fonts found in `dictionary` at `position`. Nothing when damaged.
// Runs and their glyphs lower `glyphBudget`.
std::optional<SwfText> ParseSwfText(SwfBytes body, int version, const CSwfDictionary& dictionary,
                                    uint32_t position, std::size_t& glyphBudget);
// The body of a DefineEditText tag after its id.
std::optional<SwfEditText> ParseSwfEditText(SwfBytes body, const CSwfDictionary& dictionary, uint32_t position);
