/*
 * Reads the headers of five lossless audio formats and describes each file by one audio entry with
 * its duration and average bit rate. A Probe method opens the record's file, moves the reader
 * behind a leading ID3v2 tag, lets a parse method fill an info struct, and then writes duration
 * and entry. When a parse method that can fail returns false, its error becomes the record's
 * message and no entry is written. Whatever the format needs of tag sizes, path and byteCount must
 * be in the struct before parsing, because the bit rate and the search for a correction file use
 * it.
 */
#include "probe/LosslessAudio.h"

#include "probe/BitReader.h"
#include "probe/ByteMatch.h"
#include "probe/FormatDetection.h"
#include "probe/IniLookup.h"
#include "probe/Ogg.h"
#include "probe/ProbeReader.h"
#include "probe/RecordText.h"
#include "probe/TagScan.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <vector>

namespace {

// A Vorbis comment block is read whole up to this size; a larger block is
// skipped.
constexpr uint64_t kMaxCommentBlock = 16ull << 20;

// Subtraction that stops at 0. The sizes are unsigned, so a tag size larger than the file would
// otherwise wrap to a huge byte count and a senseless bit rate.
uint64_t Less(uint64_t a, uint64_t b) { return a > b ? a - b : 0; }

// Leading ID3v2 tags belong to the file, not to the format's header: the
// reader moves behind them. Returns the tags found there.
TagInfo SkipLeadingTags(CProbeReader& reader, bool scanEnd)
{
    TagInfo tags;
    // Must be set before the scan. The formats that take tags off their audio size ask for it;
    // FLAC and OptimFROG do not.
    tags.scanEnd = scanEnd;
    reader.Seek(0, 0);
    ScanTags(reader, tags);
    // The position after the scan is not relied on. The header reads that follow start where the
    // reader stands, so it is placed anew: a tag at 0 with 4096 bytes puts it at 4096, and without
    // a tag it goes back to 0.
    reader.Seek(tags.hasId3v2 ? static_cast<int64_t>(tags.id3v2Pos + tags.id3v2Size) : 0, 0);
    return tags;
}

bool FileOpens(const std::string& path)
{
    CProbeReader probe;
    return probe.Open(path);
}

// Levels are exact codes, not ranges: 2500 gives "Invalid", while 0 has a text of its own.
const char* ApeCompressionText(uint16_t level)
{
    switch (level) {
    case 0: return "Unknown";
    case 1000: return "Fast";
    case 2000: return "Normal";
    case 3000: return "High";
    case 4000: return "Extra-High";
    case 5000: return "Insane";
    default: return "Invalid";
    }
}

} // namespace

// The extension comes without its dot. A dot counts only behind the last slash: "a/song.wv"
// becomes "a/song.wvc", but "disc.1/song" has no extension and becomes "disc.1/song.wvc".
std::string CorrectionFilePath(const std::string& path, const std::string& lowerExtension)
{
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExtension ? path.substr(0, dot) : path) + "." + lowerExtension;
}

// Tries the lower-case name first, then the upper-case one if the file's own extension is written
// in capitals. True means that the file could be opened; its content is not looked at.
bool CorrectionFileOpens(const std::string& path, const std::string& lowerExtension)
{
    if (FileOpens(CorrectionFilePath(path, lowerExtension)))
        return true;
    // Names keep their case here: beside "A.WV" the correction file may be "A.WVC".
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return false;
    const std::string extension = path.substr(dot + 1);
    bool upper = false;
    for (char c : extension) {
        // A single lower-case letter ends the search, so "A.Wv" gets no second try.
        if (c >= 'a' && c <= 'z')
            return false;
        upper = upper || (c >= 'A' && c <= 'Z');
    }
    // An extension without letters, such as "001", or an empty one says nothing about case.
    if (!upper)
        return false;
    std::string upperExtension = lowerExtension;
    for (char& c : upperExtension)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return FileOpens(path.substr(0, dot) + "." + upperExtension);
}

// FLAC --------------------------------------------------------------------

