/*
 * Turns AAC headers into an AacInfo record and renders that record as an entry text. ProbeAac
 * handles a raw file: it finds where tags end the audio, steps over a leading ID3v2 tag, then
 * picks the ADTS or ADIF parser by the first bytes. ParseAacAudioSpecificConfig fills the same
 * record from a config block already in memory. The three parsers share the rate, profile and
 * channel lookups. countFrames and byteCount must be set before a stream parser runs, because they
 * decide whether a duration is worked out and over how many bytes.
 */
#include "probe/Aac.h"

#include "probe/BitReader.h"
#include "probe/ByteMatch.h"
#include "probe/FormatDetection.h"
#include "probe/IniLookup.h"
#include "probe/ProbeReader.h"
#include "probe/RecordText.h"
#include "probe/TagScan.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <vector>

namespace {

constexpr int32_t kAacSampleRates[13] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000, 7350};

// Bounds the walk over a very long file: at 44100 Hz a million frames of 1024 samples are about
// 23220 seconds, some six and a half hours, and the rest is estimated.
constexpr int kMaxAdtsFrames = 1000000;
constexpr std::size_t kAdifHeaderBytes = 1024;
constexpr std::size_t kMaxProfileLength = 19;

std::string SyncBrokenText(int frames, uint64_t position)
{
    char text[96];
    std::snprintf(text, sizeof text, "[AAC-ADTS] SyncWordが切れています(%df / %08" PRIX64 ")", frames, position);
    return text;
}

} // namespace

int32_t AacSampleRateFromIndex(int index)
{
    return index >= 0 && index < 13 ? kAacSampleRates[index] : 0;
}

std::string AacProfileName(int objectType)
{
    static constexpr const char* kNames[32] = {
        nullptr,         "Main",           "LC",          "SSR",          "LTP",           "HE",          "Scalable",
        "TwinVQ",        "CELP",           "HVXC",        "Reserved-0x0A", "Reserved-0x0B", "TTSI",       "Main synthetic",
        "Wavetable",     "General MIDI",   "Audio FX",    "LC:ER",        "Reserved-0x12", "LTP:ER",     "Scalable:ER",
        "TwinVQ:ER",     "BSAC:ER",        "LD:ER",       "CELP:ER",      "HXVC:ER",       "HILN:ER",    "Parametric:ER",
        "Reserved-0x1C", "Reserved-0x1D",  "Reserved-0x1E", "Reserved-0x1F"};
    // Entry 0 is null and must stay out of reach, since a std::string cannot be built from a null
    // pointer.
    if (objectType >= 1 && objectType < 32)
        return kNames[objectType];
    return "UnknownProfile(" + FormatInt(objectType) + ")";
}

void AacChannelConfig(int configuration, AacInfo& info)
{
    struct Layout {
        const char* config;
        const char* order;
        double channels;
    };
    static constexpr Layout kLayouts[8] = {
        {"0/0", "CUSTOM", 0},      {"1/0", "C", 1},
        {"2/0", "L+R", 2},         {"3/0", "C+L+R", 3},
        {"3/1", "C+L+R+BC", 4},    {"3/2", "C+L+R+BL+BR", 5},
        {"3/2", "C+L+R+BL+BR+LFE", 5.1}, {"3/4", "C+L+R+SL+SR+BL+BR+LFE", 7.1}};
    if (configuration >= 0 && configuration < 8) {
        info.channelConfig = kLayouts[configuration].config;
        info.channelOrder = kLayouts[configuration].order;
        info.channels = kLayouts[configuration].channels;
        return;
    }
    info.channelConfig = "0/0";
    info.channelOrder = "UnknownChannel(" + FormatInt(configuration) + ")";
    info.channels = 0;
}

