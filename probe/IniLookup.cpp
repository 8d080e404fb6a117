/*
 * Turns a section and a key into finished description text. LookupIniValue reads the file, finds
 * the section and joins the values of the matching lines; RenderTemplate has ReplacePlaceholder
 * fill the names listed in the key table; WriteEntry appends the result to a list of the record.
 * The file is opened and decoded anew for each lookup, so a changed g_iniDir takes effect with the
 * next call. A failed lookup does not stop this path: it yields a marker text with the key in it,
 * which is handled like a value.
 */
#include "probe/IniLookup.h"

#include "probe/IniKeys.h"
#include "probe/ProbeReader.h"

#include "shared/TextConvert.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <vector>

// The length is taken with strnlen, so a text that fills all 256 bytes without a NUL is still read
// within bounds. The file name is joined directly behind it, hence the '/' that must already be
// there.
char g_iniDir[256];

namespace {

// Our files are a few kilobytes; a larger file is read only this far.
constexpr std::size_t kMaxIniBytes = 1024 * 1024;
// A line with more bytes than this before its first tab is passed over, even if it begins with the
// key asked for.
constexpr std::size_t kMaxKeyLength = 127;
constexpr std::size_t kValueLimit = kProbeTextSize - 1;

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// An empty prefix matches each text, which is why the callers refuse an empty key or placeholder
// themselves.
bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (Lower(text[i]) != Lower(prefix[i]))
            return false;
    return true;
}

bool ReadIniText(const std::string& path, std::string& text)
{
    CProbeReader reader;
    if (!reader.Open(path))
        return false;
    std::vector<char> bytes(static_cast<std::size_t>(std::min<uint64_t>(reader.Size(), kMaxIniBytes)));
    // Cut to the count really read, so that a short read does not hand zero bytes to the decoding.
    bytes.resize(reader.Read(bytes.data(), bytes.size(), true));
    // Files from older installations are in code page 932.
    text = DecodeLegacyText(std::string_view(bytes.data(), bytes.size()));
    return true;
}

// Lines with their line ends, whole; the last one may have none. A line is not
// cut at a length: in UTF-8 it is longer than it was in the old code page,
// and a cut line would lose the end of its value.
std::vector<std::string_view> SplitLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t lf = text.find('\n', start);
        // The line feed stays with its line, because the lookup recognises the blank line and an
        // unfinished last line by it.
        const std::size_t end = lf == std::string_view::npos ? text.size() : lf + 1;
        lines.push_back(text.substr(start, end - start));
        start = end;
    }
    return lines;
}

} // namespace

std::string LookupIniValue(std::string_view key, std::string_view section, std::string_view fileName)
{
    std::string text;
    if (!ReadIniText(std::string(g_iniDir, ::strnlen(g_iniDir, sizeof g_iniDir)) + std::string(fileName), text))
        return "C空" + std::string(key);

    const std::vector<std::string_view> lines = SplitLines(text);
    const std::string sectionLine = "[" + std::string(section) + "]";
    std::size_t i = 0;
    while (i < lines.size() && !StartsWithNoCase(lines[i], sectionLine))
        ++i;
    // Also true when the section line is the last line of the file, as no entry can follow it.
    if (i + 1 >= lines.size())
        return "S不明" + std::string(key);

    std::string out;
    bool taken = false;
    // A section runs to its first empty line, across following section lines.
    for (++i; i < lines.size() && !lines[i].starts_with("\r\n"); ++i) {
        const std::string_view line = lines[i];
        // Lines starting with ';' are comments. A last line without a line feed is ignored too, so
        // the final entry of a file needs its line end.
        if (line.starts_with(';') || !line.ends_with('\n'))
            continue;
        const std::size_t tab = line.find('\t');
        if (tab == std::string_view::npos)
            continue;
        const std::string_view lineKey = line.substr(0, tab);
        // The prefix test lets several lines answer one key: AUDIO would collect AUDIO1 and AUDIO2
        // together.
        if (key.empty() || lineKey.size() > kMaxKeyLength || !StartsWithNoCase(lineKey, key))
            continue;
        // Several tabs may separate key and value. The search cannot fail, since the line is known
        // to end in a line feed.
        const std::size_t valueStart = line.find_first_not_of('\t', tab);
        // The value ends before the line's last two characters, its CR LF.
        const std::size_t valueEnd = line.size() >= 2 ? line.size() - 2 : 0;
        const std::string_view value = valueEnd > valueStart ? line.substr(valueStart, valueEnd - valueStart) : std::string_view();
        if (taken && !out.empty())
            out += " / ";
        out += value;
        taken = true;
    }
    if (out.empty())
        return "不明" + std::string(key);
    return CutUtf8(out, kValueLimit);
}