bool ParseFlacMetadata(FlacInfo& info, CProbeReader& reader)
{
    // Read to get past the four bytes, which leaves the reader at the first block header; their
    // value is not compared here.
    uint8_t magic[4] = {};
    reader.Read(magic, sizeof magic, true);
    for (;;) {
        uint8_t header[4] = {};
        if (reader.Read(header, sizeof header, true) < sizeof header)
            break;  // the end of the file ends the walk
        // The top bit of the first byte marks the last block and the other seven give the type:
        // 0x84 is a comment block (type 4) that ends the metadata. The next three bytes are the
        // length of the body without this header.
        const bool last = (header[0] & 0x80) != 0;
        const int type = header[0] & 0x7F;
        const uint32_t length = ReadU24BE(ByteView(header, 4), 1);
        const uint64_t body = reader.Tell();
        switch (type) {
        case 0: {
            // A block shorter than STREAMINFO reads zeros behind its end.
            std::vector<uint8_t> bytes(18, 0);
            reader.Read(bytes.data(), std::min<std::size_t>(length, bytes.size()), false);
            const ByteView info18 = ByteView(bytes);
            // The fields are not byte-aligned. Behind 80 bits of block and frame sizes come 20
            // bits of sample rate, 3 of channels, 5 of sample width and 36 of sample count,
            // together 144 bits or the 18 bytes read. Channels and width are stored less one, so 1
            // and 15 mean stereo with 16 bits.
            info.sampleRate = static_cast<int32_t>(CBitReader::Bits(info18, 80, 20));
            info.channels = static_cast<int32_t>(CBitReader::Bits(info18, 100, 3)) + 1;
            info.bitsPerSample = static_cast<int32_t>(CBitReader::Bits(info18, 103, 5)) + 1;
            // The 36-bit count is read as its upper 4 and lower 32 bits. The upper part is widened
            // to 64 bits first, or the shift by 32 would be undefined.
            info.totalSamples = (uint64_t{CBitReader::Bits(info18, 108, 4)} << 32) | CBitReader::Bits(info18, 112, 32);
            break;
        }
        // Padding, application data and seek table add nothing to the description; the seek below
        // passes over them.
        case 1:
        case 2:
        case 3: break;
        case 4: {
            std::vector<uint8_t> block;
            try {
                if (reader.ReadCapped(length, kMaxCommentBlock, block))
                    ScanVorbisComments(ByteView(block), info.tags);
            } catch (const std::bad_alloc&) {
                info.error = "[FLAC] ブロックデータ読み込みバッファの確保に失敗しました";
                return false;
            }
            break;
        }
        case 5: ++info.cueSheetCount; break;
        case 6: ++info.pictureCount; break;
        // An unknown type fails the whole parse, so the file gets a message and no entry even if
        // its STREAMINFO was read before.
        default: info.error = "[FLAC] 不明なBlockType(" + FormatInt(type) + ")"; return false;
        }
        // Counted from the start of the body, so it does not matter how much of the block was read
        // above. It also runs for the last block, which leaves the reader at the first audio
        // frame, the position the next subtraction needs.
        reader.Seek(static_cast<int64_t>(body + length), 0);
        if (last)
            break;
    }
    // The caller put in the file size. Taking off the position removes leading tags and metadata,
    // so large pictures do not raise the bit rate.
    info.byteCount = Less(info.byteCount, reader.Tell());
    if (info.computeDuration && info.sampleRate > 0 && info.totalSamples > 0) {
        // The count is per channel, so the channels do not enter: 13230000 samples at 44100 Hz
        // last 300 s, and 30000000 bytes over that time give 800000 bit/s.
        info.duration = static_cast<double>(info.totalSamples) / info.sampleRate;
        info.bitRate = static_cast<double>(info.byteCount) * 8.0 / info.duration;
    }
    return true;
}

std::string WriteFlacEntry(const FlacInfo& info, std::size_t maxLen)
{
    return RenderTemplate("FLAC", "AUDIO",
                          {{"sampleratek", FormatFixed(info.sampleRate * 0.001)},
                           {"samplerate", FormatInt(info.sampleRate)},
                           {"bitdepth", FormatInt(info.bitsPerSample)},
                           {"channel", FormatInt(info.channels)},
                           {"bitratek", FormatFixed(info.bitRate * 0.001)},
                           {"bitrate", FormatFixed(info.bitRate)}},
                          maxLen);
}

