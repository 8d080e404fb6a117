#include "probe/Riff.h"

#include "probe/AudioPayload.h"
#include "probe/ByteMatch.h"
#include "probe/FormatDetection.h"
#include "probe/IniLookup.h"
#include "probe/Midi.h"
#include "probe/MpegAudio.h"
#include "probe/MpegStream.h"
#include "probe/ProbeReader.h"
#include "probe/RecordText.h"
#include "probe/RiffStreams.h"
#include "probe/TagInfo.h"
#include "probe/TagScan.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Bodies are read only this far; the structures inside are shorter.
constexpr std::size_t kMainHeaderBytes = 56;
constexpr std::size_t kStreamHeaderBytes = 64;
constexpr std::size_t kBitmapHeaderBytes = 40;
constexpr std::size_t kWaveFormatBytes = 40;
constexpr std::size_t kCommonChunkBytes = 26;
constexpr std::size_t kCdFormatBytes = 24;

constexpr std::size_t kPayloadProbeBytes = 4096;
constexpr uint64_t kPayloadProbeLimit = 1024000;
// User data stands at the start of a frame, in the first frames of a file.
constexpr std::size_t kUserDataBytes = 64 * 1024;
constexpr int kUserDataFrames = 3;
constexpr uint64_t kUserDataLimit = 8 * 1024 * 1024;
constexpr std::size_t kMaxAudioStreams = 8;
constexpr std::size_t kMaxSegments = 1024;
// The legacy index is read for the data size of a variable-rate MPEG audio
// stream up to this size (a million entries).
constexpr uint64_t kMaxIndexBytes = 16ull << 20;
constexpr std::size_t kIndexBlock = 64 * 1024;

using FourCc = std::array<char, 4>;

bool Is(const FourCc& id, std::string_view text)
{
    return text.size() == 4 && std::equal(id.begin(), id.end(), text.begin());
}

bool IsAny(const FourCc& id, std::initializer_list<std::string_view> texts)
{
    return std::any_of(texts.begin(), texts.end(), [&](std::string_view t) { return Is(id, t); });
}

bool IsNoCase(const FourCc& id, std::string_view text)
{
    return MatchNoCase(ByteView(reinterpret_cast<const uint8_t*>(id.data()), 4), 0, text);
}

// Reads four bytes with advance; false when fewer could be read.
bool ReadId(CProbeReader& reader, FourCc& id)
{
    id = {};
    return reader.Read(id.data(), 4, true) == 4;
}

uint32_t ReadLE32(CProbeReader& reader)
{
    uint8_t b[4] = {};
    reader.Read(b, 4, true);
    return ReadU32LE(ByteView(b), 0);
}

uint32_t ReadBE32(CProbeReader& reader)
{
    uint8_t b[4] = {};
    reader.Read(b, 4, true);
    return ReadU32BE(ByteView(b), 0);
}

// A chunk body of `size` bytes whose first `cap` bytes are read into a
// zero-filled buffer; the position moves past the whole body.
std::vector<uint8_t> ReadBody(CProbeReader& reader, uint64_t size, std::size_t cap)
{
    std::vector<uint8_t> body(cap, 0);
    const uint64_t at = reader.Tell();
    reader.Read(body.data(), static_cast<std::size_t>(std::min<uint64_t>(size, cap)), false);
    reader.Seek(static_cast<int64_t>(at + size), 0);
    return body;
}

void Skip(CProbeReader& reader, uint64_t size) { reader.Seek(static_cast<int64_t>(reader.Tell() + size), 0); }

// Four characters of a stream header with every byte outside 0x20 to 0x7A as
// a blank.
std::string CodeText(std::string_view code)
{
    std::string text(code);
    for (char& c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b > 0x7A)
            c = ' ';
    }
    return text;
}

bool WantsPayloadProbe(uint16_t tag)
{
    return tag == 0x0001 || tag == 0x0008 || tag == 0x0050 || tag == 0x0055 || tag == 0x2000 || tag == 0x2001;
}

bool IsMpegAudioTag(uint16_t tag) { return tag == 0x0050 || tag == 0x0055; }

RiffAudioInfo AudioFromFormat(const WaveFormat& format, const std::string& codec)
{
    RiffAudioInfo audio;
    audio.codec = codec;
    audio.sampleRate = format.samplesPerSec;
    audio.bitsPerSample = format.bitsPerSample;
    audio.channels = format.channels;
    audio.bitRate = format.avgBytesPerSec * 8.0;
    return audio;
}

