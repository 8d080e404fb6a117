// The tagpeek program as Quazel runs it: command lines, the block on standard
// output for files tagged by real tools, cover files on disk, bad inputs.
#include "shared/TextConvert.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/TempProgramFolder.h"
#include "tests/tools/TagFixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>

#include <sys/stat.h>

using namespace tagfix;

namespace {

std::string Tagpeek()
{
    // The folder's path has to end in a slash, as the name is joined to it directly.
    return BuiltProgramFolder() + "tagpeek";
}

// `args` is taken by value because the program's own path is inserted in front of it, where
// RunChild expects argv[0].
ChildResult RunTagpeek(std::vector<std::string> args)
{
    args.insert(args.begin(), Tagpeek());
    return RunChild(args);
}

// The children of a printed block, in order, with their texts unescaped.
std::vector<std::pair<std::string, std::string>> ParseBlock(const std::string& out)
{
    std::vector<std::pair<std::string, std::string>> children;
    std::istringstream lines(out);
    std::string line;
    // getline splits at the line feed only, so the carriage return stays at the end of each line.
    // Comparing with "\r" is therefore what checks the CR LF endings.
    std::getline(lines, line);
    EXPECT_EQ(line, "<fields>\r");
    // The loop also ends when the output does. The check after it tells the two apart, because
    // `line` then doesn't hold the closing tag.
    while (std::getline(lines, line) && line != "</fields>\r") {
        EXPECT_TRUE(line.ends_with("\r")) << line;
        line.pop_back();
        const auto close = line.find('>');
        // A child in its short form has its first '>' at the very end. For "<artist/>", 9
        // characters long, that is position 8, and substr(1, 6) gives "artist".
        if (line.ends_with("/>") && close == line.size() - 1) {
            children.emplace_back(line.substr(1, line.size() - 3), "");
            continue;
        }
        const std::string name = line.substr(1, close - 1);
        EXPECT_TRUE(line.ends_with("</" + name + ">")) << line;
        // What is left after the opening tag, less the name and the three characters of "</" and
        // ">". For "<track>3/12</track>", 19 characters with `close` at 6, that is 19 - 6 - 1 - 5
        // - 3 = 4, the length of "3/12".
        std::string text = line.substr(close + 1, line.size() - close - 1 - name.size() - 3);
        // "&amp;" has to come last. Done first, it would turn "&amp;lt;" into "&lt;", and the next
        // step would make a '<' that the tag never held.
        for (const auto& [entity, c] : {std::pair{"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}}) {
            // The search goes on one character further, just past the character put in. Starting
            // again at the same place would decode "&amp;amp;" twice and give "&" instead of
            // "&amp;".
            for (auto at = text.find(entity); at != std::string::npos; at = text.find(entity, at + 1))
                text.replace(at, std::string_view(entity).size(), c);
        }
        children.emplace_back(name, text);
    }
    EXPECT_EQ(line, "</fields>\r");
    return children;
}

const std::vector<std::string> kChildren = {"title", "artist", "album", "grouping", "create_time",
                                            "writer", "genre", "track", "comment1"};

// Joins the texts to the child names in block order, so comparing with ParseBlock checks names,
// order and texts together. at() throws if a test gives fewer than nine texts.
std::vector<std::pair<std::string, std::string>> Expected(const std::vector<std::string>& texts)
{
    std::vector<std::pair<std::string, std::string>> out;
    for (std::size_t i = 0; i < kChildren.size(); ++i)
        out.emplace_back(kChildren[i], texts.at(i));
    return out;
}

std::string TagpeekUsageText()
{
    // This covers the first 25 lines, which are fixed; the test below takes the two after them
    // apart. Unlike the block, the usage text ends its lines with a bare line feed.
    const std::string rule(68, '-');
    return "\n" + rule + "\nTagpeek ver 1.1\n" + rule +
           "\n入力：音楽ファイルパス(必須、mp3, m4a, aac)\n\nオプション：\n"
           "-o : ジャケット画像ファイルをこのパスに出力(default:出力しない)\n\n出力：\n<fields>\n"
           "  <title/>\n  <artist/>\n  <album/>\n  <grouping/>\n  <craete_time/>\n  <writer/>\n"
           "  <genre/>\n  <track/>\n  <comment/>\n</fields>\n\n"
           "例：tagpeek.exe -o \"C:\\out.jpg\" C:\\in.mp3\n\n" +
           rule + "\n";
}

}  // namespace

TEST(TagpeekTool, UsageTextHasItsTwentySevenLines)
{
    const ChildResult r = RunTagpeek({});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.empty());
    // Line 26 is free; every other line is fixed.
    const std::string fixed = TagpeekUsageText();
    // ASSERT, not EXPECT: with an output shorter than the fixed part, the substr below would
    // throw.
    ASSERT_TRUE(r.out.starts_with(fixed)) << r.out;
    const std::string rest = r.out.substr(fixed.size());
    const std::string rule(68, '-');
    ASSERT_TRUE(rest.ends_with("\n" + rule + "\n")) << rest;
    const std::string line26 = rest.substr(0, rest.size() - rule.size() - 2);
    EXPECT_FALSE(line26.empty());
    EXPECT_EQ(line26.find('\n'), std::string::npos);
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 27);
}

