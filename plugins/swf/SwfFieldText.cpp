/*
 * Turns a field's text into paragraphs that carry Pango markup and the same text plain.
 * SplitFieldText handles plain text itself and hands HTML to an HtmlConverter, which scans once
 * from start to end and sends each piece to a tag, entity or text handler. All text reaches a
 * paragraph through AppendChar, so the markup stays escaped and in step with the plain text.
 * Formatting tags still open at a paragraph's end are closed there and opened again when the next
 * one gets its first text.
 */
#include "plugins/swf/SwfFieldText.h"

#include "shared/TextConvert.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

// Nested open tags are bounded: deeper ones are dropped with their closing tags.
constexpr std::size_t kMaxOpenTags = 32;

std::string Lower(std::string text)
{
    // The cast matters because std::tolower is undefined for negative values, which bytes above
    // 0x7F can be in a signed char.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

void AppendUtf8(std::string& out, uint32_t code)
{
    // Zero, surrogates and codes past the Unicode range cannot stand in the output, so they become
    // the replacement character.
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        code = 0xFFFD;
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        // 0xE9 gives 0xC3 0xA9: the upper bits 3 go into the lead byte, the low six bits 0x29 into
        // the next.
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// One character of plain text into markup and plain text.
void AppendChar(SwfFieldParagraph& p, const std::string& utf8)
{
    p.plain += utf8;
    if (utf8 == "&")
        p.markup += "&amp;";
    else if (utf8 == "<")
        p.markup += "&lt;";
    else if (utf8 == ">")
        p.markup += "&gt;";
    else
        p.markup += utf8;
}

// The character at `at` as UTF-8 (a broken sequence as U+FFFD); `at` moves past it.
std::string NextChar(const std::string& text, std::size_t& at)
{
    std::string c;
    AppendUtf8(c, NextUtf8Char(text, at));
    return c;
}

// Case does not matter; an unknown value gives `fallback`.
int AlignOf(const std::string& value, int fallback)
{
    const std::string v = Lower(value);
    if (v == "left")
        return 0;
    if (v == "right")
        return 1;
    if (v == "center")
        return 2;
    if (v == "justify")
        return 3;
    return fallback;
}

// One parsed tag: names are in lower case, values as written, and attributes keep their order,
// repeated ones included.
struct Tag {
    std::string name;
    bool closing = false;
    std::vector<std::pair<std::string, std::string>> attributes;
};

// Takes the text between the angle brackets and reads it with one index that only moves forward:
// an optional slash, the name, then attributes until no further name is found.
Tag ParseTag(const std::string& inside)
{
    Tag tag;
    std::size_t i = 0;
    auto skipSpace = [&] {
        while (i < inside.size() && std::isspace(static_cast<unsigned char>(inside[i])))
            ++i;
    };
    skipSpace();
    if (i < inside.size() && inside[i] == '/') {
        tag.closing = true;
        ++i;
    }
    const std::size_t start = i;
    while (i < inside.size() && (std::isalnum(static_cast<unsigned char>(inside[i])) != 0))
        ++i;
    tag.name = Lower(inside.substr(start, i - start));
    for (;;) {
        skipSpace();
        const std::size_t nameStart = i;
        while (i < inside.size() && inside[i] != '=' && inside[i] != '/' &&
               !std::isspace(static_cast<unsigned char>(inside[i])))
            ++i;
        // Reached at the end, at a slash or at a stray equals sign. For "br/" the name stops
        // before the slash, and the slash ends the loop here.
        if (i == nameStart)
            break;
        std::string name = Lower(inside.substr(nameStart, i - nameStart));
        skipSpace();
        std::string value;
        if (i < inside.size() && inside[i] == '=') {
            ++i;
            skipSpace();
            if (i < inside.size() && (inside[i] == '"' || inside[i] == '\'')) {
                const char quote = inside[i++];
                const std::size_t end = inside.find(quote, i);
                value = inside.substr(i, end == std::string::npos ? std::string::npos : end - i);
                // A quote that is never closed takes the rest of the tag as its value.
                i = end == std::string::npos ? inside.size() : end + 1;
            } else {
                const std::size_t valueStart = i;
                while (i < inside.size() && !std::isspace(static_cast<unsigned char>(inside[i])))
                    ++i;
                value = inside.substr(valueStart, i - valueStart);
            }
        }
        tag.attributes.emplace_back(std::move(name), std::move(value));
    }
    return tag;
}

// For attribute values: unlike AppendChar it escapes quotes too, since SpanOf puts the result
// between double quotes.
std::string Escape(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '"')
            out += "&quot;";
        else if (c == '\'')
            out += "&apos;";
        else
            out += c;
    }
    return out;
}

