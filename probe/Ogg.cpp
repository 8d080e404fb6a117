/*
 * Fills a probe record for an Ogg file by reading page headers and identification packets, without
 * decoding audio or video. A walk from the front stores where streams begin and collects comment
 * tags; a second pass over the end of the file finds the last granule position of those streams.
 * Each stored stream is then recognised by its first packet, parsed and written as a text entry,
 * and one of them supplies the duration. The header scan must come first, because tail pages are
 * matched by serial number against its table, and slot i means the same stream in both tables. A
 * zero granule stands for "no end found" and a zero second position for "no second page".
 */
#include "probe/Ogg.h"

#include "probe/AudioPayload.h"
#include "probe/ByteMatch.h"
#include "probe/FormatDetection.h"
#include "probe/IniLookup.h"
#include "probe/ProbeReader.h"
#include "probe/RecordText.h"
#include "probe/RiffStreams.h"
#include "probe/TagScan.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <memory>
#include <vector>

namespace {

constexpr uint64_t kTailWindow = 1024000;
// Caps the read of a stream's first page and also sizes the buffer it is copied into, so the two
// uses must stay equal.
constexpr std::size_t kFirstBodyRead = 8192;
// A 32-bit field with every bit set. A double holds each 32-bit integer exactly, so comparing with
// == is reliable here.
constexpr double kAllOnes32 = 4294967295.0;

// Returns the index of the first slot with this serial number, or -1 when the stream was not
// stored, for example because the table was already full.
int FindSlot(const OggStreamTable& table, uint32_t serial)
{
    for (int i = 0; i < table.count; ++i)
        if (table.slots[i].serial == serial)
            return i;
    return -1;
}

// A comment packet is known by its type and name, whatever the vendor text
// behind them: other encoders than Xiph's write comments too.
bool IsCommentPage(ByteView head)
{
    // Offset 11 is where the vendor text begins: one type byte, six letters of name and four bytes
    // of vendor length. The empty test must stand before head[0] is read.
    return (!head.empty() && head[0] == 0x03 && MatchNoCase(head, 1, "vorbis"))
        || (!head.empty() && head[0] == 0x81 && MatchNoCase(head, 1, "theora")) || MatchNoCase(head, 11, "Xiph");
}

// The packet's length from the page's lacing values: up to and including the
// first value below 255.
uint32_t FirstPacketLength(const OggPageHeader& page)
{
    // Lacing values 255, 255, 10 give 520 bytes. If every value is 255 the packet runs on into
    // another page, and the result is just the part held by this page.
    uint32_t length = 0;
    for (uint32_t i = 0; i < page.segmentCount; ++i) {
        length += page.lacing[i];
        if (page.lacing[i] < 255)
            break;
    }
    return length;
}

// A length in seconds from a count and a rate taken from the file; -1 when the
// rate is 0.
double Divide(double count, double rate) { return rate > 0.0 ? count / rate : -1.0; }

// Reads hexadecimal digits up to the first other character, so "0055" gives 0x0055 and an empty
// text gives 0. Digits beyond four push the earlier ones out of the 16-bit result.
uint16_t HexTag(const std::string& text)
{
    uint32_t value = 0;
    for (char c : text) {
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit < 0)
            break;
        value = (value << 4) | static_cast<uint32_t>(digit);
    }
    return static_cast<uint16_t>(value);
}

// The result has four characters in every case: zero bytes and positions past the end become
// spaces, so a short code still has the width of a FourCC.
std::string FourChars(ByteView bytes, std::size_t offset)
{
    std::string text;
    for (std::size_t i = offset; i < offset + 4; ++i) {
        const char c = i < bytes.size() ? static_cast<char>(bytes[i]) : '\0';
        text += c == '\0' ? ' ' : c;
    }
    return text;
}

enum class StreamKind { None, Text, OgmVideo, Vorbis, Speex, OgmAudio, Theora, Flac };