std::string LookupCodecName(std::string_view section, std::string_view key)
{
    return LookupIniValue(key, section, "CODECS.INI");
}

std::string LookupWaveCodecName(uint16_t tag)
{
    // Room for four digits and the NUL; tag 0x55 becomes "0055".
    char key[8];
    std::snprintf(key, sizeof key, "%04X", static_cast<unsigned>(tag));
    return LookupCodecName("WAV", key);
}

bool ReplacePlaceholder(std::string& text, std::size_t limit, std::string_view placeholder, std::string_view value)
{
    if (placeholder.empty())
        return false;
    // Signed, because a short value shrinks the text: "2" in place of "#channel#" gives 1 - 9 =
    // -8.
    const auto growth = static_cast<std::ptrdiff_t>(value.size()) - static_cast<std::ptrdiff_t>(placeholder.size());
    std::string result;
    result.reserve(text.size());
    bool replaced = false;
    std::size_t i = 0;
    while (i < text.size()) {
        if (!StartsWithNoCase(std::string_view(text).substr(i), placeholder)) {
            result += text[i++];
            continue;
        }
        // The whole length at this point: the part already built plus the part still unread. With
        // a limit of 512, a total of 500 and 20 bytes for "#codec#", 500 + 13 is not below 512 and
        // the value is not inserted. Inserted values go to the result and are not searched again.
        const auto total = static_cast<std::ptrdiff_t>(result.size() + (text.size() - i));
        if (total + growth < static_cast<std::ptrdiff_t>(limit)) {
            result += value;
            i += placeholder.size();
            replaced = true;
        } else {
            ++i;  // the placeholder stays, less its first '#'
        }
    }
    text = std::move(result);
    return replaced;
}

std::string RenderTemplate(std::string_view section, std::string_view key,
                           std::initializer_list<PlaceholderValue> values, std::size_t limit)
{
    std::string text = CutUtf8(LookupIniValue(key, section, "FORMAT.INI"), limit > 0 ? limit - 1 : 0);
    const IniKey* entry = FindFormatIniKey(section, key);
    if (entry == nullptr)
        return text;
    for (std::string_view name : entry->placeholders) {
        std::string value;
        // The loop runs on after a match, so the last of several values with the same name wins.
        for (const PlaceholderValue& v : values)
            if (v.name == name)
                value = CleanOutsideText(v.value);
        ReplacePlaceholder(text, limit, "#" + std::string(name) + "#", value);
    }
    return text;
}

bool WriteEntry(ProbeInfo& info, ProbeList list, std::string_view section, std::string_view key,
                std::initializer_list<PlaceholderValue> values)
{
    // Tested first, so a full list costs no file access.
    if (ListCount(info, list) >= ListCapacity(list))
        return false;
    return AppendEntry(info, list, RenderTemplate(section, key, values));
}

std::string FormatInt(int64_t value)
{
    char buffer[24];
    // to_chars writes no NUL, so the end pointer gives the length. The longest value, with its
    // sign, has 20 characters.
    const auto res = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, res.ptr);
}

std::string FormatFixed(double value, int precision)
{
    char buffer[512];
    const auto res = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, precision);
    // Fixed notation of a finite double has at most 309 digits before the point, which fits with
    // the default precision. A precision too large for the buffer yields "0".
    if (res.ec != std::errc())
        return "0";
    return std::string(buffer, res.ptr);
}

std::string RenderAudioEntry(std::string_view section, std::string_view codec, double sampleRate,
                             int64_t bitsPerSample, int64_t channels, double bitRate, std::size_t limit)
{
    // A sample rate of 44100 gives "44.10" and "44100", a bit rate of 1411200 gives "1411.20" and
    // "1411200.00". The cast drops a fraction of the sample rate.
    return RenderTemplate(section, "AUDIO",
                          {{"codec", std::string(codec)},
                           {"sampleratek", FormatFixed(sampleRate * 0.001)},
                           {"samplerate", FormatInt(static_cast<int64_t>(sampleRate))},
                           {"bitdepth", FormatInt(bitsPerSample)},
                           {"channel", FormatInt(channels)},
                           {"bitratek", FormatFixed(bitRate * 0.001)},
                           {"bitrate", FormatFixed(bitRate)}},
                          limit);
}
