/*
 * Finds the first MPEG audio frame behind a leading tag and works out format, bit rate and
 * duration for the report. ProbeMpegAudio scans the tags, searches for a sync and lets
 * ParseMpegAudioVbrHeader fill one shared MpegAudioInfo from the frame header and from a VBRI,
 * Xing or Info header inside that frame. Without such a header the rate counts as constant, unless
 * WalkVariableFrames finds differing rates among the first frames and counts the whole stream.
 * WriteMpegAudioEntry turns the filled record into text, so it runs after the parser.
 */
#include "probe/MpegAudio.h"

#include "probe/ByteMatch.h"
#include "probe/FormatDetection.h"
#include "probe/IniLookup.h"
#include "probe/ProbeReader.h"
#include "probe/RecordText.h"
#include "probe/TagScan.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

// Bit rates in kbit/s by bit-rate index 0 to 14 (ISO/IEC 11172-3 Table
// 3-B.2 and ISO/IEC 13818-3 Table B.1). Index 0 is free format.
constexpr int kMpeg1Layer1[15] = {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448};
constexpr int kMpeg1Layer2[15] = {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384};
constexpr int kMpeg1Layer3[15] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
constexpr int kMpeg2Layer1[15] = {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256};
constexpr int kMpeg2Layer23[15] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};

constexpr int kMpeg1Rates[3] = {44100, 48000, 32000};
constexpr int kMpeg2Rates[3] = {22050, 24000, 16000};
constexpr int kMpeg25Rates[3] = {11025, 12000, 8000};

constexpr const char* kChannelModes[4] = {"Stereo", "JointStereo", "DualChannel", "Mono"};
constexpr const char* kExtensionLayer12[4] = {"4-31", "8-31", "12-31", "16-31"};
constexpr const char* kExtensionLayer3[4] = {"", "I", "MS", "I+MS"};

constexpr const char* kLameStereoModes[8] = {"Mono",   "Stereo",          "DualMono", "JointStereo",
                                             "ForcedStereo", "Auto", "IntensityStereo", "Other"};

// Above the longest frame the tables allow (MPEG-2.5 Layer II, 160 kbit/s at 8000 Hz: 2880 bytes
// plus padding). The rest of the buffer stays zero, so fixed offsets beyond a short frame find
// zeros.
constexpr std::size_t kFrameBufferSize = 10240;

// The caller passes the low four bits of a tag byte, so 10 to 14 end in hex digits: 12 gives
// "unknown(0C)". WriteMpegAudioEntry compares the result with "ABR", so that text must not change
// on its own.
std::string LameVbrMethodText(int method)
{
    static constexpr const char* kNames[10] = {"unknown", "CBR",          "ABR",        "VBR-OLD/RH", "VBR-NEW/MTRH",
                                               "VBR-MT",  "FULL-VBR 4", "VBR-NEW/MT", "CBR-2PASS",  "ABR-2PASS"};
    if (method >= 0 && method < 10)
        return kNames[method];
    if (method == 15)
        return "reserved";
    static const char kHex[] = "0123456789ABCDEF";
    return std::string("unknown(") + kHex[(method >> 4) & 0xF] + kHex[method & 0xF] + ")";
}

// "LAME3.100" and "LAME3.99r" are at or above 3.90; minor versions compare as
// integers, so 3.100 ranks above 3.99. Read as 3.10, today's tags would count
// as old ones, and their CBR files as VBR.
bool IsLameTagVersion(std::string_view version)
{
    // Skips the letters "LAME". A number takes at most four digits and ends at the first other
    // character: "LAME3.99r" gives 3 and 99.
    std::size_t at = 4;
    auto number = [&](int& value) {
        const std::size_t begin = at;
        value = 0;
        while (at < version.size() && at - begin < 4 && version[at] >= '0' && version[at] <= '9')
            value = value * 10 + (version[at++] - '0');
        return at > begin;
    };
    int major = 0;
    int minor = 0;
    if (!number(major) || at >= version.size() || version[at] != '.')
        return false;
    ++at;
    if (!number(minor))
        return major > 3;
    return major > 3 || (major == 3 && minor >= 90);
}

// The sizes are unsigned, so a tag larger than the remaining count must yield 0 instead of
// wrapping to a huge number.
uint64_t SubtractClamped(uint64_t from, uint64_t amount) { return from > amount ? from - amount : 0; }

