/*
 * Reads the header objects of an ASF file and writes its duration, protection and one entry per
 * stream into the record. ProbeWindowsMedia checks the first GUID and hands the reader to
 * WalkAsfHeader, which gathers stream, extended stream and codec data in an AsfHeader. Entries are
 * written only after the walk, because a stream's entry draws on objects that may come later in
 * the file. Objects are matched by their GUID in text form, and fields of a body that is too short
 * read as zero.
 */
#include "probe/WindowsMedia.h"

#include "probe/FormatDetection.h"
#include "probe/IniLookup.h"
#include "probe/ProbeReader.h"
#include "probe/RecordText.h"
#include "shared/TextConvert.h"

#include <cstdio>
#include <vector>

namespace {

constexpr std::string_view kHeaderObject = "75B22630-668E-11CF-A6D9-00AA0062CE6C";
constexpr std::string_view kHeaderExtension = "5FBF03B5-A92E-11CF-8EE3-00C00C205365";
constexpr std::string_view kFileProperties = "8CABDCA1-A947-11CF-8EE4-00C00C205365";
constexpr std::string_view kStreamProperties = "B7DC0791-A9B7-11CF-8EE6-00C00C205365";
constexpr std::string_view kExtStreamProperties = "14E6A5CB-C672-4332-8399-A96952065B5A";
constexpr std::string_view kCodecList = "86D15240-311D-11D0-A3A4-00A0C90348F6";
constexpr std::string_view kContentEncryption = "2211B3FB-BD23-11D2-B4B7-00A0C955FC6E";
constexpr std::string_view kDataObject = "75B22636-668E-11CF-A6D9-00AA0062CE6C";
constexpr std::string_view kVideoStream = "BC19EFC0-5B4D-11CF-A8FD-00805F5C442B";
constexpr std::string_view kAudioStream = "F8699E40-5B4D-11CF-A8FD-00805F5C442B";

// The most streams, extended stream records and codecs kept, counted separately for each list.
// Further ones are dropped and the walk goes on.
constexpr int kSlots = 10;
// Objects read whole are never larger: a header object of a real file is a
// few kilobytes.
constexpr uint64_t kMaxObjectBody = 16u * 1024 * 1024;
// In characters; the file stores two bytes for each.
constexpr std::size_t kMaxCodecName = 128;

bool SameGuid(std::string_view a, std::string_view b) { return AsciiLower(a) == AsciiLower(b); }

// Taking a subspan beyond the end is undefined, so a start past it gives an empty view, from which
// the readers return zeros.
ByteView Tail(ByteView bytes, std::size_t from) { return from < bytes.size() ? bytes.subspan(from) : ByteView(); }

// Everything the walk collects before anything about the streams is written.
struct AsfHeader {
    int64_t durationSeconds = 0;
    bool haveFileProperties = false;
    int64_t maxBitRate = 0;
    std::vector<AsfStreamEntry> streams;
    std::vector<AsfExtStreamEntry> extStreams;
    std::vector<AsfCodecEntry> codecs;
    std::string protection;
    // Kept apart from the text, since a protected file may state an empty protection type.
    bool protectedFile = false;
};

// Serves both stream objects of the header and those embedded in extended stream properties. Types
// other than video and audio are not stored.
void AddStream(ByteView body, AsfHeader& header)
{
    AsfStreamEntry entry;
    if (ParseAsfStreamProperties(body, entry) && header.streams.size() < kSlots)
        header.streams.push_back(entry);
}

void ReadExtStreamProperties(ByteView body, AsfHeader& header)
{
    if (header.extStreams.size() < kSlots) {
        AsfExtStreamEntry ext;
        ext.dataBitRate = ReadU32LE(body, 16);
        ext.number = ReadU16LE(body, 48);
        const uint64_t perFrame = ReadU64LE(body, 52);
        // The field is the time per frame in units of 100 ns, so 400000 gives 25 frames per
        // second. Zero means no stated rate and must not be divided by.
        ext.frameRate = perFrame == 0 ? 0.0 : 10000000.0 / static_cast<double>(perFrame);
        header.extStreams.push_back(ext);
    }
    const uint16_t names = ReadU16LE(body, 60);
    const uint16_t systems = ReadU16LE(body, 62);
    // The two lists that follow vary in length and must be stepped over to reach an embedded
    // stream object. The offset is 64 bits wide and tested on each turn, so a huge length from the
    // file ends the loop instead of wrapping round.
    uint64_t at = 64;
    for (uint16_t i = 0; i < names && at <= body.size(); ++i)
        at += 4u + 2u * static_cast<uint64_t>(ReadU16LE(Tail(body, static_cast<std::size_t>(at)), 2));
    for (uint16_t i = 0; i < systems && at <= body.size(); ++i)
        at += 22u + static_cast<uint64_t>(ReadU32LE(Tail(body, static_cast<std::size_t>(at)), 18));
    // A stream properties object follows only when its header fits and
    // carries the identifier; names and extension systems alone also make the
    // object larger than its fixed part.
    if (at > body.size() || body.size() - at < 24)
        return;
    const ByteView embedded = body.subspan(static_cast<std::size_t>(at));
    if (!SameGuid(GuidToText(embedded), kStreamProperties))
        return;
    const uint64_t size = ReadU64LE(embedded, 16);
    // A stated size that is smaller than the header or larger than the rest is not used; the body
    // is then all that remains after the 24 header bytes.
    const ByteView inner = size >= 24 && size <= embedded.size() ? embedded.subspan(24, static_cast<std::size_t>(size - 24))
                                                                  : embedded.subspan(24);
    AddStream(inner, header);
}

// An entry is a type, a name, a description and a block of codec data, the last three each behind
// a 16-bit length. The first two lengths count characters of two bytes, the third counts bytes. A
// list cut short keeps the entries read before the cut.
void ReadCodecList(ByteView body, AsfHeader& header)
{
    const uint32_t count = ReadU32LE(body, 16);
    std::size_t at = 20;
    for (uint32_t i = 0; i < count && header.codecs.size() < kSlots; ++i) {
        if (body.size() < at + 4)
            return;
        AsfCodecEntry codec;
        codec.type = ReadU16LE(body, at);
        codec.nameLength = ReadU16LE(body, at + 2);
        const std::size_t nameBytes = 2u * codec.nameLength;
        // `next` runs ahead over the entry while `at` stays at its start. With `at` 20 and a name
        // of 10 characters the name fills 24 to 43 and `next` is 44. Every length field is checked
        // to lie inside the body before it is read.
        std::size_t next = at + 4 + nameBytes;
        if (body.size() < next + 2)
            return;
        next += 2 + 2u * ReadU16LE(body, next);
        if (body.size() < next + 2)
            return;
        next += 2 + ReadU16LE(body, next);
        if (body.size() < next)
            return;
        // Limits the stored name to 128 characters, while `next` still passes over the full length
        // so that the following entry is found. Just the low byte of each character is kept.
        const std::size_t kept = nameBytes < 2 * kMaxCodecName ? nameBytes : 2 * kMaxCodecName;
        codec.name = CopyEveryNthByte(body.subspan(at + 4, kept), kept, 2);
        header.codecs.push_back(codec);
        at = next;
    }
}

void ReadContentEncryption(ByteView body, AsfHeader& header)
{
    const uint64_t secret = ReadU32LE(body, 0);
    // The size is tested first because subtracting 8 from a smaller one would wrap. What passes
    // leaves room for the second length field: with 4 secret bytes that field is at 8 and its text
    // at 12.
    if (body.size() < 8 || secret > body.size() - 8)
        return;
    const std::size_t at = 4 + static_cast<std::size_t>(secret);
    const uint64_t length = ReadU32LE(body, at);
    if (length > body.size() - at - 4)
        return;
    std::string text(reinterpret_cast<const char*>(body.data()) + at + 4, static_cast<std::size_t>(length));
    // The stated length may include a terminating NUL; without one, find returns npos and the
    // whole text stays.
    text = text.substr(0, text.find('\0'));
    header.protection = text;
    header.protectedFile = true;
}

// Type 1 is video and 2 is audio. Streams of one kind all get the first name of that type, as
// nothing here ties a codec entry to a stream number. The pointer is valid as long as the codec
// list is not changed.
const AsfCodecEntry* FirstCodec(const AsfHeader& header, uint16_t type)
{
    for (const AsfCodecEntry& codec : header.codecs)
        if (codec.type == type)
            return &codec;
    return nullptr;
}

void WriteEntries(const AsfHeader& header, ProbeInfo& record)
{
    // Summed in a pass of its own, since a video stream may stand before the audio streams whose
    // rates are taken off its share.
    int64_t audioSum = 0;
    for (const AsfStreamEntry& s : header.streams)
        if (!s.video)
            audioSum += static_cast<int64_t>(s.wave.avgBytesPerSec) * 8;
    for (const AsfStreamEntry& s : header.streams) {
        if (s.video) {
            AsfVideoInfo video;
            const AsfCodecEntry* codec = FirstCodec(header, 1);
            // The name from the file's own codec list wins; the four-character code is looked up
            // only when the list has no video entry.
            video.codecName = codec != nullptr ? codec->name : LookupCodecName("AVI", s.bitmap.compression);
            video.width = s.bitmap.width;
            video.height = s.bitmap.height;
            video.bitDepth = s.bitmap.bitCount;
            const AsfExtStreamEntry* ext = nullptr;
            for (const AsfExtStreamEntry& e : header.extStreams)
                if (e.number == s.number) {
                    ext = &e;
                    break;
                }
            if (ext != nullptr)
                video.frameRate = ext->frameRate;
            // The stream's own rate is preferred. Otherwise video gets what audio leaves of the
            // file's maximum: 1000000 less 16000 bytes/s x 8 = 128000 gives 872000 bit/s.
            if (ext != nullptr && ext->dataBitRate != 0.0) {
                video.bitRate = ext->dataBitRate;
            } else {
                // Signed, so audio beyond the stated maximum gives 0, not a wrapped value.
                const int64_t rest = header.maxBitRate - audioSum;
                video.bitRate = rest > 0 ? static_cast<double>(rest) : 0.0;
            }
            AppendEntry(record, ProbeList::Video, WriteAsfVideoEntry(video));
        } else {
            AsfAudioInfo audio;
            const AsfCodecEntry* codec = FirstCodec(header, 2);
            audio.codecName = codec != nullptr ? codec->name : LookupWaveCodecName(WaveCodecTag(s.wave));
            audio.sampleRate = s.wave.samplesPerSec;
            audio.bitsPerSample = s.wave.bitsPerSample;
            audio.channels = s.wave.channels;
            audio.bitRate = static_cast<double>(s.wave.avgBytesPerSec) * 8.0;
            AppendEntry(record, ProbeList::Audio, WriteAsfAudioEntry(audio));
        }
    }
}

} // namespace

