/*
 * Finds the video and audio streams of MPEG program and transport streams and writes one
 * description for each into the record, with the length where it can be told. Program streams are
 * read as a window at each end: the head yields the sequence header and the audio packets, and
 * both ends together yield the clock or time code difference. Transport streams are read as one
 * window from the start and walked packet by packet, each packet identifier being described once.
 * The small view helpers return zero or an empty view outside their bytes, so the scans can look
 * ahead without a bounds check at each step. Codec parsers that need the reader are given absolute
 * file positions, so the window's start must be added to each offset before they run.
 */
#include "probe/MpegStream.h"

#include "probe/Aac.h"
#include "probe/Ac3.h"
#include "probe/BitReader.h"
#include "probe/Dts.h"
#include "probe/FormatDetection.h"
#include "probe/IniLookup.h"
#include "probe/MpegAudio.h"
#include "probe/ProbeReader.h"
#include "probe/RecordText.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

// Bytes read at each end of a program stream. Streams, clocks and time codes outside these two
// windows are not seen.
constexpr std::size_t kProgramWindow = 1024000;
// Bytes read from the start of a transport stream; a packet identifier that first appears behind
// them gets no entry.
constexpr std::size_t kTransportWindow = 4069000;
// Audio frames are sought this far into a packet's payload.
constexpr int64_t kPayloadSearch = 256;
// The transport-stream payload scan stops this far before the packet end, so
// that a sequence or packet header found still lies inside the packet.
constexpr int64_t kPacketTail = 14;
// A packet identifier has 13 bits, so a table of this size can be indexed by it without a range
// check.
constexpr int kPidCount = 8192;

// Indexed by the four-bit aspect code of an MPEG-1 sequence header. The numbers are shapes of one
// sample, not of the picture.
constexpr const char* kAspects[16] = {"forbidden",     "1:1",    "4:3",    "16:9 625line",        "0.7615", "0.8055",
                                      "16:9 525line",  "0.8935", "4:3 625line CCIR601", "0.9815", "1.0255", "1.0695",
                                      "4:3 525line CCIR601", "1.1575", "1.2015", "reserved"};
// MPEG-2 gives the display aspect ratio, or square samples.
constexpr const char* kMpeg2Aspects[16] = {"forbidden", "1:1",      "4:3",      "16:9",     "2.21:1",   "reserved",
                                           "reserved",  "reserved", "reserved", "reserved", "reserved", "reserved",
                                           "reserved",  "reserved", "reserved", "reserved"};
// A sequence extension stands behind the sequence header and its two
// optional quantiser matrices.
constexpr std::size_t kSequenceHeaderSpan = 8 + 64 + 64 + 6;
// Indexed by the four-bit frame rate code. Codes without a rate give 0, so a division by the frame
// rate needs a test first.
constexpr double kFrameRates[16] = {0, 23.976, 24, 25, 29.97, 30, 50, 59.94, 60, 0, 0, 0, 0, 0, 0, 0};

// A byte outside the view reads as 0. A start code cut off by the end therefore never matches,
// since its third byte must be 1.
uint8_t At(ByteView bytes, int64_t i)
{
    // The sign is tested before the cast, because a negative index would turn into a huge unsigned
    // one.
    return i >= 0 && static_cast<uint64_t>(i) < bytes.size() ? bytes[static_cast<std::size_t>(i)] : 0;
}

bool IsStartCode(ByteView bytes, int64_t i, uint8_t code)
{
    return At(bytes, i) == 0 && At(bytes, i + 1) == 0 && At(bytes, i + 2) == 1 && At(bytes, i + 3) == code;
}

// `count` bytes from `at`, zeros past the end of the view.
template <std::size_t N>
std::array<uint8_t, N> Copy(ByteView bytes, int64_t at)
{
    std::array<uint8_t, N> out{};
    for (std::size_t i = 0; i < N; ++i)
        out[i] = At(bytes, at + static_cast<int64_t>(i));
    return out;
}