// The fields of a frame header that the frame walks need, decoded without the
// texts of DecodeMpegAudioHeader.
struct FrameHeader {
    int version = 0;     // 1, 2 or 25
    int layer = 0;       // 1, 2 or 3
    int sampleRate = 0;  // Hz
    int bitRate = 0;     // kbit/s
    int length = 0;      // bytes, header included
};

// Reads three bytes and refuses the reserved values, and also free format, whose frame length the
// header does not tell. On false `f` is unchanged.
bool DecodeFrameHeader(const uint8_t* h, FrameHeader& f)
{
    if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0)
        return false;
    const int versionBits = (h[1] >> 3) & 3;
    const int layerBits = (h[1] >> 1) & 3;
    const int rateIndex = h[2] >> 4;
    const int sampleIndex = (h[2] >> 2) & 3;
    if (versionBits == 1 || layerBits == 0 || rateIndex == 0 || rateIndex == 15 || sampleIndex == 3)
        return false;
    f.version = versionBits == 3 ? 1 : versionBits == 2 ? 2 : 25;
    f.layer = 4 - layerBits;
    const int* table = f.version == 1 ? (f.layer == 1 ? kMpeg1Layer1 : f.layer == 2 ? kMpeg1Layer2 : kMpeg1Layer3)
                     : f.version == 2 && f.layer == 1 ? kMpeg2Layer1
                                                      : kMpeg2Layer23;
    f.bitRate = table[rateIndex];
    f.sampleRate = f.version == 1 ? kMpeg1Rates[sampleIndex] : f.version == 2 ? kMpeg2Rates[sampleIndex] : kMpeg25Rates[sampleIndex];
    // Example: MPEG-1 Layer III at 128 kbit/s and 44100 Hz gives 144 * 128 * 1000 / 44100 = 417
    // bytes, 418 with padding. The factor is samples per frame over 8, hence 72 where a frame has
    // 576 samples.
    const int padding = (h[2] >> 1) & 1;
    // Layer I counts in slots of four bytes.
    if (f.layer == 1)
        f.length = (12 * f.bitRate * 1000 / f.sampleRate + padding) * 4;
    else
        f.length = (f.layer == 3 && f.version != 1 ? 72 : 144) * f.bitRate * 1000 / f.sampleRate + padding;
    return true;
}

// Bit rate, padding and channel mode are left out because they can change from frame to frame
// within one stream.
bool SameStream(const FrameHeader& a, const FrameHeader& b)
{
    return a.version == b.version && a.layer == b.layer && a.sampleRate == b.sampleRate;
}

// The file's bytes from `start` to `end` through a block buffer, for walks
// from one frame header to the next.
class FrameBlocks {
public:
    FrameBlocks(CProbeReader& reader, uint64_t end) : m_reader(reader), m_end(end) {}

    // The four bytes at `pos`, or null when they reach beyond the end.
    const uint8_t* HeaderAt(uint64_t pos)
    {
        if (pos >= m_end || m_end - pos < 4)
            return nullptr;
        // A header not wholly inside the block starts a new block at `pos`, so its four bytes
        // never straddle two blocks. The refill overwrites the buffer, so a returned pointer holds
        // only until the next call.
        if (pos < m_start || pos + 4 > m_start + m_bytes.size()) {
            m_bytes.resize(static_cast<std::size_t>(std::min<uint64_t>(kBlock, m_end - pos)));
            m_reader.Seek(static_cast<int64_t>(pos), 0);
            m_bytes.resize(m_reader.Read(m_bytes.data(), m_bytes.size(), false));
            m_start = pos;
            if (m_bytes.size() < 4)
                return nullptr;
        }
        return m_bytes.data() + (pos - m_start);
    }

    // Decodes the frame at `pos` when it belongs to the stream of `key` and
    // ends within the walk.
    bool FrameAt(uint64_t pos, const FrameHeader& key, FrameHeader& frame)
    {
        const uint8_t* h = HeaderAt(pos);
        // The order matters: a pointer from HeaderAt proves that `pos` is below the end, so the
        // last subtraction cannot wrap. The minimum length of 4 makes sure that a walk moves
        // forward.
        return h != nullptr && DecodeFrameHeader(h, frame) && SameStream(frame, key) && frame.length >= 4 &&
               static_cast<uint64_t>(frame.length) <= m_end - pos;
    }