// The stream number of a movi chunk ("01wb" is 1), or -1.
int StreamNumber(const FourCc& id)
{
    if (id[0] < '0' || id[0] > '9' || id[1] < '0' || id[1] > '9')
        return -1;
    return (id[0] - '0') * 10 + (id[1] - '0');
}

double LengthOf(uint32_t length, uint32_t rate, uint32_t scale)
{
    return rate != 0 && scale != 0 ? static_cast<double>(length) * scale / rate : -1.0;
}

struct Segment {
    uint64_t start;
    uint64_t size;
};

struct AviAudioStream {
    WaveFormat format;
    uint16_t tag = 0;  // the codec's tag, the sub-format's of an extensible format
    std::string codec;
    int streamNumber = -1;
    double length = -1.0;  // seconds, from the stream header
    bool described = false;
    std::string entry;
    // MPEG audio described from its frames: the first frames' bit rates tell
    // a variable rate, which the first frame's header does not; such streams
    // seldom carry a VBR header, and one frame's rate alone misreports them.
    bool mpeg = false;
    MpegAudioInfo mpegInfo;
    MpegFrameRates rates;

    bool RatesWanted() const
    {
        return mpeg && !rates.differ && rates.frames < kMpegRateSurveyFrames && !mpegInfo.hasXing && !mpegInfo.hasVbri;
    }
    bool WantsChunks() const { return !described || RatesWanted(); }
};

// The first audio chunk of an MPEG audio stream is described from its first
// frame; every chunk of it adds its frames' bit rates until enough are known.
void ProbeAviAudioChunk(CProbeReader& reader, ByteView bytes, AviAudioStream& stream)
{
    if (!stream.described && IsMpegAudioTag(stream.tag)) {
        PayloadFrame frame;
        frame.codec = PayloadCodec::MpegAudio;
        // Tags are the container's business; the payload is audio only.
        frame.mpeg.tags.scanned = true;
        const uint64_t chunkPos = reader.Tell();
        if (!FindFirstFrame(bytes, reader, frame))
            return;
        stream.entry = WritePayloadEntry(frame);
        stream.described = true;
        stream.mpeg = true;
        stream.mpegInfo = frame.mpeg;
        AddMpegFrameRates(bytes, static_cast<std::size_t>(frame.position - chunkPos), stream.mpegInfo, stream.rates);
    } else if (!stream.described) {
        std::string entry;
        if (ProbeAudioPayload(bytes, stream.tag, entry, reader)) {
            stream.entry = std::move(entry);
            stream.described = true;
        }
    } else if (stream.RatesWanted()) {
        AddMpegFrameRates(bytes, 0, stream.mpegInfo, stream.rates);
    }
}

// The bytes of a stream's chunks listed in the legacy index ("idx1") at
// `pos`; -1 without an index there or with one beyond the cap.
int64_t IndexedStreamBytes(CProbeReader& reader, uint64_t pos, int streamNumber)
{
    const std::vector<uint8_t> head = ReadBytes(reader, pos, 8);
    const uint64_t size = ReadU32LE(head, 4);
    if (!MatchExact(head, 0, "idx1") || size > kMaxIndexBytes || size > reader.Size() - std::min(reader.Size(), pos + 8))
        return -1;
    const char number[2] = {static_cast<char>('0' + streamNumber / 10 % 10), static_cast<char>('0' + streamNumber % 10)};
    int64_t bytes = 0;
    std::vector<uint8_t> block(kIndexBlock);
    for (uint64_t at = 0; at + 16 <= size;) {
        const std::size_t want = static_cast<std::size_t>(std::min<uint64_t>(block.size(), size - at) / 16 * 16);
        reader.Seek(static_cast<int64_t>(pos + 8 + at), 0);
        const std::size_t n = reader.Read(block.data(), want, false) / 16 * 16;
        if (n == 0)
            break;
        for (std::size_t e = 0; e < n; e += 16)
            if (block[e] == number[0] && block[e + 1] == number[1] && block[e + 2] == 'w' && block[e + 3] == 'b')
                bytes += ReadU32LE(ByteView(block.data(), n), e + 12);
        at += n;
    }
    return bytes;
}

