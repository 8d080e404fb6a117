/*
 * Turns raw format headers and codec user data from RIFF streams into structs and names, then
 * renders those values as text. The two parsers read little-endian fields at fixed offsets into a
 * struct the caller supplies. The two user data functions search a byte block for an encoder
 * signature, use the text there as a lookup key and report through their return value whether they
 * set the name. The entry writers pass finished stream values to RenderTemplate, choosing a
 * template by whether a bit depth is known. No state is kept between calls.
 */
#include "probe/RiffStreams.h"

#include "probe/ByteMatch.h"
#include "probe/IniLookup.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace {

// The first index i with `pattern` (any case) and i + after < the count, or
// -1.
int64_t FindText(ByteView bytes, std::string_view pattern, std::size_t after)
{
    // Stopping `after` bytes before the end lets the caller read that many bytes past the match
    // start: in 20 bytes with after = 15, the last index tried is 4.
    for (std::size_t i = 0; i + after < bytes.size(); ++i)
        if (MatchNoCase(bytes, i, pattern))
            return static_cast<int64_t>(i);
    return -1;
}

// Up to `count` bytes from `at`, ending at a NUL or another control
// character: keys of CODECS.INI and the texts shown when they are missing.
std::string KeyText(ByteView bytes, std::size_t at, std::size_t count)
{
    std::string key;
    // Bytes from 0x80 up are kept, so double-byte text survives. The bounds test comes before the
    // reads of bytes[i], so a start past the end gives an empty key.
    for (std::size_t i = at; i < bytes.size() && i - at < count && bytes[i] >= 0x20 && bytes[i] != 0x7F; ++i)
        key += static_cast<char>(bytes[i]);
    return key;
}

// A rate from a file as a whole number; one that is not finite or out of range
// shows as 0.
int64_t WholeNumber(double value)
{
    // Converting a double outside the int64_t range is undefined behaviour, so the limits sit just
    // inside 2^63, about 9.22e18. The fraction is cut off, not rounded.
    return std::isfinite(value) && value >= -9.0e18 && value <= 9.0e18 ? static_cast<int64_t>(value) : 0;
}

// Both user data functions treat a lookup result with this prefix, "unknown", as a miss.
bool IsUnknown(std::string_view name) { return name.starts_with("不明"); }

} // namespace

void ParseBitmapInfoHeader(ByteView bytes, BitmapInfoHeader& header)
{
    header.size = ReadU32LE(bytes, 0);
    header.width = static_cast<int32_t>(ReadU32LE(bytes, 4));
    // The height is signed because a top-down bitmap stores it negative: 0xFFFFFF10 becomes -240.
    header.height = static_cast<int32_t>(ReadU32LE(bytes, 8));
    header.planes = ReadU16LE(bytes, 12);
    header.bitCount = ReadU16LE(bytes, 14);
    header.compression.clear();
    // The result is four characters long even for a short header; NUL and missing bytes become
    // spaces, so a compression of 0 gives four spaces.
    for (std::size_t i = 16; i < 20; ++i) {
        const char c = i < bytes.size() ? static_cast<char>(bytes[i]) : '\0';
        header.compression += c == '\0' ? ' ' : c;
    }
    header.imageSize = ReadU32LE(bytes, 20);
    header.xPelsPerMeter = ReadU32LE(bytes, 24);
    header.yPelsPerMeter = ReadU32LE(bytes, 28);
    header.colorsUsed = ReadU32LE(bytes, 32);
}