void ProbeFlac(ProbeInfo& record)
{
    CProbeReader reader;
    if (!OpenRecordFile(record, reader))
        return;
    // The tags found here are dropped; the call serves to place the reader. The tag list written
    // at the end comes from the file's comment block.
    SkipLeadingTags(reader, false);
    FlacInfo info;
    info.byteCount = reader.Size();
    info.computeDuration = true;
    if (!ParseFlacMetadata(info, reader)) {
        SetMessage(record, info.error);
        return;
    }
    SetDuration(record, info.duration);
    AppendEntry(record, ProbeList::Audio, WriteFlacEntry(info));
    std::string extra;
    if (info.cueSheetCount > 0)
        extra = "CueSheet";
    // The separator is added only behind a cue sheet: "CueSheet / Picture(2)", or "Picture(2)"
    // alone.
    if (info.pictureCount > 0)
        extra += (extra.empty() ? "" : " / ") + std::string("Picture(") + FormatInt(info.pictureCount) + ")";
    if (!extra.empty())
        AppendEntry(record, ProbeList::Extra, extra);
    WriteTagList(record, info.tags);
}

// Monkey's Audio --------------------------------------------------------------

bool ParseApeHeader(ApeInfo& info, CProbeReader& reader)
{
    // Zero-filled, so fields beyond the end of a short file read as 0. The tests for a sample rate
    // and an uncompressed size above 0 then keep the divisions from running.
    uint8_t bytes[80] = {};
    reader.Read(bytes, sizeof bytes, false);
    const ByteView h(bytes, sizeof bytes);
    info.version = ReadU16LE(h, 4);
    uint16_t level = 0;
    uint64_t blocksPerFrame = 0;
    uint32_t finalBlocks = 0;
    uint64_t wavHeader = 0;
    // Two layouts. Below 3980 the fields follow the version number directly; from 3980 on they
    // stand behind a block of 52 bytes, so the level is found at 52. This layout names its frame
    // size and sample width outright, which the older one leaves to be derived.
    if (info.version < 3980) {
        level = ReadU16LE(h, 6);
        const uint16_t flags = ReadU16LE(h, 8);
        info.channels = ReadU16LE(h, 10);
        info.sampleRate = ReadU32LE(h, 12);
        wavHeader = ReadU32LE(h, 16);
        info.totalFrames = ReadU32LE(h, 24);
        finalBlocks = ReadU32LE(h, 28);
        // The older layout has no width field: flag 0x8 means 24 bits and is tested first, flag
        // 0x1 means 8, neither means 16.
        info.bitsPerSample = (flags & 0x8) ? 24 : (flags & 0x1) ? 8 : 16;
        // The frame size depends on version and, between 3800 and 3899, on the level: version 3850
        // has 18432 blocks per frame at level 4000 and 9216 at the others.
        if (info.version >= 3950)
            blocksPerFrame = 73728;
        else if (info.version >= 3900 || (info.version >= 3800 && level == 4000))
            blocksPerFrame = 18432;
        else
            blocksPerFrame = 9216;
    } else {
        level = ReadU16LE(h, 52);
        blocksPerFrame = ReadU32LE(h, 56);
        finalBlocks = ReadU32LE(h, 60);
        info.totalFrames = ReadU32LE(h, 64);
        info.bitsPerSample = ReadU16LE(h, 68);
        info.channels = ReadU16LE(h, 70);
        info.sampleRate = ReadU32LE(h, 72);
    }
    // The last frame has its own block count, so one frame less is multiplied: 101 frames of 73728
    // with 1000 final blocks make 100 * 73728 + 1000 = 7373800 blocks, about 167.2 s at 44100 Hz.
    // Without frames the subtraction would wrap, hence the test. With 32-bit fields the sum still
    // fits in 64 bits.
    const uint64_t frames = info.totalFrames > 0 ? info.totalFrames - 1u : 0;
    const double totalBlocks = static_cast<double>(frames * blocksPerFrame + finalBlocks);
    const double uncompressed = totalBlocks * info.channels * (info.bitsPerSample / 8) + static_cast<double>(wavHeader);
    if (info.computeDuration && info.sampleRate > 0) {
        info.duration = totalBlocks / info.sampleRate;
        // The bit rate of the uncompressed sound times the share of it that the file takes up:
        // 44100 Hz, stereo, 16 bits is 1411200 bit/s, and a file of 60 percent of that size gives
        // 846720. The uncompressed size is 0 without channels, so it is tested before it divides.
        if (info.duration > 0.0 && uncompressed > 0.0)
            info.bitRate = totalBlocks * info.channels * info.bitsPerSample / info.duration
                         * (static_cast<double>(info.byteCount) / uncompressed);
    }
    info.compressionText = ApeCompressionText(level);
    return true;
}