bool ParseAdtsStream(AacInfo& info, CProbeReader& reader)
{
    const uint64_t start = reader.Tell();
    info.format = "ADTS";
    uint64_t walk = start;
    int frames = 0;
    // Each failure below leaves through here, so the reader is back at the first header however
    // far the walk had gone. Fields already decoded stay in the record beside the error.
    auto fail = [&](std::string text) {
        info.error = std::move(text);
        reader.Seek(static_cast<int64_t>(start), 0);
        return false;
    };
    for (;;) {
        reader.Seek(static_cast<int64_t>(walk), 0);
        // Zeroed for each frame, so that bytes missing at the end of the file cannot pass for the
        // sync word of the frame before.
        uint8_t header[10] = {};
        reader.Read(header, sizeof header, true);
        const ByteView bytes(header);
        if (CBitReader::Bits(bytes, 0, 12) != 0xFFF)
            return fail(SyncBrokenText(frames, walk));
        if (frames == 0) {
            const auto layer = CBitReader::Bits(bytes, 13, 2);
            if (layer != 0)
                return fail("[AAC-ADTS] 0以外のLayer(" + FormatInt(layer) + ")");
            // The two-bit field counts from 0 while object types count from 1, so a stored 1
            // becomes 2, LC.
            info.objectType = static_cast<int32_t>(CBitReader::Bits(bytes, 16, 2)) + 1;
            info.profile = AacProfileName(info.objectType);
            const auto rateIndex = static_cast<int>(CBitReader::Bits(bytes, 18, 4));
            info.sampleRate = AacSampleRateFromIndex(rateIndex);
            // The rate divides the frame samples below, so 0 must not get past here.
            if (info.sampleRate == 0)
                return fail("[AAC-ADTS] 不明なサンプリングレート(" + FormatInt(rateIndex) + ")");
            const auto configuration = static_cast<int>(CBitReader::Bits(bytes, 23, 3));
            if (configuration == 0)
                return fail("[AAC-ADTS] 不明なチャンネル数(" + FormatInt(configuration) + ")");
            AacChannelConfig(configuration, info);
        }
        if (!info.countFrames) {
            reader.Seek(static_cast<int64_t>(start), 0);
            return true;
        }
        // A frame shorter than its own header cannot move the walk on: the
        // stream is broken there, as where its sync word is lost.
        const uint32_t frameLength = CBitReader::Bits(bytes, 30, 13);
        if (frameLength < 7)
            return fail(SyncBrokenText(frames, walk));
        walk += frameLength;
        ++frames;
        // With ten bytes or fewer left there may be no full header to read, so the walk ends
        // normally instead of reporting a lost sync word.
        if (frames >= kMaxAdtsFrames || walk + 10 >= info.byteCount)
            break;
    }
    // A walk that stopped at the frame limit is extrapolated over the rest.
    const double share = static_cast<double>(info.byteCount) / static_cast<double>(walk);
    // Example: 1000 frames at 48000 Hz last 21.33 seconds; if they reached half of byteCount,
    // share is 2 and the result is 42.67 seconds.
    info.duration = share * (static_cast<double>(frames) * 1024.0 / info.sampleRate);
    // byteCount is an offset in the file, so the start is taken off; the test keeps the unsigned
    // difference from wrapping.
    const uint64_t streamBytes = info.byteCount > start ? info.byteCount - start : 0;
    info.bitRate = info.duration > 0.0 ? static_cast<double>(streamBytes) * 8.0 / info.duration : 0.0;
    info.frameCount = frames;
    reader.Seek(static_cast<int64_t>(start), 0);
    return true;
}

