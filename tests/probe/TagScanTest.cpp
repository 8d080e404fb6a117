/*
 * Checks tag scanning, the tag summary row and the fallback dump for unknown files, using small
 * files whose bytes are laid out by hand. The builders make APE, Lyrics3 and ID3v1 blocks that
 * tests join to filler audio, so expected positions follow from the lengths of the parts. The
 * scanning tests go through one helper, which opens the file, scans from a given offset and checks
 * that the reader comes back to it.
 */
#include "probe/ProbeReader.h"
#include "probe/ProbeUnknown.h"
#include "probe/RecordText.h"
#include "probe/TagScan.h"

#include "tests/probe/ProbeTestSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// Builds the 32-byte footer alone: 8 bytes of magic, four 32-bit fields and 8 zeros. tagSize is
// written as given, so a test can claim more bytes than it supplies.
std::string ApeFooter(uint32_t tagSize)
{
    return ByteBuilder().Text("APETAGEX").LE32(2000).LE32(tagSize).LE32(1).LE32(0).Zeros(8).Get();
}

// The six digits count LYRICSBEGIN and the fields, but not themselves or the closing LYRICS200.
// Fields of 11 bytes give a body of 22, the text 000022 and a block of 37 bytes.
std::string Lyrics3(std::string_view fields)
{
    const std::string body = "LYRICSBEGIN" + std::string(fields);
    char size[7];
    std::snprintf(size, sizeof size, "%06zu", body.size());
    return body + size + "LYRICS200";
}

std::string Id3v1()
{
    return ByteBuilder().Text("TAG").Text("Title").PadTo(128).Get();
}

TagInfo Scan(const std::string& path, uint64_t from = 0)
{
    CProbeReader reader;
    EXPECT_TRUE(reader.Open(path));
    reader.Seek(static_cast<int64_t>(from), 0);
    TagInfo tags;
    // Set before the scan because the tests also expect tags at the end of the file.
    tags.scanEnd = true;
    ScanTags(reader, tags);
    EXPECT_EQ(reader.Tell(), from);
    return tags;
}

} // namespace

TEST(ScanTags, CountsConsecutiveId3v2Tags)
{
    TempDir dir;
    const std::string path = dir.write("a.mp3", Id3v2Tag(100) + Id3v2Tag(30) + std::string(500, '\x55'));
    const TagInfo tags = Scan(path);
    EXPECT_TRUE(tags.scanned);
    EXPECT_TRUE(tags.hasId3v2);
    EXPECT_EQ(tags.id3v2Pos, 0u);
    EXPECT_EQ(tags.id3v2Count, 2);
    // The sizes include a ten-byte header for each tag, so bodies of 100 and 30 give 110 + 40.
    EXPECT_EQ(tags.id3v2Size, 110u + 40u);
    EXPECT_FALSE(tags.hasId3v1);
}

TEST(ScanTags, FindsApeLyrics3AndId3v1Together)
{
    TempDir dir;
    const std::string audio(1000, '\x55');
    const std::string apeData(68, 'i');
    const std::string lyrics = Lyrics3("IND00003110");
    // The parts start at 0 (audio), 1000 (APE data), 1068 (APE footer), 1100 (Lyrics3) and 1137
    // (ID3v1). The scan starts at 10, yet the expected positions count from the start of the file.
    const std::string path = dir.write("a.mp3", audio + apeData + ApeFooter(100) + lyrics + Id3v1());
    const TagInfo tags = Scan(path, 10);
    EXPECT_TRUE(tags.hasId3v1);
    EXPECT_EQ(tags.id3v1Pos, 1000u + 68 + 32 + lyrics.size());
    EXPECT_EQ(tags.id3v1Size, 128u);
    EXPECT_TRUE(tags.hasLyrics3);
    EXPECT_EQ(tags.lyrics3Pos, 1000u + 68 + 32);
    EXPECT_EQ(tags.lyrics3Size, lyrics.size());
    EXPECT_TRUE(tags.hasApe);
    EXPECT_EQ(tags.apeSize, 100u);
    EXPECT_EQ(tags.apePos, 1068u - 100u);  // the footer's position less the tag size
    EXPECT_FALSE(tags.hasId3v2);
}

TEST(ScanTags, ApeDataReadingTagIsNoId3v1)
{
    TempDir dir;
    // The 128 bytes before the end start with "TAG" inside the APE data, and the
    // APE footer stands at byte 96 of them.
    const std::string path = dir.write("a.ape", std::string(500, '\x55') + "TAG" + std::string(93, 'd') + ApeFooter(160));
    const TagInfo tags = Scan(path);
    EXPECT_FALSE(tags.hasId3v1);
    EXPECT_TRUE(tags.hasApe);
}

