/*
 * Runs slash-delimited patterns over a subject that the context owns, and separately decodes
 * Unicode escapes in a text. RegexMatch has Compile parse the notation and build the pattern, or
 * reuse it, then matches from m_pos and moves m_pos to the end of the match. Calling it repeatedly
 * therefore walks through the subject, until SetSubject or Reset starts over. Failures come back
 * as false, with the reason, if there is one, in m_message.
 */
#include "library/search/RegexMatch.h"

#include "shared/TextConvert.h"

// Must stand before the include: it maps the generic pcre2 names to the 8-bit library, so lengths
// and offsets count bytes.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cstdint>
#include <memory>

namespace {

struct MatchDataFree {
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};

// The code unit of an escape (a backslash, "u", four lower-case hexadecimal digits) at `at`.
bool ReadUnitEscape(std::string_view text, std::size_t at, char16_t& unit)
{
    if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u')
        return false;
    // Each digit shifts the value by four bits: "0041" goes 0, 0, 4, 65.
    unsigned value = 0;
    for (std::size_t i = at + 2; i < at + 6; ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9')
            value = value * 16 + static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f')
            value = value * 16 + static_cast<unsigned>(c - 'a' + 10);
        else
            return false;
    }
    unit = static_cast<char16_t>(value);
    return true;
}

bool IsHighSurrogate(char16_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool IsLowSurrogate(char16_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

std::string RegexErrorText(int code)
{
    PCRE2_UCHAR buffer[120];
    // A negative result means no complete message text, so the bare number is reported instead.
    if (pcre2_get_error_message(code, buffer, sizeof buffer) < 0)
        return "regular expression error " + std::to_string(code);
    return reinterpret_cast<const char*>(buffer);
}

}  // namespace

RegexContext::RegexContext(std::string_view subject)
{
    SetSubject(subject);
}

RegexContext::~RegexContext()
{
    Reset();
}

void RegexContext::SetSubject(std::string_view subject)
{
    m_subject.assign(subject);
    m_pos = 0;
    // Left set, this would forbid an empty match at the start of the new subject.
    m_lastEmpty = false;
    m_message.clear();
}

void RegexContext::Reset()
{
    pcre2_code_free(m_pRegex);
    m_pRegex = nullptr;
    pcre2_match_context_free(m_pLimits);
    m_pLimits = nullptr;
    m_pattern.clear();
    m_subject.clear();
    m_pos = 0;
    m_lastEmpty = false;
    m_message.clear();
}

bool RegexContext::Compile(std::string_view pattern)
{
    // m_pattern is filled only after a complete success, so a failed attempt is never taken for a
    // reusable one.
    if (m_pRegex != nullptr && pattern == m_pattern)
        return true;
    pcre2_code_free(m_pRegex);
    m_pRegex = nullptr;
    m_pattern.clear();

    // "m/…/flags" or "/…/flags"; the pattern ends at the last slash.
    std::string_view body = pattern;
    if (!body.empty() && body.front() == 'm')
        body.remove_prefix(1);
    // Searching from the end lets the pattern hold slashes: "/a/b/i" gives the pattern "a/b" and
    // the flag "i". A lone "/" is found at 0 and refused, as it has no closing slash.
    const std::size_t close = body.rfind('/');
    if (body.empty() || body.front() != '/' || close == 0 || close == std::string_view::npos) {
        m_message = "malformed pattern";
        return false;
    }
    const std::string_view flags = body.substr(close + 1);
    body = body.substr(1, close - 1);

    std::uint32_t options = 0;
    for (const char flag : flags) {
        switch (flag) {
        // The second option lets a subject with broken UTF-8 be searched around the bad bytes
        // instead of failing with an error.
        case 'k': options |= PCRE2_UTF | PCRE2_MATCH_INVALID_UTF; break;
        case 'm': options |= PCRE2_MULTILINE; break;
        case 's': options |= PCRE2_DOTALL; break;
        case 'i': options |= PCRE2_CASELESS; break;
        case 'x': options |= PCRE2_EXTENDED; break;
        case 'g': break;
        default:
            m_message = std::string("unknown flag ") + flag;
            return false;
        }
    }
    int error = 0;
    PCRE2_SIZE offset = 0;
    m_pRegex = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(body.data()), body.size(), options, &error, &offset,
                             nullptr);
    if (m_pRegex == nullptr) {
        m_message = RegexErrorText(error);
        return false;
    }
    // The limits do not depend on the pattern, so they are made once and kept until Reset.
    if (m_pLimits == nullptr) {
        m_pLimits = pcre2_match_context_create(nullptr);
        if (m_pLimits == nullptr) {
            m_message = "out of memory";
            return false;
        }
        pcre2_set_match_limit(m_pLimits, kMatchLimit);
        pcre2_set_depth_limit(m_pLimits, kDepthLimit);
    }
    m_pattern.assign(pattern);
    return true;
}

bool RegexMatch(RegexContext& context, std::string_view pattern, std::string& result)
{
    if (pattern.empty())
        return false;
    context.m_message.clear();
    if (!context.Compile(pattern))
        return false;
    if (context.m_pos > context.m_subject.size())
        return false;
    // Sized from the pattern, so there is room for all its groups and pcre2_match never returns 0
    // for lack of it.
    const std::unique_ptr<pcre2_match_data, MatchDataFree> data(
        pcre2_match_data_create_from_pattern(context.m_pRegex, nullptr));
    if (!data) {
        context.m_message = "out of memory";
        return false;
    }
    // After an empty match the next one may not be empty at the same place,
    // so that matching again always moves on.
    const std::uint32_t options = context.m_lastEmpty ? PCRE2_NOTEMPTY_ATSTART : 0;
    // The whole subject is passed with a start offset, not a cut-off tail, so that "^" and
    // lookbehinds still see what comes before m_pos.
    const int rc = pcre2_match(context.m_pRegex, reinterpret_cast<PCRE2_SPTR>(context.m_subject.data()),
                               context.m_subject.size(), context.m_pos, options, data.get(), context.m_pLimits);
    // m_pos stays where it was, so another pattern can be tried from the same place. A plain miss
    // leaves the message empty.
    if (rc < 0) {
        if (rc != PCRE2_ERROR_NOMATCH)
            context.m_message = RegexErrorText(rc);
        return false;
    }
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
    // ovector holds start and end pairs, the whole match first: "/id=(\d+)/" on "id=42;" gives 0,
    // 5, 3, 5, so the result is "42" and m_pos becomes 5. rc is one more than the highest group
    // set, so group 1 can still be unset: "/(a)|(b)/" on "b" gives 3.
    if (rc >= 2 && ovector[2] != PCRE2_UNSET && ovector[3] >= ovector[2])
        result = context.m_subject.substr(ovector[2], ovector[3] - ovector[2]);
    else
        result.clear();
    // \K may set the start after the end; the end is where the next match starts.
    context.m_lastEmpty = ovector[1] <= ovector[0];
    context.m_pos = ovector[1];
    return true;
}

std::string UnescapeUnicodeEscapes(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        // Both backslashes are consumed together, otherwise the second could start an escape with
        // the "u" after it.
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') {
            out.append(text.substr(i, 2));
            i += 2;
            continue;
        }
        char16_t unit = 0;
        if (!ReadUnitEscape(text, i, unit)) {
            out += text[i++];
            continue;
        }
        i += 6;
        std::u16string character(1, unit);
        char16_t low = 0;
        // i is already past the first escape and moves on again only for a true partner. A high
        // surrogate followed by the escape of "A" therefore gives U+FFFD, and the next round
        // decodes the "A".
        if (IsHighSurrogate(unit) && ReadUnitEscape(text, i, low) && IsLowSurrogate(low)) {
            character += low;
            i += 6;
        } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
            character = u"\uFFFD";
        }
        out += WideToUtf8(character);
    }
    return out;
}