bool ParseAdifHeader(AacInfo& info, CProbeReader& reader)
{
    const uint64_t start = reader.Tell();
    info.format = "ADIF";
    std::vector<uint8_t> header(kAdifHeaderBytes, 0);
    reader.Read(header.data(), header.size(), true);

    // Starts after the four letters. The fields follow each other without alignment, so each one
    // must be read or skipped, in this order, for the next to be found.
    CBitReader bits(header, 32);
    if (bits.Read(1))
        bits.Skip(72);  // copyright identifier
    bits.Skip(2);       // original or copy, home
    const uint32_t bitstreamType = bits.Read(1);
    info.bitRate = bits.Read(23);
    bits.Skip(4);  // number of program config elements: the first is read
    if (bitstreamType == 0)
        bits.Skip(20);  // buffer fullness
    // The rate is the divisor of the duration. This exit does not move the reader back to the
    // start.
    if (info.bitRate == 0) {
        info.error = "[AAC-ADIF] ビットレートが0です";
        return false;
    }

    bits.Skip(4);  // element instance tag
    info.objectType = static_cast<int32_t>(bits.Read(2)) + 1;
    info.profile = AacProfileName(info.objectType);
    info.sampleRate = AacSampleRateFromIndex(static_cast<int>(bits.Read(4)));
    const uint32_t front = bits.Read(4);
    const uint32_t side = bits.Read(4);
    const uint32_t back = bits.Read(4);
    const uint32_t lfe = bits.Read(2);
    bits.Skip(3 + 4);  // associated data and coupling element counts
    if (bits.Read(1))
        bits.Skip(4);
    if (bits.Read(1))
        bits.Skip(4);
    if (bits.Read(1))
        bits.Skip(3);
    // Each channel pair element carries one channel more than its count,
    // wherever it stands in its group and however many its group holds.
    uint32_t pairs = 0;
    for (uint32_t i = 0; i < front + side + back; ++i) {
        pairs += bits.Read(1);
        bits.Skip(4);
    }
    // Example: one single and one paired front element, one paired back element and one LFE make 3
    // + 1 + 2 = 6, the 5.1 layout.
    AacChannelConfig(static_cast<int>(front + side + back + lfe + pairs), info);

    if (info.countFrames)
        info.duration = static_cast<double>(info.byteCount) * 8.0 / info.bitRate;
    reader.Seek(static_cast<int64_t>(start), 0);
    return true;
}

// The two bytes 12 10 in hex read as object type 2, rate index 4 and channel configuration 2: LC,
// 44100 Hz, stereo. So short a config reads as 0 at bit 16, and the function ends with the base
// description.
void ParseAacAudioSpecificConfig(ByteView config, AacInfo& info)
{
    info.objectType = static_cast<int32_t>(CBitReader::Bits(config, 0, 5));
    info.profile = AacProfileName(info.objectType);
    info.sampleRate = AacSampleRateFromIndex(static_cast<int>(CBitReader::Bits(config, 5, 4)));
    AacChannelConfig(static_cast<int>(CBitReader::Bits(config, 9, 4)), info);
    if (CBitReader::Bits(config, 16, 11) != 0x2B7)
        return;

    // The sync extension names an extension object type and says whether SBR
    // is present. Encoders write the extension with the flag clear to say that
    // there is none: the stream stays of its base object type at the core rate,
    // since naming it after the extension's type ("HE") would misname plain LC.
    info.sbr = CBitReader::Bits(config, 32, 1) != 0;
    if (!info.sbr)
        return;
    info.objectType = static_cast<int32_t>(CBitReader::Bits(config, 27, 5));
    info.profile = AacProfileName(info.objectType);
    const auto index = static_cast<int>(CBitReader::Bits(config, 33, 4));
    info.sampleRate = AacSampleRateFromIndex(index);
    // Index 15 announces an explicit 24-bit rate, which moves the next field from bit 37 to 61.
    const std::size_t next = index == 15 ? 61 : 37;
    // Parametric stereo is signalled only behind present SBR.
    if (config.size() > 5 && CBitReader::Bits(config, next, 11) == 0x548) {
        info.ps = CBitReader::Bits(config, next + 11, 1) != 0;
        // Parametric stereo turns a mono core into two output channels, so the configuration read
        // above is replaced by stereo.
        if (info.ps)
            AacChannelConfig(2, info);
    }
    const std::string suffix = info.ps ? "(SBR+PS)" : "(SBR)";
    info.profile = (info.profile + suffix).substr(0, kMaxProfileLength);
}