std::string WriteApeEntry(const ApeInfo& info, std::size_t maxLen)
{
    return RenderTemplate("APE", "AUDIO",
                          {{"sampleratek", FormatFixed(info.sampleRate * 0.001)},
                           {"samplerate", FormatInt(info.sampleRate)},
                           {"bitdepth", FormatInt(info.bitsPerSample)},
                           {"channel", FormatInt(info.channels)},
                           {"comptype", info.compressionText},
                           {"bitratek", FormatFixed(info.bitRate * 0.001)},
                           {"bitrate", FormatFixed(info.bitRate)},
                           {"frame", FormatInt(info.totalFrames)}},
                          maxLen);
}

void ProbeMonkeysAudio(ProbeInfo& record)
{
    CProbeReader reader;
    if (!OpenRecordFile(record, reader))
        return;
    ApeInfo info;
    info.tags = SkipLeadingTags(reader, true);
    info.byteCount = reader.Size();
    info.computeDuration = true;
    // Has to come before the parsing, which takes the compression ratio from byteCount.
    if (info.tags.hasApe)
        info.byteCount = Less(info.byteCount, info.tags.apeSize);
    ParseApeHeader(info, reader);
    SetDuration(record, info.duration);
    AppendEntry(record, ProbeList::Audio, WriteApeEntry(info));
    WriteTagList(record, info.tags);
}

// WavPack -----------------------------------------------------------------------