// Both ends are clamped to the view, and `to` is never below `from`, so a reversed or outlying
// range gives an empty view instead of a wrapped length.
ByteView Span(ByteView bytes, int64_t from, int64_t to)
{
    from = std::clamp<int64_t>(from, 0, static_cast<int64_t>(bytes.size()));
    to = std::clamp<int64_t>(to, from, static_cast<int64_t>(bytes.size()));
    return bytes.subspan(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
}

int64_t FindFirst(ByteView bytes, uint8_t code)
{
    // The sum is compared as a signed number; with a view shorter than four bytes the loop does
    // not run.
    for (int64_t i = 0; i + 4 <= static_cast<int64_t>(bytes.size()); ++i)
        if (IsStartCode(bytes, i, code))
            return i;
    return -1;
}

// Searches backwards for the last start code with this value. Offsets 0 to 3 are not tried, so a
// code standing only at the very start gives -1.
int64_t FindLast(ByteView bytes, uint8_t code)
{
    for (int64_t i = static_cast<int64_t>(bytes.size()) - 4; i >= 4; --i)
        if (IsStartCode(bytes, i, code))
            return i;
    return -1;
}

// Reads the 33-bit clock of a pack header in 90 kHz ticks. The clock is split into 3, 15 and 15
// bits with a marker bit behind each part, which is why the offsets leave one bit between them.
uint64_t SystemClock(ByteView bytes, int64_t at)
{
    const auto five = Copy<5>(bytes, at);
    const ByteView b(five);
    // MPEG-2 packs begin with the bits 01 and MPEG-1 packs with 0010. The longer MPEG-1 prefix
    // moves each part on by two bits.
    const bool mpeg1 = (five[0] >> 6) == 0;
    const uint64_t high = CBitReader::Bits(b, mpeg1 ? 4 : 2, 3);
    const uint64_t middle = CBitReader::Bits(b, mpeg1 ? 8 : 6, 15);
    const uint64_t low = CBitReader::Bits(b, mpeg1 ? 24 : 22, 15);
    // The parts are joined without their marker bits. A high part of 1 alone is 1073741824 ticks,
    // about 11930 seconds.
    return (high << 30) | (middle << 15) | low;
}

// Returns zeroed memory, or null instead of an exception, so callers must test the result. At
// least one byte is requested, which gives an empty stream a buffer too.
std::unique_ptr<uint8_t[]> Allocate(std::size_t n)
{
    return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[std::max<std::size_t>(n, 1)]());
}

// Descriptions by stream id: MPEG audio 0xC0 to 0xC7, and the private stream 1
// sub-streams AC-3 0x80 to 0x87, DTS 0x88 to 0x8F and LPCM 0xA0 to 0xA7, each
// in a slot of its own: muxers number each kind from its own base, so AC-3
// 0x80 and DTS 0x88 are two streams of one file, and a shared slot would lose one.
struct AudioSlots {
    // Both arrays cover all values of a byte, so a stream or sub-stream id taken straight from the
    // file is a valid index.
    std::array<bool, 256> described{};
    std::array<std::string, 256> text;

    // A second call for the same id would replace the text. The scans test `described` first,
    // which also keeps a stream's bit rate from being added to the total twice.
    void Set(uint8_t id, std::string entry)
    {
        described[id] = true;
        text[id] = std::move(entry);
    }
    // MPEG audio first, then the sub-streams by id.
    void AppendTo(ProbeInfo& record) const
    {
        for (int id = 0xC0; id <= 0xC7; ++id)
            if (described[static_cast<std::size_t>(id)])
                AppendEntry(record, ProbeList::Audio, text[static_cast<std::size_t>(id)]);
        for (int id = 0x80; id <= 0xBF; ++id)
            if (described[static_cast<std::size_t>(id)])
                AppendEntry(record, ProbeList::Audio, text[static_cast<std::size_t>(id)]);
    }
};

// MPEG-1 packets: the first MPEG audio frame of each stream; the scan ends at
// the second packet of a stream already described.
void ScanMpeg1Audio(ByteView head, AudioSlots& slots, double& totalBitRate)
{
    // Signed, so that `n - 4` goes below zero for a tiny head and the loop is skipped.
    const auto n = static_cast<int64_t>(head.size());
    for (int64_t i = 0; i < n - 4;) {
        const uint8_t id = At(head, i + 3);
        if (!(At(head, i) == 0 && At(head, i + 1) == 0 && At(head, i + 2) == 1 && id >= 0xC0 && id <= 0xC7)) {
            ++i;
            continue;
        }
        // The big-endian length counts the bytes behind the six-byte packet start, hence the 6 in
        // the packet end.
        const int64_t length = (At(head, i + 4) << 8) | At(head, i + 5);
        if (slots.described[id])
            break;
        const int64_t packetEnd = i + 6 + length;
        // The search begins four bytes into the packet's body. For a body shorter than that, or
        // one beyond the head, Span returns an empty view and no frame is sought.
        const ByteView search = Span(head, i + 10, std::min(i + 10 + length - 3, packetEnd));
        // A place that looks like a frame but does not decode, such as an "ID3" mark, is passed by
        // one byte and the search goes on in the same packet.
        for (int64_t j = 0;; ++j) {
            j = FindMpegAudioSync(search, j);
            if (j < 0)
                break;
            MpegAudioInfo audio;
            if (DecodeMpegAudioHeader(search.subspan(static_cast<std::size_t>(j)), audio)) {
                slots.Set(id, WriteMpegAudioEntry(audio));
                // The MPEG audio rate is in kbit/s, while the total is kept in bit/s like the
                // video rate it started from.
                totalBitRate += audio.bitRate * 1000.0;
                break;
            }
        }
        // On at the packet's end: three bytes further on would step over the
        // start code of an audio packet that follows at once, and lose its stream.
        i = packetEnd;
    }
}

