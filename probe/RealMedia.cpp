/*
 * Reads RealMedia containers and bare RealAudio files into a ProbeInfo. ProbeRealMedia steps from
 * chunk to chunk and hands the type-specific data of an MDPR chunk with a known MIME type to the
 * matching header parser, while ProbeRealAudio gives the audio parser the first 128 bytes of the
 * file. The parsers fill a RealVideoInfo or RealAudioInfo from big-endian offsets. The caller then
 * adds the bit rate and the codec name, which is looked up by the code just parsed, and only after
 * that renders the entry.
 */
#include "probe/RealMedia.h"

#include "probe/ByteMatch.h"
#include "probe/FormatDetection.h"
#include "probe/IniLookup.h"
#include "probe/ProbeReader.h"
#include "probe/RecordText.h"

#include <algorithm>

namespace {

// Larger bodies are looked at only in their first 4096 bytes; the walk itself goes on by the
// declared chunk size.
constexpr std::size_t kChunkBuffer = 4096;
// Index chunks followed at most; each must point past the chunk that names it.
constexpr int kMaxIndexJumps = 1000;

// The result has exactly `count` characters: positions past the view become NULs, so a code from a
// cut header still has its full length.
std::string Chars(ByteView bytes, std::size_t offset, std::size_t count)
{
    std::string text;
    for (std::size_t i = offset; i < offset + count; ++i)
        text += i < bytes.size() ? static_cast<char>(bytes[i]) : '\0';
    return text;
}

// Changes only a to z, whatever the locale, so "rv40" and "RV40" give the same lookup key.
std::string UpperAscii(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// MIME types are compared whole: over the stream's own length, an empty or
// cut type would pass for every type it begins.
bool EqualNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && MatchNoCase(ByteView(reinterpret_cast<const uint8_t*>(a.data()), a.size()), 0, b);
}

// A text of a length byte and that many bytes at `pos`, bounded by the view.
std::string LengthText(ByteView bytes, std::size_t& pos)
{
    const std::size_t length = pos < bytes.size() ? bytes[pos] : 0;
    ++pos;
    // The inner min keeps the subtraction from wrapping once `pos` is past the view; the outer one
    // keeps Chars from padding a cut text with NULs.
    const std::string text = Chars(bytes, pos, std::min(length, bytes.size() - std::min(pos, bytes.size())));
    // The declared length counts, not the bytes found: after a cut text `pos` lies past the view
    // and the next call yields an empty text.
    pos += length;
    return text;
}

} // namespace

void ParseRealVideoHeader(ByteView data, RealVideoInfo& info)
{
    // Rate and name do not come from this header, so they are carried over the reset that clears
    // everything else.
    const uint32_t bitRate = info.bitRate;
    const std::string name = info.codecName;
    info = RealVideoInfo();
    info.bitRate = bitRate;
    info.codecName = name;
    info.headerSize = ReadU32BE(data, 0);
    info.tag = Chars(data, 4, 4);
    info.fourCc = Chars(data, 8, 4);
    // Offsets 12, 14 and so on up to 36: Width() is the value at 12, FrameRate() with index 5 the
    // one at 22.
    for (std::size_t i = 0; i < 13; ++i)
        info.values[i] = ReadU16BE(data, 12 + 2 * i);
}

