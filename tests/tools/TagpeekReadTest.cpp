// ReadMusicTags and the fields block, in-process: ID3 frames in every encoding,
// MP4 items, files without tags, and damaged files.
#include "tools/tagpeek/ReadMusicTags.h"
#include "tools/tagpeek/TagFieldsBlock.h"

#include "shared/TextConvert.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"
#include "tests/tools/TagFixtures.h"

#include <gtest/gtest.h>

#include <random>

#include <sys/stat.h>

using namespace tagfix;
using namespace std::string_literals;

namespace {

const std::string kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// The texts in block order, for comparing whole records at once.
std::vector<std::string> Texts(const MusicTags& t)
{
    // The result always has nine entries, title first and comment last, whatever is empty. The
    // comparisons with `std::vector<std::string>(9)` rely on that count, and the literal lists
    // below on this order.
    return {t.title, t.artist, t.album, t.grouping, t.createTime, t.writer, t.genre, t.track, t.comment};
}

// A failed read is recorded with EXPECT, because ASSERT can't be used in a function that returns a
// value. The test then goes on with empty tags instead of dereferencing an empty optional, so its
// own comparisons usually fail as well; the streamed path tells which file it was.
MusicTags ReadOrFail(const std::string& path, bool wantCover = false)
{
    std::optional<MusicTags> tags = ReadMusicTags(path, wantCover);
    EXPECT_TRUE(tags.has_value()) << path;
    return tags.value_or(MusicTags{});
}

// The tag stands in front of the audio data, where an ID3v2 reader looks for it. `version` has to
// reach both Tag and Frame, since ID3v2.3 and ID3v2.4 write frame sizes differently.
std::string WriteMp3WithTitleFrame(const TempDir& dir, int version, const std::string& data)
{
    return dir.write("t.mp3", Tag(version, {Frame(version, "TIT2", data)}) + UntaggedMp3());
}

}  // namespace

// `frameData` is the whole body of the TIT2 frame as Text() builds it from an encoding number and
// raw bytes; `version` is the minor version, 3 for ID3v2.3 and 4 for ID3v2.4.
struct TitleCase {
    std::string name;
    int version;
    std::string frameData;
    std::string expected;
};

class Id3TitleEncoding : public ::testing::TestWithParam<TitleCase> {};