// Decodes the MPEG audio or ADTS frame at the first place in [from, to) where
// one begins; true with `entry` and the bit rate when it decoded.
bool DescribeFirstAudioFrame(CProbeReader& reader, uint64_t base, ByteView window, int64_t from, int64_t to,
                             uint8_t minMpegSecondByte, std::string& entry, double& bitRate)
{
    // Only the first candidate counts: when its header does not decode the function returns false,
    // and the caller can try again with a later packet of the same stream.
    for (int64_t p = from; p < to; ++p) {
        if (At(window, p) != 0xFF)
            continue;
        const uint8_t b = At(window, p + 1);
        // An ADTS header has a 12-bit sync and two zero layer bits, so its second byte is F0, F1,
        // F8 or F9. This test must come before the MPEG audio one, which would take the same bytes
        // and fail on the reserved layer.
        if ((b & 0xFE) == 0xF0 || (b & 0xFE) == 0xF8) {
            AacInfo aac;
            // `p` counts from the window's start and `base` is the window's place in the file; the
            // parser reads from the file, not from the window.
            reader.Seek(static_cast<int64_t>(base + static_cast<uint64_t>(p)), 0);
            if (!ParseAdtsStream(aac, reader))
                return false;
            entry = WriteAacEntry(aac);
            bitRate = aac.bitRate;
            return true;
        }
        // The caller's lower bound sets how strict the sync is: E0 admits any 11-bit sync, while
        // F1 also shuts out the MPEG-2.5 headers, which start at E0 to E7. FF is refused so that a
        // run of FF bytes is passed over.
        if (b >= minMpegSecondByte && b != 0xFF) {
            MpegAudioInfo audio;
            const auto header = Copy<4>(window, p);
            if (!DecodeMpegAudioHeader(header, audio))
                return false;
            entry = WriteMpegAudioEntry(audio);
            bitRate = audio.bitRate * 1000.0;
            return true;
        }
    }
    return false;
}