// An MPEG audio stream whose first frames differ in bit rate is variable:
// its mean rate comes from the stream format's average bytes per second, or
// from the indexed data size over the stream's length, or else from the
// frames looked at.
void DescribeVariableMpegStream(CProbeReader& reader, AviAudioStream& stream, uint64_t indexPos, double videoDuration)
{
    if (!stream.mpeg || !stream.rates.differ)
        return;
    double kbps = stream.rates.frames > 0 ? stream.rates.sum / stream.rates.frames : 0.0;
    if (stream.format.avgBytesPerSec != 0) {
        kbps = stream.format.avgBytesPerSec * 8.0 / 1000.0;
    } else {
        const double length = stream.length > 0.0 ? stream.length : videoDuration;
        const int64_t bytes = indexPos != 0 && length > 0.0 ? IndexedStreamBytes(reader, indexPos, stream.streamNumber) : -1;
        if (bytes > 0)
            kbps = static_cast<double>(bytes) * 8.0 / length / 1000.0;
    }
    stream.mpegInfo.bitRate = kbps;
    stream.mpegInfo.bitRateMode = "VBR";
    stream.entry = WriteMpegAudioEntry(stream.mpegInfo);
}

// The audio bit rate that the video's share of the movi data leaves out.
double AudioBitRate(const AviAudioStream& stream)
{
    if (stream.format.avgBytesPerSec == 0 && stream.mpeg && stream.rates.differ)
        return stream.mpegInfo.bitRate * 1000.0;
    return stream.format.avgBytesPerSec * 8.0;
}

