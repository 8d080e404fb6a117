/*
 * Converts text between UTF-8, UTF-16 and CP932 and does small jobs on bytes such as trimming,
 * cutting and escaping. DecodeOne carries the UTF-8 reading: IsValidUtf8 calls it directly to see
 * errors, while Utf8ToWide and DisplayWidth go through NextUtf8Char, which turns an error into
 * U+FFFD. DecodeLegacyText checks for UTF-8 first and falls back to DecodeCp932, which works
 * through iconv.
 */
#include "shared/TextConvert.h"

#include <iconv.h>

#include <array>
#include <cerrno>
#include <memory>

namespace {

// Lies outside Unicode, so an error stays distinct from a genuine U+FFFD in the text.
constexpr char32_t kInvalid = 0xFFFFFFFF;
constexpr char32_t kReplacement = 0xFFFD;

// Decodes one character; kInvalid for a malformed sequence. Follows the table
// of well-formed sequences, so overlong forms, encoded surrogates and values
// beyond U+10FFFF are refused, and a bad sequence consumes only the bytes that
// could have started a valid one (one replacement per maximal subpart).
char32_t DecodeOne(std::string_view text, std::size_t& pos)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    // The caller guarantees pos < text.size(). Every path moves pos on by at least one byte, which
    // is what ends the callers' loops.
    const unsigned char lead = byte(pos);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    int count = 0;
    char32_t value = 0;
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        count = 1, value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        count = 2, value = lead & 0x0F;
        // After E0, a second byte below A0 would spell a value that fits in two bytes; after ED,
        // one above 9F would spell a surrogate.
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        count = 3, value = lead & 0x07;
        // F0 followed by less than 90 would stay below U+10000, and F4 followed by more than 8F
        // would pass U+10FFFF.
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        ++pos;
        return kInvalid;
    }
    std::size_t i = pos + 1;
    for (int k = 0; k < count; ++k, ++i) {
        if (i >= text.size()) {
            pos = i;
            return kInvalid;
        }
        const unsigned char b = byte(i);
        const unsigned char lo = k == 0 ? low : 0x80;
        const unsigned char hi = k == 0 ? high : 0xBF;
        if (b < lo || b > hi) {
            // The offending byte is left for the next call: E3 81 41 yields one error and then the
            // letter A.
            pos = i;
            return kInvalid;
        }
        // Each further byte adds six bits: E3 81 82 goes 3, C1, 3042, which is U+3042.
        value = (value << 6) | (b & 0x3F);
    }
    pos = i;
    return value;
}

// Encodes without checking, so callers must keep out surrogates and values beyond U+10FFFF.
void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

struct IconvCloser {
    void operator()(iconv_t cd) const { ::iconv_close(cd); }
};
using IconvHandle = std::unique_ptr<std::remove_pointer_t<iconv_t>, IconvCloser>;

IconvHandle OpenIconv(const char* to, const char* from)
{
    iconv_t cd = ::iconv_open(to, from);
    // iconv_open reports failure as -1, not null. Stored as it is, it would look like a valid
    // handle and be passed to iconv_close.
    if (cd == reinterpret_cast<iconv_t>(-1))
        return IconvHandle();
    return IconvHandle(cd);
}


} // namespace

// A byte the converter refuses becomes U+FFFD and the conversion goes on after
// it, so one bad byte never loses the rest of a file.
std::string DecodeCp932(std::string_view bytes)
{
    IconvHandle cd = OpenIconv("UTF-8", "CP932");
    std::string out;
    // Without a CP932 converter the result is empty, just as for empty input.
    if (!cd)
        return out;
    out.reserve(bytes.size() * 3 / 2 + 16);
    char* in = const_cast<char*>(bytes.data());  // iconv's interface is not const-correct
    std::size_t inLeft = bytes.size();
    std::array<char, 4096> buffer;
    while (inLeft > 0) {
        // The output buffer starts afresh each round, while iconv itself advances in and inLeft,
        // so the next round resumes where the last one stopped.
        char* dst = buffer.data();
        std::size_t dstLeft = buffer.size();
        const std::size_t r = ::iconv(cd.get(), &in, &inLeft, &dst, &dstLeft);
        // Saved at once, because the append below may change errno.
        const int err = errno;
        // Done before looking at the outcome, since iconv may have converted good characters ahead
        // of an error.
        out.append(buffer.data(), static_cast<std::size_t>(dst - buffer.data()));
        if (r != static_cast<std::size_t>(-1))
            break;
        // Only the buffer was full; no input is skipped.
        if (err == E2BIG)
            continue;
        // EILSEQ or EINVAL (cut off at the end): replace one byte, go on.
        AppendUtf8(out, kReplacement);
        // iconv leaves in at the start of the refused sequence, so this drops exactly its first
        // byte and the following one gets its own chance.
        ++in;
        --inLeft;
        ::iconv(cd.get(), nullptr, nullptr, nullptr, nullptr);
    }
    return out;
}

char32_t NextUtf8Char(std::string_view text, std::size_t& pos)
{
    const char32_t c = DecodeOne(text, pos);
    return c == kInvalid ? kReplacement : c;
}