bool ParseWavPackBlocks(WavPackInfo& info, CProbeReader& reader)
{
    info.versionText = "4";
    // Set when a block carries the RIFF header, the one source of the wave format. Without it
    // there is no sample rate or channel count to show, and the parse fails at the end.
    bool riff = false;
    // The walk ends where an APE tag begins, with or without its header.
    const uint64_t end = info.tags.hasApe ? std::min(info.byteCount, info.tags.apePos) : info.byteCount;
    for (uint64_t pos = reader.Tell();;) {
        uint8_t header[32] = {};
        reader.Seek(static_cast<int64_t>(pos), 0);
        // Running out of data is a normal end of the walk, not an error; whether enough was found
        // is decided behind the loop.
        if (pos >= end || reader.Read(header, sizeof header, false) < sizeof header)
            break;
        const ByteView h(header, sizeof header);
        if (!MatchExact(h, 0, "wvpk")) {
            char text[96];
            std::snprintf(text, sizeof text, "[WavPack] BlockHeaderが見つからない又はずれています(%08llX)",
                          static_cast<unsigned long long>(pos));
            info.error = text;
            return false;
        }
        // A block that claims more than the file holds ends with the file.
        const uint64_t blockEnd = std::min<uint64_t>(pos + 8 + ReadU32LE(h, 4), std::max<uint64_t>(reader.Size(), pos + 8));
        const uint32_t totalSamples = ReadU32LE(h, 12);
        const uint32_t flags = ReadU32LE(h, 24);
        // Each block overwrites both flags, so the entry shows those of the last block read, while
        // the search for a correction file below goes by the block that holds the RIFF header.
        info.hybrid = (flags & 0x8) != 0;
        info.jointStereo = (flags & 0x10) != 0;
        for (uint64_t sub = pos + 32; sub + 2 <= blockEnd;) {
            uint8_t subHeader[4] = {};
            reader.Seek(static_cast<int64_t>(sub), 0);
            // Two bytes are enough, since the short form of the header has no more and may be the
            // last thing in the file.
            if (reader.Read(subHeader, sizeof subHeader, false) < 2)
                break;
            const int id = subHeader[0] & 0x3F;
            const bool large = (subHeader[0] & 0x80) != 0;
            // Sizes count 16-bit words, in one byte or, with bit 0x80, in three. The bytes A1 1E
            // 00 00 mean id 0x21, long form, 30 words: the data starts at sub + 4, has 60 bytes,
            // and the next sub-block begins at sub + 64.
            const uint64_t words = large ? ReadU24LE(ByteView(subHeader, 4), 1) : subHeader[1];
            const uint64_t data = sub + (large ? 4 : 2);
            const uint64_t dataEnd = data + words * 2;
            if (dataEnd > blockEnd)
                break;  // a size past the block's end stops the walk of this block
            if (id == 0x21) {
                // The format chunk's body starts at 20; a shorter header reads
                // zeros behind it. The 40 bytes hold an extensible format.
                constexpr std::size_t kRiffHeaderBytes = 20 + 40;
                const std::vector<uint8_t> riffHeader =
                    ReadBytes(reader, data, static_cast<std::size_t>(std::min<uint64_t>(words * 2, kRiffHeaderBytes)));
                std::vector<uint8_t> padded(kRiffHeaderBytes, 0);
                std::copy(riffHeader.begin(), riffHeader.end(), padded.begin());
                ParseWaveFormat(ByteView(padded).subspan(20), info.waveFormat);
                riff = true;
                info.codecName = LookupWaveCodecName(WaveCodecTag(info.waveFormat));
                // A sample count of 0xFFFFFFFF marks an unknown length. Duration and bit rate then
                // stay unset and the rest of the entry is still written.
                if (info.computeDuration && info.waveFormat.samplesPerSec > 0 && totalSamples != 0xFFFFFFFFu) {
                    info.duration = static_cast<double>(totalSamples) / info.waveFormat.samplesPerSec;
                    info.bitRate = info.duration > 0.0 ? static_cast<double>(info.byteCount) * 8.0 / info.duration : 0.0;
                }
                // A hybrid file has its correction data in a second file of the same name; the
                // version text tells whether that one was found beside it.
                if (info.hybrid && CorrectionFileOpens(info.path, "wvc"))
                    info.versionText = "4(Hybrid)";
            } else if (id == 0x22) {
                // Twelve bytes reach just past the list type: chunk name at 0, size at 4, type at
                // 8.
                const std::vector<uint8_t> trailer = ReadBytes(reader, data, static_cast<std::size_t>(std::min<uint64_t>(words * 2, 12)));
                if (MatchExact(ByteView(trailer), 8, "INFO"))
                    info.tags.hasInfoTag = true;
            } else if (words != 0 && id >= 0x0E && id < 0x20) {
                // An id without the optional-data bit (0x20) must be known to
                // read the block. Ids with it may be skipped by any reader,
                // and today's encoder writes 0x28, 0x2A and 0x2F into every file.
                info.error = "[Wavpack] 不明なBlockType(" + FormatInt(id) + ")";
                return false;
            }
            // A sub-block of size 0 still moves past its header.
            sub = dataEnd;
        }
        // The size at offset 4 leaves out the first 8 bytes of the block, so a block at 0 with
        // size 1000 ends at 1008. The end is never less than 8 bytes ahead, which keeps the walk
        // moving even with a size of 0.
        pos = blockEnd;
    }
    if (!riff) {
        info.error = "[WavPack] RIFFヘッダが見つからない又はWVCファイルです";
        return false;
    }
    return true;
}