// Returns false when the analysis ends without the tag list.
bool WalkAvi(CProbeReader& reader, ProbeInfo& record, TagInfo& tags, std::vector<Segment>& segments)
{
    SetContainer(record, "RIFF(AVI1.0)");
    const uint64_t fileSize = reader.Size();

    uint32_t usPerFrame = 0;
    uint32_t videoLength = 0;
    double videoDuration = -1.0;
    BitmapInfoHeader bitmap;
    bool dvType1 = false;
    bool videoSeen = false;
    int videoStream = -1;
    std::string codec;
    std::vector<AviAudioStream> audio;
    uint64_t moviSum = 0;
    bool moviSeen = false;
    uint64_t firstMoviEnd = 0;
    bool divx = false;
    bool xvid = false;
    bool probing = false;
    int userDataFramesLeft = kUserDataFrames;
    int streamCount = 0;

    const auto readStreamFormat = [&](std::size_t cap) {
        FourCc formatId;
        ReadId(reader, formatId);
        return ReadBody(reader, ReadLE32(reader), cap);
    };

    while (reader.Tell() < fileSize) {
        const uint64_t idPos = reader.Tell();
        FourCc id;
        if (!ReadId(reader, id))
            break;
        if (IsAny(id, {"JUNK", "strc", "strd", "strn", "idx1", "indx", "ix00", "ix01", "dmlh", "MTDA", "MENU", "GDAT",
                       "IDIT", "vprp", "JUNQ", "vedt", "IAS1", "00IV", "PARf", "ILNG", "vind", "____"})) {
            Skip(reader, ReadLE32(reader));
        } else if (IsAny(id, {"hdrl", "strl", "odml", "rec ", "AVIX", "DXDT", "goog", "INFO", "PrmA"})) {
            if (Is(id, "DXDT"))
                SetContainer(record, "RIFF(DivXMedia)");
            else if (Is(id, "goog"))
                SetContainer(record, "RIFF(GoogleVideo)");
            else if (Is(id, "odml"))
                SetContainer(record, "RIFF(AVI2.0)");
        } else if (IsAny(id, {"INAM", "ISBJ", "IART", "IPRD", "ICMT", "ICRD", "IGNR", "ICOP", "IENG", "ISRC", "ISFT"})) {
            tags.hasInfoTag = true;
            Skip(reader, ReadLE32(reader));
        } else if (Is(id, "RIFF")) {
            const uint32_t size = ReadLE32(reader);
            if (segments.size() < kMaxSegments)
                segments.push_back({idPos, uint64_t{size} + 8});
        } else if (Is(id, "LIST")) {
            ReadLE32(reader);
        } else if (Is(id, "avih")) {
            const std::vector<uint8_t> body = ReadBody(reader, ReadLE32(reader), kMainHeaderBytes);
            usPerFrame = ReadU32LE(body, 0);
        } else if (Is(id, "strh")) {
            const uint32_t headerSize = ReadLE32(reader);
            const std::vector<uint8_t> body = ReadBody(reader, headerSize, kStreamHeaderBytes);
            const std::string type(body.begin(), body.begin() + 4);
            const std::string handler = CodeText(std::string(body.begin() + 4, body.begin() + 8));
            const int streamNumber = streamCount++;
            if (type == "vids" || type == "iavs") {
                videoSeen = true;
                videoStream = streamNumber;
                videoLength = ReadU32LE(body, 32);
                videoDuration = LengthOf(videoLength, ReadU32LE(body, 24), ReadU32LE(body, 20));
                if (type == "iavs") {
                    // DV type 1: the format chunk is stepped through byte by byte.
                    SetContainer(record, "RIFF(DV Type1)");
                    dvType1 = true;
                    codec = LookupCodecName("AVI", handler);
                } else {
                    ParseBitmapInfoHeader(readStreamFormat(kBitmapHeaderBytes), bitmap);
                    const std::string compression = CodeText(bitmap.compression);
                    const bool same = MatchNoCase(ByteView(reinterpret_cast<const uint8_t*>(handler.data()), 4), 0, compression);
                    codec = LookupCodecName("AVI", same ? handler : compression);
                    divx = codec.starts_with("DivX 5");
                    xvid = codec.starts_with("XviD");
                }
            } else if (type == "auds") {
                const std::vector<uint8_t> format = readStreamFormat(kWaveFormatBytes);
                if (audio.size() < kMaxAudioStreams) {
                    AviAudioStream stream;
                    ParseWaveFormat(format, stream.format);
                    stream.tag = WaveCodecTag(stream.format);
                    stream.codec = LookupWaveCodecName(stream.tag);
                    stream.streamNumber = streamNumber;
                    stream.length = LengthOf(ReadU32LE(body, 32), ReadU32LE(body, 24), ReadU32LE(body, 20));
                    // Only the tags the payload probe knows are searched.
                    stream.described = !WantsPayloadProbe(stream.tag);
                    probing = probing || WantsPayloadProbe(stream.tag);
                    stream.entry = WriteRiffAudioEntry(AudioFromFormat(stream.format, stream.codec));
                    audio.push_back(std::move(stream));
                }
            } else if (type == "subs") {
                FourCc formatId;
                ReadId(reader, formatId);
                Skip(reader, ReadLE32(reader));
            } else {
                for (const AviAudioStream& stream : audio)
                    AppendEntry(record, ProbeList::Audio, stream.entry);
                SetMessage(record, "[RIFF-AVI] strhの中に未確認のfccType(" + PrintableAscii(body, 0, 4) + " : " +
                                       FormatInt(headerSize) + "bytes)");
                return false;
            }
        } else if (Is(id, "movi")) {
            uint8_t size[4] = {};
            reader.Seek(static_cast<int64_t>(idPos) - 4, 0);
            reader.Read(size, 4, false);
            reader.Seek(static_cast<int64_t>(idPos + 4), 0);
            moviSum += ReadU32LE(ByteView(size), 0);
            moviSeen = true;
            // The legacy index follows the first movi list.
            if (firstMoviEnd == 0)
                firstMoviEnd = idPos + ReadU32LE(ByteView(size), 0);
        } else if (id[2] == 'w' && id[3] == 'b') {
            // Chunks go to the stream of their number in header order: the
            // video need not be stream 0, nor the audio follow it.
            const uint32_t size = ReadLE32(reader);
            const int number = StreamNumber(id);
            auto stream = std::find_if(audio.begin(), audio.end(), [&](const AviAudioStream& s) { return s.streamNumber == number; });
            if (probing && number >= 0 && stream != audio.end() && stream->WantsChunks() && size > 0) {
                std::vector<uint8_t> bytes(std::min<std::size_t>(size, kPayloadProbeBytes), 0);
                bytes.resize(reader.Read(bytes.data(), bytes.size(), false));
                ProbeAviAudioChunk(reader, bytes, *stream);
                probing = std::any_of(audio.begin(), audio.end(), [](const AviAudioStream& s) { return s.WantsChunks(); });
            }
            Skip(reader, size);
        } else if (videoSeen && StreamNumber(id) == videoStream && id[2] == 'd' && (id[3] == 'b' || id[3] == 'c')) {
            // The video's frames by its own stream number, as the audio chunks.
            const uint32_t size = ReadLE32(reader);
            if ((divx || xvid) && size > 0) {
                std::vector<uint8_t> frame(std::min<std::size_t>(size, kUserDataBytes), 0);
                frame.resize(reader.Read(frame.data(), frame.size(), false));
                bool named = false;
                if (divx) {
                    named = DescribeDivxUserData(codec, frame);
                    if (codec.starts_with("XviD")) {
                        codec.clear();
                        named = DescribeXvidUserData(codec, frame);
                    }
                } else {
                    named = DescribeXvidUserData(codec, frame);
                }
                if (named || --userDataFramesLeft <= 0)
                    divx = xvid = false;
            }
            Skip(reader, size);
        } else {
            // Unknown identifiers are resynchronised one byte further on.
            reader.Seek(static_cast<int64_t>(idPos + 1), 0);
        }

        if (reader.Tell() >= kPayloadProbeLimit)
            probing = false;
        // Frames of another stream number are stepped through byte by byte, so
        // a search that finds no video frame ends here too.
        if (reader.Tell() >= kUserDataLimit)
            divx = xvid = false;
        if (moviSeen && !divx && !xvid && !probing) {
            // Nothing more is wanted from this segment's frames.
            const Segment& segment = segments.back();
            const uint64_t next = segment.start + segment.size;
            if (next <= reader.Tell() || next >= fileSize)
                break;
            FourCc head;
            reader.Seek(static_cast<int64_t>(next), 0);
            reader.Read(head.data(), 4, false);
            if (!Is(head, "RIFF"))
                break;
            moviSeen = false;
        }
    }

    for (AviAudioStream& stream : audio) {
        DescribeVariableMpegStream(reader, stream, firstMoviEnd, videoDuration);
        AppendEntry(record, ProbeList::Audio, stream.entry);
    }
    // Without a video stream no video entry: a zeroed one would describe a
    // stream that is not there.
    if (videoSeen) {
        RiffVideoInfo video;
        video.width = dvType1 ? 720 : bitmap.width;
        // A top-down bitmap stores its height negative.
        video.height = dvType1 ? 480 : bitmap.height == INT32_MIN ? INT32_MAX : std::abs(bitmap.height);
        video.bitCount = dvType1 ? 0 : bitmap.bitCount;
        video.codec = codec;
        video.frameRate = usPerFrame != 0 ? 1000000.0 / usPerFrame : 0.0;
        video.frameCount = videoLength;
        if (videoDuration > 0.0) {
            video.bitRate = static_cast<double>(moviSum) * 8.0 / videoDuration;
            for (const AviAudioStream& stream : audio)
                video.bitRate -= AudioBitRate(stream);
        }
        AppendEntry(record, ProbeList::Video, WriteRiffVideoEntry(video));
    }
    // Only the video stream header tells the length; without it the length is
    // unknown, not zero seconds.
    SetDuration(record, videoSeen ? videoDuration : -1.0);
    return true;
}

