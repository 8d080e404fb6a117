/*
 * Walks the tags of an FLV file, describes its first audio and first video tag, and takes sizes,
 * rates and duration from the script metadata. ProbeFlashVideo owns the loop and its state: one
 * AmfStore and two info structs, which the metadata fills and the describing functions receive by
 * value. Metadata therefore reaches an entry only when its script tag comes before the media tag.
 * The AMF readers are recursive; they return the bytes used, or 0 for failure, and a property's
 * name reaches its value through `store.next`. The time stamp of the last tag serves as the
 * duration when the metadata gives none.
 */
#include "probe/FlashVideo.h"

#include "probe/Aac.h"
#include "probe/ByteMatch.h"
#include "probe/FormatDetection.h"
#include "probe/IniLookup.h"
#include "probe/MpegAudio.h"
#include "probe/ProbeReader.h"
#include "probe/QuickTime.h"
#include "probe/RecordText.h"
#include "shared/TextConvert.h"

#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr std::size_t kMaxAmfText = 255;
// Deeper nesting fails the value: a crafted tag must not exhaust the stack.
constexpr int kMaxAmfDepth = 16;
// A tag's data size has 24 bits, so no tag holds more.
constexpr uint64_t kMaxTagData = 0xFFFFFF;

// Completes the pair in `next`, whose key was set beforehand. `next` is cleared even when the
// store is full and the pair is dropped, so an old key cannot stick to a later value.
void StorePair(AmfStore& store, int type, double number)
{
    if (store.pairs.size() < AmfStore::kMaxPairs) {
        store.next.type = type;
        store.next.number = number;
        store.pairs.push_back(store.next);
    }
    store.next = AmfPair{};
}

void StoreText(AmfStore& store, const std::string& text)
{
    // The text goes into `next` first, because StorePair copies that pair and then clears it.
    store.next.text = text;
    StorePair(store, 2, 0.0);
}

std::size_t ReadAmfString(ByteView bytes, std::string& target, std::size_t lengthBytes)
{
    if (bytes.size() < lengthBytes)
        return 0;
    const uint64_t length = ReadUIntBE(bytes, lengthBytes);
    // An empty text fails just as an overrun does. The subtraction cannot wrap after the size test
    // above, and comparing this way avoids adding to a length taken from the file.
    if (length == 0 || length > bytes.size() - lengthBytes)
        return 0;
    // A 300-byte text behind a two-byte length is stored as 255 bytes but returns 302, so the next
    // value is read from the right place.
    const std::size_t kept = length < kMaxAmfText ? static_cast<std::size_t>(length) : kMaxAmfText;
    target.assign(reinterpret_cast<const char*>(bytes.data()) + lengthBytes, kept);
    return lengthBytes + static_cast<std::size_t>(length);
}

std::string SoundFormatName(int format)
{
    switch (format) {
    case 0: return "PCM";
    case 1: return "ADPCM";
    case 2: return "MPEG1-LayerIII";
    case 5: return "Nellymoser(8kHz)";
    case 6: return "Nellymoser";
    case 10: return "AAC";
    default: return "Unknown(" + std::to_string(format) + ")";
    }
}

std::string VideoCodecName(int id)
{
    switch (id) {
    case 2: return "Sorenson H.263";
    case 3: return "Screen video";
    case 4: return "On2 VP6";
    case 5: return "On2 VP6(Alpha Channel)";
    case 6: return "Screen video 2";
    case 7: return "AVC/H.264";
    default: return "Unknown(" + std::to_string(id) + ")";
    }
}

// The tag decides its own size and may hold fewer bytes than a codec header needs; indexes past
// the end give 0.
uint8_t ByteAt(const std::vector<uint8_t>& data, std::size_t at) { return at < data.size() ? data[at] : 0; }

// The H.263 picture header's size code and, for codes 0 and 1, the sizes that
// follow it in the bit string.
void ReadH263Size(const std::vector<uint8_t>& data, FlvVideoInfo& video)
{
    // Byte 0 of the tag holds the codec id, so the picture header starts at byte 1. Nine bytes are
    // 72 bits, enough for the furthest field, which ends at bit 64.
    uint8_t header[9];
    for (std::size_t i = 0; i < sizeof header; ++i)
        header[i] = ByteAt(data, 1 + i);
    const std::string bits = BytesToBitText(ByteView(header, sizeof header));
    auto field = [&bits](std::size_t at, std::size_t length) {
        return static_cast<int32_t>(BitTextToNumber(std::string_view(bits).substr(at), length));
    };
    static constexpr int32_t kSizes[8][2] = {{0, 0}, {0, 0}, {352, 288}, {176, 144}, {128, 96}, {320, 240}, {160, 120}, {0, 0}};
    // The size code follows a 17-bit start code, a 5-bit version and an 8-bit picture number: 17 +
    // 5 + 8 = 30.
    const int code = field(30, 3);
    if (code == 0) {
        video.width = field(33, 8);
        video.height = field(41, 8);
    } else if (code == 1) {
        video.width = field(33, 16);
        video.height = field(49, 16);
    } else {
        // Codes 2 to 6 name fixed sizes, such as 2 for 352 x 288, and 7 gives 0 x 0. The first two
        // rows only keep the index aligned, since those codes are handled above.
        video.width = kSizes[code][0];
        video.height = kSizes[code][1];
    }
}