struct CommandCase {
    std::string name;
    std::vector<std::string> args;  // "F" is a tagged mp3, "M" a missing file, "C" a cover path
    enum { Usage, Block, Nothing } result;
};

class TagpeekCommandLine : public ::testing::TestWithParam<CommandCase> {};

TEST_P(TagpeekCommandLine, ScansAsQuazelExpects)
{
    TempDir dir;
    // The file carries a picture, so that a cover written without a complete request would show up
    // in the folder check at the end.
    const std::string file = dir.write(
        "f.mp3", Tag(3, {Frame(3, "TIT2", Text(kLatin1, "Title")), Frame(3, "APIC", Picture("pic"))}) +
                     UntaggedMp3());
    std::vector<std::string> args;
    // A letter is replaced only when it is the whole argument, so options such as "-o" and "-x"
    // pass through unchanged.
    for (const auto& a : GetParam().args)
        args.push_back(a == "F" ? file : a == "M" ? dir.file("missing.mp3") : a == "C" ? dir.file("c.jpg") : a);
    const ChildResult r = RunTagpeek(args);
    EXPECT_TRUE(r.err.empty()) << r.err;
    switch (GetParam().result) {
    case CommandCase::Usage:
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.out.starts_with(TagpeekUsageText())) << r.out;
        break;
    case CommandCase::Block:
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(ParseBlock(r.out), Expected({"Title", "", "", "", "", "", "", "", ""}));
        break;
    // A file that can't be read isn't an error to the caller: the program prints nothing and still
    // returns 0. Only the usage text comes with exit code 1.
    case CommandCase::Nothing:
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.out, "");
        break;
    }
    // A cover is written only where a complete "-o PATH" asked for it.
    EXPECT_EQ(FolderEntries(dir.path()), (std::set<std::string>{"f.mp3"}));
}

// The last path wins: {"M", "F"} prints F's block, while {"F", "-x", "M"} ends at the missing file
// and prints nothing. "-?" brings the usage text only when no file came before it. "-o" takes the
// next argument as its path, so {"-o", "C"} is left without an input, and at the end of the line
// it is ignored. "-O" isn't "-o": F is still the input there and doesn't become a cover path.
INSTANTIATE_TEST_SUITE_P(
    Cases, TagpeekCommandLine,
    ::testing::Values(CommandCase{"NoArguments", {}, CommandCase::Usage},
                      CommandCase{"OnlyCoverOption", {"-o", "C"}, CommandCase::Usage},
                      CommandCase{"HelpBeforeFile", {"-?", "F"}, CommandCase::Usage},
                      CommandCase{"HelpAfterFileEndsTheScan", {"F", "-?"}, CommandCase::Block},
                      CommandCase{"UnknownOptionIsReplacedByTheFile", {"-x", "F"}, CommandCase::Block},
                      CommandCase{"CoverOptionWithoutItsPathIsIgnored", {"F", "-o"}, CommandCase::Block},
                      CommandCase{"LoneOption", {"-x"}, CommandCase::Usage},
                      CommandCase{"LaterPathReplacesEarlier", {"M", "F"}, CommandCase::Block},
                      CommandCase{"MissingFile", {"M"}, CommandCase::Nothing},
                      CommandCase{"UnknownOptionReplacesTheFile", {"F", "-x", "M"}, CommandCase::Nothing},
                      CommandCase{"OptionsAreCaseSensitive", {"-O", "F"}, CommandCase::Block}),
    [](const auto& info) { return info.param.name; });