// Tells the codec from the first packet. Most names stand behind a packet type byte and are
// matched at offset 1, while Speex and the bare "fLaC" mark start at offset 0. Anything unknown
// becomes None and gets no entry.
StreamKind KindOf(ByteView packet)
{
    if (MatchNoCase(packet, 1, "text"))
        return StreamKind::Text;
    if (MatchNoCase(packet, 1, "video"))
        return StreamKind::OgmVideo;
    if (MatchNoCase(packet, 1, "vorbis"))
        return StreamKind::Vorbis;
    if (MatchNoCase(packet, 0, "Speex   "))
        return StreamKind::Speex;
    if (MatchNoCase(packet, 1, "audio"))
        return StreamKind::OgmAudio;
    if (MatchNoCase(packet, 1, "theora"))
        return StreamKind::Theora;
    if (MatchNoCase(packet, 0, "fLaC") || (!packet.empty() && packet[0] == 0x7F && MatchNoCase(packet, 1, "FLAC")))
        return StreamKind::Flac;
    return StreamKind::None;
}

// Works out the entry and length from the stream header, the last granule and, for DivX 5 and
// XviD, the user data at the start of the stream's second page.
void DescribeOgmVideo(CProbeReader& reader, const OggStreamSlot& slot, ByteView packet, bool haveEnd,
                      uint64_t granule, ProbeInfo& record, double& length)
{
    OgmVideoHeader header;
    ParseOgmVideoHeader(packet, header);
    header.codecName = LookupCodecName("AVI", header.subtype);
    // Asks for zero bytes when no second page was found, so that position 0, the start of the
    // file, is not taken for stream data.
    auto secondPage = [&] { return ReadBytes(reader, slot.secondPos, slot.secondPos != 0 ? slot.secondSize : 0); };
    if (header.codecName.starts_with("DivX 5")) {
        const std::vector<uint8_t> bytes = secondPage();
        DescribeDivxUserData(header.codecName, ByteView(bytes));
        // The name is tested again because the DivX step is handed it and the XviD step should act
        // on the name as it stands afterwards.
        if (header.codecName.starts_with("XviD"))
            DescribeXvidUserData(header.codecName, ByteView(bytes));
    } else if (header.codecName.starts_with("XviD")) {
        const std::vector<uint8_t> bytes = secondPage();
        DescribeXvidUserData(header.codecName, ByteView(bytes));
    }
    // The time unit is the length of a frame in steps of 100 ns: 400000 gives 10000000 / 400000 =
    // 25 frames per second. A unit of 0 gives a rate of 0 instead of a division by zero.
    header.frameRate = header.timeUnit != 0 ? 10000000.0 / static_cast<double>(header.timeUnit) : 0.0;
    // The granule is taken as the zero-based number of the last frame, so 999 means 1000 frames.
    // Without a known end the count is 0.
    header.frameCount = haveEnd ? granule + 1 : 0;
    AppendEntry(record, ProbeList::Video, WriteOgmVideoEntry(header));
    length = static_cast<double>(granule) * static_cast<double>(header.timeUnit) / 10000000.0;
}

// Prefers a description made from the audio data itself in the second page. The stream header's
// own fields are the fallback when there is no such page or the payload probe leaves the entry
// empty.
void DescribeOgmAudio(CProbeReader& reader, const OggStreamSlot& slot, ByteView packet, uint64_t granule,
                      ProbeInfo& record, double& length)
{
    OgmAudioHeader header;
    ParseOgmAudioHeader(packet, header);
    std::string entry;
    if (slot.secondPos != 0) {
        const std::vector<uint8_t> bytes = ReadBytes(reader, slot.secondPos, slot.secondSize);
        // ReadBytes has moved the reader, and the payload probe receives it too, so it is put back
        // to the start of the same data.
        reader.Seek(static_cast<int64_t>(slot.secondPos), 0);
        ProbeAudioPayload(ByteView(bytes), header.formatTag, entry, reader);
    }
    if (entry.empty()) {
        RiffAudioInfo audio;
        audio.codec = LookupWaveCodecName(header.formatTag);
        // For audio the samples-per-unit field serves as the sample rate, which is also why the
        // granule is divided by it below to get seconds.
        audio.sampleRate = static_cast<double>(header.samplesPerUnit);
        audio.bitsPerSample = header.bitsPerSample;
        audio.channels = header.channels;
        audio.bitRate = header.avgBytesPerSec * 8.0;
        entry = WriteRiffAudioEntry(audio);
    }
    AppendEntry(record, ProbeList::Audio, entry);
    length = Divide(static_cast<double>(granule), static_cast<double>(header.samplesPerUnit));
}

} // namespace