TEST(ScanTags, SizesBeyondTheFileAreNoTags)
{
    TempDir dir;
    EXPECT_FALSE(Scan(dir.write("ape.mp3", std::string(40, 'x') + ApeFooter(0xFFFFFFF0u))).hasApe);
    // The digits claim 999999 bytes, while only 51 stand before them in the file.
    const std::string lyrics = "LYRICSBEGIN" + std::string("999999") + "LYRICS200";
    EXPECT_FALSE(Scan(dir.write("ly.mp3", std::string(40, 'x') + lyrics)).hasLyrics3);
    const std::string badDigits = "LYRICSBEGIN" + std::string("12a4x6") + "LYRICS200";
    EXPECT_FALSE(Scan(dir.write("ly2.mp3", std::string(40, 'x') + badDigits)).hasLyrics3);
    // A tag claiming more than the file holds still counts once; its end is past the file.
    const TagInfo cut = Scan(dir.write("cut.mp3", Id3v2Tag(10).substr(0, 10) + "abc"));
    EXPECT_TRUE(cut.hasId3v2);
    EXPECT_EQ(cut.id3v2Count, 1);
    EXPECT_FALSE(Scan(dir.write("tiny.mp3", "TA")).hasId3v1);
}

TEST(ScanTags, FfmpegMp3WithBothId3Versions)
{
    const TagInfo tags = Scan(FixturePath("mp3-id3.mp3"));
    EXPECT_TRUE(tags.hasId3v2);
    EXPECT_EQ(tags.id3v2Count, 1);
    EXPECT_TRUE(tags.hasId3v1);
    EXPECT_FALSE(tags.hasApe);
    ProbeInfo info{};
    // The return value is the length of the text written to the extra row.
    EXPECT_EQ(WriteTagList(info, tags), std::string("ID3v1 / ID3v2").size());
    EXPECT_STREQ(info.extra[0], "ID3v1 / ID3v2");
    EXPECT_EQ(info.extraCount, 1);
}

TEST(WriteTagList, NamesEveryKindInItsOrder)
{
    TagInfo tags;
    tags.hasId3v1 = tags.hasId3v2 = tags.hasApe = tags.hasLyrics3 = tags.hasInfoTag = true;
    tags.hasVorbisComment = tags.hasCueSheet = tags.hasChapters = tags.hasMetaData = tags.hasChapters2 = true;
    tags.chapterCount = 3;
    tags.chapterCount2 = 12;
    ProbeInfo info{};
    WriteTagList(info, tags);
    EXPECT_STREQ(info.extra[0], "ID3v1 / ID3v2 / APE / Lyrics3 / INFOTAG / VorbisComment / CueSheet / Chapter(3) / MetaData / Chapter(12)");
    // Without any tag the result is 0 and no extra row is used up.
    ProbeInfo none{};
    EXPECT_EQ(WriteTagList(none, TagInfo{}), 0u);
    EXPECT_EQ(none.extraCount, 0);
}

TEST(ProbeUnknown, DumpsTheFirstBytes)
{
    TempDir dir;
    // The literal is split so that the hex escape ends at 01 and does not take in the A and B as
    // further digits. In the text part of the dump, 01 and 7F become spaces while 7E still prints.
    ProbeInfo five = RecordFor(dir.write("five.bin", std::string("\x01" "AB~\x7F", 5)));
    ProbeUnknown(five);
    EXPECT_STREQ(five.message, "");
    EXPECT_STREQ(five.container, "未対応形式");
    EXPECT_EQ(five.videoCount, 1);
    EXPECT_STREQ(five.video[0], "[01 41 42 7E 7F] :  AB~ ");
    EXPECT_EQ(five.duration, -1.0);
    EXPECT_EQ(five.fileSize, 5u);

    ProbeInfo empty = RecordFor(dir.write("empty.bin", ""));
    // A stale size is planted to show that probing replaces it with the real one, here 0.
    empty.fileSize = 77;
    ProbeUnknown(empty);
    EXPECT_STREQ(empty.message, "未対応形式");
    EXPECT_EQ(empty.videoCount, 0);
    EXPECT_EQ(empty.fileSize, 0u);
    EXPECT_EQ(empty.duration, -1.0);

    ProbeInfo list = RecordFor(dir.write("a.m3u", "#EXTM3U\r\n"));
    ProbeUnknown(list);
    EXPECT_STREQ(list.video[0], "[23 45 58 54 4D 33 55 0D 0A] : #EXTM3U  ");

    // The dump stops at 16 bytes, however long the file is.
    ProbeInfo big = RecordFor(dir.write("big.bin", std::string(1023, 'z')));
    ProbeUnknown(big);
    EXPECT_STREQ(big.video[0], "[7A 7A 7A 7A 7A 7A 7A 7A 7A 7A 7A 7A 7A 7A 7A 7A] : zzzzzzzzzzzzzzzz");

    ProbeInfo missing = RecordFor(dir.file("missing"));
    ProbeUnknown(missing);
    EXPECT_STREQ(missing.message, "ファイルのオープンに失敗");
    // A failed open leaves the duration at 0.0, unlike the -1.0 expected for files that could be
    // opened, even the empty one.
    EXPECT_EQ(missing.duration, 0.0);
}