struct ToolTaggedCase {
    std::string name;
    std::vector<std::vector<std::string>> tagCommands;  // "%" is the file
    std::string genre;                                  // libid3tag's form, which ffprobe does not share
};

class TagpeekToolTagged : public ::testing::TestWithParam<ToolTaggedCase> {};

TEST_P(TagpeekToolTagged, PrintsWhatFfprobeReads)
{
    TempDir dir;
    const std::string file = dir.write("a.mp3", UntaggedMp3());
    // A copy, because the case's parameters are const and the file's path differs from run to run.
    for (auto command : GetParam().tagCommands) {
        // std::replace compares whole arguments, so only a lone "%" turns into the path and
        // "Artist 100%" keeps its sign.
        std::replace(command.begin(), command.end(), std::string("%"), file);
        RunOrFail(command);
    }
    const ChildResult r = RunTagpeek({file});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.err.empty()) << r.err;
    auto probe = FfprobeTags(file);
    EXPECT_EQ(ParseBlock(r.out), Expected({probe["title"], probe["artist"], probe["album"], probe["grouping"],
                                           probe["date"], probe["composer"], GetParam().genre, probe["track"],
                                           probe["comment"]}));
    // Without a title from ffprobe, two empty results could agree and the comparison above would
    // prove little.
    EXPECT_FALSE(probe["title"].empty());
}

// The encoding numbers are those of ID3v2: 0 is Latin-1, 1 UTF-16 with a byte order mark, 2
// UTF-16BE without one, 3 UTF-8. Saving as version 4 keeps 2 and 3, which version 2.3 doesn't
// have. The lines must start in the first column, as Python would refuse an indented script. With
// "-c" the file is sys.argv[1].
const char* const kMutagenWide = R"(
import sys
from mutagen.id3 import ID3, TIT2, TPE1, TALB, TIT1, TDRC, TCOM, TCON, TRCK, COMM
t = ID3()
t.add(TIT2(encoding=1, text='日本語のタイトル'))
t.add(TPE1(encoding=1, text='アーティスト'))
t.add(TALB(encoding=2, text='Album & <Ü>'))
t.add(TIT1(encoding=2, text='グループ'))
t.add(TDRC(encoding=3, text='2021-05-04'))
t.add(TCOM(encoding=3, text='作曲者 100%'))
t.add(TCON(encoding=1, text='ロック'))
t.add(TRCK(encoding=0, text='7/9'))
t.add(COMM(encoding=1, lang='jpn', desc='', text='コメント'))
t.save(sys.argv[1], v2_version=4)
)";

// A genre given as a number is expected as "13", one given as text as that text. The "&", "<" and
// "100%" in the tags also pass through the program's escaping and back through ParseBlock.
INSTANTIATE_TEST_SUITE_P(
    Tools, TagpeekToolTagged,
    ::testing::Values(
        ToolTaggedCase{"Id3v2ToolVersion23AndVersion1",
                       {{"/usr/bin/id3v2", "-t", "Title & <x>", "-a", "Artist 100%", "-A", "Album", "-y", "1999",
                         "-g", "13", "-T", "3/12", "-c", "A comment", "--TIT1", "Group", "--TCOM", "Writer", "%"}},
                       "13"},
        ToolTaggedCase{"Mid3v2Version24Utf8",
                       {{"/usr/bin/mid3v2", "-t", "日本語のタイトル", "-a", "アーティスト", "-A", "Album ü",
                         "--TIT1", "グループ", "-y", "2021-05-04", "--TCOM", "作曲者", "-g", "Rock", "-T", "7/9",
                         "-c", "コメント", "%"}},
                       "Rock"},
        ToolTaggedCase{"MutagenUtf16Frames", {{"/usr/bin/python3", "-c", kMutagenWide, "%"}}, "ロック"}),
    [](const auto& info) { return info.param.name; });

