// Matching of pattern texts in the notation the program's patterns are written
// in: "/pattern/flags" (or "m/pattern/flags") with Perl's syntax, on PCRE2.
// Flags: k the text is UTF-8 and matched by characters, m ^ and $ also match at
// line breaks, s a dot also matches a line break, i letter case is ignored, x
// blanks and comments in the pattern are ignored; g does nothing for a match.
// A context matches one subject again and again, each match starting where the
// last one ended; RegexMatch gives the text of the first parenthesised group.
// UnescapeUnicodeEscapes decodes the escapes of JSON replies without a pattern.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

struct pcre2_real_code_8;
struct pcre2_real_match_context_8;

class RegexContext {
public:
    // How much work one match may do before it counts as no match, so that a
    // pattern that backtracks without end cannot hang the program.
    static constexpr unsigned kMatchLimit = 1'000'000;
    static constexpr unsigned kDepthLimit = 10'000;

    // The subject: the context keeps its own copy. Matching starts at its first byte.
    explicit RegexContext(std::string_view subject = {});
    ~RegexContext();
    RegexContext(const RegexContext&) = delete;
    RegexContext& operator=(const RegexContext&) = delete;

    // A new subject; the compiled pattern stays for reuse.
    void SetSubject(std::string_view subject);
    // Releases the compiled pattern and forgets the subject and the message.
    void Reset();

    // Why the last pattern could not be used or the last match failed; "" when
    // nothing went wrong.
    const std::string& Message() const { return m_message; }
    // Where the next match starts (a byte offset into the subject).
    std::size_t Position() const { return m_pos; }

private:
    friend bool RegexMatch(RegexContext& context, std::string_view pattern, std::string& result);
    bool Compile(std::string_view pattern);

    pcre2_real_code_8* m_pRegex = nullptr;   // compiled by the first match, reused for the same pattern
    pcre2_real_match_context_8* m_pLimits = nullptr;
    std::string m_pattern;                    // the notation m_pRegex was compiled from
    std::string m_subject;
    std::size_t m_pos = 0;
    bool m_lastEmpty = false;                 // the last match was empty and ended at m_pos
    std::string m_message;
};

// One match of `pattern` in the context's subject from where the last match
// ended. True on a match: `result` is the first group's text ("" when the
// pattern has none or it took no part) and the next match starts at the end of
// this one (after an empty match, not empty again at the same place). False for
// no match, an empty or malformed pattern, or a match that ran over its limits;
// `result` then stays as it was.
bool RegexMatch(RegexContext& context, std::string_view pattern, std::string& result);

// The text with its JSON escapes of UTF-16 code units (a backslash, "u" and four
// lower-case hexadecimal digits) turned into UTF-8 characters, in one scan: a
// high and a low surrogate escaped one after the other give one character, a
// surrogate without its partner gives U+FFFD, and what a character produces is
// never read as an escape again. Two backslashes in a row (an escaped
// backslash) are kept as they are, so a "u" after them starts no escape.
// Escapes with upper-case digits are not touched.
std::string UnescapeUnicodeEscapes(std::string_view text);