    uint64_t End() const { return m_end; }

private:
    static constexpr std::size_t kBlock = 64 * 1024;
    CProbeReader& m_reader;
    uint64_t m_end;
    uint64_t m_start = 0;
    std::vector<uint8_t> m_bytes;
};

// The walk over a stream without a VBR header stops after this many frames
// (more than seven hours at 44.1 kHz); a longer stream is extrapolated from
// the share of its bytes walked.
constexpr int64_t kMaxWalkFrames = 1000000;
// Bytes that hold no frame of the stream end the walk after this many.
constexpr uint64_t kMaxFrameGap = 64 * 1024;

// The next frame of the stream from `from` on, within kMaxFrameGap bytes; a
// candidate must be followed by another frame of the stream or by the end.
uint64_t FindNextFrame(FrameBlocks& blocks, uint64_t from, const FrameHeader& key)
{
    const uint64_t limit = std::min(blocks.End(), from + kMaxFrameGap);
    for (uint64_t q = from; q < limit; ++q) {
        const uint8_t* h = blocks.HeaderAt(q);
        if (h == nullptr)
            break;
        if (h[0] != 0xFF)
            continue;
        FrameHeader frame;
        FrameHeader next;
        // A stray 0xFF in the data can look like a header, so the frame behind the candidate must
        // match too, or the candidate must finish exactly at the end of the walk.
        if (blocks.FrameAt(q, key, frame) &&
            (q + static_cast<uint64_t>(frame.length) == blocks.End() || blocks.FrameAt(q + static_cast<uint64_t>(frame.length), key, next)))
            return q;
    }
    return UINT64_MAX;
}

// Without a VBR header the first frame's bit rate is the stream's only when
// the first frames share it. When they do not, every frame up to the end of
// the audio (the file less the tags at its end) is counted: the frame count
// gives the length, and the bytes over the length the mean bit rate.
void WalkVariableFrames(MpegAudioInfo& info, CProbeReader& reader, uint64_t start)
{
    // The lowest position of the tags present ends the audio, so no tag bytes enter the frame
    // count or the mean rate. The tags must have been scanned before.
    uint64_t end = reader.Size();
    const TagInfo& tags = info.tags;
    if (tags.hasId3v1)
        end = std::min(end, tags.id3v1Pos);
    if (tags.hasLyrics3)
        end = std::min(end, tags.lyrics3Pos);
    if (tags.hasApe)
        end = std::min(end, tags.apePos);
    if (end <= start)
        return;
    FrameBlocks blocks(reader, end);
    const uint8_t* h = blocks.HeaderAt(start);
    FrameHeader key;
    if (h == nullptr || !DecodeFrameHeader(h, key))
        return;

    uint64_t pos = start;
    int64_t frames = 0;
    bool differ = false;
    FrameHeader frame;
    // The first frame is compared with itself. The frame that shows another rate is already
    // counted when the survey stops, and the walk below goes on behind it, so no frame counts
    // twice.
    while (frames < kMpegRateSurveyFrames && !differ && blocks.FrameAt(pos, key, frame)) {
        differ = frame.bitRate != key.bitRate;
        ++frames;
        pos += static_cast<uint64_t>(frame.length);
    }
    if (!differ)
        return;

    uint64_t last = pos;
    while (frames < kMaxWalkFrames) {
        // Behind bytes that are no frame the search starts one byte on, and the frame it finds is
        // counted on the next turn. At the end of the audio the search range is empty, which stops
        // the walk.
        if (!blocks.FrameAt(pos, key, frame)) {
            pos = FindNextFrame(blocks, pos + 1, key);
            if (pos == UINT64_MAX)
                break;
            continue;
        }
        ++frames;
        pos += static_cast<uint64_t>(frame.length);
        // Marks the end of the last counted frame: trailing bytes without frames stay out of the
        // mean rate, while gaps between frames are part of it.
        last = pos;
    }
    double seconds = static_cast<double>(frames) * MpegAudioSamplesPerFrame(info) / info.sampleRate;
    uint64_t bytes = last - start;
    if (frames >= kMaxWalkFrames && last < end) {
        // If the walked frames fill half of the audio, the seconds double.
        seconds *= static_cast<double>(end - start) / static_cast<double>(bytes);
        bytes = end - start;
    }
    if (!(seconds > 0.0))
        return;
    info.bitRateMode = "VBR";
    info.cbrFrameCount = static_cast<int32_t>(frames);
    // The caller derives the duration from byteCount and bitRate, which gives `seconds` again.
    // Example: 1000 frames of 1152 samples at 44100 Hz last 26.12 s, and with 500000 bytes the
    // mean is 153.1 kbit/s.
    info.byteCount = bytes;
    info.bitRate = static_cast<double>(bytes) * 8.0 / seconds / 1000.0;
}

} // namespace

