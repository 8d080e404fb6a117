/*
 * Walks the element tree of a Matroska file and writes one record entry per audio or video track,
 * one for subtitles and chapters together, and the duration. ProbeMatroska opens the file and runs
 * WalkMatroskaElements, which fills a MatroskaScan with file positions: the track entries and the
 * first block seen of each track number. DescribeMatroskaTracks then goes back to those positions,
 * reads each entry into a TrackRecord and hands it to DescribeTrack, which picks a parser by codec
 * id. Functions share one reader and move it freely, so the walks keep their own offsets and seek
 * before they read.
 */
#include "probe/Matroska.h"

#include "probe/Aac.h"
#include "probe/AudioPayload.h"
#include "probe/ByteMatch.h"
#include "probe/FormatDetection.h"
#include "probe/IniLookup.h"
#include "probe/LosslessAudio.h"
#include "probe/MpegStream.h"
#include "probe/Ogg.h"
#include "probe/ProbeReader.h"
#include "probe/QuickTime.h"
#include "probe/RealMedia.h"
#include "probe/RecordText.h"
#include "probe/RiffStreams.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string_view>
#include <vector>

namespace {

// CodecPrivate and first blocks larger than this are treated as absent.
constexpr uint64_t kMaxPrivate = 1ull << 20;
// ReadTrackEntry's buffer is one byte longer than this, so the text always ends in a zero.
constexpr std::size_t kMaxCodecId = 31;

// Identifiers are written with their length marker bits left in, just as ReadEbmlId returns them:
// 0xAE is one byte long, 0x45B9 two, 0x2AD7B1 three and 0x1A45DFA3 four.
constexpr uint32_t kEbmlHeader = 0x1A45DFA3;
constexpr uint32_t kSegment = 0x18538067;
constexpr uint32_t kInfo = 0x1549A966;
constexpr uint32_t kTimecodeScale = 0x2AD7B1;
constexpr uint32_t kDuration = 0x4489;
constexpr uint32_t kTracks = 0x1654AE6B;
constexpr uint32_t kTrackEntry = 0xAE;
constexpr uint32_t kChapters = 0x1043A770;
constexpr uint32_t kEditionEntry = 0x45B9;
constexpr uint32_t kChapterAtom = 0xB6;
constexpr uint32_t kChapterDisplay = 0x80;
constexpr uint32_t kChapterFlagHidden = 0x98;
constexpr uint32_t kCluster = 0x1F43B675;
constexpr uint32_t kBlockGroup = 0xA0;
constexpr uint32_t kBlock = 0xA1;
constexpr uint32_t kSimpleBlock = 0xA3;
constexpr uint32_t kCues = 0x1C53BB6B;

// The identifiers from here on are met inside a TrackEntry and handled by ReadTrackEntry; the main
// walk steps over that element whole.
constexpr uint32_t kVideo = 0xE0;
constexpr uint32_t kAudio = 0xE1;
constexpr uint32_t kTrackNumber = 0xD7;
constexpr uint32_t kPixelWidth = 0xB0;
constexpr uint32_t kPixelHeight = 0xBA;
constexpr uint32_t kChannels = 0x9F;
constexpr uint32_t kBitDepth = 0x6264;
constexpr uint32_t kCodecId = 0x86;
constexpr uint32_t kCodecPrivate = 0x63A2;
constexpr uint32_t kSamplingFrequency = 0xB5;
constexpr uint32_t kFrameRate = 0x2383E3;
constexpr uint32_t kDefaultDuration = 0x23E383;

// Positions are absolute file offsets. `size` is the length as stored and may run past the parent,
// whereas `next` is clamped, so `next - body` is the length to use for storage or bounds.
struct Element {
    uint32_t id = 0;
    uint64_t size = 0;
    uint64_t body = 0;
    uint64_t next = 0;  // behind the body, at most `end`
};

// Reads the header at `pos` and works out where the body starts and the next element begins. A
// header takes at least two bytes, so with `pos` below `end` the returned `next` lies beyond `pos`
// and a loop that follows it always advances.
bool ReadElement(CProbeReader& reader, uint64_t pos, uint64_t end, Element& e)
{
    reader.Seek(static_cast<int64_t>(pos), 0);
    if (!ReadEbmlId(reader, e.id) || !ReadEbmlSize(reader, e.size))
        return false;
    e.body = reader.Tell();
    // Comparing with `end - e.body` instead of adding first keeps a huge size from wrapping round.
    // An eight-byte size of 01 and seven FF bytes decodes to 2^56 - 1 and simply ends at `end`.
    e.next = e.body >= end || e.size > end - e.body ? end : e.body + e.size;
    // False when the header itself runs over the parent's end; a body that starts exactly at `end`
    // is accepted as empty.
    return e.body <= end;
}

// An unsigned integer body; one longer than 8 bytes is skipped.
bool ReadUInt(CProbeReader& reader, const Element& e, uint64_t& value)
{
    // The test guards the eight-byte buffer below, since the size comes straight from the file.
    if (e.size > 8)
        return false;
    uint8_t bytes[8] = {};
    reader.Seek(static_cast<int64_t>(e.body), 0);
    const std::size_t n = reader.Read(bytes, static_cast<std::size_t>(e.size), false);
    // An empty body gives 0 and still counts as read; a body cut off by the end of the file is
    // decoded from the bytes that were there.
    value = n == 0 ? 0 : ReadUIntBE(ByteView(bytes, n), n);
    return true;
}

// A float body of 4 or 8 bytes; any other length is skipped.
bool ReadFloat(CProbeReader& reader, const Element& e, double& value)
{
    if (e.size != 4 && e.size != 8)
        return false;
    uint8_t bytes[8] = {};
    reader.Seek(static_cast<int64_t>(e.body), 0);
    reader.Read(bytes, static_cast<std::size_t>(e.size), false);
    // The buffer is zero-filled, so bytes missing at the end of the file count as zero.
    value = DecodeIeeeFloat(ByteView(bytes, sizeof bytes), 0, static_cast<std::size_t>(e.size));
    return true;
}

// Codec ids are matched by prefix, so both A_MPEG/L2 and A_MPEG/L3 satisfy "A_MPEG/". Where one
// prefix contains another, the longer has to be tested first.
bool StartsNoCase(std::string_view text, std::string_view prefix)
{
    return MatchNoCase(ByteView(reinterpret_cast<const uint8_t*>(text.data()), text.size()), 0, prefix);
}

// The offset counts from zero: in A_PCM/INT/BIG the part "/BIG" stands at 9.
bool HasAt(std::string_view text, std::size_t at, std::string_view part)
{
    return MatchNoCase(ByteView(reinterpret_cast<const uint8_t*>(text.data()), text.size()), at, part);
}

// Changes ASCII letters only, independent of the locale; other bytes pass through as they are.
std::string Upper(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// The first packet of a Xiph-laced CodecPrivate (Vorbis and Theora keep their
// three headers so): a count byte, the sizes of all packets but the last as
// runs of 255, then the packets.
ByteView FirstXiphPacket(ByteView data)
{
    if (data.empty())
        return {};
    // One less than the number of packets: the last one has no stored size. The bytes 02 1E 3C
    // announce three packets, the first 30 bytes long and starting at offset 3.
    const std::size_t laced = data[0];
    std::size_t pos = 1;
    uint64_t first = 0;
    for (std::size_t i = 0; i < laced; ++i) {
        uint64_t size = 0;
        // A byte of 255 means that the size goes on in the next byte, so FF 2D is 255 + 45 = 300.
        // An exact multiple of 255 ends in a zero byte.
        while (pos < data.size()) {
            const uint8_t b = data[pos++];
            size += b;
            if (b != 255)
                break;
        }
        // Only the first size is kept, but every run has to be stepped through, because the
        // packets start behind the last of them.
        if (i == 0)
            first = size;
    }
    if (pos >= data.size())
        return {};
    const std::size_t left = data.size() - pos;
    // With a count of zero there is a single packet, which fills the rest. Otherwise the stored
    // size is cut to what is left, so the view never leaves the data.
    return data.subspan(pos, laced == 0 ? left : static_cast<std::size_t>(std::min<uint64_t>(first, left)));
}

// Steps over a block header, reading at most `limit` bytes; the header's
// length, or a length above `limit` when it does not fit.
uint64_t BlockHeaderLength(CProbeReader& reader, uint64_t blockPos, uint64_t limit)
{
    reader.Seek(static_cast<int64_t>(blockPos), 0);
    uint8_t head[4] = {};
    if (reader.Read(head, sizeof head, true) < sizeof head || limit < 4)
        return limit + 1;
    // The four bytes are taken as one of track number, two of timecode and one of flags. Bits 1
    // and 2 of the flags give the lacing: 0 none, 1 Xiph, 2 fixed size, 3 EBML. Flags of 0x06 give
    // (6 >> 1) & 3 = 3.
    const int lacing = (head[3] >> 1) & 3;
    if (lacing == 0)
        return 4;
    // The count is one less than the number of laced frames, which is also how many sizes are
    // stored with Xiph and EBML lacing. Fixed-size lacing stores none, so its header ends here, at
    // five bytes.
    const uint8_t count = reader.ReadByte();
    if (lacing == 1) {
        for (int i = 0; i < count; ++i) {
            uint8_t b = 255;
            while (b == 255) {
                // Checked before every byte, so a long run of 255 cannot lead the read out of the
                // block or go on at the end of the file.
                if (reader.Tell() - blockPos >= limit || reader.IsEof())
                    return limit + 1;
                b = reader.ReadByte();
            }
        }
    } else if (lacing == 3) {
        for (int i = 0; i < count; ++i) {
            uint64_t size = 0;
            // Only the width of each field matters here. Sizes after the first are signed
            // differences, but they are coded in the same number of bytes, so reading them as
            // plain sizes steps over them correctly.
            if (reader.Tell() - blockPos >= limit || !ReadEbmlSize(reader, size))
                return limit + 1;
        }
    }
    return reader.Tell() - blockPos;
}

// A chapter's displays, less one when the chapter is hidden, whatever the
// order of its elements: writers put the hidden flag before or after the
// displays. A hidden chapter takes away only a display of its own.
int ChapterAtomCount(CProbeReader& reader, const Element& atom)
{
    // Only direct children are looked at. A nested atom is stepped over here and gets its own call
    // when the main walk reaches it, so no display is counted twice.
    int displays = 0;
    bool hidden = false;
    for (uint64_t pos = atom.body; pos < atom.next;) {
        Element e;
        if (!ReadElement(reader, pos, atom.next, e))
            break;
        uint64_t value = 0;
        if (e.id == kChapterDisplay && displays < INT_MAX)
            ++displays;
        else if (e.id == kChapterFlagHidden && ReadUInt(reader, e, value) && value == 1)
            hidden = true;
        pos = e.next;
    }
    return hidden && displays > 0 ? displays - 1 : displays;
}

// What ReadTrackEntry gathers for one track. An element that is absent or unusable leaves its
// default, and the entry is still written with that zero or empty value.
struct TrackRecord {
    uint64_t trackNumber = 0;
    std::string codecId;
    std::vector<uint8_t> codecPrivate;
    uint32_t pixelWidth = 0;
    uint32_t pixelHeight = 0;
    double frameRate = 0.0;
    double samplingFrequency = 0.0;
    uint16_t bitDepth = 0;
    uint16_t channels = 0;
};

void ReadTrackEntry(CProbeReader& reader, uint64_t pos, uint64_t end, TrackRecord& track)
{
    const uint64_t fileSize = reader.Size();
    while (pos < end) {
        Element e;
        if (!ReadElement(reader, pos, end, e))
            break;
        // Continuing at the body instead of behind it flattens the Video and Audio containers, so
        // that their children are handled by the same switch as the entry's own.
        if (e.id == kVideo || e.id == kAudio) {
            pos = e.body;
            continue;
        }
        uint64_t value = 0;
        double real = 0.0;
        switch (e.id) {
        case kTrackNumber:
            if (ReadUInt(reader, e, value))
                track.trackNumber = value;
            break;
        case kPixelWidth:
            if (ReadUInt(reader, e, value))
                track.pixelWidth = static_cast<uint32_t>(value);
            break;
        case kPixelHeight:
            if (ReadUInt(reader, e, value))
                track.pixelHeight = static_cast<uint32_t>(value);
            break;
        case kChannels:
            if (ReadUInt(reader, e, value))
                track.channels = static_cast<uint16_t>(value);
            break;
        case kBitDepth:
            if (ReadUInt(reader, e, value))
                track.bitDepth = static_cast<uint16_t>(value);
            break;
        case kCodecId: {
            // Cut at the field's 31 characters, as the description holds it.
            char text[kMaxCodecId + 1] = {};
            reader.Seek(static_cast<int64_t>(e.body), 0);
            reader.Read(text, static_cast<std::size_t>(std::min<uint64_t>(e.size, kMaxCodecId)), false);
            track.codecId = text;
            break;
        }
        case kCodecPrivate:
            track.codecPrivate.clear();
            reader.Seek(static_cast<int64_t>(e.body), 0);
            // A body is loaded only if it lies wholly inside the file and within the cap;
            // otherwise the vector stays empty and the parsers get an empty view. The position is
            // compared first so that the subtraction cannot wrap.
            if (e.size <= kMaxPrivate && e.body <= fileSize && e.size <= fileSize - e.body)
                reader.ReadCapped(e.size, kMaxPrivate, track.codecPrivate);
            break;
        case kSamplingFrequency:
            if (ReadFloat(reader, e, real))
                track.samplingFrequency = std::isnan(real) ? 0.0 : real;
            break;
        case kFrameRate:
            if (ReadFloat(reader, e, real))
                track.frameRate = real;
            break;
        // The duration of a frame in nanoseconds: 40000000 gives 1e9 / 40000000 = 25 frames per
        // second. It shares its field with FrameRate, so whichever comes later in the entry wins.
        // Zero is skipped because it would divide by zero.
        case kDefaultDuration:
            if (ReadUInt(reader, e, value) && value != 0)
                track.frameRate = 1e9 / static_cast<double>(value);
            break;
        default: break;
        }
        pos = e.next;
    }
}

// The first frame of a track: the bytes of its first block behind the block
// header. False when the walk met no block of that track, when the block is
// too large, or when its header does not fit in it.
bool ReadFirstFrame(CProbeReader& reader, const MatroskaScan& scan, uint64_t trackNumber, uint64_t& framePos,
                    std::vector<uint8_t>& frame)
{
    // The index comes from the file and must be checked before the arrays are touched. Position 0
    // can stand for "no block" because an element's body always has its identifier and size in
    // front of it.
    if (trackNumber >= kMatroskaMaxTracks || scan.firstBlockPos[trackNumber] == 0)
        return false;
    const uint64_t blockPos = scan.firstBlockPos[trackNumber];
    const uint64_t blockSize = scan.firstBlockSize[trackNumber];
    if (blockSize > kMaxPrivate)
        return false;
    const uint64_t header = BlockHeaderLength(reader, blockPos, blockSize);
    // BlockHeaderLength reports failure as a length above the limit, so this test also keeps the
    // subtraction below from wrapping.
    if (header > blockSize)
        return false;
    framePos = blockPos + header;
    frame.assign(static_cast<std::size_t>(blockSize - header), 0);
    reader.Seek(static_cast<int64_t>(framePos), 0);
    // Shrinks the buffer to what was really read, for a block cut off by the end of the file. In a
    // laced block the bytes hold all its frames, one behind the other.
    frame.resize(reader.Read(frame.data(), frame.size(), false));
    return true;
}

// Like ReadFirstFrame, but keeps the block header in front of the payload; it serves the DivX and
// XviD user data, where the caller does not need the exact frame start.
bool ReadFirstBlock(CProbeReader& reader, const MatroskaScan& scan, uint64_t trackNumber, std::vector<uint8_t>& block)
{
    if (trackNumber >= kMatroskaMaxTracks || scan.firstBlockPos[trackNumber] == 0
        || scan.firstBlockSize[trackNumber] > kMaxPrivate)
        return false;
    block.assign(static_cast<std::size_t>(scan.firstBlockSize[trackNumber]), 0);
    reader.Seek(static_cast<int64_t>(scan.firstBlockPos[trackNumber]), 0);
    block.resize(reader.Read(block.data(), block.size(), false));
    return true;
}

// MPEG audio, AC-3 and DTS: the first frame of the track that decodes, else
// the row's fallback text.
void DescribePayload(CProbeReader& reader, const MatroskaScan& scan, const TrackRecord& track, PayloadCodec codec,
                     ProbeInfo& record)
{
    uint64_t framePos = 0;
    std::vector<uint8_t> frame;
    if (ReadFirstFrame(reader, scan, track.trackNumber, framePos, frame)) {
        PayloadFrame found;
        found.codec = codec;
        found.mpeg.tags.scanned = true;  // tags belong to the container
        // ReadFirstFrame has moved the reader, so it is put back on the file position that matches
        // the first byte of `frame`.
        reader.Seek(static_cast<int64_t>(framePos), 0);
        if (FindFirstFrame(ByteView(frame), reader, found)) {
            AppendEntry(record, ProbeList::Audio,
                        WritePayloadEntry(found, codec == PayloadCodec::MpegAudio ? 256 : kProbeTextSize));
            return;
        }
    }
    const char* fallback = codec == PayloadCodec::MpegAudio ? "MPEG-Audio" : codec == PayloadCodec::Ac3 ? "Dolby AC-3" : "DTS";
    AppendEntry(record, ProbeList::Audio,
                WriteMatroskaAudioEntry(kProbeTextSize, track.samplingFrequency, track.bitDepth, track.channels, fallback));
}

void DescribeWavPack(CProbeReader& reader, const MatroskaScan& scan, const TrackRecord& track, ProbeInfo& record)
{
    uint64_t framePos = 0;
    std::vector<uint8_t> frame;
    if (ReadFirstFrame(reader, scan, track.trackNumber, framePos, frame)) {
        const ByteView bytes = ByteView(frame);
        // Looks for the RIFF header of the original wave file stored in the first frame. The loop
        // condition also ensures at least 12 bytes, which the read of the flags word at 4 relies
        // on.
        for (std::size_t i = 8; i + 4 <= bytes.size(); ++i) {
            if (!MatchNoCase(bytes, i, "RIFF"))
                continue;
            WavPackInfo info;
            // Bit 3 of the flags word marks a hybrid stream. The version text names it so only if
            // the correction file opens as well.
            info.hybrid = ((ReadU32LE(bytes, 4) >> 3) & 1) != 0;
            info.versionText = info.hybrid && CorrectionFileOpens(RecordPath(record), "wvc") ? "4(Hybrid)" : "4";
            // Twenty bytes lead from "RIFF" to the wave format: the tag, its size, "WAVE", "fmt "
            // and the chunk size, four bytes each. This takes the format chunk to be the first
            // one.
            ParseWaveFormat(bytes.subspan(i + 20), info.waveFormat);
            info.codecName = LookupWaveCodecName(WaveCodecTag(info.waveFormat));
            info.bitRate = info.waveFormat.avgBytesPerSec * 8.0;
            AppendEntry(record, ProbeList::Audio, WriteWavPackEntry(info));
            return;
        }
    }
    AppendEntry(record, ProbeList::Audio,
                WriteMatroskaAudioEntry(kProbeTextSize, track.samplingFrequency, track.bitDepth, track.channels, "Wavpack4"));
}

// A subtitle codec under its two id spellings, and the label under which both are counted.
struct SubtitleKind {
    std::string_view shortName;
    std::string_view longName;
    std::string_view label;
};

// DescribeMatroskaTracks counts in an array indexed like this table, so the order here is also the
// order of the labels in the Extra entry.
constexpr SubtitleKind kSubtitles[] = {
    {"S_UTF8", "S_TEXT/UTF8", "UTF8"},    {"S_SSA", "S_TEXT/SSA", "SSA"},     {"S_ASS", "S_TEXT/ASS", "ASS"},
    {"S_USF", "S_TEXT/USF", "USF"},       {"S_ASCII", "S_TEXT/ASCII", "ASCII"}, {"S_BMP", "S_IMAGE/BMP", "BMP"},
    {"S_VOBSUB", "S_VOBSUB", "VobSub"},
};

// Picks the parser by the codec id and appends one entry in every case, even when a header parser
// finds nothing. The tests run from top to bottom and the first match wins, so "A_AAC/" has to
// stay ahead of "A_AAC".
void DescribeTrack(CProbeReader& reader, const MatroskaScan& scan, TrackRecord& track, ProbeInfo& record)
{
    const std::string& id = track.codecId;
    // A view into the record's own vector, so `codecPrivate` must not be changed while this
    // function uses it.
    const ByteView priv = ByteView(track.codecPrivate);
    auto audioEntry = [&](const std::string& codec) {
        AppendEntry(record, ProbeList::Audio,
                    WriteMatroskaAudioEntry(kProbeTextSize, track.samplingFrequency, track.bitDepth, track.channels, codec));
    };
    if (StartsNoCase(id, "V_MS/VFW/FOURCC")) {
        BitmapInfoHeader header;
        ParseBitmapInfoHeader(priv, header);
        RiffVideoInfo video;
        video.codec = LookupCodecName("AVI", header.compression);
        std::vector<uint8_t> block;
        const bool divx = video.codec.starts_with("DivX 5");
        // The first block is loaded only for these two codec families, whose exact version is
        // looked for in the user data of the stream.
        if ((divx || video.codec.starts_with("XviD")) && ReadFirstBlock(reader, scan, track.trackNumber, block)) {
            if (divx)
                DescribeDivxUserData(video.codec, ByteView(block));
            // The name is tested again instead of being remembered, because the DivX step may have
            // changed it; a stream it renames to XviD is then described as such.
            if (video.codec.starts_with("XviD"))
                DescribeXvidUserData(video.codec, ByteView(block));
        }
        video.width = header.width;
        video.height = header.height;
        video.bitCount = header.bitCount;
        video.frameRate = track.frameRate;
        AppendEntry(record, ProbeList::Video, WriteRiffVideoEntry(video));
    } else if (StartsNoCase(id, "V_MPEG4/ISO/AVC")) {
        QtTrackInfo qt;
        DescribeAvcConfig(priv, qt);
        qt.video.width = static_cast<int32_t>(track.pixelWidth);
        qt.video.height = static_cast<int32_t>(track.pixelHeight);
        qt.video.frameRate = track.frameRate;
        qt.video.codecName = LookupCodecName("QT-VIDEO", "AVC1");
        AppendEntry(record, ProbeList::Video, WriteQtVideoEntry(qt.video));
    } else if (StartsNoCase(id, "V_MPEG1") || StartsNoCase(id, "V_MPEG2")) {
        MpegVideoInfo video;
        uint64_t framePos = 0;
        std::vector<uint8_t> frame;
        // The first four bytes are the start code of the sequence header, which the parser does
        // not expect. Without a usable frame the entry is written from the defaults.
        if (ReadFirstFrame(reader, scan, track.trackNumber, framePos, frame) && frame.size() > 4)
            ParseSequenceHeader(video, ByteView(frame).subspan(4));
        AppendEntry(record, ProbeList::Video, WriteMpegVideoEntry(video));
    } else if (StartsNoCase(id, "V_REAL/")) {
        RealVideoInfo video;
        ParseRealVideoHeader(priv, video);
        video.codecName = LookupCodecName("REAL-VIDEO", Upper(video.fourCc));
        AppendEntry(record, ProbeList::Video, WriteRealVideoEntry(video));
    } else if (StartsNoCase(id, "V_QUICKTIME")) {
        // The sample entry begins with its four-character code, where a
        // sample description holds it at 20.
        std::vector<uint8_t> stsd(20, 0);
        stsd.insert(stsd.end(), track.codecPrivate.begin(), track.codecPrivate.end());
        QtTrackInfo qt;
        ParseQtSampleDescription(ByteView(stsd), QtSampleKind::Video, qt, nullptr);
        AppendEntry(record, ProbeList::Video, WriteQtVideoEntry(qt.video));
    } else if (StartsNoCase(id, "V_THEORA")) {
        TheoraIdHeader theora;
        ParseTheoraIdHeader(FirstXiphPacket(priv), theora);
        AppendEntry(record, ProbeList::Video, WriteTheoraEntry(theora));
    } else if (StartsNoCase(id, "A_MS/ACM")) {
        WaveFormat wave;
        ParseWaveFormat(priv, wave);
        const uint16_t tag = WaveCodecTag(wave);
        // For these wave tags the details come from the track's first frame; for the others the
        // wave format in CodecPrivate has to do.
        if (tag == 0x50 || tag == 0x55) {
            DescribePayload(reader, scan, track, PayloadCodec::MpegAudio, record);
        } else if (tag == 0x2000) {
            DescribePayload(reader, scan, track, PayloadCodec::Ac3, record);
        } else if (tag == 8 || tag == 0x2001) {
            DescribePayload(reader, scan, track, PayloadCodec::Dts, record);
        } else {
            RiffAudioInfo audio;
            audio.codec = LookupWaveCodecName(tag);
            audio.sampleRate = wave.samplesPerSec;
            audio.bitsPerSample = wave.bitsPerSample;
            audio.channels = wave.channels;
            audio.bitRate = wave.avgBytesPerSec * 8.0;
            AppendEntry(record, ProbeList::Audio, WriteRiffAudioEntry(audio));
        }
    } else if (StartsNoCase(id, "A_PCM/")) {
        std::string codec = "PCM";
        // In A_PCM/INT/BIG and A_PCM/INT/LIT the byte order begins at 9, behind the three letters
        // of INT; in A_PCM/FLOAT/IEEE the slash before FLOAT is at 5.
        if (HasAt(id, 9, "/BIG"))
            codec += "(BE)";
        else if (HasAt(id, 9, "/LIT"))
            codec += "(LE)";
        else if (HasAt(id, 5, "/FLOAT"))
            codec += "(Float)";
        audioEntry(codec);
    } else if (StartsNoCase(id, "A_MPC")) {
        audioEntry("MusePack");
    } else if (StartsNoCase(id, "A_VORBIS")) {
        VorbisIdHeader vorbis;
        ParseVorbisIdHeader(FirstXiphPacket(priv), vorbis);
        AppendEntry(record, ProbeList::Audio, WriteVorbisEntry(vorbis));
    } else if (StartsNoCase(id, "A_FLAC")) {
        audioEntry("FLAC");
    } else if (StartsNoCase(id, "A_REAL/")) {
        RealAudioInfo audio;
        ParseRealAudioHeader(priv, audio);
        // Turns bytes per minute into bits per second: 480000 * 8 / 60 = 64000.
        if (audio.dataSize != 0 && audio.bytesPerMinute != 0)
            audio.bitRate = audio.bytesPerMinute * 8.0 / 60.0;
        audio.codecName = LookupCodecName("REAL-AUDIO", Upper(audio.fourCc));
        AppendEntry(record, ProbeList::Audio, WriteRealAudioEntry(audio));
    } else if (StartsNoCase(id, "A_AAC/")) {
        // The id itself carries the version and the profile: A_AAC/MPEG4/LC/SBR has "MPEG4" at 6
        // and "LC/SBR" from 12 on, which gives "MPEG4-AAC(LC/SBR)". The length tests keep substr
        // from throwing on a short id.
        const std::string version = id.size() > 6 ? id.substr(6, 5) : std::string();
        const std::string profile = id.size() > 12 ? id.substr(12) : std::string();
        audioEntry(version + "-AAC(" + profile + ")");
    } else if (StartsNoCase(id, "A_AAC")) {
        // A plain A_AAC id says nothing about the profile, so it is taken from the decoder
        // configuration in CodecPrivate.
        AacInfo aac;
        ParseAacAudioSpecificConfig(priv, aac);
        AppendEntry(record, ProbeList::Audio, WriteAacEntry(aac));
    } else if (StartsNoCase(id, "A_QUICKTIME")) {
        // The same 20 bytes of padding as for V_QUICKTIME, to put the four-character code where
        // the parser looks for it.
        std::vector<uint8_t> stsd(20, 0);
        stsd.insert(stsd.end(), track.codecPrivate.begin(), track.codecPrivate.end());
        QtTrackInfo qt;
        ParseQtSampleDescription(ByteView(stsd), QtSampleKind::Sound, qt, nullptr);
        AppendEntry(record, ProbeList::Audio, WriteQtAudioEntry(qt.audio));
    } else if (StartsNoCase(id, "A_TTA1")) {
        audioEntry("TTA");
    } else if (StartsNoCase(id, "A_WAVPACK4")) {
        DescribeWavPack(reader, scan, track, record);
    } else if (StartsNoCase(id, "A_MPEG/")) {
        DescribePayload(reader, scan, track, PayloadCodec::MpegAudio, record);
    } else if (StartsNoCase(id, "A_AC3")) {
        DescribePayload(reader, scan, track, PayloadCodec::Ac3, record);
    } else if (StartsNoCase(id, "A_DTS")) {
        DescribePayload(reader, scan, track, PayloadCodec::Dts, record);
    } else {
        AppendEntry(record, ProbeList::Extra, "未対応のCodecID " + id);
    }
}

} // namespace

// The number of leading zero bits in the first byte, plus one, is the length: 0xA3 stands alone,
// 0x1A (0001 1010) begins four bytes. The marker bit stays in the value. False at the end of the
// file or on an invalid first byte.
bool ReadEbmlId(CProbeReader& reader, uint32_t& id)
{
    uint8_t bytes[4] = {};
    if (reader.Read(bytes, 1, false) < 1 || bytes[0] == 0)
        return false;
    int length = 1;
    while (length <= 4 && (bytes[0] & (0x80 >> (length - 1))) == 0)
        ++length;
    if (length > 4)
        return false;  // identifiers are at most four bytes long
    // Reads the first byte once more along with the rest, so the read above has to leave the
    // position where it was.
    if (reader.Read(bytes, static_cast<std::size_t>(length), true) < static_cast<std::size_t>(length))
        return false;
    id = static_cast<uint32_t>(ReadUIntBE(ByteView(bytes, 4), static_cast<std::size_t>(length)));
    return true;
}

// Decodes a variable-length number of one to eight bytes and takes the marker bit out: 0x82 gives
// 2, and so does 40 02. Besides element sizes it reads the track number of a block and the sizes
// of EBML lacing, which are coded alike.
bool ReadEbmlSize(CProbeReader& reader, uint64_t& size)
{
    uint8_t bytes[8] = {};
    if (reader.Read(bytes, 1, false) < 1 || bytes[0] == 0)
        return false;
    int length = 1;
    // Ends within eight steps because a first byte of zero was turned away above.
    while ((bytes[0] & (0x80 >> (length - 1))) == 0)
        ++length;
    if (reader.Read(bytes, static_cast<std::size_t>(length), true) < static_cast<std::size_t>(length))
        return false;
    // Clears the marker and the zeros before it. At length 8 the mask is 0, so the value comes
    // from the other seven bytes alone.
    bytes[0] &= static_cast<uint8_t>(0xFF >> length);
    size = ReadUIntBE(ByteView(bytes, 8), static_cast<std::size_t>(length));
    return true;
}

// Leaves the reader behind the header of the block it stands on and returns the lacing mode, 0 to
// 3.
int SkipBlockHeader(CProbeReader& reader)
{
    const uint64_t start = reader.Tell();
    uint8_t head[4] = {};
    reader.Seek(static_cast<int64_t>(start), 0);
    reader.Read(head, sizeof head, false);
    const int lacing = (head[3] >> 1) & 3;
    // The size of the block is not known here, so the rest of the file serves as the limit.
    const uint64_t length = BlockHeaderLength(reader, start, reader.Size() > start ? reader.Size() - start : 0);
    reader.Seek(static_cast<int64_t>(start + length), 0);
    return lacing;
}

// One flat loop instead of a recursion: a container is entered by going on at its body, anything
// else is stepped over by its size. A container's own size is therefore never needed, and every
// element is bounded by the file's end. The scan must come in zeroed, with `fileSize` set.
void WalkMatroskaElements(CProbeReader& reader, MatroskaScan& scan)
{
    const uint64_t end = scan.fileSize;
    for (uint64_t pos = 0; pos < end;) {
        Element e;
        if (!ReadElement(reader, pos, end, e))
            return;
        uint64_t value = 0;
        switch (e.id) {
        case kEbmlHeader:
        case kSegment:
        case kInfo:
        case kTracks:
        case kChapters:
        case kEditionEntry:
        case kCluster:
        case kBlockGroup: pos = e.body; continue;
        // The sum is held at INT_MAX, because the number of chapters comes from the file and a
        // signed overflow would be undefined.
        case kChapterAtom:
            // Counted here whole; the walk then enters it for the chapters
            // nested in it.
            scan.chapterCount += std::min(ChapterAtomCount(reader, e), INT_MAX - scan.chapterCount);
            pos = e.body;
            continue;
        case kTimecodeScale:
            if (ReadUInt(reader, e, value))
                scan.timecodeScale = value;
            break;
        case kDuration: ReadFloat(reader, e, scan.segmentDuration); break;
        case kTrackEntry:
            // Entries beyond the array's capacity are passed over and do not count in the stop
            // condition below.
            if (scan.trackEntryCount < kMatroskaMaxTracks) {
                scan.trackEntryPos[scan.trackEntryCount] = e.body;
                scan.trackEntrySize[scan.trackEntryCount] = e.next - e.body;
                ++scan.trackEntryCount;
            }
            break;
        case kBlock:
        case kSimpleBlock: {
            uint64_t track = 0;
            reader.Seek(static_cast<int64_t>(e.body), 0);
            // Only the first block of a track number is recorded; later ones find the position
            // already set.
            if (ReadEbmlSize(reader, track) && track < kMatroskaMaxTracks && scan.firstBlockPos[track] == 0) {
                scan.firstBlockPos[track] = e.body;
                scan.firstBlockSize[track] = e.next - e.body;
                ++scan.blockTrackCount;
                // Ends the walk once as many tracks have shown a block as there are entries, which
                // spares reading through the rest of the clusters. A track without blocks keeps it
                // going to the cues or the end of the file. Elements behind the stopping point are
                // not seen.
                if (scan.blockTrackCount == scan.trackEntryCount)
                    return;
            }
            break;
        }
        case kCues: return;
        default: break;
        }
        pos = e.next;
    }
}

// Needs a finished scan. Audio and video tracks get their entries in file order; subtitle tracks
// are only counted, and their totals follow with the chapters in a single Extra entry.
void DescribeMatroskaTracks(CProbeReader& reader, const MatroskaScan& scan, ProbeInfo& record)
{
    int subtitles[std::size(kSubtitles)] = {};
    bool subtitleSeen = false;
    for (int i = 0; i < scan.trackEntryCount; ++i) {
        TrackRecord track;
        ReadTrackEntry(reader, scan.trackEntryPos[i], scan.trackEntryPos[i] + scan.trackEntrySize[i], track);
        if (StartsNoCase(track.codecId, "S_")) {
            subtitleSeen = true;
            // A subtitle id that is not in the table raises none of the counts.
            for (std::size_t k = 0; k < std::size(kSubtitles); ++k)
                if (StartsNoCase(track.codecId, kSubtitles[k].shortName) || StartsNoCase(track.codecId, kSubtitles[k].longName)) {
                    ++subtitles[k];
                    break;
                }
            continue;
        }
        DescribeTrack(reader, scan, track, record);
    }
    const int chapters = std::max(scan.chapterCount, 0);
    if (!subtitleSeen && chapters == 0)
        return;
    std::string extra;
    if (chapters != 0)
        extra = "Chapter(" + FormatInt(chapters) + ")";
    // Joins the counts that are not zero with " / ": three chapters and two UTF8 tracks give
    // "Chapter(3) / UTF8(2)".
    for (std::size_t k = 0; k < std::size(kSubtitles); ++k)
        if (subtitles[k] != 0)
            extra += (extra.empty() ? "" : " / ") + std::string(kSubtitles[k].label) + "(" + FormatInt(subtitles[k]) + ")";
    AppendEntry(record, ProbeList::Extra, extra);
}

std::string WriteMatroskaAudioEntry(std::size_t limit, double samplingFrequency, unsigned bitDepth, unsigned channels,
                                    const std::string& codec)
{
    const double rate = std::isfinite(samplingFrequency) ? samplingFrequency : 0.0;
    // Converting a double outside the range of int64_t is undefined, so such a rate is shown as 0.
    // The kilohertz value keeps its fraction: 44100 gives 44.1.
    const int64_t whole = rate > -9.0e18 && rate < 9.0e18 ? static_cast<int64_t>(rate) : 0;
    return RenderTemplate("MATROSKA", "AUDIO",
                          {{"codec", codec},
                           {"sampleratek", FormatFixed(rate * 0.001)},
                           {"samplerate", FormatInt(whole)},
                           {"bitdepth", FormatInt(bitDepth)},
                           {"channel", FormatInt(channels)}},
                          limit);
}

// File size and container are set before the walk, so they remain in the record even when no track
// is found.
void ProbeMatroska(ProbeInfo& record)
{
    CProbeReader reader;
    if (!reader.Open(RecordPath(record))) {
        SetMessage(record, "ファイルのオープンに失敗");
        return;
    }
    record.fileSize = reader.Size();
    SetContainer(record, "Matroska");
    // Allocated on the heap, which keeps the per-track arrays off the stack, and
    // value-initialised, which the walk's "position 0 means none" test depends on.
    auto scan = std::make_unique<MatroskaScan>();
    scan->fileSize = reader.Size();
    scan->wvcPath = CorrectionFilePath(RecordPath(record), "wvc");
    WalkMatroskaElements(reader, *scan);
    if (scan->trackEntryCount == 0) {
        SetMessage(record, "[Matroska] TrackEntryが1つもありません");
        return;
    }
    DescribeMatroskaTracks(reader, *scan, record);
    // The scale is nanoseconds per tick, 1000000 when the element is absent or zero. A Duration of
    // 90000 ticks then gives 1000000 * 90000 * 1e-9 = 90 seconds.
    const double scale = scan->timecodeScale != 0 ? static_cast<double>(scan->timecodeScale) : 1000000.0;
    const double duration = scan->segmentDuration;
    // A Duration that is not a finite, positive number counts as absent: the
    // length cannot be told.
    SetDuration(record, std::isfinite(duration) && duration > 0.0 ? scale * duration * 1e-9 : -1.0);
}
