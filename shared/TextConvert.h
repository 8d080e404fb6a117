// Text helpers every module shares: UTF-8 <-> UTF-16, decoding of files from
// older installations, cutting and measuring UTF-8 text, local-time texts, and
// the quoting of values pasted into SQL statements, LIKE patterns and URLs.
#pragma once

#include <cstddef>
#include <ctime>
#include <string>
#include <string_view>

// Decodes the character that starts at `pos` and moves `pos` past it. A byte
// that starts no well-formed sequence (stray, overlong, surrogate, beyond
// U+10FFFF or cut off by the end) yields U+FFFD and is stepped over with the
// bytes that could still have belonged to it; nothing past the end is read.
// `pos` must be below text.size().
char32_t NextUtf8Char(std::string_view text, std::size_t& pos);

// UTF-8 to UTF-16; malformed sequences become U+FFFD.
std::u16string Utf8ToWide(std::string_view utf8);
// UTF-16 to UTF-8; a surrogate pair becomes one four-byte sequence and a lone
// surrogate becomes U+FFFD.
std::string WideToUtf8(std::u16string_view wide);

bool IsValidUtf8(std::string_view text);

// The value of one hexadecimal digit (either case); -1 for any other character.
int HexDigitValue(char c);

// Text read from a file that may come from an older installation: valid UTF-8
// is taken as it is (less a leading byte-order mark), anything else is decoded
// as code page 932. Bytes that code page cannot decode become U+FFFD.
std::string DecodeLegacyText(std::string_view bytes);
// Code page 932 to UTF-8, whatever the bytes look like (names an archive marks
// as not UTF-8). Bytes that code page cannot decode become U+FFFD.
std::string DecodeCp932(std::string_view bytes);

// The longest start of `text` of at most `maxBytes` bytes that does not end
// inside a character.
std::string CutUtf8(std::string_view text, std::size_t maxBytes);

// Width on screen in half-width cells: ASCII and half-width katakana count 1,
// every other character 2. Used where limits were once counted in bytes of the
// Japanese code page.
std::size_t DisplayWidth(std::string_view text);

// The blank characters of ASCII: blank, tab, CR, LF, VT and FF.
inline constexpr std::string_view kAsciiBlanks = " \t\r\n\v\f";
bool IsAsciiBlank(char c);
// The text without any of `chars` at either end.
std::string_view TrimChars(std::string_view text, std::string_view chars = kAsciiBlanks);

// A copy with the letters A-Z lowered; every other byte, and so every
// non-ASCII character, stays as it is.
std::string AsciiLower(std::string_view text);

// strftime of the local time of `time` with `pattern`; empty when the time
// cannot be converted or the result would exceed 127 bytes.
[[gnu::format(strftime, 1, 0)]]
std::string FormatLocalTime(const char* pattern, std::time_t time);

// The text with every single quote doubled, for a value pasted between single
// quotes into an SQL statement. The one quoting function of the program.
std::string EscapeSqlQuotes(std::string_view text);

// A find term as a LIKE pattern for use with ESCAPE '\': a literal "\", "%" or
// "_" matches only itself, single quotes are doubled, and the user's wildcards
// "*" and "?" become "%" and "_".
std::string EscapeLikePattern(std::string_view term);

// Percent-encodes byte by byte: letters, digits and ' ( ) * - . _ pass, every
// other byte becomes "%" and two upper-case hexadecimal digits.
std::string UrlEncode(std::string_view text);