// Tests for the same reserved values as DecodeMpegAudioHeader but lets bit-rate index 0 through,
// which the decoder then refuses. A hit counts only if more than four bytes remain from it on;
// otherwise the result is -1.
int64_t FindMpegAudioSync(ByteView buffer, int64_t start)
{
    const auto length = static_cast<int64_t>(buffer.size());
    int64_t i = std::max<int64_t>(start, 0);
    for (; i <= length - 4; ++i) {
        const auto at = static_cast<std::size_t>(i);
        if (MatchNoCase(buffer, at, "ID3"))
            break;
        const uint8_t b1 = buffer[at + 1];
        const uint8_t b2 = buffer[at + 2];
        if (buffer[at] == 0xFF && (b1 & 0xE0) == 0xE0 && (b1 & 0x18) != 0x08 && (b1 & 0x06) != 0 &&
            (b2 & 0xF0) != 0xF0 && (b2 & 0x0C) != 0x0C)
            break;
    }
    return i < length - 4 ? i : -1;
}

// Example: FF FB 90 64 is MPEG-1 Layer III, 128 kbit/s, 44100 Hz, no padding, JointStereo with
// extension MS. On false `info` may hold a mix of new and old fields.
bool DecodeMpegAudioHeader(ByteView header, MpegAudioInfo& info)
{
    std::array<uint8_t, 4> h{};
    std::copy_n(header.begin(), std::min<std::size_t>(header.size(), 4), h.begin());
    // The sync search also stops at a text "ID3", which must not decode.
    if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0)
        return false;

    switch ((h[1] >> 3) & 3) {
    case 0: info.version = 25; break;
    case 2: info.version = 2; break;
    case 3: info.version = 1; break;
    default: return false;
    }
    switch ((h[1] >> 1) & 3) {
    case 1: info.layer = 3; break;
    case 2: info.layer = 2; break;
    case 3: info.layer = 1; break;
    default: return false;
    }
    const int rateIndex = h[2] >> 4;
    if (rateIndex == 0 || rateIndex == 15)
        return false;
    const int* table = info.version == 1 ? (info.layer == 1 ? kMpeg1Layer1 : info.layer == 2 ? kMpeg1Layer2 : kMpeg1Layer3)
                     : info.version == 2 && info.layer == 1 ? kMpeg2Layer1
                                                            : kMpeg2Layer23;
    info.bitRate = table[rateIndex];
    const int sampleIndex = (h[2] >> 2) & 3;
    if (sampleIndex == 3)
        return false;
    info.sampleRate = info.version == 1 ? kMpeg1Rates[sampleIndex]
                    : info.version == 2 ? kMpeg2Rates[sampleIndex]
                                        : kMpeg25Rates[sampleIndex];
    info.padding = (h[2] >> 1) & 1;
    const int mode = h[3] >> 6;
    info.channelMode = kChannelModes[mode];
    info.modeExtension.clear();
    if (mode == 1) {
        const int extension = (h[3] >> 4) & 3;
        info.modeExtension = info.layer == 3 ? kExtensionLayer3[extension] : kExtensionLayer12[extension];
    }
    return true;
}

int MpegAudioSamplesPerFrame(const MpegAudioInfo& info)
{
    if (info.layer == 1)
        return 384;
    if (info.layer == 3 && info.version != 1)
        return 576;
    return 1152;
}

// Takes the rate from info.bitRate, so it must run while that still holds the frame header's rate,
// before a mean replaces it. A rate that is not positive gives 0.
int MpegAudioFrameLength(const MpegAudioInfo& info)
{
    const auto rate = static_cast<int64_t>(info.sampleRate);
    const auto kbits = static_cast<int64_t>(info.bitRate);
    if (rate <= 0 || kbits <= 0)
        return 0;
    const int64_t bytes = MpegAudioSamplesPerFrame(info) * kbits * 1000 / (8 * rate);
    return static_cast<int>(bytes) + (info.padding ? (info.layer == 1 ? 4 : 1) : 0);
}