bool ParseAsfStreamProperties(ByteView body, AsfStreamEntry& entry)
{
    entry.type = GuidToText(body);
    // The stream number is the low seven bits of the flags field; the rest are other flags.
    entry.number = ReadU16LE(body, 48) & 0x7F;
    if (SameGuid(entry.type, kVideoStream)) {
        entry.video = true;
        // The type-specific data begins at 54. For video, 11 bytes come before the bitmap header:
        // width, height, a flag byte and a 16-bit size. Audio has its wave format directly at 54.
        ParseBitmapInfoHeader(Tail(body, 65), entry.bitmap);
        return true;
    }
    if (SameGuid(entry.type, kAudioStream)) {
        entry.video = false;
        ParseWaveFormat(Tail(body, 54), entry.wave);
        return true;
    }
    // Type and number are already filled in here, but neither format has been read.
    return false;
}

// Walks the objects as one flat sequence by absolute position, without recursion. A size below 24
// ends the walk, so `pos` always grows and the loop must finish. Whatever was gathered before an
// early end is still written.
void WalkAsfHeader(CProbeReader& reader, ProbeInfo& record)
{
    AsfHeader header;
    const uint64_t fileSize = reader.Size();
    uint64_t pos = reader.Tell();
    while (pos < fileSize) {
        reader.Seek(static_cast<int64_t>(pos), 0);
        uint8_t head[24] = {};
        if (reader.Read(head, sizeof head, true) < sizeof head)
            break;
        const ByteView view(head, sizeof head);
        const std::string guid = GuidToText(view);
        const uint64_t size = ReadU64LE(view, 16);
        // The media packets follow the data object's header, so nothing after it is looked at.
        if (size < 24 || SameGuid(guid, kDataObject))
            break;
        if (SameGuid(guid, kHeaderObject)) {
            // Steps into the container instead of over it: past its 24-byte header and 6 bytes of
            // fixed fields, to its first child. The extension below is entered the same way, with
            // 22 bytes of fixed fields.
            pos += 24 + 6;
            continue;
        }
        if (SameGuid(guid, kHeaderExtension)) {
            pos += 24 + 22;
            continue;
        }
        const bool known = SameGuid(guid, kFileProperties) || SameGuid(guid, kStreamProperties) ||
                           SameGuid(guid, kExtStreamProperties) || SameGuid(guid, kCodecList) ||
                           SameGuid(guid, kContentEncryption);
        if (!known) {
            // Compared with what is left rather than by adding first, so a size near 2^64 cannot
            // wrap `pos` back into the file.
            if (size > fileSize - pos)
                break;
            pos += size;
            continue;
        }
        // Read whole only when the body fits the file and the cap; any other
        // size ends the walk here.
        std::vector<uint8_t> data;
        if (!reader.ReadCapped(size - 24, kMaxObjectBody, data))
            break;
        const ByteView body(data);
        if (SameGuid(guid, kFileProperties)) {
            // The play duration is in units of 100 ns and includes the preroll, which is in
            // milliseconds. Both are cut to whole seconds before subtracting: 1830000000 gives
            // 183, a preroll of 3000 gives 3, and the result is 180. A preroll as long as the
            // duration or longer gives 0.
            const int64_t duration = static_cast<int64_t>(ReadU64LE(body, 40) / 10000000u);
            const int64_t preroll = static_cast<int64_t>(ReadU64LE(body, 56) / 1000u);
            header.durationSeconds = duration > preroll ? duration - preroll : 0;
            header.haveFileProperties = true;
            header.maxBitRate = ReadU32LE(body, 76);
        } else if (SameGuid(guid, kStreamProperties)) {
            AddStream(body, header);
        } else if (SameGuid(guid, kExtStreamProperties)) {
            ReadExtStreamProperties(body, header);
        } else if (SameGuid(guid, kCodecList)) {
            ReadCodecList(body, header);
        } else {
            ReadContentEncryption(body, header);
        }
        pos += size;
    }
    // Without file properties -1.0 is passed, which keeps an unknown duration distinct from one of
    // zero.
    SetDuration(record, header.haveFileProperties ? static_cast<double>(header.durationSeconds) : -1.0);
    // Comes after the plain name set by ProbeWindowsMedia. The protection text is taken from the
    // file, so it is cleaned before it goes into the record.
    if (header.protectedFile)
        SetContainer(record, "WindowsMedia(" + CleanOutsideText(header.protection) + ")");
    WriteEntries(header, record);
}