void ParseWaveFormat(ByteView bytes, WaveFormat& format)
{
    format.formatTag = ReadU16LE(bytes, 0);
    format.channels = ReadU16LE(bytes, 2);
    format.samplesPerSec = ReadU32LE(bytes, 4);
    format.avgBytesPerSec = ReadU32LE(bytes, 8);
    format.blockAlign = ReadU16LE(bytes, 12);
    format.bitsPerSample = ReadU16LE(bytes, 14);
    // Cleared before the early return, so a reused struct keeps no sub-format from an earlier
    // stream.
    format.subFormatTag = 0;
    // The GUIDs made from a tag: the tag in the first two bytes of
    // {xxxxxxxx-0000-0010-8000-00AA00389B71}, stored little-endian.
    static constexpr uint8_t kTagGuidRest[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    constexpr std::size_t kGuidAt = 24;
    // The extension holds 22 bytes after the 18-byte base, which makes the 40 bytes that kGuidAt +
    // 16 demands. The size test also keeps the comparison below inside the buffer.
    if (format.formatTag != kWaveFormatExtensible || bytes.size() < kGuidAt + 16 || ReadU16LE(bytes, 16) < 22)
        return;
    // Bytes 26 to 39 must match before bytes 24 and 25 count as a tag; 01 00 there gives 1, PCM.
    // With any other GUID the sub-format stays 0 and WaveCodecTag falls back to 0xFFFE.
    if (std::equal(std::begin(kTagGuidRest), std::end(kTagGuidRest), bytes.begin() + kGuidAt + 2))
        format.subFormatTag = ReadU16LE(bytes, kGuidAt);
}

// An extensible format names its codec by the sub-format; its own tag 0xFFFE
// names none, and most multichannel and high-resolution files carry it.
uint16_t WaveCodecTag(const WaveFormat& format)
{
    return format.formatTag == kWaveFormatExtensible && format.subFormatTag != 0 ? format.subFormatTag : format.formatTag;
}

// When it returns false, the name is untouched, so the caller's earlier value stands.
bool DescribeDivxUserData(std::string& name, ByteView bytes)
{
    if (bytes.size() <= 14)
        return false;
    const int64_t at = FindText(bytes, "DivX", 15);
    if (at < 0)
        return false;
    const auto i = static_cast<std::size_t>(at);
    const std::string key15 = KeyText(bytes, i, 15);
    const std::string key12 = KeyText(bytes, i, 12);
    const std::string key11 = KeyText(bytes, i, 11);
    // The longest key goes first, so an exact build wins over a shorter, more general one.
    // "DivX503b1393p" followed by a NUL is tried whole, then as "DivX503b1393", then as
    // "DivX503b139".
    for (const std::string* key : {&key15, &key12, &key11}) {
        std::string found = LookupCodecName("AVI-DIVX", *key);
        if (!IsUnknown(found)) {
            name = std::move(found);
            return true;
        }
    }
    // A signature without a table entry still counts as recognised, and the name shows all three
    // keys.
    name = "Divx 5.x(" + key11 + "/" + key12 + "/" + key15 + ")";
    return true;
}

bool DescribeXvidUserData(std::string& name, ByteView bytes)
{
    if (bytes.size() <= 7)
        return false;
    const int64_t at = FindText(bytes, "XviD", 8);
    if (at < 0)
        return false;
    const std::string key = KeyText(bytes, static_cast<std::size_t>(at), 8);
    std::string found = LookupCodecName("AVI-XVID", key);
    // The key keeps the file's own letter case, since only the search ignores case.
    name = IsUnknown(found) ? "XviD MPEG4(" + key + ")" : std::move(found);
    return true;
}

std::string WriteRiffVideoEntry(const RiffVideoInfo& info, std::size_t limit)
{
    return RenderTemplate("RIFF", info.bitCount != 0 ? "VIDEO1" : "VIDEO2",
                          {{"width", FormatInt(info.width)},
                           {"height", FormatInt(info.height)},
                           {"bitdepth", FormatInt(info.bitCount)},
                           {"codec", info.codec},
                           {"framerate", FormatFixed(info.frameRate)},
                           {"frame", FormatInt(info.frameCount)},
                           {"bitratek", FormatFixed(info.bitRate * 0.001)},
                           {"bitrate", FormatFixed(info.bitRate)}},
                          limit);
}

std::string WriteRiffAudioEntry(const RiffAudioInfo& info, std::size_t limit)
{
    // A bit depth of 0 means unknown and selects the other template, as for video.
    return RenderTemplate("RIFF", info.bitsPerSample != 0 ? "AUDIO1" : "AUDIO2",
                          {{"codec", info.codec},
                           {"sampleratek", FormatFixed(info.sampleRate * 0.001)},
                           {"samplerate", FormatInt(WholeNumber(info.sampleRate))},
                           {"bitdepth", FormatInt(info.bitsPerSample)},
                           {"channel", FormatInt(info.channels)},
                           {"bitratek", FormatFixed(info.bitRate * 0.001)},
                           {"bitrate", FormatFixed(info.bitRate)}},
                          limit);
}

// One template serves both cases here. A fractional rate such as 22254.5 appears as 22254 in
// samplerate, while sampleratek is computed from the unrounded value.
std::string WriteAiffAudioEntry(const RiffAudioInfo& info, std::size_t limit)
{
    // The bit depth is left empty when the file gave none.
    return RenderTemplate("AIFF", "AUDIO",
                          {{"sampleratek", FormatFixed(info.sampleRate * 0.001)},
                           {"samplerate", FormatInt(WholeNumber(info.sampleRate))},
                           {"bitdepth", info.bitsPerSample != 0 ? FormatInt(info.bitsPerSample) : std::string()},
                           {"channel", FormatInt(info.channels)},
                           {"bitratek", FormatFixed(info.bitRate * 0.001)},
                           {"bitrate", FormatFixed(info.bitRate)}},
                          limit);
}