// The cover tests share a file with a picture in each container.
class TagpeekCover : public ::testing::Test {
protected:
    // The pictures and tags are added in steps, because each tool edits a file that must already
    // exist: the JPEG first, then the audio files, then the tags that take the JPEG in.
    void SetUp() override
    {
        MakeJpeg(picture, "red");
        // "-id3v2_version 0" keeps ffmpeg from writing an ID3v2 tag, so the one mid3v2 adds is the
        // only one.
        RunOrFail({kFfmpeg, "-v", "error", "-nostdin", "-f", "lavfi", "-i", "sine=d=0.3", "-c:a", "libmp3lame",
             "-id3v2_version", "0", mp3});
        RunOrFail({"/usr/bin/mid3v2", "-t", "With picture", "--picture", picture, mp3});
        MakeM4a(m4a, {"title=With artwork", "track=3/12"});
        // "--overWrite" changes the file in place. Otherwise AtomicParsley would leave a second
        // file, and the exact folder listing below would fail.
        RunOrFail({"/usr/bin/AtomicParsley", m4a, "--artwork", picture, "--overWrite"});
    }

    // `dir` has to stay the first member: members are set up in the order of their declaration,
    // and the paths below are built from it.
    TempDir dir;
    const std::string picture = dir.file("source.jpg");
    const std::string mp3 = dir.file("a.mp3");
    const std::string m4a = dir.file("a.m4a");
};

TEST_F(TagpeekCover, ApicAndCovrAreWrittenUnchanged)
{
    for (const std::string& input : {mp3, m4a}) {
        const std::string cover = dir.file("c.jpg");
        // Takes away the cover of the round before, so that the second input can't pass with the
        // first one's file.
        std::filesystem::remove(cover);
        const ChildResult r = RunTagpeek({"-o", cover, input});
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_TRUE(r.err.empty());
        EXPECT_EQ(ReadFileForTest(cover), ReadFileForTest(picture)) << input;
        EXPECT_EQ(RunOrFail({"/usr/bin/cmp", cover, picture}), "");
        // The full listing also shows that no temporary file stays behind.
        EXPECT_EQ(FolderEntries(dir.path()), (std::set<std::string>{"source.jpg", "a.mp3", "a.m4a", "c.jpg"}));
    }
    // Writing a cover doesn't replace the printed block; both come from the same run.
    const auto block = ParseBlock(RunTagpeek({"-o", dir.file("c.jpg"), m4a}).out);
    EXPECT_EQ(block, Expected({"With artwork", "", "", "", "", "", "", "3/12", ""}));
}

TEST_F(TagpeekCover, ReplacesAnExistingFile)
{
    const std::string cover = dir.write("old.jpg", "old content");
    EXPECT_EQ(RunTagpeek({"-o", cover, mp3}).exitCode, 0);
    EXPECT_EQ(ReadFileForTest(cover), ReadFileForTest(picture));
}

TEST_F(TagpeekCover, FileWithoutPictureGivesNoFile)
{
    const std::string plain = dir.write("plain.mp3", UntaggedMp3());
    const ChildResult r = RunTagpeek({"-o", dir.file("c.jpg"), plain});
    EXPECT_EQ(r.exitCode, 0);
    // A file without any tag still gives a block, with nine empty children, unlike a missing file,
    // which gives no output at all.
    EXPECT_EQ(ParseBlock(r.out), Expected(std::vector<std::string>(9)));
    EXPECT_FALSE(std::filesystem::exists(dir.file("c.jpg")));
}

struct CoverFailureCase {
    std::string name;
    std::string coverName;   // inside the test folder
    bool makeFolder;         // the cover path is an existing folder
    bool limitFileSize;      // run under a file-size limit below the picture's size
};

class TagpeekCoverFailure : public ::testing::TestWithParam<CoverFailureCase> {};

