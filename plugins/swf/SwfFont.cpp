#include "plugins/swf/SwfFont.h"

#include "shared/TextConvert.h"

#include <algorithm>

namespace {

// A glyph: SHAPE records that fill with the one style a font has.
SwfPath ParseGlyph(SwfBytes shape, std::size_t& opBudget)
{
    SwfShapeRecords records;
    SwfStyleSet& styles = records.styleSets.emplace_back();
    styles.fills.resize(1);
    if (!ReadSwfShapeRecords(shape, 1, false, opBudget, records))
        return {};
    SwfShape built = BuildSwfShape(records, {});
    SwfPath path;
    for (const auto& layer : built.layers) {
        for (const auto& [index, part] : layer.fillPaths)
            path.insert(path.end(), part.begin(), part.end());
    }
    return path;
}

// Glyphs stored at `offsets` within `table`; each runs to the next offset
// (the last to `end`). A glyph whose offsets are out of order is empty.
std::vector<SwfPath> ParseGlyphs(SwfBytes table, const std::vector<uint32_t>& offsets, std::size_t end,
                                 std::size_t& opBudget)
{
    std::vector<SwfPath> glyphs(offsets.size());
    end = std::min(end, table.size());
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        const std::size_t from = offsets[i];
        const std::size_t to = i + 1 < offsets.size() ? std::min<std::size_t>(offsets[i + 1], end) : end;
        if (from < to && to <= table.size())
            glyphs[i] = ParseGlyph(table.subspan(from, to - from), opBudget);
    }
    return glyphs;
}

std::string ReadName(SwfByteReader& r)
{
    const std::size_t length = r.u8();
    const SwfBytes name = r.take(length);
    std::string text(name.begin(), name.end());
    // Some writers count the terminating zero.
    while (!text.empty() && text.back() == '\0')
        text.pop_back();
    // Older movies name fonts in the system's code page.
    return DecodeLegacyText(text);
}

// Codes stored in Shift-JIS (one byte, or two in one code) as Unicode.
void CodesFromShiftJis(std::vector<uint16_t>& codes)
{
    for (uint16_t& code : codes) {
        std::string bytes;
        if (code > 0xFF)
            bytes += static_cast<char>(code >> 8);
        bytes += static_cast<char>(code & 0xFF);
        const std::string utf8 = DecodeCp932(bytes);
        std::size_t at = 0;
        const char32_t c = utf8.empty() ? 0 : NextUtf8Char(utf8, at);
        code = c <= 0xFFFF ? static_cast<uint16_t>(c) : 0;
    }
}

}  // namespace

bool SwfFont::HasOutlines() const
{
    return std::any_of(glyphs.begin(), glyphs.end(), [](const SwfPath& glyph) { return !glyph.empty(); });
}

std::optional<uint32_t> SwfFont::GlyphOf(uint32_t code) const
{
    const auto it = m_byCode.find(code);
    if (it == m_byCode.end())
        return std::nullopt;
    return it->second;
}

void SwfFont::IndexCodes()
{
    m_byCode.clear();
    for (uint32_t i = 0; i < codes.size(); ++i)
        m_byCode.emplace(codes[i], i);  // the first glyph of a code wins
}

std::optional<SwfFont> ParseSwfFont(SwfBytes body, int version, std::size_t& opBudget, std::size_t& glyphBudget)
{
    SwfByteReader r(body);
    SwfFont font;
    if (version == 1) {
        // An offset table whose first entry tells its own size.
        const SwfBytes table = r.rest();
        const uint32_t first = r.u16();
        if (!r.ok() || first % 2 != 0 || first > table.size() || first / 2 > glyphBudget)
            return std::nullopt;
        glyphBudget -= first / 2;
        std::vector<uint32_t> offsets{first};
        for (uint32_t i = 1; i < first / 2; ++i)
            offsets.push_back(r.u16());
        if (!r.ok())
            return std::nullopt;
        font.glyphs = ParseGlyphs(table, offsets, table.size(), opBudget);
        return font;
    }
    const uint8_t flags = r.u8();
    r.u8();  // language
    font.name = ReadName(r);
    const uint32_t count = r.u16();
    const bool wideOffsets = (flags & 0x08) != 0;
    const bool wideCodes = (flags & 0x04) != 0;
    font.italic = (flags & 0x02) != 0;
    font.bold = (flags & 0x01) != 0;
    font.emSquare = version == 3 ? 20480 : 1024;
    const SwfBytes table = r.rest();
    // Each glyph has an offset of 2 or 4 bytes: a count beyond what is left is damage.
    if (!r.ok() || count * (wideOffsets ? 4u : 2u) > table.size() || count > glyphBudget)
        return std::nullopt;
    glyphBudget -= count;
    std::vector<uint32_t> offsets(count);
    for (auto& offset : offsets)
        offset = wideOffsets ? r.u32() : r.u16();
    const uint32_t codeTable = count > 0 || r.remaining() > 0 ? (wideOffsets ? r.u32() : r.u16()) : 0;
    if (!r.ok())
        return count == 0 ? std::optional<SwfFont>(font) : std::nullopt;  // a device font may end here
    font.glyphs = ParseGlyphs(table, offsets, codeTable, opBudget);
    if (codeTable > table.size())
        return font;
    SwfByteReader codes(table.subspan(codeTable));
    font.codes.resize(count);
    for (auto& code : font.codes)
        code = wideCodes ? codes.u16() : codes.u8();
    if ((flags & 0x40) != 0)
        CodesFromShiftJis(font.codes);
    if ((flags & 0x80) != 0) {
        font.ascent = codes.u16();
        font.descent = codes.u16();
        font.leading = static_cast<int16_t>(codes.u16());
        font.advances.resize(count);
        for (auto& advance : font.advances)
            advance = static_cast<int16_t>(codes.u16());
        if (!codes.ok()) {
            font.advances.clear();
            font.ascent = font.descent = font.leading = 0;
        }
        // Glyph bounds and kerning are not used.
    }
    font.IndexCodes();
    return font;
}

void AddSwfFontInfo(SwfFont& font, SwfBytes body, bool second)
{
    SwfByteReader r(body);
    std::string name = ReadName(r);
    const uint8_t flags = r.u8();
    if (second)
        r.u8();  // language
    if (!r.ok())
        return;
    font.name = std::move(name);
    font.italic = (flags & 0x04) != 0;
    font.bold = (flags & 0x02) != 0;
    const bool wide = second || (flags & 0x01) != 0;
    font.codes.assign(font.glyphs.size(), 0);
    for (auto& code : font.codes)
        code = wide ? r.u16() : r.u8();
    if (!second && (flags & 0x10) != 0)
        CodesFromShiftJis(font.codes);
    font.IndexCodes();
}