// There is no reset here: fields that a header form lacks keep what the caller passed in, so pass
// a fresh object. On false, signature and version may already be overwritten.
bool ParseRealAudioHeader(ByteView data, RealAudioInfo& info)
{
    // This branch sets no code, data size or bytes per minute; with those at their defaults
    // ProbeRealAudio reports an unknown length.
    if (MatchExact(data, 0, "LSD:")) {
        info.lossless = true;
        info.channels = ReadU16BE(data, 8);
        info.bitsPerSample = ReadU16BE(data, 10);
        info.sampleRate = ReadU32BE(data, 12);
        return true;
    }
    if (!MatchExact(data, 0, ".ra\xFD"))
        return false;
    info.signature = Chars(data, 0, 4);
    info.version = ReadU16BE(data, 4);
    switch (info.version) {
    case 3: {
        info.sampleRate = 8000;
        info.bitsPerSample = 16;
        info.headerSize = ReadU16BE(data, 6);
        info.channels = ReadU16BE(data, 8);
        info.bytesPerMinute = ReadU16BE(data, 16);
        info.dataSize = ReadU32BE(data, 18);
        // The header behind offset 22; nothing when its size is below 22.
        const int64_t copy = std::min<int64_t>(int64_t{info.headerSize} - 21, 256);
        // A header size of 100 gives 79 bytes and one of 400 the cap of 256, both cut again to
        // what the view holds behind offset 22.
        if (copy > 0 && data.size() > 22) {
            const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(copy), data.size() - 22);
            info.header.assign(data.begin() + 22, data.begin() + 22 + static_cast<std::ptrdiff_t>(n));
        }
        // Three texts of variable length precede the code, so its place has to be walked to: three
        // empty ones take offsets 22 to 24, leave `pos` at 25 and put the code at 28.
        std::size_t pos = 22;
        for (int i = 0; i < 3; ++i)
            LengthText(data, pos);
        info.fourCc = Chars(data, pos + 3, 4);
        return true;
    }
    case 4:
    case 5:
        info.signature = Chars(data, 8, 4);
        info.headerSize = ReadU32BE(data, 18);
        info.flavour = ReadU16BE(data, 22);
        info.codedFrameSize = ReadU32BE(data, 24);
        info.dataSize = ReadU32BE(data, 28);
        info.bytesPerMinute = ReadU32BE(data, 32);
        info.subPacketHeight = ReadU16BE(data, 40);
        info.frameSize = ReadU16BE(data, 42);
        info.subPacketSize = ReadU16BE(data, 44);
        // The layouts part at offset 48. Version 4 has a 16-bit rate and one skipped byte before
        // each code, at 56 and 61; version 5 has a 32-bit rate and its codes back to back.
        if (info.version == 4) {
            info.sampleRate = ReadU16BE(data, 48);
            info.bitsPerSample = ReadU16BE(data, 52);
            info.channels = ReadU16BE(data, 54);
            info.interleaver = Chars(data, 57, 4);
            info.fourCc = Chars(data, 62, 4);
        } else {
            info.sampleRate = ReadU32BE(data, 48);
            info.bitsPerSample = ReadU32BE(data, 56);
            info.channels = ReadU16BE(data, 60);
            info.interleaver = Chars(data, 62, 4);
            info.fourCc = Chars(data, 66, 4);
        }
        return true;
    default: return false;
    }
}

std::string WriteRealVideoEntry(const RealVideoInfo& info, std::size_t maxLen)
{
    return RenderTemplate("REAL", "VIDEO",
                          {{"width", FormatInt(info.Width())},
                           {"height", FormatInt(info.Height())},
                           {"bitdepth", FormatInt(info.BitDepth())},
                           {"codec", info.codecName},
                           {"framerate", FormatFixed(info.FrameRate())},
                           {"bitratek", FormatFixed(info.bitRate * 0.001)},
                           {"bitrate", FormatFixed(info.bitRate)}},
                          maxLen);
}

std::string WriteRealAudioEntry(const RealAudioInfo& info, std::size_t maxLen)
{
    return RenderAudioEntry("REAL", info.codecName, info.sampleRate, info.bitsPerSample, info.channels,
                            info.bitRate, maxLen);
}

