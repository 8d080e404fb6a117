// Fonts of a movie (DefineFont, DefineFont2, DefineFont3, with the codes of
// DefineFontInfo and DefineFontInfo2): glyph outlines on the font's EM
// square (1024 units, 20480 for DefineFont3), the character each glyph
// shows, advances and the font's name. Static text draws the glyphs; edit
// text draws them by character, or a device font of the font's name.
#pragma once

#include "plugins/swf/SwfShape.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

struct SwfFont {
    std::string name;  // UTF-8; a device font's family
    bool bold = false;
    bool italic = false;
    double emSquare = 1024;
    std::vector<SwfPath> glyphs;  // on the EM square, y down, baseline at 0
    std::vector<uint16_t> codes;  // the character of each glyph, in Unicode
    std::vector<int16_t> advances;  // per glyph, on the EM square; empty: none stored
    double ascent = 0, descent = 0, leading = 0;  // on the EM square; 0: none stored

    // Whether any glyph has an outline; a font without is a device font,
    // drawn by its name.
    bool HasOutlines() const;
    // The glyph that shows `code`; nothing when the font has none.
    std::optional<uint32_t> GlyphOf(uint32_t code) const;
    // Rebuilds the character lookup after the codes changed.
    void IndexCodes();

private:
    std::unordered_map<uint32_t, uint32_t> m_byCode;
};

// The font of a DefineFont (`version` 1), DefineFont2 (2) or DefineFont3 (3)
// tag body after its id; nothing when it is damaged or has more glyphs than
// `glyphBudget` holds, which it lowers, as glyph records lower `opBudget`.
std::optional<SwfFont> ParseSwfFont(SwfBytes body, int version, std::size_t& opBudget, std::size_t& glyphBudget);
// Adds what a DefineFontInfo (`second` false) or DefineFontInfo2 tag body,
// after the font id, says: the name, style and the codes of the glyphs.
void AddSwfFontInfo(SwfFont& font, SwfBytes body, bool second);