// Reads the 27 fixed bytes and the lacing table, then leaves the reader at the start of the body.
// Returns false when the fixed part is cut short, which is how the header scan ends at the end of
// the file.
bool ReadOggPageHeader(CProbeReader& reader, OggPageHeader& page)
{
    uint8_t head[27] = {};
    page.pageStart = reader.Tell();
    if (reader.Read(head, sizeof head, true) < sizeof head)
        return false;
    const ByteView bytes(head, sizeof head);
    page.version = head[4];
    page.continued = (head[5] & 1) != 0;
    page.firstPage = (head[5] & 2) != 0;
    page.lastPage = (head[5] & 4) != 0;
    page.granule = ReadU64LE(bytes, 6);
    page.serial = ReadU32LE(bytes, 14);
    page.sequence = ReadU32LE(bytes, 18);
    page.crc = ReadU32LE(bytes, 22);
    page.segmentCount = head[26];
    // Cleared first, so entries that a short read leaves unfilled add nothing to the body size.
    // The count comes from one byte and cannot exceed the 255 entries.
    uint8_t lacing[255] = {};
    reader.Read(lacing, page.segmentCount, true);
    page.bodySize = 0;
    for (uint32_t i = 0; i < page.segmentCount; ++i) {
        page.lacing[i] = lacing[i];
        page.bodySize += lacing[i];
    }
    // A page at 0 with one lacing value of 30 has its body at 28 and the next page at 58.
    page.bodyStart = page.pageStart + 27 + page.segmentCount;
    page.nextPage = page.bodyStart + page.bodySize;
    reader.Seek(static_cast<int64_t>(page.bodyStart), 0);
    return true;
}

// Walks page by page from the start of the file until each stored stream has a second page, or the
// data ends. Whenever a body has been read, the reader must be sent to the next page before the
// loop goes on.
void ScanOggHeaders(CProbeReader& reader, OggStreamTable& table, TagInfo& tags)
{
    reader.Seek(0, 0);
    auto page = std::make_unique<OggPageHeader>();
    for (;;) {
        if (!ReadOggPageHeader(reader, *page))
            return;
        const uint64_t next = page->nextPage;
        if (page->bodySize == 0) {
            reader.Seek(static_cast<int64_t>(next), 0);
            continue;
        }
        // A first page opens a slot while there is room. Streams beyond the table's limit are
        // passed over, and their later pages find no slot either.
        if (page->firstPage) {
            if (table.count < kOggMaxStreams) {
                OggStreamSlot& slot = table.slots[table.count++];
                slot.serial = page->serial;
                slot.firstPos = page->bodyStart;
                slot.firstSize = page->bodySize;
                slot.granule = page->granule;
            }
            reader.Seek(static_cast<int64_t>(next), 0);
            continue;
        }
        // Fifteen bytes are just enough for the longest test in IsCommentPage, four letters at
        // offset 11.
        const std::vector<uint8_t> head = ReadBytes(reader, page->bodyStart, std::min<uint32_t>(page->bodySize, 15));
        if (IsCommentPage(ByteView(head))) {
            // The comment packet behind its seven-byte prefix, cut to the page.
            const uint32_t packet = std::min(FirstPacketLength(*page), page->bodySize);
            if (packet > 7) {
                const std::vector<uint8_t> block = ReadBytes(reader, page->bodyStart + 7, packet - 7);
                ScanVorbisComments(ByteView(block), tags);
            }
        } else {
            const int at = FindSlot(table, page->serial);
            // Only the first page that is neither a first page nor a comment page is kept. Zero
            // can mean "not set" because a body has at least its 27-byte page header in front of
            // it.
            if (at >= 0 && table.slots[at].secondPos == 0) {
                table.slots[at].secondPos = page->bodyStart;
                table.slots[at].secondSize = page->bodySize;
            }
        }
        // Stopping here avoids walking the whole file. It relies on Ogg's rule that the first
        // pages of all streams precede any other page; the count test keeps an empty table from
        // passing as complete.
        bool complete = table.count > 0;
        for (int i = 0; i < table.count; ++i)
            complete = complete && table.slots[i].secondPos != 0;
        if (complete)
            return;
        reader.Seek(static_cast<int64_t>(next), 0);
        if (reader.IsEof())
            return;
    }
}