void DescribeAudioTag(ProbeInfo& record, CProbeReader& reader, uint64_t dataStart, const std::vector<uint8_t>& data,
                      FlvAudioInfo audio)
{
    // For example, 0xAF has 10 (AAC) in its upper four bits, then rate index 3 for 44100 Hz, 16
    // bits and two channels.
    const uint8_t first = ByteAt(data, 0);
    const int format = first >> 4;
    static constexpr double kRates[4] = {5500.0, 11025.0, 22050.0, 44100.0};
    audio.codecName = SoundFormatName(format);
    audio.sampleRate = kRates[(first >> 2) & 3];
    audio.bitsPerSample = (first & 2) != 0 ? 16 : 8;
    audio.channels = (first & 1) != 0 ? 2 : 1;
    // The flags of an AAC tag always say 44 kHz stereo; the configuration
    // record in the first packet holds the true values.
    if (format == 10 && ByteAt(data, 1) == 0 && data.size() > 2) {
        // The flags and the packet type take two bytes ahead of the configuration. A value that is
        // not positive leaves the one from the flags in place.
        AacInfo aac;
        ParseAacAudioSpecificConfig(ByteView(data).subspan(2), aac);
        if (aac.sampleRate > 0)
            audio.sampleRate = aac.sampleRate;
        if (aac.channels > 0)
            audio.channels = static_cast<uint16_t>(aac.channels);
    }
    // An MPEG frame header tells more than the tag flags, so sync candidates are tried in turn
    // until one parses. If none does, the entry is written from the flags, as for the other
    // codecs.
    if (format == 2) {
        const ByteView view(data);
        for (int64_t at = FindMpegAudioSync(view, 0); at >= 0; at = FindMpegAudioSync(view, at + 1)) {
            // Candidates are offsets into the tag data, while the reader works on the whole file,
            // hence dataStart is added.
            reader.Seek(static_cast<int64_t>(dataStart) + at, 0);
            MpegAudioInfo mpeg;
            if (ParseMpegAudioVbrHeader(mpeg, reader)) {
                AppendEntry(record, ProbeList::Audio, WriteMpegAudioEntry(mpeg));
                return;
            }
        }
    }
    AppendEntry(record, ProbeList::Audio, WriteFlvAudioEntry(audio));
}

void DescribeVideoTag(ProbeInfo& record, const std::vector<uint8_t>& data, FlvVideoInfo video)
{
    // The upper four bits hold the frame type and are masked off: 0x17 gives id 7, AVC.
    const int id = ByteAt(data, 0) & 0x0F;
    video.codecName = VideoCodecName(id);
    // The picture header's size replaces the one from the metadata; the other codecs keep the
    // metadata's.
    if (id == 2)
        ReadH263Size(data, video);
    // Only a sequence header (packet type 0) carries the decoder
    // configuration record with profile and level.
    if (id == 7 && ByteAt(data, 1) == 0 && data.size() > 8) {
        // The configuration record starts at byte 5, behind the flags, the packet type and a
        // three-byte time offset. In 17 00 00 00 00 01 64 00 1F the profile is 0x64 = 100 and the
        // level 0x1F = 31.
        video.avcProfile = ByteAt(data, 6);
        video.avcLevel = ByteAt(data, 8);
        video.profile = AvcProfileLevelName(video.avcProfile, video.avcLevel);
    }
    AppendEntry(record, ProbeList::Video, WriteFlvVideoEntry(video));
}

} // namespace

std::size_t ReadAmfString16(ByteView bytes, std::string& target) { return ReadAmfString(bytes, target, 2); }
std::size_t ReadAmfString32(ByteView bytes, std::string& target) { return ReadAmfString(bytes, target, 4); }