// Expects in byteCount a size that still includes the tags and takes them off itself. It then
// moves to the first frame, decodes it, looks for a VBR header inside it and derives the mean rate
// and the duration.
bool ParseMpegAudioVbrHeader(MpegAudioInfo& info, CProbeReader& reader)
{
    const uint64_t entry = reader.Tell();
    TagInfo& tags = info.tags;
    tags.scanEnd = info.byteCount != 0;
    if (!tags.scanned)
        ScanTags(reader, tags);

    if (tags.hasId3v1)
        info.byteCount = SubtractClamped(info.byteCount, tags.id3v1Size);
    if (tags.hasLyrics3)
        info.byteCount = SubtractClamped(info.byteCount, tags.lyrics3Size);
    if (tags.hasApe)
        info.byteCount = SubtractClamped(info.byteCount, tags.apeSize);
    if (tags.hasId3v2) {
        reader.Seek(static_cast<int64_t>(tags.id3v2Pos + tags.id3v2Size), 0);
        info.byteCount = SubtractClamped(info.byteCount, tags.id3v2Size);
    }
    // The junk is counted from the end of the ID3v2 tag, so this relative step has to follow the
    // seek behind that tag.
    if (info.junk > 0)
        reader.Seek(info.junk, 1);

    const uint64_t framePos = reader.Tell();
    uint8_t head[16] = {};
    reader.Read(head, sizeof head, false);
    if (!DecodeMpegAudioHeader(ByteView(head, 4), info))
        return false;

    std::vector<uint8_t> frame(kFrameBufferSize, 0);
    const auto frameLength = static_cast<std::size_t>(MpegAudioFrameLength(info));
    reader.Read(frame.data(), std::min(frameLength, frame.size()), true);
    const ByteView bytes(frame);

    int64_t vbrFrames = 0;
    // A VBRI header has a fixed place, 32 bytes behind the four header bytes, whatever the version
    // or channel mode. Its own byte count replaces the one computed above.
    if (MatchNoCase(bytes, 36, "VBRI")) {
        info.hasVbri = true;
        info.bitRateMode = "VBR";
        info.vbrHeaderName = "VBRI";
        info.vbriQuality = ReadU16BE(bytes, 44);
        info.byteCount = ReadU32BE(bytes, 46);
        info.vbriFrameCount = static_cast<int32_t>(ReadU32BE(bytes, 50));
        vbrFrames = ReadU32BE(bytes, 50);
    } else {
        const bool mono = info.channelMode == "Mono";
        // The mark follows the frame header and the side information: 4 + 32 bytes for MPEG-1
        // stereo and 4 + 17 for mono, 4 + 17 and 4 + 9 for MPEG-2 and 2.5.
        const std::size_t offset = info.version == 1 ? (mono ? 21 : 36) : (mono ? 13 : 21);
        const bool xing = MatchNoCase(bytes, offset, "Xing");
        if (!xing && !MatchNoCase(bytes, offset, "Info")) {
            info.bitRateMode = "CBR";
            // An estimate that takes all frames to be as long as the first: 4170000 bytes at 417
            // give 10000. The cap keeps the cast within int32_t.
            info.cbrFrameCount = frameLength > 0 ? static_cast<int32_t>(std::min<uint64_t>(info.byteCount / frameLength, INT32_MAX)) : 0;
            if (info.walkFrames)
                WalkVariableFrames(info, reader, framePos);
        } else {
            info.hasXing = true;
            // Provisional for both marks: a LAME tag with method 1 sets it back to CBR below,
            // which also keeps the header's rate from being replaced by a mean.
            info.bitRateMode = "VBR";
            info.vbrHeaderName = xing ? "Xing" : "LAME-Info";
            const uint32_t flags = ReadU32BE(bytes, offset + 4);
            // `at` moves only over fields whose flag is set, as they are stored without gaps. With
            // all four (frames, bytes, 100-byte seek table, quality) the encoder text begins at
            // offset + 120, which is 156 for MPEG-1 stereo.
            std::size_t at = offset + 8;
            bool hasBytes = false;
            if (flags & 0x1) {
                vbrFrames = ReadU32BE(bytes, at);
                info.xingFrameCount = static_cast<int32_t>(ReadU32BE(bytes, at));
                at += 4;
            }
            if (flags & 0x2) {
                info.byteCount = ReadU32BE(bytes, at);
                hasBytes = true;
                at += 4;
            }
            if (flags & 0x4)
                at += 100;
            if (flags & 0x8)
                at += 4;
            // Without a byte count the mean rate uses the stream less its
            // tags and the junk before the first frame.
            if ((flags & 0x1) && !hasBytes)
                info.byteCount = SubtractClamped(info.byteCount, static_cast<uint64_t>(std::max(info.junk, 0)));

            if (MatchNoCase(bytes, at, "LAME")) {
                info.lameVersion = PrintableAscii(bytes, at, 9);
                if (!IsLameTagVersion(std::string_view(reinterpret_cast<const char*>(&bytes[at]), 9))) {
                    info.encoderName = PrintableAscii(bytes, at, 20);
                } else {
                    info.hasLameTag = true;
                    const int method = bytes[at + 9] & 0x0F;
                    info.lameTagRevision = bytes[at + 9] >> 4;
                    info.lameVbrMethod = LameVbrMethodText(method);
                    if (method == 2) {
                        info.lameAbrBitRate = bytes[at + 20];
                    } else if (method == 1) {
                        // info.bitRate is still the frame header's rate here. It can be 320, while
                        // the single tag byte used for the other methods ends at 255.
                        info.lameMinBitRate = static_cast<int32_t>(info.bitRate);
                        info.bitRateMode = "CBR";
                    } else {
                        info.lameMinBitRate = bytes[at + 20];
                    }
                    info.lameStereoMode = kLameStereoModes[(bytes[at + 24] & 0x1C) >> 2];
                }
            } else if (bytes[at] >= 0x41 && bytes[at] <= 0x7A) {
                // A start between 'A' and 'z' counts as an encoder name. Failing that, the next
                // branch tries four bytes earlier, where the quality field lies when its flag is
                // set.
                info.encoderName = PrintableAscii(bytes, at, 20);
            } else if (at >= 4 && bytes[at - 4] >= 0x41 && bytes[at - 4] <= 0x7A) {
                info.encoderName = PrintableAscii(bytes, at - 4, 20);
            }
        }
    }

    // Example: 4180000 bytes and 10001 frames of 1152 samples at 44100 Hz give 4180000 * 8 * 44100
    // / (10000 * 1152 * 1000) = 128.01 kbit/s. With one frame the divisor would be 0. A mean from
    // WalkVariableFrames is kept, since neither header flag is set then.
    if ((info.hasXing || info.hasVbri) && info.bitRateMode == "VBR" && vbrFrames > 1)
        info.bitRate = static_cast<double>(info.byteCount) * 8.0 * info.sampleRate /
                       (static_cast<double>(vbrFrames - 1) * MpegAudioSamplesPerFrame(info) * 1000.0);

    // Runs after the mean rate is known; the example above gives 261.2 s. A duration of -1 marks a
    // length that cannot be computed.
    if (info.computeDuration) {
        if (info.byteCount > 0 && info.bitRate > 0.0)
            info.duration = static_cast<double>(info.byteCount) * 8.0 / (info.bitRate * 1000.0);
        else
            info.duration = -1.0;
    }
    reader.Seek(static_cast<int64_t>(entry), 0);
    return true;
}