// Holds the state of a single conversion: finished paragraphs, the one being written and the
// formatting open at this point. Convert moves the result out, so each text needs a converter of
// its own.
class HtmlConverter {
public:
    HtmlConverter(int align, bool password, const SwfCxform& cxform)
        : m_align(align), m_password(password), m_cxform(cxform)
    {
    }

    std::vector<SwfFieldParagraph> Convert(const std::string& text);

private:
    void Text(const std::string& utf8);
    void OpenTag(const Tag& tag);
    void CloseTag(const std::string& name);
    void EndParagraph();
    std::string Entity(const std::string& text, std::size_t& at);
    std::string SpanOf(const Tag& tag) const;

    int m_align;
    bool m_password;
    // Held by reference, so the caller's transform must outlive the converter.
    const SwfCxform& m_cxform;
    std::vector<SwfFieldParagraph> m_paragraphs;
    SwfFieldParagraph m_current;
    bool m_started = false;  // something was written into the current paragraph
    // Open formatting tags: the name, and the markup tag that opened it.
    std::vector<std::pair<std::string, std::string>> m_open;
};

// Builds the opening span from the attributes it knows; with none of them it is a bare span, which
// still pairs with the closing tag written later.
std::string HtmlConverter::SpanOf(const Tag& tag) const
{
    std::string span = "<span";
    for (const auto& [name, value] : tag.attributes) {
        if (name == "color" && value.size() == 7 && value[0] == '#') {
            // "#FF8000" reads as 0xFF8000 and splits into 255, 128 and 0 before the colour
            // transform is applied.
            const unsigned long rgb = std::strtoul(value.c_str() + 1, nullptr, 16);
            const SwfRgba c = m_cxform.Apply({static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
                                              static_cast<uint8_t>(rgb), 255});
            char colour[16];
            std::snprintf(colour, sizeof colour, "#%02X%02X%02X", c.r, c.g, c.b);
            span += " foreground=\"";
            span += colour;
            span += "\"";
        } else if (name == "face" && !value.empty()) {
            span += " font_family=\"" + Escape(DeviceFontFamily(value)) + "\"";
        } else if (name == "size" && !value.empty()) {
            // Pixels; the layout's resolution makes a point one pixel.
            const long size = std::strtol(value.c_str(), nullptr, 10);
            // A signed size is relative and only its direction is kept, so "+2" becomes "larger".
            // A plain "12" becomes 12288, as Pango counts in 1024ths of a point.
            if (value[0] == '+' || value[0] == '-')
                span += std::string(" size=\"") + (size >= 0 ? "larger" : "smaller") + "\"";
            else if (size > 0 && size < 1000)
                span += " size=\"" + std::to_string(size * 1024) + "\"";
        }
    }
    return span + ">";
}

// Writes the pending opening tags before a paragraph's first text, which is why OpenTag may leave
// them out of the markup until then.
void HtmlConverter::Text(const std::string& utf8)
{
    if (!m_started) {
        // Formatting open from an earlier paragraph goes on in this one.
        for (const auto& [name, open] : m_open)
            m_current.markup += open;
        m_started = true;
    }
    // A line feed stays as it is in a password field, so br still breaks the line.
    AppendChar(m_current, m_password && utf8 != "\n" ? std::string("*") : utf8);
}

void HtmlConverter::EndParagraph()
{
    // A paragraph without text has had no tags written, so there are none to close.
    if (m_started) {
        // Closed in reverse order to keep the markup nested; m_open itself is kept for the next
        // paragraph.
        for (auto it = m_open.rbegin(); it != m_open.rend(); ++it)
            m_current.markup += it->first == "font" ? "</span>" : "</" + it->first + ">";
    }
    m_paragraphs.push_back(std::move(m_current));
    m_current = SwfFieldParagraph{};
    m_current.align = m_align;
    m_started = false;
}

void HtmlConverter::OpenTag(const Tag& tag)
{
    if (tag.name == "p" || tag.name == "li") {
        // Ends a paragraph left without its closing tag. Right after a closing tag nothing has
        // been started, so no empty paragraph comes between.
        if (m_started || !m_current.plain.empty())
            EndParagraph();
        m_current.align = m_align;
        for (const auto& [name, value] : tag.attributes) {
            if (name == "align")
                m_current.align = AlignOf(value, m_align);
        }
        if (tag.name == "li")
            Text("\u2022 ");
        return;
    }
    if (tag.name == "br") {
        Text("\n");
        return;
    }
    std::string open;
    if (tag.name == "b" || tag.name == "i" || tag.name == "u")
        open = "<" + tag.name + ">";
    else if (tag.name == "font")
        open = SpanOf(tag);
    else
        return;  // other tags keep their content only
    if (m_open.size() >= kMaxOpenTags)
        return;
    // Recorded even when no text has come yet; Text writes it out later.
    m_open.emplace_back(tag.name, open);
    if (m_started)
        m_current.markup += open;
}