void WalkWave(CProbeReader& reader, ProbeInfo& record, TagInfo& tags)
{
    SetContainer(record, "RIFF(WAVE)");
    WaveFormat format;
    bool formatSeen = false;
    std::string codec;
    bool probeAsked = false;
    bool described = false;
    uint64_t dataSize = 0;
    for (;;) {
        const uint64_t idPos = reader.Tell();
        FourCc id;
        if (!ReadId(reader, id))
            break;
        if (Is(id, "2DX9")) {
            SetContainer(record, "RIFF(WAVE-IIDX)");
            Skip(reader, ReadLE32(reader));
        } else if (Is(id, "bext")) {
            SetContainer(record, "RIFF(WAVE-BWF)");
            Skip(reader, ReadLE32(reader));
        } else if (IsAny(id, {"fact", "levl", "mext", "aux ", "cue ", "____"})) {
            Skip(reader, ReadLE32(reader));
        } else if (Is(id, "fmt ")) {
            ParseWaveFormat(ReadBody(reader, ReadLE32(reader), kWaveFormatBytes), format);
            formatSeen = true;
            codec = LookupWaveCodecName(WaveCodecTag(format));
            probeAsked = WantsPayloadProbe(WaveCodecTag(format));
        } else if (Is(id, "data")) {
            dataSize = ReadLE32(reader);
            if (probeAsked) {
                probeAsked = false;
                std::vector<uint8_t> bytes(static_cast<std::size_t>(std::min<uint64_t>(dataSize, kPayloadProbeBytes)), 0);
                bytes.resize(reader.Read(bytes.data(), bytes.size(), false));
                std::string entry;
                if (ProbeAudioPayload(bytes, WaveCodecTag(format), entry, reader)) {
                    AppendEntry(record, ProbeList::Audio, entry);
                    described = true;
                }
            }
            Skip(reader, dataSize);
        } else if (Is(id, "LIST")) {
            const uint32_t size = ReadLE32(reader);
            const std::vector<uint8_t> type = ReadBody(reader, size, 4);
            if (MatchExact(type, 0, "INFO"))
                tags.hasInfoTag = true;
        } else {
            reader.Seek(static_cast<int64_t>(idPos + 1), 0);
        }
    }
    // Without its format chunk the file cannot be described: a zeroed entry
    // would pass a broken file off as a silent stream.
    if (!formatSeen) {
        SetMessage(record, "[RIFF(WAVE)] fmtチャンクがありません");
        return;
    }
    SetDuration(record, format.avgBytesPerSec != 0 ? static_cast<double>(dataSize) / format.avgBytesPerSec : -1.0);
    if (!described)
        AppendEntry(record, ProbeList::Audio, WriteRiffAudioEntry(AudioFromFormat(format, codec)));
}