// Can go on with a further buffer, as `rates` keeps adding. The result is where the next frame
// should start, which lies beyond `bytes` when the last frame is cut. Rates of 128 and 160 give
// sum 288, two frames and `differ` set.
std::size_t AddMpegFrameRates(ByteView bytes, std::size_t offset, const MpegAudioInfo& first, MpegFrameRates& rates,
                              int maxFrames)
{
    const FrameHeader key{first.version, first.layer, static_cast<int>(first.sampleRate), 0, 0};
    while (rates.frames < maxFrames && offset < bytes.size() && bytes.size() - offset >= 4) {
        FrameHeader frame;
        if (!DecodeFrameHeader(&bytes[offset], frame) || !SameStream(frame, key))
            break;
        if (rates.frames == 0)
            rates.firstBitRate = frame.bitRate;
        else if (frame.bitRate != rates.firstBitRate)
            rates.differ = true;
        rates.sum += frame.bitRate;
        ++rates.frames;
        offset += static_cast<std::size_t>(frame.length);
    }
    return offset;
}

std::string WriteMpegAudioEntry(const MpegAudioInfo& info, std::size_t maxLen)
{
    // The order decides: a LAME tag comes with hasXing set, so it must be tested before XING. A
    // stream counted by WalkVariableFrames also uses CBR1, with VBR as its mode text.
    const char* key = info.hasVbri ? "VBRI" : info.hasLameTag ? "LAME" : info.hasXing ? "XING" : info.cbrFrameCount != 0 ? "CBR1" : "CBR2";
    const std::string version = info.version == 1 ? "1" : info.version == 2 ? "2" : info.version == 25 ? "2.5" : "";
    const std::string layer = info.layer == 1 ? "I" : info.layer == 2 ? "II" : info.layer == 3 ? "III" : "";
    const std::string channel = info.modeExtension.empty() ? info.channelMode : info.channelMode + "/" + info.modeExtension;
    const int frames = info.hasVbri ? info.vbriFrameCount : info.hasXing ? info.xingFrameCount : info.cbrFrameCount;
    // Mirrors the parser, which stores the rate in lameAbrBitRate for method ABR alone.
    const int lameRate = info.lameVbrMethod == "ABR" ? info.lameAbrBitRate : info.lameMinBitRate;
    return RenderTemplate("MP3", key,
                          {{"version", version},
                           {"layer", layer},
                           {"sampleratek", FormatFixed(info.sampleRate * 0.001)},
                           {"samplerate", FormatInt(static_cast<int64_t>(info.sampleRate))},
                           {"bitratek", FormatFixed(info.bitRate)},
                           {"bitrate", FormatFixed(info.bitRate * 1000.0)},
                           {"bitratemode", info.bitRateMode.empty() ? std::string("CBR") : info.bitRateMode},
                           {"channel", channel},
                           {"vbrformat", info.vbrHeaderName},
                           {"frame", FormatInt(frames)},
                           {"vbri-qr", FormatInt(info.vbriQuality)},
                           // Empty when there is none, so that no bare placeholder is shown.
                           {"encname", info.encoderName},
                           {"lame-version", info.lameVersion},
                           {"lame-vbrmode", info.lameVbrMethod},
                           {"lame-bitratek", FormatInt(lameRate)},
                           {"lame-bitrate", FormatInt(static_cast<int64_t>(lameRate) * 1000)},
                           {"lame-channel", info.lameStereoMode}},
                          maxLen);
}