std::string WriteAsfVideoEntry(const AsfVideoInfo& info, std::size_t maxLen)
{
    // Chooses the VIDEO2 template when no frame rate is known. The bit rate is offered in both
    // units, so 872000 bit/s is also available as 872 under "bitratek".
    return RenderTemplate("WINDOWSMEDIA", info.frameRate != 0.0 ? "VIDEO1" : "VIDEO2",
                          {{"width", FormatInt(info.width)},
                           {"height", FormatInt(info.height)},
                           {"bitdepth", FormatInt(info.bitDepth)},
                           {"codec", info.codecName},
                           {"framerate", FormatFixed(info.frameRate)},
                           {"bitratek", FormatFixed(info.bitRate * 0.001)},
                           {"bitrate", FormatFixed(info.bitRate)}},
                          maxLen);
}

std::string WriteAsfAudioEntry(const AsfAudioInfo& info, std::size_t maxLen)
{
    return RenderAudioEntry("WINDOWSMEDIA", info.codecName, info.sampleRate, info.bitsPerSample, info.channels,
                            info.bitRate, maxLen);
}

void ProbeWindowsMedia(ProbeInfo& record)
{
    CProbeReader reader;
    if (!OpenRecordFile(record, reader))
        return;
    // Set before the signature is checked, so a file that fails the check has this container name
    // as well as the message.
    SetContainer(record, "WindowsMedia");
    // Zeroed so that a file shorter than 16 bytes fails the comparison instead of matching on
    // leftover memory.
    uint8_t first[16] = {};
    reader.Read(first, sizeof first, false);
    if (!SameGuid(GuidToText(ByteView(first, sizeof first)), kHeaderObject)) {
        SetMessage(record, "[WindowsMedia] WindowsMedia形式ではありません");
        return;
    }
    WalkAsfHeader(reader, record);
}