void ReadRmid(CProbeReader& reader, ProbeInfo& record)
{
    SetContainer(record, "RIFF(MIDI)");
    Skip(reader, 8);  // the data chunk's header
    AppendEntry(record, ProbeList::Audio, ParseMidiHeader(reader));
    // The header tells no running time: the length is unknown, not zero seconds.
    SetDuration(record, -1.0);
}

void WalkRmp3(CProbeReader& reader, ProbeInfo& record, TagInfo& tags)
{
    SetContainer(record, "RIFF(RMP3)");
    // The length of the stream is not taken over for this form.
    SetDuration(record, -1.0);
    FourCc dataId;
    ReadId(reader, dataId);
    const uint32_t dataSize = ReadLE32(reader);
    const uint64_t dataStart = reader.Tell();
    MpegAudioInfo audio;
    audio.byteCount = dataSize;
    // Tags stand in chunks of their own, found below, not in the data.
    audio.tags.scanned = true;
    if (ParseMpegAudioVbrHeader(audio, reader))
        AppendEntry(record, ProbeList::Audio, WriteMpegAudioEntry(audio));
    reader.Seek(static_cast<int64_t>(dataStart + dataSize), 0);

    for (;;) {
        const uint64_t idPos = reader.Tell();
        FourCc id;
        if (!ReadId(reader, id))
            break;
        if (Is(id, "LIST")) {
            const uint32_t size = ReadLE32(reader);
            const uint64_t body = reader.Tell();
            uint8_t type[4] = {};
            reader.Read(type, 4, false);
            if (MatchExact(ByteView(type), 0, "INFO"))
                tags.hasInfoTag = true;
            if (size >= 128) {
                uint8_t last[3] = {};
                reader.Seek(static_cast<int64_t>(body + size - 128), 0);
                reader.Read(last, 3, false);
                if (MatchExact(ByteView(last), 0, "TAG"))
                    tags.hasId3v1 = true;
            }
            reader.Seek(static_cast<int64_t>(body + size), 0);
        } else if (Is(id, "IID3")) {
            tags.hasId3v1 = true;
            Skip(reader, ReadLE32(reader));
        } else {
            reader.Seek(static_cast<int64_t>(idPos + 1), 0);
        }
    }
}

void ReadCdda(CProbeReader& reader, ProbeInfo& record)
{
    SetContainer(record, "RIFF(CD)");
    FourCc id;
    ReadId(reader, id);
    if (!Is(id, "fmt ")) {
        SetMessage(record, "[RIFF(CD)] fmtチャンクがありません");
        return;
    }
    const std::vector<uint8_t> body = ReadBody(reader, ReadLE32(reader), kCdFormatBytes);
    const uint16_t track = ReadU16LE(body, 2);
    const uint32_t disc = ReadU32LE(body, 4);
    const uint32_t startSector = ReadU32LE(body, 8);
    const uint32_t sectors = ReadU32LE(body, 12);
    SplitTime start;
    SplitSeconds(startSector / 75.0, start);
    char entry[64];
    std::snprintf(entry, sizeof entry, "Track%02d %08X %02d:%02d:%02d", track, disc, start.hours, start.minutes, start.seconds);
    AppendEntry(record, ProbeList::Audio, entry);
    SetDuration(record, sectors / 75.0);
}