// Fills `ends` at the same indexes as `headers` and returns how many different streams had a
// usable end. Later pages overwrite earlier ones, so the granule nearest the end of the file
// stays.
int ScanOggTail(CProbeReader& reader, OggStreamTable& ends, const OggStreamTable& headers)
{
    const uint64_t size = reader.Size();
    const uint64_t window = std::min(size, kTailWindow);
    const std::vector<uint8_t> bytes = ReadBytes(reader, size - window, static_cast<std::size_t>(window));
    const ByteView tail = ByteView(bytes);
    ends.count = headers.count;
    bool filled[kOggMaxStreams] = {};
    int found = 0;
    // Every candidate is handled as it is found, so the last page of each
    // stream is seen however many pages the window holds.
    for (std::size_t i = 0; i + 27 <= tail.size(); ++i) {
        if (!MatchNoCase(tail, i, "OggS"))
            continue;
        const int at = FindSlot(headers, ReadU32LE(tail, i + 14));
        const uint64_t granule = ReadU64LE(tail, i + 6);
        // All ones says that no packet ends on the page: it is no stream end.
        if (at < 0 || granule == 0 || granule == kOggNoGranule)
            continue;
        ends.slots[at].serial = headers.slots[at].serial;
        ends.slots[at].granule = granule;
        if (!filled[at]) {
            filled[at] = true;
            ++found;
        }
    }
    return found;
}

// Expects the block to start at the vendor length, behind the packet's type and name. It notes cue
// sheets and chapters and ignores other comments.
void ScanVorbisComments(ByteView block, TagInfo& tags)
{
    const uint64_t vendor = ReadU32LE(block, 0);
    // Room is needed for the vendor length, the vendor text and the comment count: a vendor text
    // of 29 bytes needs at least 37. The first test keeps the subtraction from wrapping below
    // zero.
    if (vendor > block.size() || block.size() - vendor < 8)
        return;
    std::size_t pos = 4 + static_cast<std::size_t>(vendor);
    const uint32_t count = ReadU32LE(block, pos);
    pos += 4;
    if (count == 0)
        return;
    tags.hasVorbisComment = true;
    // The position never passes the end of the block, so the subtraction cannot wrap. A count
    // larger than the data holds, or a packet cut at the page end, simply ends the loop.
    for (uint32_t i = 0; i < count && block.size() - pos >= 4; ++i) {
        const uint64_t length = ReadU32LE(block, pos);
        pos += 4;
        if (length > block.size() - pos)
            break;
        const ByteView text = block.subspan(pos, static_cast<std::size_t>(length));
        pos += static_cast<std::size_t>(length);
        if (MatchNoCase(text, 0, "CUE_TRACK") || MatchNoCase(text, 0, "CUESHEET")) {
            tags.hasCueSheet = true;
        } else if (MatchNoCase(text, 0, "CHAPTER")) {
            tags.hasChapters = true;
            // The number stops growing at the largest value the field holds.
            uint64_t number = 0;
            // Digits start behind the seven letters of "CHAPTER", so "CHAPTER07=" gives 7. Capping
            // at each step also keeps the multiplication by ten within 64 bits. The last chapter
            // comment sets the count, not the highest number.
            for (std::size_t d = 7; d < text.size() && text[d] >= '0' && text[d] <= '9'; ++d)
                number = std::min<uint64_t>(number * 10 + (text[d] - '0'), std::numeric_limits<uint32_t>::max());
            tags.chapterCount = static_cast<uint32_t>(number);
        }
    }
}

// Derives the bit-rate mode and mean from which of the three rates are given; 0 and all ones both
// occur as "not given".
void ParseVorbisIdHeader(ByteView packet, VorbisIdHeader& header)
{
    header.channels = packet.size() > 11 ? packet[11] : 0;
    header.sampleRate = ReadU32LE(packet, 12);
    header.maxBitRate = ReadU32LE(packet, 16);
    header.nominalBitRate = ReadU32LE(packet, 20);
    header.minBitRate = ReadU32LE(packet, 24);
    const double max = header.maxBitRate;
    const double nominal = header.nominalBitRate;
    const double min = header.minBitRate;
    // Must come before the CBR test, because three equal all-ones fields would pass that one too
    // and yield a rate of about 4.3 Gbit/s.
    if (min == kAllOnes32 && nominal == kAllOnes32 && max == kAllOnes32) {
        header.bitRateMode = "VBR";
        header.meanBitRate = 0.0;
    } else if (min == 0 && nominal != 0 && max == 0) {
        header.bitRateMode = "QB";
        header.meanBitRate = nominal;
    } else if (min == nominal && max == nominal) {
        header.bitRateMode = "CBR";
        header.meanBitRate = nominal;
    } else if (min == kAllOnes32 && nominal != 0 && max == kAllOnes32) {
        header.bitRateMode = "VBR";
        header.meanBitRate = nominal;
    } else if (min == kAllOnes32 && nominal != 0 && max != 0) {
        header.bitRateMode = "ABR";
        // With no minimum given, the mean is half the maximum: 256000 gives 128000.
        header.meanBitRate = max * 0.5;
    } else {
        header.bitRateMode = "ABR";
        // The midpoint of the two limits: 64000 and 192000 give 128000.
        header.meanBitRate = (max + min) * 0.5;
    }
}

