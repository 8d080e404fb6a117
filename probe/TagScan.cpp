/*
 * Locates tag blocks by their markers, records offsets and sizes in a TagInfo, and later turns its
 * flags into one line of text. ScanTags walks forward over ID3v2 tags from the reader's current
 * position and then, on request, backward from the end of the file, where an ID3v1 or Lyrics3
 * block that is found moves the end from which the next check measures. The helpers seek freely on
 * the caller's reader; ScanTags alone puts its state back. WriteTagList needs no reader, just the
 * flags, some of which are set outside the scan.
 */
#include "probe/TagScan.h"

#include "probe/ProbeReader.h"
#include "probe/RecordText.h"
#include "probe/ValueDecoding.h"

#include <cstring>
#include <string>
#include <string_view>

namespace {

// Folds ASCII letters on both sides, independent of locale. There is no length check: `bytes` must
// hold at least as many bytes as the pattern.
bool StartsWithNoCase(const uint8_t* bytes, std::string_view pattern)
{
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        char c = static_cast<char>(bytes[i]);
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        char p = pattern[i];
        if (p >= 'a' && p <= 'z')
            p = static_cast<char>(p - 'a' + 'A');
        if (c != p)
            return false;
    }
    return true;
}

// The size is stored as four 7-bit groups, high group first, and the top bit of each byte is
// masked off. Bytes 00 00 02 01 give (2 << 7) | 1 = 257. The 10 header bytes are not counted, so
// callers add them.
uint64_t SyncsafeSize(const uint8_t* header)
{
    return (uint64_t{header[6] & 0x7Fu} << 21) | (uint64_t{header[7] & 0x7Fu} << 14)
         | (uint64_t{header[8] & 0x7Fu} << 7) | (header[9] & 0x7Fu);
}

// Reads `count` bytes at an absolute position without moving the reader for
// good; a short read leaves zeros.
void ReadAt(CProbeReader& reader, uint64_t position, uint8_t* buffer, std::size_t count)
{
    // Clearing first keeps a failed or short read from matching a marker left in a reused buffer,
    // as in the loop of ScanId3v2. The seek is not undone here; ScanTags restores the position.
    std::memset(buffer, 0, count);
    reader.Seek(static_cast<int64_t>(position), 0);
    reader.Read(buffer, count, false);
}

void ScanId3v2(CProbeReader& reader, TagInfo& tags, uint64_t start)
{
    uint8_t head[16];
    ReadAt(reader, start, head, sizeof head);
    if (!StartsWithNoCase(head, "ID3"))
        return;
    tags.hasId3v2 = true;
    tags.id3v2Pos = start;
    tags.id3v2Size = 10 + SyncsafeSize(head);
    tags.id3v2Count = 1;
    // Each tag is at least 10 bytes long, so the walk ends at the end of the file.
    while (start + tags.id3v2Size < reader.Size()) {
        ReadAt(reader, start + tags.id3v2Size, head, sizeof head);
        if (!StartsWithNoCase(head, "ID3"))
            break;
        tags.id3v2Size += 10 + SyncsafeSize(head);
        ++tags.id3v2Count;
    }
}