// The hybrid text follows the block flag alone. With a correction file it still says "Lossy", and
// the version reads "4(Hybrid)".
std::string WriteWavPackEntry(const WavPackInfo& info, std::size_t maxLen)
{
    return RenderTemplate("WAVPACK", "AUDIO",
                          {{"version", info.versionText},
                           {"hybrid", info.hybrid ? "Lossy" : "Lossless"},
                           {"codec", info.codecName},
                           {"sampleratek", FormatFixed(info.waveFormat.samplesPerSec * 0.001)},
                           {"samplerate", FormatInt(info.waveFormat.samplesPerSec)},
                           {"bitdepth", FormatInt(info.waveFormat.bitsPerSample)},
                           {"channel", FormatInt(info.waveFormat.channels)},
                           {"bitratek", FormatFixed(info.bitRate * 0.001)},
                           {"bitrate", FormatFixed(info.bitRate)}},
                          maxLen);
}

void ProbeWavPack(ProbeInfo& record)
{
    CProbeReader reader;
    if (!OpenRecordFile(record, reader))
        return;
    WavPackInfo info;
    // Needed before the parsing, which looks for the correction file beside this path.
    info.path = RecordPath(record);
    // The tags go into the struct first, because the block walk takes its end from apePos.
    info.tags = SkipLeadingTags(reader, true);
    info.computeDuration = true;
    info.byteCount = reader.Size();
    if (info.tags.hasApe)
        info.byteCount = Less(info.byteCount, info.tags.apeSize);
    if (!ParseWavPackBlocks(info, reader)) {
        SetMessage(record, info.error);
        return;
    }
    SetDuration(record, info.duration);
    AppendEntry(record, ProbeList::Audio, WriteWavPackEntry(info));
    WriteTagList(record, info.tags);
}

// TTA ----------------------------------------------------------------------------

bool ParseTtaHeader(ByteView h, TtaInfo& info)
{
    // The fourth byte selects the layout. The byte values 1 to 3 and the characters '1' and '2'
    // are different things here: 0x01 leads to version 1, '1' (0x31) to version 3. The fields sit
    // at other offsets in each layout, so a new one needs a branch with its own header length.
    const uint8_t kind = h.size() > 3 ? h[3] : 0;
    uint64_t headerLength = 0;
    if (kind >= 0x01 && kind <= 0x03) {
        info.version = 1;
        headerLength = 16;
        info.channels = static_cast<int16_t>(ReadU16LE(h, 4));
        info.bitsPerSample = static_cast<int16_t>(ReadU16LE(h, 6));
        info.sampleRate = ReadU32LE(h, 8);
        info.dataLength = ReadU32LE(h, 12);
    } else if (kind == '2') {
        info.version = 2;
        headerLength = 20;
        info.field4 = ReadU16LE(h, 4);
        info.field6 = ReadU16LE(h, 6);
        info.channels = static_cast<int16_t>(ReadU16LE(h, 8));
        info.bitsPerSample = static_cast<int16_t>(ReadU16LE(h, 10));
        info.sampleRate = ReadU32LE(h, 12);
        info.dataLength = ReadU32LE(h, 16);
    } else if (kind == '1') {
        info.version = 3;
        headerLength = 26;
        info.format = ReadU16LE(h, 4);
        info.channels = static_cast<int16_t>(ReadU16LE(h, 6));
        info.bitsPerSample = static_cast<int16_t>(ReadU16LE(h, 8));
        info.sampleRate = ReadU32LE(h, 10);
        info.dataLength = ReadU32LE(h, 14);
        info.crc = ReadU32LE(h, 18);
    } else {
        info.error = "[TTA] 不正/未対応バージョンのTTAです";
        return false;
    }
    // The caller has taken off the tags; with the header gone as well, the rest is the sound data
    // that the bit rate is made of.
    info.byteCount = Less(info.byteCount, headerLength);
    if (info.computeDuration && info.sampleRate > 0) {
        // The length counts samples per channel, so the sample rate alone divides it: 8820000 at
        // 44100 Hz are 200 s.
        info.duration = static_cast<double>(info.dataLength) / info.sampleRate;
        if (info.duration > 0.0)
            info.bitRate = static_cast<double>(info.byteCount) * 8.0 / info.duration;
    }
    return true;
}

