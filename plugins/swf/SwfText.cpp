/*
 * Reads the bodies of static text and edit text tags into structures ready for painting. Both
 * parsers take the fields in the order the body stores them, with flag bits telling which optional
 * ones are there, so a read moved or left out shifts what follows. A damaged body gives nothing
 * instead of a partly filled result.
 */
#include "plugins/swf/SwfText.h"

#include "plugins/swf/SwfBitReader.h"
#include "plugins/swf/SwfDictionary.h"
#include "plugins/swf/SwfTimeline.h"
#include "shared/TextConvert.h"

#include <algorithm>
#include <climits>

namespace {

// Null both when the id is not found and when its character is no font. The result points into the
// dictionary's entry, so it is valid only while that entry stays.
const SwfFont* FindFont(const CSwfDictionary& dictionary, uint16_t id, uint32_t position)
{
    const SwfCharacter* character = dictionary.Find(id, position);
    return character != nullptr ? std::get_if<SwfFont>(&character->def) : nullptr;
}

std::string ReadText(SwfByteReader& r)
{
    const SwfBytes rest = r.rest();
    std::size_t length = 0;
    while (length < rest.size() && rest[length] != 0)
        ++length;
    std::string text(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(length));
    r.skipText();
    return text;
}

}  // namespace

std::optional<SwfText> ParseSwfText(SwfBytes body, int version, const CSwfDictionary& dictionary,
                                    uint32_t position, std::size_t& glyphBudget)
{
    SwfByteReader r(body);
    SwfText text;
    text.bounds = ReadRect(r);
    text.matrix = ReadMatrix(r);
    const int glyphBits = r.u8();
    const int advanceBits = r.u8();
    if (!r.ok() || glyphBits > 32 || advanceBits > 32)
        return std::nullopt;
    SwfGlyphRun state;  // font, colour, position and height carry over from run to run
    for (;;) {
        const uint8_t flags = r.u8();
        if (!r.ok())
            return std::nullopt;
        if (flags == 0)
            break;
        if ((flags & 0x08) != 0)
            state.font = FindFont(dictionary, r.u16(), position);
        if ((flags & 0x04) != 0)
            state.colour = version >= 2 ? ReadRgba(r) : ReadRgb(r);
        if ((flags & 0x01) != 0)
            state.x = static_cast<int16_t>(r.u16());
        if ((flags & 0x02) != 0)
            state.y = static_cast<int16_t>(r.u16());
        // The height shares the font's flag but is stored after the offsets, so it cannot be read
        // together with the font id.
        if ((flags & 0x08) != 0)
            state.height = r.u16();
        const std::size_t count = r.u8();
        // A run costs a glyph of the budget besides its own.
        if (!r.ok() || count + 1 > glyphBudget)
            return std::nullopt;
        // 5 glyphs take 6 and an empty run takes 1, so a body made of empty runs uses up the
        // budget too.
        glyphBudget -= count + 1;
        // Copied before the loop moves state.x: this run keeps its own start, and a next run
        // without an x goes on where this one ends.
        SwfGlyphRun run = state;
        run.glyphs.resize(count);
        SwfBitReader bits(r.rest());
        for (SwfGlyphEntry& glyph : run.glyphs) {
            glyph.index = bits.ReadBits(glyphBits);
            glyph.advance = bits.ReadSignedBits(advanceBits);
            state.x = static_cast<int32_t>(std::clamp<int64_t>(int64_t{state.x} + glyph.advance, INT32_MIN, INT32_MAX));
        }
        const std::size_t used = bits.AlignBits();
        // Bits past the end read as zero, so this test is what tells real glyphs from absent data.
        if (bits.Overrun())
            return std::nullopt;
        r.skip(used);
        text.runs.push_back(std::move(run));
    }
    return text;
}

std::optional<SwfEditText> ParseSwfEditText(SwfBytes body, const CSwfDictionary& dictionary, uint32_t position)
{
    SwfByteReader r(body);
    SwfEditText field;
    field.bounds = ReadRect(r);
    const uint8_t flags1 = r.u8();
    const uint8_t flags2 = r.u8();
    field.wordWrap = (flags1 & 0x40) != 0;
    field.multiline = (flags1 & 0x20) != 0;
    field.password = (flags1 & 0x10) != 0;
    field.border = (flags2 & 0x08) != 0;
    field.html = (flags2 & 0x02) != 0;
    field.useOutlines = (flags2 & 0x01) != 0;
    if ((flags1 & 0x01) != 0)
        field.font = FindFont(dictionary, r.u16(), position);
    if ((flags2 & 0x80) != 0)
        field.fontClass = DecodeLegacyText(ReadText(r));
    // One height serves either way of naming the font; with neither, the default of 240 twips
    // stays.
    if ((flags1 & 0x01) != 0 || (flags2 & 0x80) != 0)
        field.height = r.u16();
    if ((flags1 & 0x04) != 0)
        field.colour = ReadRgba(r);
    if ((flags1 & 0x02) != 0)
        field.maxLength = r.u16();
    if ((flags2 & 0x20) != 0) {
        field.align = static_cast<uint8_t>(std::min(r.u8(), uint8_t{3}));
        field.leftMargin = r.u16();
        field.rightMargin = r.u16();
        field.indent = r.u16();
        field.leading = static_cast<int16_t>(r.u16());
    }
    // No flag announces the name, so it is read, though not kept, to reach the text after it.
    ReadText(r);  // the variable's name
    if ((flags1 & 0x80) != 0)
        field.text = DecodeLegacyText(ReadText(r));  // older movies: the system's code page
    if (!r.ok())
        return std::nullopt;
    return field;
}