void HtmlConverter::CloseTag(const std::string& name)
{
    if (name == "p" || name == "li") {
        // Ends the paragraph even when it is empty, so "<p></p>" yields a blank one.
        EndParagraph();
        return;
    }
    // Closes the innermost open tag of that name and, first, those inside it.
    auto it = std::find_if(m_open.rbegin(), m_open.rend(), [&](const auto& open) { return open.first == name; });
    if (it == m_open.rend())
        return;
    // `keep` is the index of the matching tag. With font, b and i open, closing b gives 2 - 1 = 1:
    // i and b go, font stays.
    const std::size_t keep = static_cast<std::size_t>(m_open.rend() - it) - 1;
    while (m_open.size() > keep) {
        if (m_started)
            m_current.markup += m_open.back().first == "font" ? "</span>" : "</" + m_open.back().first + ">";
        m_open.pop_back();
    }
}

// Decodes the entity at `at` and moves past it. What is not recognised gives just the ampersand
// and moves one byte, so the rest follows as ordinary text.
std::string HtmlConverter::Entity(const std::string& text, std::size_t& at)
{
    const std::size_t end = text.find(';', at);
    // The semicolon must come within ten bytes, so a lone ampersand does not swallow the text
    // after it.
    if (end == std::string::npos || end - at > 10)
        return std::string(1, text[at++]);
    const std::string name = text.substr(at + 1, end - at - 1);
    std::string out;
    if (name == "amp")
        out = "&";
    else if (name == "lt")
        out = "<";
    else if (name == "gt")
        out = ">";
    else if (name == "quot")
        out = "\"";
    else if (name == "apos")
        out = "'";
    else if (name == "nbsp")
        AppendUtf8(out, 0xA0);
    else if (name.size() > 1 && name[0] == '#') {
        // "&#233;" and "&#xE9;" both give the same character.
        const bool hex = name[1] == 'x' || name[1] == 'X';
        AppendUtf8(out, static_cast<uint32_t>(std::strtoul(name.c_str() + (hex ? 2 : 1), nullptr, hex ? 16 : 10)));
    } else {
        return std::string(1, text[at++]);
    }
    at = end + 1;
    return out;
}

std::vector<SwfFieldParagraph> HtmlConverter::Convert(const std::string& text)
{
    m_current.align = m_align;
    std::size_t at = 0;
    while (at < text.size()) {
        const char c = text[at];
        if (c == '<') {
            const std::size_t end = text.find('>', at);
            if (end == std::string::npos) {
                // With no closing bracket left, the "<" is text and gets escaped.
                Text(NextChar(text, at));
                continue;
            }
            const Tag tag = ParseTag(text.substr(at + 1, end - at - 1));
            at = end + 1;
            if (tag.closing)
                CloseTag(tag.name);
            else
                OpenTag(tag);
            continue;
        }
        if (c == '&') {
            Text(Entity(text, at));
            continue;
        }
        if (c == '\r' || c == '\n') {
            // A carriage return followed by a line feed counts as one line end.
            at += c == '\r' && at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 1;
            EndParagraph();
            continue;
        }
        Text(NextChar(text, at));
    }
    // Empty text still gives one paragraph, while a line end closing the text adds no empty one
    // after it.
    if (m_started || m_paragraphs.empty())
        EndParagraph();
    return std::move(m_paragraphs);
}

}  // namespace

std::string DeviceFontFamily(const std::string& name)
{
    if (name == "_sans")
        return "sans";
    if (name == "_serif")
        return "serif";
    if (name == "_typewriter")
        return "monospace";
    return name;
}

std::vector<SwfFieldParagraph> SplitFieldText(const std::string& text, bool html, int align, bool password,
                                              const SwfCxform& cxform)
{
    if (html) {
        HtmlConverter converter(align, password, cxform);
        return converter.Convert(text);
    }
    // Starts with one paragraph, so empty text gives one; unlike in HTML, a final line end adds an
    // empty one.
    std::vector<SwfFieldParagraph> paragraphs(1);
    paragraphs.back().align = align;
    std::size_t at = 0;
    while (at < text.size()) {
        const char c = text[at];
        if (c == '\r' || c == '\n') {
            at += c == '\r' && at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 1;
            paragraphs.emplace_back().align = align;
            continue;
        }
        AppendChar(paragraphs.back(), password ? std::string("*") : NextChar(text, at));
        // Steps over the hidden character as a whole, so one of several bytes shows a single star.
        if (password)
            NextChar(text, at);
    }
    return paragraphs;
}