void ParseTheoraIdHeader(ByteView packet, TheoraIdHeader& header)
{
    auto byte = [&](std::size_t i) -> uint32_t { return i < packet.size() ? packet[i] : 0; };
    header.major = static_cast<int>(byte(7));
    header.minor = static_cast<int>(byte(8));
    header.revision = static_cast<int>(byte(9));
    // The picture's size, not the frame's macroblocks times 16, which pad the
    // picture (1080 lines to 1088).
    header.width = ReadU24BE(packet, 14);
    header.height = ReadU24BE(packet, 17);
    header.frameRateNumerator = ReadU32BE(packet, 22);
    header.frameRateDenominator = ReadU32BE(packet, 26);
    header.aspectNumerator = ReadU24BE(packet, 30);
    header.aspectDenominator = ReadU24BE(packet, 33);
    header.nominalBitRate = ReadU24BE(packet, 37);
    // A five-bit number split over two bytes: the low two bits of byte 40, then the top three of
    // byte 41. Low bits 00 followed by 110 give 6. It cannot exceed 31, so the 64-bit shifts made
    // with it are well defined.
    header.granuleShift = static_cast<int>(((byte(40) & 0x03) << 3) | (byte(41) >> 5));
}

void ParseSpeexHeader(ByteView packet, SpeexHeader& header)
{
    header.versionText = PrintableAscii(packet, 8, 20);
    header.versionId = ReadU32LE(packet, 28);
    header.headerSize = ReadU32LE(packet, 32);
    header.rate = ReadU32LE(packet, 36);
    header.mode = ReadU32LE(packet, 40);
    header.modeBitstreamVersion = ReadU32LE(packet, 44);
    header.channels = ReadU32LE(packet, 48);
    // Read as signed, so that an all-ones field becomes -1 and not a huge rate.
    header.bitRate = static_cast<int32_t>(ReadU32LE(packet, 52));
    header.frameSize = ReadU32LE(packet, 56);
    header.vbr = ReadU32LE(packet, 60) != 0;
    header.framesPerPacket = ReadU32LE(packet, 64);
    header.extraHeaders = ReadU32LE(packet, 68);
    // Modes above 2 get an empty name.
    header.modeName = header.mode == 0 ? "Narrow" : header.mode == 1 ? "Wide" : header.mode == 2 ? "Ultra-wide" : "";
}

void ParseOgmVideoHeader(ByteView packet, OgmVideoHeader& header)
{
    // The fields begin at 9, behind the type byte and an eight-byte stream type. Up to offset 45
    // the layout is the same as in the audio header.
    header.subtype = FourChars(packet, 9);
    header.size = ReadU32LE(packet, 13);
    header.timeUnit = ReadU64LE(packet, 17);
    header.samplesPerUnit = ReadU64LE(packet, 25);
    header.defaultLength = ReadU32LE(packet, 33);
    header.bufferSize = ReadU32LE(packet, 37);
    header.bitsPerSample = ReadU16LE(packet, 41);
    header.padding = ReadU16LE(packet, 43);
    header.width = ReadU32LE(packet, 45);
    header.height = ReadU32LE(packet, 49);
}