// MPEG-2 packets: every packet header is looked at; MPEG audio, AAC, and the
// AC-3, DTS and LPCM sub-streams of private stream 1. The payload of an audio
// packet is stepped over, since audio data may hold the bytes of a start code.
void ScanMpeg2Audio(CProbeReader& reader, uint64_t base, ByteView head, AudioSlots& slots, double& totalBitRate)
{
    const auto n = static_cast<int64_t>(head.size());
    for (int64_t i = 0; i < n - 4;) {
        if (!(At(head, i) == 0 && At(head, i + 1) == 0 && At(head, i + 2) == 1)) {
            ++i;
            continue;
        }
        const uint8_t id = At(head, i + 3);
        const bool mpegAudio = id >= 0xC0 && id <= 0xC7;
        // Besides the stream id, the top two bits of the seventh byte must be 10, the mark of an
        // MPEG-2 packet header. This weeds out chance start codes and packets with an MPEG-1
        // header.
        if ((!mpegAudio && id != 0xBD) || (At(head, i + 6) & 0xC0) != 0x80) {
            ++i;
            continue;
        }
        const int64_t length = (At(head, i + 4) << 8) | At(head, i + 5);
        // Cut to the window, so the last packet may be shorter here than its length field says.
        const int64_t packetEnd = std::min<int64_t>(i + 6 + length, n);
        // Nine fixed bytes are followed by optional fields, whose size stands in the ninth. With 5
        // there, the payload starts at `i + 14`.
        const int64_t payload = i + 9 + At(head, i + 8);
        // `i` moves on before the packet is examined, so each `continue` below leads to the next
        // packet. The offsets above must be taken first, as they need the old value. A zero length
        // gives no packet end to jump to, so the scan goes on byte by byte.
        i = length > 0 ? i + 6 + length : i + 1;
        std::string entry;
        double bitRate = 0.0;

        if (mpegAudio) {
            if (slots.described[id])
                continue;
            // The end stops one byte short of the packet, since a candidate needs its second byte
            // inside it.
            if (DescribeFirstAudioFrame(reader, base, head, payload, std::min(payload + kPayloadSearch, packetEnd - 1), 0xE0,
                                        entry, bitRate)) {
                slots.Set(id, std::move(entry));
                totalBitRate += bitRate;
            }
            continue;
        }

        // A header that fills the packet leaves no sub-stream id to read.
        if (payload >= packetEnd)
            continue;
        // In private stream 1 the first payload byte tells which sub-stream the packet belongs to.
        const uint8_t sub = At(head, payload);
        if (slots.described[sub])
            continue;
        if (sub >= 0x80 && sub <= 0x87) {
            // The search for the AC-3 sync word 0B 77 starts right behind the sub-stream id and
            // ends where the second byte would leave the packet.
            const int64_t end = std::min(payload + 1 + kPayloadSearch, packetEnd - 1);
            for (int64_t p = payload + 1; p < end; ++p) {
                if (At(head, p) != 0x0B || At(head, p + 1) != 0x77)
                    continue;
                Ac3Info ac3;
                reader.Seek(static_cast<int64_t>(base + static_cast<uint64_t>(p)), 0);
                if (ParseAc3SyncInfo(ac3, reader)) {
                    slots.Set(sub, WriteAc3Entry(ac3));
                    totalBitRate += ac3.bitRate;
                }
                // The first sync word decides for this packet, parsed or not. After a failure the
                // slot stays open for the next packet.
                break;
            }
        } else if (sub >= 0x88 && sub <= 0x8F) {
            // The DTS search starts behind four bytes of private header, the sub-stream id
            // included.
            const int64_t from = payload + 4;
            const int64_t end = std::min(from + kPayloadSearch, packetEnd);
            for (int64_t p = from; p < end; ++p) {
                // The check gets the rest of the packet, and an empty result means that no DTS
                // frame begins at this place.
                if (DtsPacking(Span(head, p, packetEnd)).empty())
                    continue;
                DtsInfo dts;
                reader.Seek(static_cast<int64_t>(base + static_cast<uint64_t>(p)), 0);
                if (ParseDtsFrameHeader(dts, reader)) {
                    slots.Set(sub, WriteDtsEntry(dts));
                    totalBitRate += dts.bitRate;
                }
                break;
            }
        } else if (sub >= 0xA0 && sub <= 0xA7) {
            if (payload + 5 >= packetEnd)
                continue;
            // The sixth payload byte packs the sample size in its top two bits, the sampling rate
            // in the next two and the channel count less one in its low three. A value of 01 means
            // 16 bits, 48000 Hz and 2 channels, so 1536000 bit/s.
            const uint8_t b = At(head, payload + 5);
            static constexpr uint16_t kBits[4] = {16, 20, 24, 0};
            static constexpr double kRates[4] = {48000, 96000, 0, 0};
            RiffAudioInfo pcm;
            pcm.codec = "LinearPCM";
            pcm.bitsPerSample = kBits[b >> 6];
            pcm.sampleRate = kRates[(b >> 4) & 3];
            pcm.channels = static_cast<uint16_t>((b & 7) + 1);
            // A code with no table value leaves a factor of 0, and the stream then adds nothing to
            // the total.
            pcm.bitRate = pcm.channels * static_cast<double>(pcm.bitsPerSample) * pcm.sampleRate;
            slots.Set(sub, WriteMpegPsAudioEntry(pcm));
            totalBitRate += pcm.bitRate;
        }
    }
}

enum class ProgramKind { Mpeg1, Mpeg2 };