void ProbeMpegAudio(ProbeInfo& record)
{
    CProbeReader reader;
    if (!OpenRecordFile(record, reader))
        return;

    MpegAudioInfo info;
    info.tags.scanEnd = true;
    ScanTags(reader, info.tags);
    const uint64_t audioStart = info.tags.hasId3v2 ? info.tags.id3v2Pos + info.tags.id3v2Size : 0;
    reader.Seek(static_cast<int64_t>(audioStart), 0);
    if (info.tags.id3v2Count > 1)
        AppendEntry(record, ProbeList::Extra, "ID3v2タグが複数存在します(" + FormatInt(info.tags.id3v2Count) + ")");

    // A stream whose first sync lies beyond these 2048 bytes ends with the message below.
    uint8_t head[2048] = {};
    const std::size_t n = reader.Read(head, sizeof head, false);
    const int64_t found = FindMpegAudioSync(ByteView(head, n), 0);
    if (found < 0) {
        SetMessage(record, "[MP3] シーケンスヘッダが見つかりません");
        return;
    }
    info.junk = static_cast<int32_t>(found);
    info.computeDuration = true;
    info.walkFrames = true;
    // The whole file size goes in because the parser takes the tag sizes off; subtracting them
    // here too would shorten the duration.
    info.byteCount = reader.Size();
    if (info.junk != 0)
        AppendEntry(record, ProbeList::Extra, "無効なデータが存在します(" + FormatInt(info.junk) + ")");

    reader.Seek(static_cast<int64_t>(audioStart), 0);
    if (!ParseMpegAudioVbrHeader(info, reader)) {
        SetMessage(record, "[MP3] 不正なシーケンスヘッダです");
        return;
    }
    AppendEntry(record, ProbeList::Audio, WriteMpegAudioEntry(info));
    WriteTagList(record, info.tags);
    SetDuration(record, info.duration);
}