TEST_P(Id3TitleEncoding, GivesTheTextInUtf8)
{
    TempDir dir;
    const MusicTags tags = ReadOrFail(WriteMp3WithTitleFrame(dir, GetParam().version, GetParam().frameData));
    EXPECT_EQ(tags.title, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, Id3TitleEncoding,
    ::testing::Values(
        TitleCase{"Latin1Ascii", 3, Text(kLatin1, "Plain title"), "Plain title"},
        TitleCase{"Latin1HoldingUtf8", 3, Text(kLatin1, "Ünïcödé 日本"), "Ünïcödé 日本"},
        TitleCase{"Latin1HoldingShiftJis", 3,
                  Text(kLatin1, "\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x83\x5e\x83\x43\x83\x67\x83\x8b"),
                  "日本語のタイトル"},
        TitleCase{"Latin1Proper", 3, Text(kLatin1, "Caf\xe9"), "Café"},
        TitleCase{"Utf16LittleEndianWithBom", 3, Text(kUtf16, Utf16LeWithBom(u"日本語♪")), "日本語♪"},
        TitleCase{"Utf16BigEndianWithBom", 3, Text(kUtf16, "\xFE\xFF" + Utf16Be(u"Ä漢字")), "Ä漢字"},
        TitleCase{"Utf16SurrogatePair", 3, Text(kUtf16, Utf16LeWithBom(u"x\U0001F3B5y")), "x\U0001F3B5y"},
        TitleCase{"Utf16BigEndianWithoutBom", 4, Text(kUtf16Be, Utf16Be(u"ÄÖÜ 漢字")), "ÄÖÜ 漢字"},
        TitleCase{"Utf8", 4, Text(kUtf8, "テスト \U0001F3B5"), "テスト \U0001F3B5"},
        TitleCase{"OnlyTheFirstOfSeveralStrings", 4, Text(kUtf8, std::string("one\0two", 7)), "one"},
        TitleCase{"EmptyText", 4, Text(kUtf8, ""), ""},
        TitleCase{"UnknownEncoding", 3, Text(5, "abc"), ""}),
    [](const auto& info) { return info.param.name; });

// libid3tag hands on what a UTF-8 frame holds past U+10FFFF or as an encoded
// surrogate; the block must stay valid UTF-8 all the same.
TEST(TagpeekRead, Utf8FramesWithImpossibleCharactersGiveReplacementCharacters)
{
    TempDir dir;
    // Each title, artist and writer holds one impossible character between 'a' and 'z': F8 88 80
    // 80 80 is a five-byte form that decodes to U+200000, ED A0 80 is the surrogate U+D800, and F4
    // 90 80 80 is U+110000, the first value past the end of Unicode.
    const std::string path = dir.write(
        "t.mp3", Tag(4, {Frame(4, "TIT2", Text(kUtf8, "a\xF8\x88\x80\x80\x80z")),
                         Frame(4, "TPE1", Text(kUtf8, "a\xED\xA0\x80z")),
                         Frame(4, "TCOM", Text(kUtf8, "a\xF4\x90\x80\x80z"))}) + UntaggedMp3());
    const MusicTags tags = ReadOrFail(path);
    // The letters at both ends show that the text around the bad bytes survives and that the text
    // isn't cut there. How many replacement characters stand between them is left open.
    for (const std::string& text : {tags.title, tags.artist, tags.writer}) {
        EXPECT_TRUE(IsValidUtf8(text)) << text;
        EXPECT_EQ(text.front(), 'a');
        EXPECT_EQ(text.back(), 'z');
        EXPECT_NE(text.find(kReplacement), std::string::npos) << text;
    }
}

// Each entry of `frames` is the body of one COMM frame: encoding, language, description and text.
// They go into the tag in this order, which the case with two frames depends on.
struct CommentCase {
    std::string name;
    std::vector<std::string> frames;  // ID3v2.3
    std::string expected;
};

class Id3Comment : public ::testing::TestWithParam<CommentCase> {};

TEST_P(Id3Comment, IsTheFullTextOfTheFirstCommentFrame)
{
    TempDir dir;
    std::vector<std::string> frames;
    for (const auto& data : GetParam().frames)
        frames.push_back(Frame(3, "COMM", data));
    const MusicTags tags = ReadOrFail(dir.write("c.mp3", Tag(3, frames) + UntaggedMp3()));
    EXPECT_EQ(tags.comment, GetParam().expected);
}

// A comment frame holds a description before its text, and only the text may come out: "desc" must
// not show up in "the text". "FirstOfTwo" shows that position alone decides. The second frame has
// the empty description that a player's main comment often carries, yet "first" is expected.
INSTANTIATE_TEST_SUITE_P(
    Frames, Id3Comment,
    ::testing::Values(
        CommentCase{"Utf16WithLanguageAndEmptyDescription",
                    {Comment(kUtf16, "jpn", "", Utf16LeWithBom(u"コメントです"))}, "コメントです"},
        CommentCase{"Latin1WithDescription", {Comment(kLatin1, "eng", "desc", "the text")}, "the text"},
        CommentCase{"Latin1HoldingShiftJis", {Comment(kLatin1, "jpn", "", "\x83\x52\x83\x81\x83\x93\x83\x67")},
                    "コメント"},
        CommentCase{"FirstOfTwo",
                    {Comment(kUtf8, "eng", "a", "first"), Comment(kUtf8, "jpn", "", "second")}, "first"}),
    [](const auto& info) { return info.param.name; });

TEST(TagpeekRead, ReadsEveryChildFromItsFrame)
{
    TempDir dir;
    // Every frame has a different text, so two fields filled from each other's frames would fail
    // the comparison. The date and "4/10" must come through as they are, not cut to a year or a
    // bare track number.
    const std::string path = dir.write(
        "all.mp3", Tag(4, {Frame(4, "TIT2", Text(kUtf8, "Title")), Frame(4, "TPE1", Text(kUtf8, "Artist")),
                           Frame(4, "TALB", Text(kUtf8, "Album")), Frame(4, "TIT1", Text(kUtf8, "Group")),
                           Frame(4, "TDRC", Text(kUtf8, "2001-02-03")), Frame(4, "TCOM", Text(kUtf8, "Writer")),
                           Frame(4, "TCON", Text(kUtf8, "Jazz")), Frame(4, "TRCK", Text(kUtf8, "4/10")),
                           Frame(4, "COMM", Comment(kUtf8, "eng", "", "Comment"))}) +
                       UntaggedMp3());
    const MusicTags tags = ReadOrFail(path);
    EXPECT_EQ(Texts(tags), (std::vector<std::string>{"Title", "Artist", "Album", "Group", "2001-02-03", "Writer",
                                                     "Jazz", "4/10", "Comment"}));
}

TEST(TagpeekRead, UntaggedMp3GivesEmptyTexts)
{
    TempDir dir;
    // The cover is asked for, so that an empty one means the file has no picture and not that
    // nobody wanted it.
    const MusicTags tags = ReadOrFail(dir.write("plain.mp3", UntaggedMp3()), true);
    EXPECT_EQ(Texts(tags), std::vector<std::string>(9));
    EXPECT_TRUE(tags.cover.empty());
}

TEST(TagpeekRead, Id3v1OnlyFileGivesItsFields)
{
    TempDir dir;
    // An ID3v1 tag is a block at the very end of the file, so it is appended after the audio. The
    // last two arguments are the track, 5, and the genre, 13. ID3v1 has no room for a grouping or
    // a writer, which is why these two are expected empty.
    const std::string path =
        dir.write("v1.mp3", UntaggedMp3() + Id3v1("T1", "A1", "Al1", "1987", "C1", 5, 13));
    const MusicTags tags = ReadOrFail(path);
    // libid3tag gives the year as a recording time and the genre as its number.
    EXPECT_EQ(Texts(tags), (std::vector<std::string>{"T1", "A1", "Al1", "", "1987", "", "13", "5", "C1"}));
}

TEST(TagpeekRead, Mp4WithoutItemsGivesEmptyTextsAndTrackZeroOfZero)
{
    TempDir dir;
    const std::string path = dir.file("empty.m4a");
    MakeM4a(path, {});
    const MusicTags tags = ReadOrFail(path, true);
    // The track is "0/0" although the file has no track item, whereas an untagged MP3 gives an
    // empty track text. Code that compares the two kinds of file has to allow for this.
    EXPECT_EQ(Texts(tags), (std::vector<std::string>{"", "", "", "", "", "", "", "0/0", ""}));
    EXPECT_TRUE(tags.cover.empty());
}

TEST(TagpeekRead, Mp4ItemsEqualWhatFfprobeReads)
{
    TempDir dir;
    const std::string path = dir.file("full.m4a");
    MakeM4a(path, {"title=T & <t>", "artist=アーティスト", "album=Al", "grouping=Gr", "date=2020-01-02",
                   "composer=Wr", "genre=Jazz", "track=3/12", "comment=100% sure"});
    const MusicTags tags = ReadOrFail(path);
    // The expected texts come from ffprobe reading the same file, not from the list above, so the
    // test compares two readers of what was really stored.
    auto probe = FfprobeTags(path);
    EXPECT_EQ(Texts(tags), (std::vector<std::string>{probe["title"], probe["artist"], probe["album"],
                                                     probe["grouping"], probe["date"], probe["composer"],
                                                     probe["genre"], probe["track"], probe["comment"]}));
    // One literal check besides the comparison, since two readers that both found nothing would
    // agree too.
    EXPECT_EQ(tags.track, "3/12");
}

// Numeric genre items are kept as the number they hold, not turned into names.
TEST(TagpeekRead, Mp4NumericGenreGivesItsNumber)
{
    TempDir dir;
    const std::string path = dir.file("gnre.m4a");
    MakeM4a(path, {});
    // Rock has number 17 in the ID3v1 genre list, and the MP4 item stores the list number plus
    // one, hence the 18 below. Taking the one off again, or looking up the name, would break this
    // test.
    RunOrFail({"/usr/bin/AtomicParsley", path, "--genre", "Rock", "--overWrite"});
    EXPECT_EQ(ReadOrFail(path).genre, "18");
}

TEST(TagpeekRead, Mp4TextGenreIsTakenAsStored)
{
    TempDir dir;
    const std::string path = dir.file("both.m4a");
    MakeM4a(path, {"genre=Chillwave"});
    EXPECT_EQ(ReadOrFail(path).genre, "Chillwave");
}

TEST(TagpeekRead, CoversAreReadOnlyWhenAsked)
{
    TempDir dir;
    // The s suffix makes a std::string of the literal's full length. Without it the picture would
    // end before its \x00 byte, and the test wouldn't show that zero bytes survive. The bytes are
    // no real image, so the reader has to pass them on without decoding them.
    const std::string picture = "\xFF\xD8\xFF\xE0 not really a JPEG \x00\x01\x02"s;
    const std::string path = dir.write("pic.mp3", Tag(3, {Frame(3, "APIC", Picture(picture))}) + UntaggedMp3());
    EXPECT_EQ(ReadOrFail(path, true).cover, picture);
    EXPECT_TRUE(ReadOrFail(path, false).cover.empty());
}

struct NoFileCase {
    std::string name;
    std::string path;  // "%" is the temporary folder
};

class TagpeekNoFile : public ::testing::TestWithParam<NoFileCase> {};

TEST_P(TagpeekNoFile, GivesNothing)
{
    TempDir dir;
    // Opening a FIFO for reading blocks until somebody opens it for writing, and here nobody does.
    // A reader that opened it like a normal file would hang the test.
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    // Only a leading '%' is replaced: "%/fifo" becomes the folder's path followed by "/fifo", "%"
    // alone the folder itself, and "/dev/null" stays as it is.
    std::string path = GetParam().path;
    if (path.front() == '%')
        path = dir.path() + path.substr(1);
    EXPECT_FALSE(ReadMusicTags(path, true).has_value());
}

// An open that succeeds isn't enough to accept an input. A folder and /dev/null can both be opened
// for reading on Linux, yet they must give no value, just like a missing file.
INSTANTIATE_TEST_SUITE_P(Inputs, TagpeekNoFile,
                         ::testing::Values(NoFileCase{"Missing", "%/missing.mp3"}, NoFileCase{"Folder", "%"},
                                           NoFileCase{"Fifo", "%/fifo"}, NoFileCase{"Device", "/dev/null"},
                                           NoFileCase{"Empty", ""}),
                         [](const auto& info) { return info.param.name; });

// Damaged files never crash the readers, and every text they give is UTF-8.
TEST(TagpeekRead, CutAndFlippedFilesGiveValidTexts)
{
    TempDir dir;
    const std::string m4aPath = dir.file("src.m4a");
    MakeM4a(m4aPath, {"title=タイトル", "artist=A", "genre=Jazz", "track=1/2", "comment=c"});
    // This source has an ID3v2 tag in front, with UTF-16 texts and a picture, and an ID3v1 tag at
    // the end, so the damage can hit both kinds of tag.
    const std::string id3 =
        Tag(3, {Frame(3, "TIT2", Text(kUtf16, Utf16LeWithBom(u"日本語"))), Frame(3, "TPE1", Text(kLatin1, "x")),
                Frame(3, "COMM", Comment(kUtf16, "jpn", "", Utf16LeWithBom(u"c"))),
                Frame(3, "APIC", Picture(std::string(300, 'p')))}) +
        UntaggedMp3() + Id3v1("T", "A", "B", "1999", "C", 1, 2);
    // The fixed seed gives the same sequence of numbers on each run, so a failure can be repeated.
    std::mt19937 random(19);
    for (const std::string& source : {ReadFileForTest(m4aPath), id3}) {
        std::vector<std::string> variants;
        // The steps grow with the position: 0, 1, 2, 3, 5, 7, 10, 14, 19 and so on. The headers
        // are cut at nearly every byte while a long file still gives few variants. The first
        // variant is an empty file.
        for (std::size_t cut = 0; cut < source.size(); cut += 1 + cut / 3)
            variants.push_back(source.substr(0, cut));
        // Each of these variants keeps its length and has up to four bits flipped; fewer remain
        // changed if the same bit is drawn twice.
        for (int i = 0; i < 200; ++i) {
            std::string flipped = source;
            for (int n = 0; n < 4; ++n)
                flipped[random() % flipped.size()] ^= static_cast<char>(1 << (random() % 8));
            variants.push_back(flipped);
        }
        for (const std::string& bytes : variants) {
            const std::string path = dir.write("v.bin", bytes);
            // Giving no value is a correct answer for a damaged file. Only a crash or a text that
            // isn't UTF-8 fails the test.
            if (std::optional<MusicTags> tags = ReadMusicTags(path, true)) {
                for (const std::string& text : Texts(*tags))
                    EXPECT_TRUE(IsValidUtf8(text));
            }
        }
    }
}

TEST(TagFieldsBlock, EmptyTagsGiveNineEmptyChildren)
{
    // A child without text is still written, in its short form, so a caller can count on all nine
    // in this order. Each line ends in CR LF, the last one too, and the comment's child is named
    // comment1.
    EXPECT_EQ(MakeTagFieldsBlock(MusicTags{}),
              "<fields>\r\n<title/>\r\n<artist/>\r\n<album/>\r\n<grouping/>\r\n<create_time/>\r\n<writer/>\r\n"
              "<genre/>\r\n<track/>\r\n<comment1/>\r\n</fields>\r\n");
}

struct TagBlockCase {
    std::string name;
    std::string value;
    std::string line;  // the title child's line, without "\r\n"
};

class TagFieldsBlockValue : public ::testing::TestWithParam<TagBlockCase> {};

TEST_P(TagFieldsBlockValue, IsWrittenOnOneLine)
{
    MusicTags tags;
    tags.title = GetParam().value;
    // The artist is empty, so "<artist/>" marks the end of the title's part. It can't occur inside
    // the title, where '<' is escaped. Everything before it has to be the opening line and exactly
    // one title line.
    const std::string block = MakeTagFieldsBlock(tags);
    EXPECT_EQ(block.substr(0, block.find("<artist/>")), "<fields>\r\n" + GetParam().line + "\r\n");
}

// A line feed turns into a blank and a carriage return is dropped, so "\r\n" gives one blank and
// not two. Whether a child is empty shows in the outcome: "\r\n" leaves " " and is written with
// both tags, not as <title/>. Text that already looks escaped counts as plain text, so "&amp;"
// becomes "&amp;amp;". The percent case would fail if the value were ever used as a printf format.
INSTANTIATE_TEST_SUITE_P(
    Values, TagFieldsBlockValue,
    ::testing::Values(TagBlockCase{"CrLfBecomesOneBlank", "one\r\ntwo", "<title>one two</title>"},
                      TagBlockCase{"LineFeedBecomesABlank", "one\ntwo\n", "<title>one two </title>"},
                      TagBlockCase{"CarriageReturnIsDeleted", "one\rtwo", "<title>onetwo</title>"},
                      TagBlockCase{"MarkupIsEscapedQuotesStay", "a & <b> \"c\" 'd' &amp;",
                                "<title>a &amp; &lt;b&gt; \"c\" 'd' &amp;amp;</title>"},
                      TagBlockCase{"PercentStays", "100% %s %d", "<title>100% %s %d</title>"},
                      TagBlockCase{"OneBlankIsNotEmpty", " ", "<title> </title>"},
                      TagBlockCase{"OnlyLineBreaksLeaveABlank", "\r\n", "<title> </title>"}),
    [](const auto& info) { return info.param.name; });