std::size_t ReadAmfProperty(ByteView bytes, AmfStore& store, int depth)
{
    // The name lands directly in the pending pair, where the value read next finds it.
    const std::size_t name = ReadAmfString16(bytes, store.next.key);
    if (name == 0)
        return 0;
    const std::size_t value = ReadAmfValue(bytes.subspan(name), store, depth);
    return value == 0 ? 0 : name + value;
}

// The result counts the type byte, so a number returns 1 + 8 = 9. `depth` starts at 0 and grows by
// one for properties read inside another value.
std::size_t ReadAmfValue(ByteView bytes, AmfStore& store, int depth)
{
    if (bytes.empty() || depth > kMaxAmfDepth)
        return 0;
    const uint8_t type = bytes[0];
    const ByteView rest = bytes.subspan(1);
    switch (type) {
    case 0:
        if (rest.size() < 8)
            return 0;
        StorePair(store, 1, DecodeIeeeDouble(rest, 0));
        return 9;
    case 1:
        if (rest.empty())
            return 0;
        // A boolean becomes the number 1.0 or 0.0 and has the same pair type as a real number.
        StorePair(store, 1, rest[0] != 0 ? 1.0 : 0.0);
        return 2;
    case 2:
    case 3:
    case 4: {
        std::string text;
        const std::size_t n = ReadAmfString16(rest, text);
        if (n == 0)
            return 0;
        StoreText(store, text);
        return 1 + n;
    }
    case 7:
        if (rest.size() < 2)
            return 0;
        StorePair(store, 1, ReadU16BE(rest, 0));
        return 3;
    case 8: {
        if (rest.size() < 4)
            return 0;
        const uint32_t count = ReadU32BE(rest, 0);
        // The type byte and the four count bytes are already used, so the first property starts at
        // 5.
        std::size_t used = 5;
        // Each property takes at least three bytes, so the count cannot run
        // the loop past the bytes left.
        for (uint32_t i = 0; i < count; ++i) {
            const std::size_t n = ReadAmfProperty(bytes.subspan(used), store, depth + 1);
            if (n == 0)
                return 0;
            used += n;
        }
        return used;
    }
    case 10: {
        const std::size_t n = ReadAmfProperty(rest, store, depth + 1);
        return n == 0 ? 0 : 1 + n;
    }
    case 11:
        if (rest.size() < 10)
            return 0;
        // The eight-byte date and its two-byte zone are passed over; storing 0.0 uses up the
        // pending key.
        StorePair(store, 1, 0.0);
        return 11;
    case 12: {
        std::string text;
        const std::size_t n = ReadAmfString32(rest, text);
        if (n == 0)
            return 0;
        StoreText(store, text);
        return 1 + n;
    }
    default:  // null, undefined, object end and unknown types carry nothing
        // Nothing is stored, so the pending key stays in `next` until another name replaces it.
        return 1;
    }
}

void FindAmfKey(ByteView data, std::string_view key, AmfStore& store)
{
    if (key.empty() || key.size() > data.size())
        return;
    // The search looks for the bare text at each offset and does not follow the AMF structure, so
    // an unreadable value ahead of a key does not hide it.
    for (std::size_t at = 0; at + key.size() <= data.size(); ++at) {
        if (!MatchNoCase(data, at, key))
            continue;
        // An earlier read may have left a partial pair, so `next` is rebuilt for each hit. The
        // result of the read is ignored: after a failure the search simply moves on.
        store.next = AmfPair{};
        store.next.key = std::string(key);
        ReadAmfValue(data.subspan(at + key.size()), store);
    }
    // The store outlives this call, so a key left by a failed last read is cleared.
    store.next = AmfPair{};
}

std::string WriteFlvVideoEntry(const FlvVideoInfo& info, std::size_t maxLen)
{
    // A profile is set only from an AVC configuration record, and its presence selects the
    // template.
    return RenderTemplate("FLASHVIDEO", info.profile.empty() ? "FLV" : "FLL",
                          {{"width", FormatInt(info.width)},
                           {"height", FormatInt(info.height)},
                           {"codec", info.codecName},
                           {"profile", info.profile},
                           {"framerate", FormatFixed(info.frameRate)},
                           {"bitratek", FormatFixed(info.bitRate * 0.001)},
                           {"bitrate", FormatFixed(info.bitRate)}},
                          maxLen);
}

std::string WriteFlvAudioEntry(const FlvAudioInfo& info, std::size_t maxLen)
{
    return RenderAudioEntry("FLASHVIDEO", info.codecName, info.sampleRate, info.bitsPerSample, info.channels,
                            info.bitRate, maxLen);
}