std::string WriteTtaEntry(const TtaInfo& info, std::size_t maxLen)
{
    return RenderTemplate("TTA", "AUDIO",
                          {{"version", FormatInt(info.version)},
                           {"sampleratek", FormatFixed(info.sampleRate * 0.001)},
                           {"samplerate", FormatInt(info.sampleRate)},
                           {"bitdepth", FormatInt(info.bitsPerSample)},
                           {"channel", FormatInt(info.channels)},
                           {"bitratek", FormatFixed(info.bitRate * 0.001)},
                           {"bitrate", FormatFixed(info.bitRate)}},
                          maxLen);
}

void ProbeTta(ProbeInfo& record)
{
    CProbeReader reader;
    if (!OpenRecordFile(record, reader))
        return;
    TtaInfo info;
    info.tags = SkipLeadingTags(reader, true);
    info.computeDuration = true;
    uint64_t bytes = reader.Size();
    // Each tag found is taken off in turn, and each step stops at 0, so damaged sizes cannot wrap
    // the count. All of this comes before the parsing, which computes the bit rate from what is
    // left.
    if (info.tags.hasId3v1)
        bytes = Less(bytes, info.tags.id3v1Size);
    if (info.tags.hasApe)
        bytes = Less(bytes, info.tags.apeSize);
    if (info.tags.hasLyrics3)
        bytes = Less(bytes, info.tags.lyrics3Size);
    if (info.tags.hasId3v2)
        bytes = Less(bytes, info.tags.id3v2Size);
    info.byteCount = bytes;
    // Long enough for each of the three layouts. Bytes that a short file does not have stay 0, and
    // a fourth byte of 0 is refused as an unknown version.
    uint8_t header[26] = {};
    reader.Read(header, sizeof header, false);
    if (!ParseTtaHeader(ByteView(header, sizeof header), info)) {
        SetMessage(record, info.error);
        return;
    }
    SetDuration(record, info.duration);
    AppendEntry(record, ProbeList::Audio, WriteTtaEntry(info));
    WriteTagList(record, info.tags);
}

// OptimFROG ----------------------------------------------------------------------