std::u16string Utf8ToWide(std::string_view utf8)
{
    std::u16string out;
    // Enough for any input: no byte produces more than one UTF-16 unit, and a four-byte character
    // produces two.
    out.reserve(utf8.size());
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        const char32_t c = NextUtf8Char(utf8, pos);
        if (c >= 0x10000) {
            // U+1F600 leaves F600 after the subtraction: the upper ten bits, 3D, give D83D and the
            // lower ten, 200, give DE00.
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

std::string WideToUtf8(std::u16string_view wide)
{
    std::string out;
    // One unit needs at most three bytes; a surrogate pair needs four for its two units.
    out.reserve(wide.size() * 3);
    for (std::size_t i = 0; i < wide.size(); ++i) {
        const char16_t u = wide[i];
        // Only a high half directly followed by a low half forms a character. A half standing
        // alone becomes U+FFFD below.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < wide.size()
            && wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF) {
            AppendUtf8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(wide[i + 1]) - 0xDC00));
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            AppendUtf8(out, kReplacement);
        } else {
            AppendUtf8(out, u);
        }
    }
    return out;
}

bool IsValidUtf8(std::string_view text)
{
    std::size_t pos = 0;
    while (pos < text.size()) {
        // Uses DecodeOne because NextUtf8Char would hide the error behind U+FFFD, which is itself
        // valid text.
        if (DecodeOne(text, pos) == kInvalid)
            return false;
    }
    return true;
}

std::string DecodeLegacyText(std::string_view bytes)
{
    // A single malformed sequence sends the whole text to CP932. The CP932 bytes 82 A0, for
    // example, fail at once because 82 cannot start a UTF-8 character.
    if (IsValidUtf8(bytes)) {
        if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
            bytes.remove_prefix(3);
        return std::string(bytes);
    }
    return DecodeCp932(bytes);
}

std::string CutUtf8(std::string_view text, std::size_t maxBytes)
{
    // Beyond this check text[maxBytes], the first byte to be dropped, is known to exist.
    if (text.size() <= maxBytes)
        return std::string(text);
    // Step back over at most three continuation bytes to the lead of the
    // character the cut would split; stray continuation bytes are cut as bytes.
    std::size_t lead = maxBytes;
    for (int back = 0; back < 3 && lead > 0; ++back) {
        if ((static_cast<unsigned char>(text[lead]) & 0xC0) != 0x80)
            break;
        --lead;
    }
    const auto b = static_cast<unsigned char>(text[lead]);
    const std::size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    // Two three-byte characters cut at 4 step back to lead 3; 3 + 3 exceeds 4, so the cut falls at
    // 3 and the second character goes entirely.
    const std::size_t cut = lead + length > maxBytes ? lead : maxBytes;
    return std::string(text.substr(0, cut));
}

std::size_t DisplayWidth(std::string_view text)
{
    std::size_t width = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char32_t c = NextUtf8Char(text, pos);
        // ASCII and the half-width forms U+FF61 to U+FF9F take one column, anything else two,
        // including accented Latin letters and the U+FFFD for malformed bytes.
        width += (c < 0x80 || (c >= 0xFF61 && c <= 0xFF9F)) ? 1 : 2;
    }
    return width;
}

bool IsAsciiBlank(char c)
{
    return kAsciiBlanks.find(c) != std::string_view::npos;
}

// The result points into text and must not outlive it. chars is a set of single bytes, so a
// multibyte character in it would match byte by byte.
std::string_view TrimChars(std::string_view text, std::string_view chars)
{
    const std::size_t first = text.find_first_not_of(chars);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(chars) - first + 1);
}

std::string AsciiLower(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        // Independent of the locale, and bytes of multibyte characters are never touched since
        // they lie above 7F.
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::string FormatLocalTime(const char* pattern, std::time_t time)
{
    std::tm local {};
    if (pattern == nullptr || ::localtime_r(&time, &local) == nullptr)
        return {};
    char buffer[128];
    // The pattern is checked where this is called (see the format attribute).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    const std::size_t n = std::strftime(buffer, sizeof buffer, pattern, &local);
#pragma GCC diagnostic pop
    // strftime returns 0 when the result does not fit, which gives an empty string; the buffer's
    // content is then undefined and is not read.
    return std::string(buffer, n);
}

// Doubles quotes only; the caller supplies the surrounding ones.
std::string EscapeSqlQuotes(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 8);
    for (char c : text) {
        out += c;
        if (c == '\'')
            out += '\'';
    }
    return out;
}

// The user's * and ? become LIKE wildcards and literal % and _ are escaped: a*b_? turns into
// a%b\__. The query must use backslash as its LIKE escape character. Quotes are doubled here
// already, so EscapeSqlQuotes must not be applied as well.
std::string EscapeLikePattern(std::string_view term)
{
    // One pass doing what the six replacements do one after the other: no
    // replacement ever produces a character a later one would change again
    // ("%" from "*" and "_" from "?" come last and are left alone).
    std::string out;
    out.reserve(term.size() + 8);
    for (char c : term) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\'': out += "''"; break;
        case '%': out += "\\%"; break;
        case '*': out += '%'; break;
        case '_': out += "\\_"; break;
        case '?': out += '_'; break;
        default: out += c; break;
        }
    }
    return out;
}

std::string UrlEncode(std::string_view text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    static constexpr std::string_view kReserved = "!\"#$%&+,/:;<=>?@[\\]^`";
    std::string out;
    out.reserve(text.size() * 3);
    for (char ch : text) {
        const auto b = static_cast<unsigned char>(ch);
        // Everything outside this range is encoded too: a space becomes %20, and so do braces, the
        // tilde and each byte of a multibyte character, as in %E3%81%82.
        if (b >= 0x21 && b <= 0x7A && kReserved.find(ch) == std::string_view::npos) {
            out += ch;
        } else {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 0x0F];
        }
    }
    return out;
}

// Returns -1 for anything that is not a hex digit, so callers must test before combining digits.
int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