// Whatever stops the cover, no cover or temporary file appears and the block is still printed.
TEST_P(TagpeekCoverFailure, LeavesNoFileAndStillPrintsTheBlock)
{
    TempDir dir;
    // A picture larger than the file-size limit below.
    const std::string big = dir.write("big.mp3", Tag(3, {Frame(3, "TIT2", Text(kLatin1, "Big")),
                                                         Frame(3, "APIC", Picture(std::string(64 * 1024, 'p')))}) +
                                                     UntaggedMp3());
    const std::string cover = dir.file(GetParam().coverName);
    if (GetParam().makeFolder)
        std::filesystem::create_directory(cover);
    // Taken after the folder case has made its folder, so that folder belongs to the state that
    // must not change.
    const auto before = FolderEntries(dir.path());
    std::vector<std::string> argv = {Tagpeek(), "-o", cover, big};
    // The shell sets the limit and then becomes tagpeek through exec, so the exit code is
    // tagpeek's own. "sh" fills $0, and "$@" starts at the program's path. The limit counts in
    // blocks of 512 or 1024 bytes, depending on the shell, so it is 4 or 8 KiB, far below the 64
    // KiB picture. Going past it raises SIGXFSZ, which ends a process by default, so the exit code
    // 0 also shows that the program lives through the signal.
    if (GetParam().limitFileSize)
        argv = {"/bin/sh", "-c", "ulimit -f 8 && exec \"$@\"", "sh", Tagpeek(), "-o", cover, big};
    const ChildResult r = RunChild(argv);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.err.empty()) << r.err;
    EXPECT_EQ(ParseBlock(r.out), Expected({"Big", "", "", "", "", "", "", "", ""}));
    EXPECT_EQ(FolderEntries(dir.path()), before);
    // A temporary file could also have been left inside the folder that stands in the cover's
    // place.
    if (GetParam().makeFolder) {
        EXPECT_TRUE(std::filesystem::is_empty(cover));
    }
}

// In the first case "no/such" doesn't exist and must not be created either, as the folder's
// entries have to stay the same.
INSTANTIATE_TEST_SUITE_P(Failures, TagpeekCoverFailure,
                         ::testing::Values(CoverFailureCase{"MissingFolder", "no/such/c.jpg", false, false},
                                           CoverFailureCase{"PathIsAFolder", "folder", true, false},
                                           CoverFailureCase{"FileSizeLimit", "c.jpg", false, true}),
                         [](const auto& info) { return info.param.name; });

TEST(TagpeekTool, NonRegularInputsPrintNothing)
{
    TempDir dir;
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    // Nobody writes to the FIFO, so a program that opened it for reading in the usual way would
    // never return.
    for (const std::string& input : {dir.file("missing.mp3"), dir.path(), dir.file("fifo"), std::string("/dev/null")}) {
        const ChildResult r = RunTagpeek({input});
        EXPECT_EQ(r.exitCode, 0) << input;
        EXPECT_EQ(r.out, "") << input;
        EXPECT_EQ(r.err, "") << input;
    }
}

TEST(TagpeekTool, BlockBytesAreExact)
{
    TempDir dir;
    const std::string file = dir.write(
        "f.mp3", Tag(3, {Frame(3, "TIT2", Text(kUtf16, Utf16LeWithBom(u"a & b"))),
                         Frame(3, "COMM", Comment(kLatin1, "eng", "", "line one\r\nline two"))}) +
                     UntaggedMp3());
    const ChildResult r = RunTagpeek({file});
    // The other tests go through ParseBlock, which takes the escaping off. Here the raw bytes
    // count: '&' is written as "&amp;", and the CR LF inside the comment becomes a single blank,
    // so each child stays on its line.
    EXPECT_EQ(r.out, "<fields>\r\n<title>a &amp; b</title>\r\n<artist/>\r\n<album/>\r\n<grouping/>\r\n"
                     "<create_time/>\r\n<writer/>\r\n<genre/>\r\n<track/>\r\n<comment1>line one line two</comment1>\r\n"
                     "</fields>\r\n");
    EXPECT_TRUE(IsValidUtf8(r.out));
}