// Describes one program stream lying at `start`. The reader is back at its entry position on every
// return: the allocation failures come before the first seek, and the later exits seek back. A
// stream without a sequence header in its head window is refused.
bool ParseProgramStream(CProbeReader& reader, ProbeInfo& record, uint64_t start, uint64_t length, ProgramKind kind)
{
    const uint64_t entryPosition = reader.Tell();
    const bool mpeg1 = kind == ProgramKind::Mpeg1;
    const std::string tag = mpeg1 ? "[MPEG1]" : "[MPEG2]";
    const std::size_t windowSize = static_cast<std::size_t>(std::min<uint64_t>(length, kProgramWindow));
    std::unique_ptr<uint8_t[]> head = Allocate(windowSize);
    if (!head) {
        SetMessage(record, tag + " 読み込みバッファ1の確保に失敗");
        return false;
    }
    std::unique_ptr<uint8_t[]> tail = Allocate(windowSize);
    if (!tail) {
        SetMessage(record, tag + (mpeg1 ? " 読み込みバッファ2の確保に失敗" : " 読み込みバッファ1の確保に失敗"));
        return false;
    }
    reader.Seek(static_cast<int64_t>(start), 0);
    const std::size_t headLength = reader.Read(head.get(), windowSize, true);
    // A stream that fits one window has the same bytes at both ends, so the head is copied instead
    // of read again. For longer ones the two windows may overlap.
    std::size_t tailLength = headLength;
    if (length <= kProgramWindow) {
        std::memcpy(tail.get(), head.get(), headLength);
    } else {
        reader.Seek(static_cast<int64_t>(start + length - kProgramWindow), 0);
        tailLength = reader.Read(tail.get(), windowSize, true);
    }
    const ByteView headView(head.get(), headLength);

    const int64_t sequence = FindSequenceHeader(headView);
    if (sequence < 0) {
        reader.Seek(static_cast<int64_t>(entryPosition), 0);
        SetMessage(record, tag + " シーケンスヘッダが見つかりません");
        return false;
    }
    MpegVideoInfo video;
    // The view starts behind the four-byte start code and reaches far enough to show an extension
    // behind both matrices, which decides between the MPEG-1 and MPEG-2 aspect tables.
    ParseSequenceHeader(video, Span(headView, sequence + 4, sequence + 4 + static_cast<int64_t>(kSequenceHeaderSpan)));
    // The scans below add each audio stream's rate to this, so the length from the size can be
    // worked out only after them.
    double totalBitRate = video.bitRate;

    // The pack clock is preferred to the time codes, and both to the estimate from size and bit
    // rate. Each yields -1 when it has no answer, which the choice below skips.
    const double packDuration = PackClockDuration(headView, ByteView(tail.get(), tailLength));
    const double gopDuration = GopTimecodeDuration(headView, ByteView(tail.get(), tailLength), video.frameRate);
    tail.reset();

    AudioSlots slots;
    if (mpeg1)
        ScanMpeg1Audio(headView, slots, totalBitRate);
    else
        ScanMpeg2Audio(reader, start, headView, slots, totalBitRate);
    // The slots hold their own strings, so nothing refers to the head any more.
    head.reset();

    const auto s = static_cast<uint64_t>(sequence);
    // Only the bytes from the sequence header on are counted, and the test keeps the unsigned
    // difference from wrapping.
    const double sizeDuration = SizeBitRateDuration(length > s ? length - s : 0, totalBitRate);
    AppendEntry(record, ProbeList::Video, WriteMpegVideoEntry(video));
    slots.AppendTo(record);
    // Without clock, time codes or a bit rate the length is unknown, not zero seconds.
    SetDuration(record, packDuration > 0   ? packDuration
                        : gopDuration > 0  ? gopDuration
                        : sizeDuration > 0 ? sizeDuration
                                           : -1.0);
    reader.Seek(static_cast<int64_t>(entryPosition), 0);
    return true;
}

// Puts the identifier in front as four hex digits, so 256 becomes "0100 ". The largest, 1FFF, fits
// as well: five characters and the terminator in eight bytes.
std::string PidEntry(int pid, const std::string& text)
{
    char prefix[8];
    std::snprintf(prefix, sizeof prefix, "%04X ", pid);
    return prefix + text;
}