void WalkCdxa(CProbeReader& reader, ProbeInfo& record)
{
    SetContainer(record, "RIFF(VideoCD)");
    while (reader.Tell() < reader.Size()) {
        const uint64_t idPos = reader.Tell();
        FourCc id;
        if (!ReadId(reader, id))
            break;
        const uint32_t size = ReadLE32(reader);
        if (IsAny(id, {"fmt ", "____"})) {
            Skip(reader, size);
        } else if (Is(id, "data")) {
            ParseMpeg1ProgramStream(reader, record, idPos + 8, size >= 4 ? size - 4 : 0);
            reader.Seek(static_cast<int64_t>(idPos + 8 + size), 0);
        } else {
            reader.Seek(static_cast<int64_t>(idPos + 1), 0);
        }
    }
}

void WalkAiff(CProbeReader& reader, ProbeInfo& record)
{
    SetContainer(record, "");
    std::vector<uint8_t> common;
    uint64_t dataSize = 0;
    while (reader.Tell() < reader.Size()) {
        FourCc id;
        if (!ReadId(reader, id))
            break;
        const uint32_t size = ReadBE32(reader);
        // Chunks of odd size are followed by a pad byte.
        const uint64_t padded = uint64_t{size} + (size & 1);
        if (Is(id, "COMM")) {
            common = ReadBody(reader, padded, kCommonChunkBytes);
        } else {
            if (Is(id, "SSND"))
                dataSize = size;
            Skip(reader, padded);
        }
    }
    // Without its common chunk the file cannot be described: a zeroed entry
    // would pass a broken file off as a silent stream.
    if (common.empty()) {
        SetMessage(record, "[AIFF] COMMチャンクがありません");
        return;
    }
    RiffAudioInfo audio;
    audio.channels = ReadU16BE(common, 0);
    const uint32_t frames = ReadU32BE(common, 2);
    audio.bitsPerSample = ReadU16BE(common, 6);
    const double rate = DecodeIeeeExtended(common, 8);
    audio.sampleRate = std::isfinite(rate) && rate > 0.0 && rate < 1.0e12 ? rate : 0.0;
    const double duration = frames != 0 && audio.sampleRate > 0.0 ? frames / audio.sampleRate : -1.0;
    audio.bitRate = duration > 0.0 ? static_cast<double>(dataSize) / duration * 8.0 : 0.0;
    if (!std::isfinite(audio.bitRate))
        audio.bitRate = 0.0;
    AppendEntry(record, ProbeList::Audio, WriteAiffAudioEntry(audio));
    SetDuration(record, duration);
}

} // namespace

void ProbeRiff(ProbeInfo& record)
{
    CProbeReader reader;
    if (!OpenRecordFile(record, reader))
        return;
    SetContainer(record, "RIFF");

    uint8_t first[4] = {};
    reader.Read(first, 4, false);
    if (MatchNoCase(ByteView(first), 0, "ID3"))
        SkipId3v2Tag(reader);
    const uint64_t chunkStart = reader.Tell();
    FourCc magic;
    ReadId(reader, magic);
    if (!IsNoCase(magic, "RIFF") && !IsNoCase(magic, "FORM")) {
        SetMessage(record, "[RIFF] RIFF/AIFFフォーマットではありません");
        return;
    }
    const uint32_t size = ReadLE32(reader);
    FourCc form;
    ReadId(reader, form);
    std::vector<Segment> segments{{chunkStart, uint64_t{size} + 8}};

    TagInfo tags;
    if (IsNoCase(form, "AVI ")) {
        if (!WalkAvi(reader, record, tags, segments))
            return;
    } else if (IsNoCase(form, "WAVE")) {
        WalkWave(reader, record, tags);
    } else if (IsNoCase(form, "RMID")) {
        ReadRmid(reader, record);
    } else if (IsNoCase(form, "RMP3")) {
        WalkRmp3(reader, record, tags);
    } else if (IsNoCase(form, "CDDA")) {
        ReadCdda(reader, record);
    } else if (IsNoCase(form, "CDXA")) {
        WalkCdxa(reader, record);
    } else if (IsNoCase(form, "AIFF") || IsNoCase(form, "AIFC")) {
        WalkAiff(reader, record);
    } else {
        SetMessage(record, "[RIFF] 非対応のフォーマット(" + PrintableAscii(ByteView(reinterpret_cast<const uint8_t*>(form.data()), 4), 0, 4) + ")");
    }
    WriteTagList(record, tags);
}