std::string WriteAacEntry(const AacInfo& info, std::size_t maxLen)
{
    if (!info.error.empty())
        return info.error;
    const bool adts = MatchNoCase(ByteView(reinterpret_cast<const uint8_t*>(info.format.data()), info.format.size()), 0, "ADTS");
    const char* key = adts && info.countFrames ? "AUDIO2" : "AUDIO1";
    return RenderTemplate("AAC", key,
                          {{"sampleratek", FormatFixed(info.sampleRate * 0.001)},
                           {"samplerate", FormatInt(info.sampleRate)},
                           {"channel", FormatFixed(info.channels, 1)},
                           {"channelconfig", info.channelConfig},
                           {"channelorder", info.channelOrder},
                           {"profile", info.profile},
                           {"bitratek", FormatFixed(info.bitRate * 0.001)},
                           {"bitrate", FormatFixed(info.bitRate)},
                           {"frame", FormatInt(info.frameCount)}},
                          maxLen);
}

void ProbeAac(ProbeInfo& record)
{
    CProbeReader reader;
    if (!reader.Open(RecordPath(record))) {
        SetMessage(record, "ファイルのオープンに失敗");
        return;
    }
    AacInfo info;
    info.countFrames = true;
    uint8_t tail[128] = {};
    // A file shorter than 128 bytes is read from its start, because a seek of -128 from the end
    // would land before it.
    reader.Seek(reader.Size() >= 128 ? -128 : -static_cast<int64_t>(reader.Size()), 2);
    reader.Read(tail, sizeof tail, false);
    record.fileSize = reader.Size() >= 128 && MatchNoCase(ByteView(tail), 0, "TAG") ? reader.Size() - 128 : reader.Size();
    info.byteCount = record.fileSize;
    reader.Rewind();

    // The walk stops before tags at the end, which hold no frames.
    TagInfo tags;
    tags.scanEnd = true;
    ScanTags(reader, tags);
    // Several tags may stand one behind another, so the lowest position wins: it is where the
    // audio ends.
    if (tags.hasId3v1)
        info.byteCount = std::min<uint64_t>(info.byteCount, tags.id3v1Pos);
    if (tags.hasLyrics3)
        info.byteCount = std::min<uint64_t>(info.byteCount, tags.lyrics3Pos);
    if (tags.hasApe)
        info.byteCount = std::min<uint64_t>(info.byteCount, tags.apePos);

    uint8_t head[10] = {};
    // Peeks without advancing: the tag skip and the parsers need the reader at the start of what
    // was seen.
    reader.Read(head, sizeof head, false);
    if (MatchNoCase(ByteView(head), 0, "ID3")) {
        SkipId3v2Tag(reader);
        // Without clearing, a short second read would leave old ID3 bytes in place to be tested
        // below.
        std::fill(std::begin(head), std::end(head), 0);
        reader.Read(head, sizeof head, false);
    }
    bool parsed = false;
    // The mask drops the lowest bit, which tells whether a checksum follows. FF F1 and FF F9 pass,
    // for MPEG-4 and MPEG-2, while FF FB of MPEG layer III becomes FA and fails.
    if (head[0] == 0xFF && ((head[1] & 0xFE) == 0xF0 || (head[1] & 0xFE) == 0xF8)) {
        parsed = ParseAdtsStream(info, reader);
    } else if (MatchNoCase(ByteView(head), 0, "ADIF")) {
        parsed = ParseAdifHeader(info, reader);
    } else {
        SetMessage(record, "[AAC] RAW形式又は未対応形式のAACです");
        return;
    }
    if (!parsed) {
        SetMessage(record, info.error);
        return;
    }
    reader.Close();
    AppendEntry(record, ProbeList::Audio, WriteAacEntry(info));
    SetDuration(record, info.duration);
}