// The payload of one packet with its unit start flag set: the first sequence
// header or audio packet of a packet identifier not yet described.
void ScanTransportPayload(CProbeReader& reader, uint64_t base, ByteView window, int64_t payload, int64_t packetEnd, int pid,
                          std::vector<bool>& described, ProbeInfo& record)
{
    if (described[static_cast<std::size_t>(pid)])
        return;
    // Other start codes, such as that of a video packet header, are stepped over until a sequence
    // header or audio packet turns up. If none does, the identifier stays open for a later packet.
    for (int64_t q = payload; q < packetEnd - kPacketTail; ++q) {
        if (!(At(window, q) == 0 && At(window, q + 1) == 0 && At(window, q + 2) == 1))
            continue;
        const uint8_t code = At(window, q + 3);
        if (code == 0xB3) {
            MpegVideoInfo video;
            // The view ends with the transport packet. The tail margin leaves room for the
            // header's fixed 8 bytes, but an MPEG-2 extension is noticed only if it lies in the
            // same packet.
            ParseSequenceHeader(video, Span(window, q + 4, packetEnd));
            AppendEntry(record, ProbeList::Video, PidEntry(pid, WriteMpegVideoEntry(video)));
            described[static_cast<std::size_t>(pid)] = true;
            return;
        }
        if (code >= 0xC0 && code <= 0xC7) {
            // As in program streams, the frame data follow nine fixed bytes and the optional
            // fields counted by the ninth.
            const int64_t audio = q + 9 + At(window, q + 8);
            std::string entry;
            double bitRate = 0.0;
            if (DescribeFirstAudioFrame(reader, base, window, audio, packetEnd - kPacketTail, 0xF1, entry, bitRate)) {
                AppendEntry(record, ProbeList::Audio, PidEntry(pid, entry));
                described[static_cast<std::size_t>(pid)] = true;
            }
            // The first audio packet header ends the scan even if no frame decoded; the identifier
            // is then tried again at its next unit start.
            return;
        }
    }
}

} // namespace

int64_t FindSequenceHeader(ByteView buffer) { return FindFirst(buffer, 0xB3); }

// Decodes the bytes behind a sequence start code. The fields lie back to back, so the reads must
// keep this order. The bytes 2D 02 40 33 give width 720, height 576, aspect code 3 and frame rate
// code 3, which is 25.
void ParseSequenceHeader(MpegVideoInfo& info, ByteView afterStartCode)
{
    CBitReader bits(afterStartCode);
    info.width = static_cast<uint16_t>(bits.Read(12));
    info.height = static_cast<uint16_t>(bits.Read(12));
    const uint32_t aspect = bits.Read(4);
    info.frameRate = kFrameRates[bits.Read(4)];
    // The field counts units of 400 bit/s: 15000 stands for 6000000 bit/s.
    info.bitRate = bits.Read(18) * 400.0;
    info.aspect = IsMpeg2Sequence(afterStartCode) ? kMpeg2Aspects[aspect] : kAspects[aspect];
}

bool IsMpeg2Sequence(ByteView afterStartCode)
{
    // The matrices hold no zero bytes, so the first start code behind the
    // header's fixed part is the one that follows the header.
    const ByteView span = Span(afterStartCode, 8, static_cast<int64_t>(kSequenceHeaderSpan));
    // The first start code found settles the matter: it must be an extension, B5, whose identifier
    // in the next four bits is 1, the sequence extension. The bound keeps that fifth byte inside
    // the span.
    for (int64_t i = 0; i + 4 < static_cast<int64_t>(span.size()); ++i)
        if (At(span, i) == 0 && At(span, i + 1) == 0 && At(span, i + 2) == 1)
            return At(span, i + 3) == 0xB5 && (At(span, i + 4) >> 4) == 1;
    // With no start code in reach the header is treated as MPEG-1.
    return false;
}

bool ReadMpegSequenceHeader(MpegVideoInfo& info, CProbeReader& reader)
{
    // The bytes behind the header are looked at for an MPEG-2 extension; the
    // reader moves on by the header's 8 bytes only.
    uint8_t bytes[kSequenceHeaderSpan] = {};
    const uint64_t at = reader.Tell();
    const std::size_t n = reader.Read(bytes, sizeof bytes, false);
    ParseSequenceHeader(info, ByteView(bytes, n));
    reader.Seek(static_cast<int64_t>(at + std::min<std::size_t>(n, 8)), 0);
    // The fields take 50 bits, so seven bytes are enough. `info` is filled in even when this
    // returns false.
    return n >= 7;
}

std::string WriteMpegVideoEntry(const MpegVideoInfo& info, std::size_t limit)
{
    // The one marker value selects another template and replaces both rate texts with "VBR".
    const bool variable = info.bitRate == kMpegVariableBitRate;
    return RenderTemplate("MPEG1/2", variable ? "VIDEO2" : "VIDEO1",
                          {{"width", FormatInt(info.width)},
                           {"height", FormatInt(info.height)},
                           {"framerate", FormatFixed(info.frameRate)},
                           {"aspect", info.aspect},
                           {"bitratek", variable ? std::string("VBR") : FormatFixed(info.bitRate * 0.001)},
                           {"bitrate", variable ? std::string("VBR") : FormatFixed(info.bitRate)}},
                          limit);
}