void ProbeRealMedia(ProbeInfo& record)
{
    CProbeReader reader;
    if (!OpenRecordFile(record, reader))
        return;
    const uint64_t size = reader.Size();
    SetContainer(record, "RealMedia");

    uint32_t propDuration = 0;
    uint32_t firstStreamDuration = 0;
    int mediaCount = 0;
    bool dataSeen = false;
    int indexJumps = 0;
    std::vector<uint8_t> body(kChunkBuffer);
    for (uint64_t pos = 0; pos < size;) {
        uint8_t header[8] = {};
        reader.Seek(static_cast<int64_t>(pos), 0);
        if (reader.Read(header, sizeof header, true) < sizeof header)
            break;
        const ByteView h(header, sizeof header);
        const uint32_t chunkSize = ReadU32BE(h, 4);
        // The size includes the eight header bytes. A smaller one, such as 0, would keep the walk
        // at or inside this header, so it ends here.
        if (chunkSize < 8)
            break;
        const uint64_t chunkEnd = pos + chunkSize;
        // A fresh, zeroed buffer for every chunk: nothing of an earlier chunk
        // shows through.
        std::fill(body.begin(), body.end(), 0);
        const std::size_t n = reader.Read(body.data(), std::min<uint64_t>(chunkSize - 8, kChunkBuffer), false);
        const ByteView b(body.data(), n);
        // Offsets into `b` start behind the chunk header: 0 here is offset 8 of the chunk.
        const bool version0 = ReadU16BE(b, 0) == 0;
        uint64_t next = chunkEnd;
        if (MatchNoCase(h, 0, "PROP") && version0) {
            propDuration = ReadU32BE(b, 22);
        } else if (MatchNoCase(h, 0, "MDPR") && version0) {
            const uint32_t averageBitRate = ReadU32BE(b, 8);
            // The first MDPR chunk supplies the fallback length, whatever its MIME type.
            if (mediaCount++ == 0)
                firstStreamDuration = ReadU32BE(b, 28);
            // With an empty name and the 20 characters of "video/x-pn-realvideo", the name takes
            // byte 32, the type 33 to 53, the length field 54 to 57, and the specific data starts
            // at 58.
            std::size_t at = 32;
            LengthText(b, at);  // the stream's name
            const std::string mime = LengthText(b, at);
            const uint64_t specificLength = ReadU32BE(b, at);
            at += 4;
            // Texts that ran past the body leave `at` beyond it; subspan needs a start inside the
            // view.
            const std::size_t start = std::min(at, b.size());
            const ByteView specific = b.subspan(start, static_cast<std::size_t>(std::min<uint64_t>({specificLength, b.size() - start, 2048})));
            if (EqualNoCase(mime, "video/x-pn-realvideo") || EqualNoCase(mime, "video/x-pn-multirate-realvideo")) {
                RealVideoInfo video;
                ParseRealVideoHeader(specific, video);
                video.bitRate = averageBitRate;
                video.codecName = LookupCodecName("REAL-VIDEO", UpperAscii(video.fourCc));
                AppendEntry(record, ProbeList::Video, WriteRealVideoEntry(video));
            } else if (EqualNoCase(mime, "audio/x-pn-realaudio") || EqualNoCase(mime, "audio/x-pn-multirate-realaudio")
                       || EqualNoCase(mime, "audio/x-ralf-mpeg4-generic")) {
                RealAudioInfo audio;
                if (ParseRealAudioHeader(specific, audio)) {
                    audio.bitRate = averageBitRate;
                    audio.codecName = EqualNoCase(mime, "audio/x-ralf-mpeg4-generic")
                                        ? "RealAudio LossLess"
                                        : LookupCodecName("REAL-AUDIO", UpperAscii(audio.fourCc));
                    AppendEntry(record, ProbeList::Audio, WriteRealAudioEntry(audio));
                }
            }
        } else if (MatchNoCase(h, 0, "INDX") && version0) {
            // Zero ends the index chain and the walk with it. A target that is refused below
            // leaves `next` at the chunk's end, so the walk goes on in file order.
            const uint32_t nextIndex = ReadU32BE(b, 8);
            if (nextIndex == 0)
                break;
            // Only forward jumps are followed, so a chain can never loop.
            if (nextIndex >= chunkEnd && indexJumps < kMaxIndexJumps) {
                ++indexJumps;
                next = nextIndex;
            }
        } else if (MatchNoCase(h, 0, "DATA")) {
            dataSeen = true;
        }
        // Stream headers normally precede the data, so the walk can stop at DATA. If no entry
        // exists yet it goes on, and stops after the first chunk that adds one.
        if (dataSeen && (record.videoCount > 0 || record.audioCount > 0))
            break;
        pos = next;
    }
    // Both values are in milliseconds: 90500 becomes 90.5 seconds.
    const uint32_t duration = propDuration != 0 ? propDuration : firstStreamDuration;
    SetDuration(record, duration * 0.001);
}

void ProbeRealAudio(ProbeInfo& record)
{
    CProbeReader reader;
    if (!reader.Open(RecordPath(record))) {
        SetMessage(record, "ファイルのオープンに失敗");
        return;
    }
    uint8_t head[128] = {};
    const std::size_t n = reader.Read(head, sizeof head, false);
    RealAudioInfo audio;
    if (!ParseRealAudioHeader(ByteView(head, n), audio)) {
        SetMessage(record, "[RealAudio] 認識できないバージョンです");
        return;
    }
    double length = -1.0;
    // Both are divisors, directly or through `length`; if either is zero the length stays unknown
    // and the bit rate 0.
    if (audio.bytesPerMinute != 0 && audio.dataSize != 0) {
        // 60000 data bytes at 120000 bytes per minute last 30 seconds, which makes 60000 / 30 * 8
        // = 16000 bit/s.
        length = static_cast<double>(audio.dataSize) / audio.bytesPerMinute * 60.0;
        audio.bitRate = audio.dataSize / length * 8.0;
    }
    audio.codecName = LookupCodecName("REAL-AUDIO", UpperAscii(audio.fourCc));
    AppendEntry(record, ProbeList::Audio, WriteRealAudioEntry(audio));
    SetDuration(record, length);
}