void ParseOgmAudioHeader(ByteView packet, OgmAudioHeader& header)
{
    header.subtype.clear();
    // The text ends at the first zero byte or after four characters. It spells the wave format tag
    // in hexadecimal, which HexTag turns into a number: "2000" becomes 0x2000.
    for (std::size_t i = 9; i < 13 && i < packet.size() && packet[i] != 0; ++i)
        header.subtype += static_cast<char>(packet[i]);
    header.size = ReadU32LE(packet, 13);
    header.timeUnit = ReadU64LE(packet, 17);
    header.samplesPerUnit = ReadU64LE(packet, 25);
    header.defaultLength = ReadU32LE(packet, 33);
    header.bufferSize = ReadU32LE(packet, 37);
    header.bitsPerSample = ReadU16LE(packet, 41);
    header.padding = ReadU16LE(packet, 43);
    header.channels = ReadU16LE(packet, 45);
    header.blockAlign = ReadU16LE(packet, 47);
    header.avgBytesPerSec = ReadU32LE(packet, 49);
    header.formatTag = HexTag(header.subtype);
}

// The upper part of the granule gives the last key frame and the low `shift` bits the frames since
// then. With a shift of 6, 6410 splits into 100 and 10, frame 110.
uint64_t TheoraFrameCount(const TheoraIdHeader& header, uint64_t granule)
{
    const int shift = header.granuleShift;
    const uint64_t frames = (granule >> shift) + (granule & ((uint64_t{1} << shift) - 1));
    // True for versions before 3.2.1, which number the first frame 0, so the count is one more
    // than the last number: 111 in place of 110.
    const bool countsFromZero = header.major < 3 || (header.major == 3 && (header.minor < 2 || (header.minor == 2 && header.revision < 1)));
    return countsFromZero ? frames + 1 : frames;
}

std::string WriteOgmVideoEntry(const OgmVideoHeader& header, std::size_t maxLen)
{
    return RenderTemplate("OGG", "VIDEO",
                          {{"width", FormatInt(header.width)},
                           {"height", FormatInt(header.height)},
                           {"bitdepth", FormatInt(header.bitsPerSample)},
                           {"codec", header.codecName},
                           {"framerate", FormatFixed(header.frameRate)},
                           {"frame", FormatInt(static_cast<int64_t>(std::min<uint64_t>(header.frameCount, INT64_MAX)))}},
                          maxLen);
}

std::string WriteTheoraEntry(const TheoraIdHeader& header, std::size_t maxLen)
{
    char codec[48];
    std::snprintf(codec, sizeof codec, "Theora %d.%d.%d", header.major, header.minor, header.revision);
    // A zero denominator shows as a rate of 0.
    const double rate = header.frameRateDenominator != 0
                          ? static_cast<double>(header.frameRateNumerator) / header.frameRateDenominator
                          : 0.0;
    return RenderTemplate("OGG", "THEORA",
                          {{"width", FormatInt(header.width)},
                           {"height", FormatInt(header.height)},
                           {"codec", codec},
                           {"framerate", FormatFixed(rate)},
                           {"aspect", FormatInt(header.aspectNumerator) + ":" + FormatInt(header.aspectDenominator)},
                           {"bitratek", FormatFixed(header.nominalBitRate * 0.001)},
                           {"bitrate", FormatFixed(header.nominalBitRate)},
                           {"frame", FormatInt(static_cast<int64_t>(std::min<uint64_t>(header.frameCount, INT64_MAX)))}},
                          maxLen);
}

std::string WriteVorbisEntry(const VorbisIdHeader& header, std::size_t maxLen)
{
    return RenderTemplate("OGG", "VORBIS",
                          {{"sampleratek", FormatFixed(header.sampleRate * 0.001)},
                           {"samplerate", FormatInt(header.sampleRate)},
                           {"bitratek", FormatFixed(header.meanBitRate * 0.001)},
                           {"bitrate", FormatFixed(header.meanBitRate)},
                           {"bitratemode", header.bitRateMode},
                           {"channel", FormatInt(header.channels)}},
                          maxLen);
}

std::string WriteSpeexEntry(const SpeexHeader& header, std::size_t maxLen)
{
    // A bit rate of -1 means the encoder did not give one.
    const double bitRate = header.bitRate > 0 ? header.bitRate : 0.0;
    return RenderTemplate("OGG", "SPEEX",
                          {{"sampleratek", FormatFixed(header.rate * 0.001)},
                           {"samplerate", FormatInt(header.rate)},
                           {"bitratek", FormatFixed(bitRate * 0.001)},
                           {"bitrate", FormatFixed(bitRate)},
                           {"bitratemode", header.vbr ? "VBR" : "ABR"},
                           {"channel", FormatInt(header.channels)},
                           {"comptype", header.modeName}},
                          maxLen);
}