std::string WriteMpegPsAudioEntry(const RiffAudioInfo& info, std::size_t limit)
{
    // The sampling rate is tested before it is cast, because converting a double that is not
    // finite or does not fit a 64-bit integer is undefined; such a rate is written as 0.
    return RenderTemplate("MPEG1/2", "AUDIO",
                          {{"codec", info.codec},
                           {"sampleratek", FormatFixed(info.sampleRate * 0.001)},
                           {"samplerate", FormatInt(std::isfinite(info.sampleRate) && std::fabs(info.sampleRate) < 9.0e18
                                                        ? static_cast<int64_t>(info.sampleRate)
                                                        : 0)},
                           {"bitdepth", FormatInt(info.bitsPerSample)},
                           {"channel", FormatInt(info.channels)},
                           {"bitratek", FormatFixed(info.bitRate * 0.001)},
                           {"bitrate", FormatFixed(info.bitRate)}},
                          limit);
}

// Takes the length as the last pack clock in the tail less the first in the head, in seconds.
double PackClockDuration(ByteView head, ByteView tail)
{
    const int64_t first = FindFirst(head, 0xBA);
    const int64_t last = FindLast(tail, 0xBA);
    if (first < 0 || last < 0)
        return -1.0;
    const uint64_t from = SystemClock(head, first + 4);
    const uint64_t to = SystemClock(tail, last + 4);
    // A clock that was reset or wrapped in between, or a single pack seen from both ends, gives
    // -1. From 90000 to 5490000 ticks is 60 seconds.
    return to > from ? static_cast<double>(to - from) / 90000.0 : -1.0;
}

// Takes the length from the time codes of the first and last picture group. It serves when the
// pack clocks give none.
double GopTimecodeDuration(ByteView head, ByteView tail, double frameRate)
{
    const int64_t first = FindFirst(head, 0xB8);
    const int64_t last = FindLast(tail, 0xB8);
    if (first < 0 || last < 0)
        return -1.0;
    struct TimeCode {
        int64_t seconds;
        int64_t pictures;
    };
    auto read = [](ByteView bytes, int64_t at) {
        const auto four = Copy<4>(bytes, at);
        const ByteView b(four);
        // The time code has a flag bit, then hours, minutes, a marker bit, seconds and pictures.
        // Bits 0 and 12 are skipped for that reason.
        return TimeCode{CBitReader::Bits(b, 1, 5) * 3600 + CBitReader::Bits(b, 6, 6) * 60 + CBitReader::Bits(b, 13, 6),
                        CBitReader::Bits(b, 19, 6)};
    };
    const TimeCode from = read(head, first + 4);
    const TimeCode to = read(tail, last + 4);
    if (to.seconds < from.seconds || (to.seconds == from.seconds && to.pictures <= from.pictures))
        return -1.0;
    double seconds = static_cast<double>(to.seconds - from.seconds);
    // The picture difference may be negative and then shortens the whole seconds: from 10 s,
    // picture 20 to 12 s, picture 5 at 25 frames is 2 - 15 / 25 = 1.4 seconds. Without a frame
    // rate only whole seconds count.
    if (to.pictures != from.pictures && frameRate > 0.0)
        seconds += static_cast<double>(to.pictures - from.pictures) / frameRate;
    return seconds;
}

// Multiplies by 8 because the size is in bytes and the rate in bit/s: 1000000 bytes at 8000000
// bit/s last one second.
double SizeBitRateDuration(uint64_t bytes, double bitRate)
{
    return bitRate > 0.0 ? static_cast<double>(bytes) * 8.0 / bitRate : -1.0;
}

// Finds the first place where two sync bytes 47 stand one packet apart. In packets of 192 bytes
// four extra bytes precede the sync byte, and the offset returned is that of those four bytes.
TsPacketStart DetectTsPacketSize(ByteView buffer)
{
    const auto n = static_cast<int64_t>(buffer.size());
    // The 192-byte test may look up to three bytes past the end, where At gives 0 and nothing
    // matches.
    for (int64_t i = 0; i < n - 192; ++i) {
        if (At(buffer, i) == 0x47 && At(buffer, i + 188) == 0x47)
            return {188, i};
        if (At(buffer, i + 4) == 0x47 && At(buffer, i + 196) == 0x47)
            return {192, i};
    }
    return {};
}

bool ParseMpeg1ProgramStream(CProbeReader& reader, ProbeInfo& info, uint64_t start, uint64_t length)
{
    return ParseProgramStream(reader, info, start, length, ProgramKind::Mpeg1);
}