bool ParseOfrBlocks(OfrInfo& info, CProbeReader& reader)
{
    const uint64_t size = reader.Size();
    // Positions of the first COMP and the first TAIL block. The distance between them serves as
    // the size of the compressed sound, including the COMP blocks that follow the first and their
    // headers.
    uint64_t compPos = 0;
    uint64_t tailPos = 0;
    bool compSeen = false;
    bool tailSeen = false;
    for (uint64_t pos = reader.Tell(); pos < size;) {
        uint8_t header[8] = {};
        reader.Seek(static_cast<int64_t>(pos), 0);
        if (reader.Read(header, sizeof header, false) < sizeof header)
            break;
        const ByteView h(header, sizeof header);
        const uint64_t length = ReadU32LE(h, 4);
        if (MatchExact(h, 0, "OFR ")) {
            // Only the fields the description needs.
            std::vector<uint8_t> bytes = ReadBytes(reader, pos + 8, static_cast<std::size_t>(std::min<uint64_t>(length, 15)));
            // Filled up with zeros, so the fixed offsets up to data[14] exist even for a short
            // block.
            bytes.resize(15, 0);
            const ByteView data = ByteView(bytes);
            info.streamText = "SingleStream";
            // The count is six bytes wide and covers all channels together, unlike the one in
            // FLAC.
            info.totalSamples = ReadUIntLE(data, 6);
            const uint8_t sampleType = data[6];
            // Sample types are grouped by width: 0 and 1 have 8 bits, 2 and 3 have 16, 4 and 5
            // have 24, 6 to 10 have 32. Others give 0.
            info.bitsPerSample = sampleType <= 1 ? 8 : sampleType <= 3 ? 16 : sampleType <= 5 ? 24 : sampleType <= 10 ? 32 : 0;
            // A block longer than 12 bytes has one added to its channel byte, so a stored 1 means
            // stereo; in a shorter block the byte is taken as it stands.
            info.channels = static_cast<uint16_t>(data[7] + (length > 12 ? 1 : 0));
            info.sampleRate = ReadU32LE(data, 8);
            if (length > 12) {
                static const char* const kModes[] = {"Fast", "Normal", "High", "Extra", "Best",
                                                     "Ultra", "Insane", "Highnew", "Extranew", "Bestnew"};
                // One byte holds both settings, the mode in the upper five bits and the speed in
                // the lower three: 0x11 is mode 2, "High", at speed 1, "2x".
                const int mode = data[14] >> 3;
                const int speed = data[14] & 0x07;
                // The five bits can hold up to 31 but the table has ten names, so this test also
                // guards the index below.
                if (mode > 9) {
                    info.error = "[OFR] 不明な圧縮モード(" + FormatInt(mode) + ")";
                    return false;
                }
                if (speed > 2) {
                    info.error = "[OFR] 不明な速度モード(" + FormatInt(speed) + ")";
                    return false;
                }
                info.compressionText = kModes[mode];
                info.speedText = speed == 0 ? "1x" : speed == 1 ? "2x" : "4x";
            }
        } else if (MatchExact(h, 0, "COMP") && !compSeen) {
            compSeen = true;
            compPos = pos;
        } else if (MatchExact(h, 0, "TAIL") && !tailSeen) {
            tailSeen = true;
            tailPos = pos;
        }
        // The length leaves out the 8 header bytes. Adding them moves the walk on even past an
        // empty block, and blocks of other kinds are stepped over the same way.
        pos += 8 + length;
    }
    // Without a TAIL block the compressed data is taken to run to the end of the file.
    if (!tailSeen)
        tailPos = size;
    // The total includes each channel, so it is divided by channels times sample rate: 26460000
    // samples in stereo at 44100 Hz last 26460000 / 88200 = 300 s. A product of 0 leaves duration
    // and bit rate unset.
    const double rate = static_cast<double>(info.channels) * info.sampleRate;
    if (rate > 0.0) {
        info.duration = static_cast<double>(info.totalSamples) / rate;
        if (info.duration > 0.0)
            info.bitRate = static_cast<double>(Less(tailPos, compPos)) * 8.0 / info.duration;
    }
    // Looked up behind the loop, since reading the OFR block sets the text to "SingleStream" and
    // would overwrite the result.
    if (CorrectionFileOpens(info.path, "ofc"))
        info.streamText = "DualStream";
    return true;
}

std::string WriteOfrEntry(const OfrInfo& info, std::size_t maxLen)
{
    return RenderTemplate("OPTIMFROG", "AUDIO",
                          {{"hybrid", info.streamText},
                           {"sampleratek", FormatFixed(info.sampleRate * 0.001)},
                           {"samplerate", FormatInt(info.sampleRate)},
                           {"bitdepth", FormatInt(info.bitsPerSample)},
                           {"channel", FormatInt(info.channels)},
                           {"bitratek", FormatFixed(info.bitRate * 0.001)},
                           {"bitrate", FormatFixed(info.bitRate)},
                           {"comptype", info.compressionText},
                           {"compspeed", info.speedText}},
                          maxLen);
}

void ProbeOptimFrog(ProbeInfo& record)
{
    CProbeReader reader;
    if (!OpenRecordFile(record, reader))
        return;
    SkipLeadingTags(reader, false);
    uint8_t magic[5] = {};
    reader.Read(magic, sizeof magic, false);
    // The block walk starts at the reader's position, so this look at the first bytes must leave
    // the reader where the file's header begins. Files that do not start with "OFR" get a message
    // in place of an entry.
    if (!MatchExact(ByteView(magic, sizeof magic), 0, "OFR")) {
        SetMessage(record, "[OFR] v4.21以下のヘッダは未対応です");
        return;
    }
    OfrInfo info;
    info.path = RecordPath(record);
    if (!ParseOfrBlocks(info, reader)) {
        SetMessage(record, info.error);
        return;
    }
    SetDuration(record, info.duration);
    AppendEntry(record, ProbeList::Audio, WriteOfrEntry(info));
}