// The order of the checks follows the layout from the back: ID3v1 last, Lyrics3 before it, APE
// before both. `position` is the end of what is still unexplained, so swapping the steps would
// make a check look in the wrong place.
void ScanEnd(CProbeReader& reader, TagInfo& tags)
{
    const uint64_t size = reader.Size();
    uint64_t position = size;

    if (size >= 128) {
        uint8_t last[128];
        ReadAt(reader, size - 128, last, sizeof last);
        // "APETAGEX" at 96 is an APE footer whose data happens to start with "TAG".
        if (StartsWithNoCase(last, "TAG") && std::memcmp(last + 96, "APETAGEX", 8) != 0) {
            tags.hasId3v1 = true;
            tags.id3v1Pos = size - 128;
            tags.id3v1Size = 128;
            position = size - 128;
        }
    }

    // The trailer is 15 bytes: six decimal digits and "LYRICS200". The digits count the block from
    // "LYRICSBEGIN" up to themselves, so "000200LYRICS200" gives a total of 215 bytes.
    if (position >= 15) {
        uint8_t marker[15];
        ReadAt(reader, position - 15, marker, sizeof marker);
        if (std::memcmp(marker + 6, "LYRICS200", 9) == 0) {
            uint32_t blockSize = 0;
            bool digits = true;
            for (int i = 0; i < 6; ++i) {
                if (marker[i] < '0' || marker[i] > '9')
                    digits = false;
                blockSize = blockSize * 10 + (marker[i] - '0');
            }
            // A non-digit has spoiled the sum, so it is dropped. The total is then 15 and the
            // comparison below meets the trailer itself, which cannot equal "LYRICSBEGIN".
            if (!digits)
                blockSize = 0;
            const uint64_t total = uint64_t{blockSize} + 15;
            // A size reaching before the start of the file names no block.
            if (total <= position) {
                uint8_t begin[11];
                ReadAt(reader, position - total, begin, sizeof begin);
                if (std::memcmp(begin, "LYRICSBEGIN", 11) == 0) {
                    tags.hasLyrics3 = true;
                    tags.lyrics3Size = static_cast<uint32_t>(total);
                    tags.lyrics3Pos = position - total;
                    position = tags.lyrics3Pos;
                }
            }
        }
    }

    if (position >= 32) {
        uint8_t footer[32];
        ReadAt(reader, position - 32, footer, sizeof footer);
        if (std::memcmp(footer, "APETAGEX", 8) == 0) {
            // The size at 12 counts the items and this footer but not the 32-byte header in front.
            // With position 10000 and size 500 the footer is at 9968 and apePos becomes 9468,
            // where that header starts.
            const uint32_t apeSize = ReadU32LE(ByteView(footer, sizeof footer), 12);
            const uint64_t footerPos = position - 32;
            // A size beyond the footer's own position names no tag.
            if (apeSize <= footerPos) {
                tags.hasApe = true;
                tags.apeSize = apeSize;
                tags.apePos = footerPos - apeSize;
            }
        }
    }
}

} // namespace

// Fields of kinds that are not found keep their old values, so start from a fresh TagInfo for each
// file. `scanned` is set even when no tag turns up.
void ScanTags(CProbeReader& reader, TagInfo& tags)
{
    const uint64_t savedPosition = reader.Tell();
    const bool savedEof = reader.IsEof();

    ScanId3v2(reader, tags, savedPosition);
    tags.scanned = true;
    if (tags.scanEnd)
        ScanEnd(reader, tags);

    reader.Seek(static_cast<int64_t>(savedPosition), 0);
    // The scan may have run into the end of the file. The flag is cleared only if it was clear on
    // entry, so a caller that had already reached the end still sees that.
    if (!savedEof)
        reader.Seek(0, 3);  // origin 3 only clears the end flag
}

// The order of the names is fixed here and does not depend on where the blocks lie, for example
// "ID3v1 / ID3v2 / Chapter(12)". The two chapter kinds are written alike.
std::size_t WriteTagList(ProbeInfo& info, const TagInfo& tags)
{
    std::string entry;
    auto add = [&entry](std::string_view name) {
        if (!entry.empty())
            entry += " / ";
        entry += name;
    };
    if (tags.hasId3v1) add("ID3v1");
    if (tags.hasId3v2) add("ID3v2");
    if (tags.hasApe) add("APE");
    if (tags.hasLyrics3) add("Lyrics3");
    if (tags.hasInfoTag) add("INFOTAG");
    if (tags.hasVorbisComment) add("VorbisComment");
    if (tags.hasCueSheet) add("CueSheet");
    if (tags.hasChapters) add("Chapter(" + std::to_string(tags.chapterCount) + ")");
    if (tags.hasMetaData) add("MetaData");
    if (tags.hasChapters2) add("Chapter(" + std::to_string(tags.chapterCount2) + ")");
    if (entry.empty() || !AppendEntry(info, ProbeList::Extra, entry))
        return 0;
    // The length is taken from the entry as the list now holds it, not from the local text.
    return ListEntry(info, ProbeList::Extra, ListCount(info, ProbeList::Extra) - 1).size();
}