bool ParseMpeg2ProgramStream(CProbeReader& reader, ProbeInfo& info, uint64_t start, uint64_t length)
{
    return ParseProgramStream(reader, info, start, length, ProgramKind::Mpeg2);
}

// Describes the streams of a transport stream from its first window. It succeeds once the packet
// size is known, even if no stream could be described. The reader is not put back to where it
// stood.
bool ParseMpeg2TransportStream(CProbeReader& reader, ProbeInfo& record, uint64_t start, uint64_t length)
{
    const std::size_t windowSize = static_cast<std::size_t>(std::min<uint64_t>(length, kTransportWindow));
    std::unique_ptr<uint8_t[]> buffer = Allocate(windowSize);
    if (!buffer) {
        SetMessage(record, "[MPEG2-TS] 読み込みバッファ1の確保に失敗");
        return false;
    }
    reader.Seek(static_cast<int64_t>(start), 0);
    const std::size_t n = reader.Read(buffer.get(), windowSize, true);
    const ByteView window(buffer.get(), n);

    const TsPacketStart first = DetectTsPacketSize(window);
    if (first.size == 0) {
        SetMessage(record, "[MPEG2-TS] 検索範囲にLinkHeaderがありません");
        return false;
    }
    std::vector<bool> described(kPidCount, false);
    const auto end = static_cast<int64_t>(n);
    int64_t p = first.offset;
    while (p < end - 192) {
        // The sync is sought anew at each packet. In an intact stream the offset is 0; after
        // damaged or inserted bytes the walk resumes at the next pair of sync bytes.
        const TsPacketStart here = DetectTsPacketSize(window.subspan(static_cast<std::size_t>(p)));
        if (here.size == 0)
            break;
        p += here.offset;
        const int64_t packetStart = p;
        const int64_t packetEnd = p + here.size;
        // From here `p` is the sync byte and the header offsets are the same for both packet
        // sizes, while the packet end stays counted from the extra bytes.
        if (here.size == 192)
            p += 4;
        if (At(window, p) != 0x47) {
            p = packetStart + 1;
            continue;
        }
        const uint8_t b1 = At(window, p + 1);
        const uint8_t b3 = At(window, p + 3);
        const bool error = (b1 & 0x80) != 0;
        const bool unitStart = (b1 & 0x40) != 0;
        // Five bits of the second byte and all of the third make up the identifier: 41 00 sets the
        // unit start flag and gives 0100.
        const int pid = ((b1 & 0x1F) << 8) | At(window, p + 2);
        const int control = (b3 >> 4) & 3;
        // Headers are sought only where a new unit begins. Control values 1 and 3 mean that a
        // payload is present, and with 3 an adaptation field stands before it.
        if (!error && unitStart && (control == 1 || control == 3)) {
            // The adaptation field's length byte counts what follows it.
            const int64_t payload = control == 3 ? p + 5 + At(window, p + 4) : p + 4;
            // The adaptation field's length comes from the file and may point past the packet.
            if (payload < packetEnd)
                ScanTransportPayload(reader, start, window, payload, packetEnd, pid, described, record);
        }
        p = packetEnd;
    }
    buffer.reset();
    AppendEntry(record, ProbeList::Extra, FormatInt(first.size) + "Pct");
    return true;
}

namespace {

// Opens the record's file and parses all of it. The container name is set before the parser runs,
// so it stays even if the parser fails; the parser's result is not needed, since it leaves its own
// message in the record.
void ProbeSystemStream(ProbeInfo& record, const char* container,
                       bool (*parse)(CProbeReader&, ProbeInfo&, uint64_t, uint64_t))
{
    CProbeReader reader;
    if (!OpenRecordFile(record, reader))
        return;
    SetContainer(record, container);
    parse(reader, record, 0, reader.Size());
}

} // namespace

void ProbeMpeg1(ProbeInfo& info) { ProbeSystemStream(info, "MPEG1", ParseMpeg1ProgramStream); }
void ProbeMpeg2(ProbeInfo& info) { ProbeSystemStream(info, "MPEG2", ParseMpeg2ProgramStream); }
// The length is set before the file is opened, so it reads as unknown even when opening fails.
void ProbeMpeg2Ts(ProbeInfo& info)
{
    // The transport stream parser reads no time stamps: its length is unknown.
    SetDuration(info, -1.0);
    ProbeSystemStream(info, "MPEG2-TS", ParseMpeg2TransportStream);
}