void ProbeFlashVideo(ProbeInfo& record)
{
    CProbeReader reader;
    if (!OpenRecordFile(record, reader))
        return;
    // Set before the signature test, so a record refused below still names its container.
    SetContainer(record, "FlashVideo");
    uint8_t head[9] = {};
    // Consuming the nine header bytes leaves the reader at the four-byte size field that precedes
    // the first tag.
    reader.Read(head, sizeof head, true);
    if (!MatchNoCase(ByteView(head, sizeof head), 0, "FLV")) {
        SetMessage(record, "[FlashVideo] FlashVideoではありません");
        return;
    }
    if (head[3] != 1) {
        SetMessage(record, "[FlashVideo] FlashVideo Version1以外は未対応です");
        return;
    }

    auto store = std::make_unique<AmfStore>();
    FlvVideoInfo video;
    FlvAudioInfo audio;
    double metaDuration = 0.0;
    bool audioDone = false;
    bool videoDone = false;
    int tags = 0;
    uint64_t lastStamp = 0;
    const uint64_t size = reader.Size();
    while (reader.Tell() < size) {
        // Fifteen bytes are the size of the previous tag (four) and the tag header (eleven), which
        // puts the type at index 4. A file normally closes with such a size and no tag behind it,
        // so a short read is the usual end.
        uint8_t tag[15] = {};
        if (reader.Read(tag, sizeof tag, true) < sizeof tag)
            break;
        const ByteView header(tag, sizeof tag);
        const int type = tag[4];
        const uint64_t dataSize = ReadU24BE(header, 5);
        // The extension byte holds the top 8 bits of the time stamp.
        const uint64_t stamp = ReadU24BE(header, 8) | (static_cast<uint64_t>(tag[11]) << 24);
        const uint64_t dataStart = reader.Tell();
        // A tag cut off by the end of the file ends the walk, and its time stamp is not used. The
        // subtraction cannot wrap, because the 15 bytes before dataStart were read in full.
        if (dataSize > size - dataStart)
            break;
        const bool describe = (type == 8 && !audioDone) || (type == 9 && !videoDone) || type == 18;
        if (describe) {
            std::vector<uint8_t> data;
            reader.ReadCapped(dataSize, kMaxTagData, data);
            if (type == 8) {
                DescribeAudioTag(record, reader, dataStart, data, audio);
                audioDone = true;
            } else if (type == 9) {
                DescribeVideoTag(record, data, video);
                videoDone = true;
            } else {
                const ByteView view(data);
                for (std::string_view key : {"duration", "width", "height", "videodatarate", "framerate", "audiodatarate"})
                    FindAmfKey(view, key, *store);
                // The store still holds the pairs of earlier script tags, so they are applied
                // again; a later pair for the same key overwrites an earlier one.
                for (const AmfPair& pair : store->pairs) {
                    const std::string key = AsciiLower(pair.key);
                    const double n = pair.number;
                    if (key == "duration") {
                        if (std::isfinite(n) && n >= 0.0)
                            metaDuration = n;
                    } else if (key == "width" || key == "height") {
                        // Converting a double outside the int32_t range is undefined behaviour, so
                        // NaN, infinities and oversized values become 0.
                        const int32_t v = std::isfinite(n) && std::fabs(n) < 2147483647.0 ? static_cast<int32_t>(n) : 0;
                        (key == "width" ? video.width : video.height) = v;
                    } else if (key == "videodatarate") {
                        // The metadata gives rates in kbit/s: 700 becomes 700000 bit/s.
                        video.bitRate = n * 1000.0;
                    } else if (key == "framerate") {
                        video.frameRate = n;
                    } else if (key == "audiodatarate") {
                        audio.bitRate = n * 1000.0;
                    }
                }
            }
        }
        // The seek is absolute because describing a tag may have moved the reader.
        reader.Seek(static_cast<int64_t>(dataStart + dataSize), 0);
        ++tags;
        lastStamp = stamp;
        // Once the metadata has given a duration, eleven tags are enough, and a stream that starts
        // later is not described. Without one the walk goes on to reach the last time stamp.
        if (tags > 10 && metaDuration != 0.0)
            break;
    }
    // Stamps are in milliseconds, so a last stamp of 01 E2 40 = 123456 gives 123.456 seconds. A
    // metadata duration of 0.0 counts as absent.
    SetDuration(record, metaDuration != 0.0 ? metaDuration : static_cast<double>(lastStamp) * 0.001);
    if (!audioDone && !videoDone)
        SetMessage(record, "[FlashVideo] 認識できる映像と音声が1ストリームもありません");
}