// On a failed open nothing more is done. If no stream or no stream end is found, the record keeps
// its container name and a message but gets no entries.
void ProbeOgg(ProbeInfo& record)
{
    CProbeReader reader;
    if (!OpenRecordFile(record, reader))
        return;
    SetContainer(record, "Ogg");

    OggStreamTable headers;
    TagInfo tags;
    ScanOggHeaders(reader, headers, tags);
    if (headers.count == 0) {
        SetMessage(record, "[OGG] ストリームが1つも見つかりません");
        return;
    }
    OggStreamTable ends;
    if (ScanOggTail(reader, ends, headers) == 0) {
        SetMessage(record, "[OGG] 末尾を検出できたストリームが1つもありません");
        return;
    }
    // Kinds without a length, and zero rates, leave the length unknown.
    SetDuration(record, -1.0);
    // The first stream with a known end alone decides the duration, even when a later one runs
    // longer. The tail scan found at least one, so a slot is always chosen.
    int lengthSlot = -1;
    for (int i = 0; i < headers.count && lengthSlot < 0; ++i)
        if (ends.slots[i].granule != 0)
            lengthSlot = i;

    int textCount = 0;
    for (int i = 0; i < headers.count; ++i) {
        const OggStreamSlot& slot = headers.slots[i];
        const std::vector<uint8_t> body =
            ReadBytes(reader, slot.firstPos, std::min<std::size_t>(slot.firstSize, kFirstBodyRead));
        // The page is copied into a zero-filled buffer of fixed size, so header fields beyond a
        // short page read as 0.
        std::vector<uint8_t> packetBytes(kFirstBodyRead, 0);
        std::copy(body.begin(), body.end(), packetBytes.begin());
        const ByteView packet = ByteView(packetBytes);
        const uint64_t granule = ends.slots[i].granule;
        const bool haveEnd = granule != 0;
        double length = -1.0;
        switch (KindOf(packet)) {
        case StreamKind::Text: ++textCount; break;
        case StreamKind::OgmVideo: DescribeOgmVideo(reader, slot, packet, haveEnd, granule, record, length); break;
        case StreamKind::Vorbis: {
            VorbisIdHeader header;
            ParseVorbisIdHeader(packet, header);
            AppendEntry(record, ProbeList::Audio, WriteVorbisEntry(header));
            length = Divide(static_cast<double>(granule), header.sampleRate);
            break;
        }
        case StreamKind::Speex: {
            SpeexHeader header;
            ParseSpeexHeader(packet, header);
            AppendEntry(record, ProbeList::Audio, WriteSpeexEntry(header));
            length = Divide(static_cast<double>(granule), header.rate);
            break;
        }
        case StreamKind::OgmAudio: DescribeOgmAudio(reader, slot, packet, granule, record, length); break;
        case StreamKind::Theora: {
            TheoraIdHeader header;
            ParseTheoraIdHeader(packet, header);
            header.frameCount = haveEnd ? TheoraFrameCount(header, granule) : 0;
            AppendEntry(record, ProbeList::Video, WriteTheoraEntry(header));
            const int shift = header.granuleShift;
            // The same split as in TheoraFrameCount, without the extra frame for older versions.
            // Frame 110 at a rate of 25/1 gives 110 * 1 / 25 = 4.4 seconds.
            const uint64_t frames = (granule >> shift) + (granule & ((uint64_t{1} << shift) - 1));
            if (header.frameRateNumerator != 0)
                length = static_cast<double>(frames) * header.frameRateDenominator / header.frameRateNumerator;
            break;
        }
        case StreamKind::Flac: AppendEntry(record, ProbeList::Audio, "[OGG] OggFlacは未対応です"); break;
        case StreamKind::None: break;
        }
        // Lengths of the other streams are worked out but not used; a negative one leaves the -1
        // set above.
        if (i == lengthSlot && length >= 0.0)
            SetDuration(record, length);
    }
    // Text streams are only counted in the loop and share a single entry here.
    if (textCount > 0)
        AppendEntry(record, ProbeList::Extra, "Text(" + FormatInt(textCount) + ")");
    WriteTagList(record, tags);
}
