// The settings file: lookups without regard to case, raw trimmed values, numbers
// and byte blocks; writes that keep comments and order (checked against golden
// files, and read back by Python's configparser); two processes writing at once.
#include "platform/IniProfile.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/TempProgramFolder.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

namespace {

// Gives IniProfile small settings files in a temporary folder and checks what it returns or the
// exact text it leaves on disk. Two tables drive the parameterised tests: the read cases look up
// one value each, and the write cases start from one golden input and compare the whole file with
// a golden result. The remaining tests cover numbers, byte blocks, refused names, permissions and
// legacy text. At the end the output is read by Python, and two processes write to one file at
// once.
std::string Golden(const std::string& name)
{
    return ReadFileForTest(SourceFolder() + "tests/platform/golden/ini/" + name);
}

// Expects text with bare LF line ends. A line that already ended in CR LF would get a second CR.
std::string WithCrLf(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

// ---- reading ---------------------------------------------------------------

struct ReadCase {
    // Becomes part of the test's name, so it must be unique within the table and made of letters,
    // digits and underscores.
    const char* name;
    std::string content;
    const char* section;
    const char* key;
    const char* expected;  // the default is "(default)"
};

class IniRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(IniRead, FindsTheValue)
{
    const ReadCase& c = GetParam();
    TempDir dir;
    IniProfile profile(dir.write("Quazel.ini", c.content));
    // The default is a text no case stores, so a key that is missing can be told from one whose
    // value is empty.
    EXPECT_EQ(profile.GetProfileString(c.section, c.key, "(default)"), c.expected);
}

// The rows fix the reading rules. Blanks are trimmed at both ends but kept inside a value, quotes
// and a later semicolon belong to the value, and a line splits at its first equals sign. A key
// above the first section belongs to none, and a header without its closing bracket opens no
// section. The legacy row holds Shift-JIS bytes, yet is looked up with UTF-8 names and gives a
// UTF-8 value.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniRead,
    ::testing::Values(
        ReadCase{"CaseBlind", "[option]\ntimeout=30", "Option", "TIMEOUT", "30"},
        ReadCase{"CrLf", "[Option]\r\nKey=v\r\nNext=w\r\n", "option", "key", "v"},
        ReadCase{"Trimmed", "[Option]\n  Key \t=  spaced  value \t\n", "Option", "Key", "spaced  value"},
        ReadCase{"RawQuotes", "[Option]\nKey=\"quoted\" ;not a comment", "Option", "Key", "\"quoted\" ;not a comment"},
        ReadCase{"EqualsInValue", "[Option]\nKey=a=b", "Option", "Key", "a=b"},
        ReadCase{"EmptyValue", "[Option]\nKey=\n", "Option", "Key", ""},
        ReadCase{"MissingKey", "[Option]\nOther=1\n", "Option", "Key", "(default)"},
        ReadCase{"MissingSection", "[System]\nKey=1\n", "Option", "Key", "(default)"},
        ReadCase{"KeyBeforeAnySection", "Key=outside\n[Option]\n", "Option", "Key", "(default)"},
        ReadCase{"OtherSection", "[A]\nKey=1\n[B]\nKey=2\n", "b", "key", "2"},
        ReadCase{"FirstKeyWins", "[A]\nKey=first\nKEY=second\n", "A", "key", "first"},
        ReadCase{"MalformedLinesSkipped", "[Broken\nnoequals\n;Key=comment\n[Option]\n=nokey\nKey=3\n", "Option",
                 "Key", "3"},
        ReadCase{"JapaneseNames", "[表示]\n名前=値\n", "表示", "名前", "値"},
        ReadCase{"LegacyCodePage", std::string("[\x95\\\x8e\xa6]\n\x96\xbc\x91O=\x83" "e\x83X\x83g\n"), "表示", "名前",
                 "テスト"},
        ReadCase{"EmptyFile", "", "Option", "Key", "(default)"}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

TEST(IniProfile, MissingFolderOrFifoGivesTheDefaultAtOnce)
{
    TempDir dir;
    std::filesystem::create_directory(dir.file("folder.ini"));
    // Opening a FIFO for reading normally waits for a writer, and none ever comes here, so a plain
    // open would hang the test.
    ASSERT_EQ(::mkfifo(dir.file("fifo.ini").c_str(), 0600), 0);
    for (const char* name : {"missing.ini", "folder.ini", "fifo.ini"}) {
        IniProfile profile(dir.file(name));
        EXPECT_EQ(profile.GetProfileString("Option", "Key", "d"), "d") << name;
        EXPECT_EQ(profile.GetProfileInt("Option", "Key", 7), 7) << name;
    }
    // The missing file is left out of this loop because writing to it is allowed and creates it.
    for (const char* name : {"folder.ini", "fifo.ini"})
        EXPECT_FALSE(IniProfile(dir.file(name)).WriteProfileString("Option", "Key", "v")) << name;
}

struct IntCase {
    const char* value;  // null: the key is missing
    int expected;
};

TEST(IniProfile, IntegersAreASignAndLeadingDigits)
{
    // Parsing stops at the first character that is no digit, so " -12abc" gives -12, and a value
    // without leading digits gives 0. An empty value counts as missing and gives the default 99.
    // Numbers out of range clamp: 2147483648 becomes INT_MAX.
    const IntCase cases[] = {
        {"30", 30},           {" -12abc", -12},          {"+7", 7},           {"0012", 12},
        {"abc", 0},           {"-", 0},                  {"", 99},            {nullptr, 99},
        {"2147483647", INT_MAX}, {"2147483648", INT_MAX}, {"-2147483648", INT_MIN},
        {"-99999999999999999999", INT_MIN},
    };
    TempDir dir;
    for (const IntCase& c : cases) {
        // A null value leaves the key out altogether, while an empty one writes "Timeout=" with
        // nothing after it.
        const std::string content = c.value ? std::string("[Option]\nTimeout=") + c.value + "\n" : "[Option]\n";
        IniProfile profile(dir.write("Quazel.ini", content));
        EXPECT_EQ(profile.GetProfileInt("Option", "Timeout", 99), c.expected) << (c.value ? c.value : "(missing)");
    }
}

// ---- byte blocks -----------------------------------------------------------

TEST(IniProfile, ByteBlocksAreTwoLettersPerByteLowNibbleFirst)
{
    struct Case {
        std::vector<std::uint8_t> bytes;
        const char* text;
    };
    // Each half of a byte becomes a letter from A for 0 to P for 15, the low half first. For 0x2C
    // that is 12, so M, then 2, so C. In the same way 0x10 gives "AB".
    const Case cases[] = {
        {{0x00}, "AA"}, {{0x2C}, "MC"}, {{0xFF}, "PP"}, {{0x00, 0x2C, 0xFF, 0x10}, "AAMCPPAB"}};
    TempDir dir;
    IniProfile profile(dir.file("Quazel.ini"));
    // All cases write the same key, so from the second on they also replace an older value,
    // sometimes with one of another length.
    for (const Case& c : cases) {
        ASSERT_TRUE(profile.WriteProfileBinary("Dialog", "WindowPlacement", c.bytes));
        EXPECT_EQ(profile.GetProfileString("Dialog", "WindowPlacement", ""), c.text);
        std::vector<std::uint8_t> read;
        ASSERT_TRUE(profile.GetProfileBinary("Dialog", "WindowPlacement", read)) << c.text;
        EXPECT_EQ(read, c.bytes);
    }
}

TEST(IniProfile, MalformedByteBlocksAreRefused)
{
    TempDir dir;
    // Three letters do not make whole bytes, Q lies one past P, small letters are not accepted,
    // and an empty value holds no block at all.
    IniProfile profile(dir.write("Quazel.ini", "[D]\nOdd=AAA\nLetter=AQ\nLower=aa\nEmpty=\n"));
    for (const char* key : {"Odd", "Letter", "Lower", "Empty", "Missing"}) {
        // Filled beforehand, to show that a refused read leaves the caller's bytes as they were.
        std::vector<std::uint8_t> bytes{1, 2};
        EXPECT_FALSE(profile.GetProfileBinary("D", key, bytes)) << key;
        EXPECT_EQ(bytes, (std::vector<std::uint8_t>{1, 2})) << key;
    }
}

// ---- writing ---------------------------------------------------------------

struct WriteCase {
    const char* name;
    // Returns what the write call returned, so the test can stop before it compares files.
    std::function<bool(IniProfile&)> write;
    const char* expectedGolden;
};

class IniWrite : public ::testing::TestWithParam<WriteCase> {};

TEST_P(IniWrite, MatchesTheGoldenFileFromLfAndCrLfInput)
{
    const WriteCase& c = GetParam();
    // Both kinds of line end are checked against the same golden file, so the result must not
    // depend on which one the input used.
    for (const bool crlf : {false, true}) {
        TempDir dir;
        const std::string input = Golden("option.ini");
        IniProfile profile(dir.write("Quazel.ini", crlf ? WithCrLf(input) : input));
        ASSERT_TRUE(c.write(profile));
        EXPECT_EQ(ReadFileForTest(profile.Path()), Golden(c.expectedGolden)) << (crlf ? "CR LF input" : "LF input");
    }
}

// The names are given in another case than the file uses. An edit must find the existing line and
// keep its spelling, and a new key must join the existing section instead of opening a second one.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniWrite,
    ::testing::Values(
        WriteCase{"EditsInPlaceKeepingTheKeysSpelling",
                  [](IniProfile& p) { return p.WriteProfileString("option", "TIMEOUT", "45"); }, "option-edited.ini"},
        WriteCase{"AddsAKeyAtTheEndOfItsSection", [](IniProfile& p) { return p.WriteProfileInt("OPTION", "MRU", 10); },
                  "option-added.ini"},
        WriteCase{"AddsANewSectionLast",
                  [](IniProfile& p) {
                      // Stored as AAMCPP, by the letter pairs described above.
                      const std::uint8_t bytes[] = {0x00, 0x2C, 0xFF};
                      return p.WriteProfileBinary("TagBarDialog", "WindowPlacement", bytes);
                  },
                  "option-new-section.ini"}),
    [](const ::testing::TestParamInfo<WriteCase>& info) { return std::string(info.param.name); });

TEST(IniProfile, WriteCreatesAMissingFile)
{
    TempDir dir;
    IniProfile profile(dir.file("Quazel.ini"));
    ASSERT_TRUE(profile.WriteProfileInt("System", "Initialized", 1));
    EXPECT_EQ(ReadFileForTest(profile.Path()), "[System]\nInitialized=1\n");
}

TEST(IniProfile, WriteOfALegacyFileStoresUtf8)
{
    TempDir dir;
    // The Shift-JIS literal is split before the "e" because a hex escape takes in every hex digit
    // that follows it.
    IniProfile profile(dir.write("Quazel.ini", "[\x95\\\x8e\xa6]\n\x96\xbc\x91O=\x83" "e\x83X\x83g\n"));
    ASSERT_TRUE(profile.WriteProfileString("表示", "色", "青"));
    // The old lines must be converted along with the new one, or the file would mix two encodings.
    // The new key lands under the existing header, so the section was recognised by its UTF-8
    // name.
    EXPECT_EQ(ReadFileForTest(profile.Path()), "[表示]\n名前=テスト\n色=青\n");
}

TEST(IniProfile, RefusesLineBreaksAndNamesThatWouldNotReadBack)
{
    TempDir dir;
    const std::string original = "[Option]\nKey=1\n";
    IniProfile profile(dir.write("Quazel.ini", original));
    // Written as it stands, this value would add a section and a second key to the file.
    EXPECT_FALSE(profile.WriteProfileString("Option", "Key", "a\n[Evil]\nKey=2"));
    EXPECT_FALSE(profile.WriteProfileString("Option", "Key", "a\rb"));
    EXPECT_FALSE(profile.WriteProfileString("Opt\nion", "Key", "v"));
    // Each of these names would read back as something else: a bracket ends the section name
    // early, an equals sign cuts the key short, a leading semicolon makes the line a comment, and
    // a blank key trims to nothing.
    EXPECT_FALSE(profile.WriteProfileString("Op]tion", "Key", "v"));
    EXPECT_FALSE(profile.WriteProfileString("Option", "K=ey", "v"));
    EXPECT_FALSE(profile.WriteProfileString("Option", ";Key", "v"));
    EXPECT_FALSE(profile.WriteProfileString("Option", " ", "v"));
    // A refused write must leave the file exactly as it was, so one comparison at the end covers
    // all seven.
    EXPECT_EQ(ReadFileForTest(profile.Path()), original);
}

TEST(IniProfile, WriteKeepsTheFilesPermissions)
{
    TempDir dir;
    IniProfile profile(dir.write("Quazel.ini", "[Option]\n"));
    // A mode that a newly created file would not usually get, so a write that swaps in a new file
    // without copying the mode is noticed.
    ASSERT_EQ(::chmod(profile.Path().c_str(), 0640), 0);
    ASSERT_TRUE(profile.WriteProfileInt("Option", "Key", 1));
    struct stat st {};
    ASSERT_EQ(::stat(profile.Path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // Counts the folder's entries. Only the settings file may be there, so a lock file left behind
    // would fail this too.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "a temporary file was left";
}

TEST(IniProfile, PythonConfigParserReadsTheOutput)
{
    TempDir dir;
    const std::string input = Golden("option.ini");
    IniProfile profile(dir.write("Quazel.ini", WithCrLf(input)));
    ASSERT_TRUE(profile.WriteProfileString("Option", "Timeout", "45"));
    ASSERT_TRUE(profile.WriteProfileInt("Option", "MRU", 10));
    ASSERT_TRUE(profile.WriteProfileString("System", "ExtensionName", "Default Detail"));
    const std::uint8_t bytes[] = {0x00, 0x2C, 0xFF};
    ASSERT_TRUE(profile.WriteProfileBinary("TagBarDialog", "WindowPlacement", bytes));
    // RawConfigParser leaves percent signs alone and turns keys, but not section names, into small
    // letters, hence "timeout" and "mru" below. By default it also raises an error on a repeated
    // section or key, which would show as a failed exit code.
    const char* script =
        "import configparser, sys\n"
        "p = configparser.RawConfigParser()\n"
        "p.read(sys.argv[1], encoding='utf-8')\n"
        "for s in p.sections():\n"
        "    for k, v in p.items(s):\n"
        "        print(f'{s}|{k}|{v}')\n";
    const ChildResult result = RunChild({"/usr/bin/python3", "-c", script, profile.Path()});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out,
              "Option|timeout|45\n"
              "Option|autoopen|1\n"
              "Option|mru|10\n"
              "System|lastdoc|/data/動画 一覧.qz\n"
              "System|extensionname|Default Detail\n"
              "TagBarDialog|windowplacement|AAMCPP\n");
}

TEST(IniProfile, TwoProcessesWritingDifferentKeysKeepBoth)
{
    constexpr int kKeys = 60;
    TempDir dir;
    const std::string path = dir.write("Quazel.ini", "; shared by two instances\n[Option]\nTimeout=60\n");
    // The writer program is looked for beside the running test program, so the current folder does
    // not matter.
    const std::string writer =
        (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "qz_ini_writer").string();
    ChildResult first, second;
    // Each thread runs one child, so that the two processes overlap. One adds First0 to First59 to
    // the existing section, while the other has to create its own section first.
    std::thread a([&] { first = RunChild({writer, path, "Option", "First", std::to_string(kKeys)}); });
    std::thread b([&] { second = RunChild({writer, path, "Second", "Key", std::to_string(kKeys)}); });
    // Both results are filled in by the threads, so they may be read only after the joins.
    a.join();
    b.join();
    ASSERT_EQ(first.exitCode, 0) << first.err;
    ASSERT_EQ(second.exitCode, 0) << second.err;
    IniProfile profile(path);
    for (int i = 0; i < kKeys; ++i) {
        // The default -1 is never written, so a key lost to the other process cannot pass for a
        // stored value.
        EXPECT_EQ(profile.GetProfileInt("Option", "First" + std::to_string(i), -1), i);
        EXPECT_EQ(profile.GetProfileInt("Second", "Key" + std::to_string(i), -1), i);
    }
    EXPECT_EQ(profile.GetProfileInt("Option", "Timeout", 0), 60);
    const std::string text = ReadFileForTest(path);
    // The opening comment must still be the first line after 120 writes from two processes.
    EXPECT_EQ(text.rfind("; shared by two instances\n", 0), 0u);
}

}  // namespace
