/*
 * Checks the lookup of INI values, the filling of their placeholders and the two INI files that go
 * with the program. The lookup reads from the folder in the global g_iniDir, so each test that
 * needs a folder sets it through an IniFolder object, which restores the old one at the end. The
 * first half works on a small INI text with one oddity per line and on single replacements. The
 * second half parses the shipped files with a reader of its own and compares its result with what
 * the lookup gives, so that a key, a section or a placeholder cannot drift away from the tables in
 * the code.
 */
#include "probe/IniKeys.h"
#include "probe/IniLookup.h"
#include "probe/VidsondeApi.h"

#include "shared/TextConvert.h"
#include "tests/probe/ProbeTestSupport.h"
#include "tests/support/TempDir.h"
#include "tests/support/TempProgramFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

// Points g_iniDir at a folder for one test and puts the old value back.
class IniFolder {
public:
    explicit IniFolder(const std::string& folder)
    {
        // The old path must be saved before SetPath overwrites it. The whole array is copied, so
        // the text needs no terminator.
        std::memcpy(m_saved, g_iniDir, sizeof m_saved);
        // SetPath ignores texts of 256 bytes or more; with such a folder the old path would stay
        // in force unnoticed.
        SetPath(folder.c_str());
    }
    ~IniFolder() { std::memcpy(g_iniDir, m_saved, sizeof m_saved); }

private:
    char m_saved[sizeof g_iniDir];
};

// A value longer than 255 bytes, in Japanese as our templates are.
std::string WideValue()
{
    // 16 bytes here, 60 times two characters of three UTF-8 bytes each, and 4 at the end make 380
    // bytes.
    std::string value = "#width#x#height#";
    for (int i = 0; i < 60; ++i)
        value += "映像";
    return value + " end";
}

// A blank line ends a section, a new header does not. [RIFF] has no blank line behind it, so a
// search in it runs on into [NEXT]; the later sections are closed properly. Several tabs between
// key and value count as one separator.
const std::string kTestIni =
    "; comment line\r\n"
    "[RIFF]\r\n"
    "AUDIO1\tfirst #codec#\r\n"
    "AUDIO2\t\t\tsecond\r\n"
    "; AUDIO3\tcommented out\r\n"
    "line without a tab\r\n"
    "VIDEO1\t\r\n"
    "EMPTYVALUE\t\n"
    "LFONLY\tvalue\n"
    "[NEXT]\r\n"
    "AUDIOX\tfrom the next section\r\n"
    "\r\n"
    "[lower]\r\n"
    "key\tlower value\r\n"
    "\r\n"
    "[LONG]\r\n"
    "KEY" + std::string(130, 'K') + "\tlong key\r\n"
    "\r\n"
    "[WIDE]\r\n"
    "VIDEO\t" + WideValue() + "\r\n"
    "\r\n"
    "[LAST]\r\n"
    "ONLY\tno line end";

// The expected text is a std::string because one row takes it from WideValue.
struct LookupCase {
    const char* name;
    const char* section;
    const char* key;
    std::string expected;
};

class IniLookup : public ::testing::TestWithParam<LookupCase> {};

} // namespace

TEST_P(IniLookup, ReadsTheValueOrAFallback)
{
    TempDir dir;
    dir.write("TEST.INI", kTestIni);
    IniFolder folder(dir.path() + "/");
    EXPECT_EQ(LookupIniValue(GetParam().key, GetParam().section, "TEST.INI"), GetParam().expected);
}

// A key matches every line that begins with it, and the values are joined with " / " in file
// order. A missing or empty value gives a mark and the key, and a missing section puts an S before
// the mark. Two bytes are cut as the line end, so "value" with a bare line feed comes back as
// "valu", and a last line without any end is not found. The 133-byte key is skipped although it
// begins with KEY.
INSTANTIATE_TEST_SUITE_P(Cases, IniLookup, ::testing::Values(
    LookupCase{"exact", "RIFF", "AUDIO1", "first #codec#"},
    LookupCase{"prefixJoinsInFileOrder", "RIFF", "AUDIO", "first #codec# / second / from the next section"},
    LookupCase{"caseIgnored", "riff", "audio2", "second"},
    LookupCase{"lowerInFile", "LOWER", "KEY", "lower value"},
    LookupCase{"emptyValue", "RIFF", "VIDEO1", "不明VIDEO1"},
    LookupCase{"tabThenLineFeed", "RIFF", "EMPTYVALUE", "不明EMPTYVALUE"},
    LookupCase{"lineFeedOnlyLosesALetter", "RIFF", "LFONLY", "valu"},
    LookupCase{"missingKey", "RIFF", "AUDIO9", "不明AUDIO9"},
    LookupCase{"emptyKey", "RIFF", "", "不明"},
    LookupCase{"missingSection", "NONE", "AUDIO", "S不明AUDIO"},
    LookupCase{"longKeySkipped", "LONG", "KEY", "不明KEY"},
    LookupCase{"longLineReadWhole", "WIDE", "VIDEO", WideValue()},
    LookupCase{"lastLineWithoutEnd", "LAST", "ONLY", "不明ONLY"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(IniLookupFile, MissingFileGivesTheMarkAndTheKey)
{
    TempDir dir;
    IniFolder folder(dir.path() + "/");
    // A missing file has its own mark, different from those for a missing section or key, so the
    // output tells which of the three went wrong.
    EXPECT_EQ(LookupIniValue("AUDIO1", "RIFF", "FORMAT.INI"), "C空AUDIO1");
}

TEST(IniLookupFile, ReadsCodePage932Files)
{
    TempDir dir;
    // These bytes are katakana in code page 932 and not valid UTF-8, so the expected text shows
    // that the value was converted.
    dir.write("OLD.INI", "[WAV]\r\n0001\t\x83\x65\x83\x58\x83\x67\r\n\r\n");
    IniFolder folder(dir.path() + "/");
    EXPECT_EQ(LookupIniValue("0001", "WAV", "OLD.INI"), "テスト");
}

TEST(IniLookupFile, WithoutSetPathTheCurrentFolderIsUsed)
{
    // Clears the folder for this test, whatever a test before it has left in the global.
    IniFolder folder("");
    EXPECT_EQ(g_iniDir[0], '\0');
    EXPECT_EQ(LookupIniValue("AUDIO", "AC3", "NO-SUCH-FILE.INI"), "C空AUDIO");
}

TEST(IniLookupFile, SetPathIgnoresTextsOf256BytesOrMore)
{
    TempDir dir;
    WriteMachineIniFiles(dir.path() + "/");
    IniFolder folder(dir.path() + "/");
    // This path has 300 bytes and the next exactly 256, the shortest one that is refused.
    SetPath(("/" + std::string(299, 'x')).c_str());
    SetPath(("/" + std::string(255, 'y')).c_str());
    // Both calls left the folder alone, so the template is still found. Only the key is compared,
    // as the first nine characters.
    EXPECT_EQ(RenderTemplate("AC3", "AUDIO", {{"samplerate", "48000"}}).substr(0, 9), "key=AUDIO");
}

namespace {

// The limit is in bytes and includes room for a final NUL, so at most limit - 1 bytes of text fit.
struct ReplaceCase {
    const char* name;
    std::string text;
    std::size_t limit;
    std::string placeholder;
    std::string value;
    std::string expected;
    bool replaced;
};

class ReplacePlaceholderCases : public ::testing::TestWithParam<ReplaceCase> {};

} // namespace

TEST_P(ReplacePlaceholderCases, ReplacesWithinTheLimit)
{
    const ReplaceCase& c = GetParam();
    std::string text = c.text;
    EXPECT_EQ(ReplacePlaceholder(text, c.limit, c.placeholder, c.value), c.replaced);
    EXPECT_EQ(text, c.expected);
}

// In row505 the text has 496 + 9 = 505 bytes, and replacing 7 by 17 would make 515. The value is
// refused and the result is false, but the placeholder has by then lost its first "#". In
// justFits, 494 + 17 = 511 bytes is the most that 512 allows. Placeholders are compared without
// regard to case, and every occurrence is replaced.
INSTANTIATE_TEST_SUITE_P(Cases, ReplacePlaceholderCases, ::testing::Values(
    ReplaceCase{"size", "#width#x#height#", 512, "#width#", "720", "720x#height#", true},
    ReplaceCase{"capitals", "#WIDTH#x#HEIGHT#", 512, "#height#", "480", "#WIDTH#x480", true},
    ReplaceCase{"every", "#a# and #a#", 512, "#a#", "1", "1 and 1", true},
    ReplaceCase{"absent", "nothing", 512, "#a#", "1", "nothing", false},
    ReplaceCase{"emptyPlaceholder", "text", 512, "", "1", "text", false},
    ReplaceCase{"shrinks", "#bitrate#kbps", 512, "#bitrate#", "", "kbps", true},
    ReplaceCase{"row505", std::string(496, 'a') + "#width#xx", 512, "#width#", "01234567890123456",
                std::string(496, 'a') + "width#xx", false},
    ReplaceCase{"justFits", std::string(494, 'a') + "#w#", 512, "#w#", std::string(17, 'v'),
                std::string(494, 'a') + std::string(17, 'v'), true}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(RenderTemplate, FillsTheWritersPlaceholdersFieldByField)
{
    TempDir dir;
    WriteMachineIniFiles(dir.path() + "/");
    IniFolder folder(dir.path() + "/");
    // The frame value has no placeholder in this template. It must vanish without a trace, which
    // the count of 0 below checks.
    const std::string text = RenderTemplate("RIFF", "AUDIO1",
        {{"codec", LookupCodecName("WAV", "0001")}, {"sampleratek", FormatFixed(44100 * 0.001)},
         {"samplerate", FormatInt(44100)}, {"bitdepth", FormatInt(16)}, {"channel", FormatInt(2)},
         {"bitratek", FormatFixed(1411.2)}, {"bitrate", FormatFixed(1411200)}, {"frame", "not this key's"}});
    const auto fields = ParseMachineEntry(text);
    EXPECT_EQ(fields.at("key"), "AUDIO1");
    EXPECT_EQ(fields.at("codec"), "codec:0001");
    EXPECT_EQ(fields.at("sampleratek"), "44.10");
    EXPECT_EQ(fields.at("samplerate"), "44100");
    EXPECT_EQ(fields.at("bitdepth"), "16");
    EXPECT_EQ(fields.at("channel"), "2");
    EXPECT_EQ(fields.at("bitrate"), "1411200.00");
    EXPECT_EQ(fields.count("frame"), 0u);
    // A placeholder the writer left out is filled with an empty text, never shown raw.
    const std::string partial = RenderTemplate("AIFF", "AUDIO", {{"samplerate", "8000"}});
    EXPECT_EQ(partial.find('#'), std::string::npos);
    EXPECT_EQ(ParseMachineEntry(partial).at("bitdepth"), "");
    ProbeInfo info{};
    // The first entry of an empty record goes to index 0 of the audio list.
    EXPECT_TRUE(WriteEntry(info, ProbeList::Audio, "AIFF", "AUDIO", {{"channel", "1"}}));
    EXPECT_EQ(ParseMachineEntry(info.audio[0]).at("channel"), "1");
}

TEST(RenderTemplate, NumbersUseTheCLocale)
{
    EXPECT_EQ(FormatFixed(44.1), "44.10");
    EXPECT_EQ(FormatFixed(0.0), "0.00");
    EXPECT_EQ(FormatFixed(-2.5, 1), "-2.5");
    // Far above the range of a 64-bit integer, so the number cannot pass through one on its way to
    // text.
    EXPECT_EQ(FormatFixed(1e20), "100000000000000000000.00");
    EXPECT_EQ(FormatInt(-42), "-42");
}

// The shipped INI files answer every key the analysers ask for with exactly one
// line holding only its writer's placeholders.
class ShippedIni : public ::testing::Test {
protected:
    static std::string Read(const char* name) { return ReadFileForTest(BuiltProgramFolder() + name); }

    struct Line {
        std::string section, key, value;
    };

    // Works apart from LookupIniValue on purpose of comparison: it keeps the key and section as
    // written, ends a section only at the next header and skips comments. Each key line needs text
    // behind its tabs; with none, substr throws std::out_of_range and the test fails.
    static std::vector<Line> KeyLines(const std::string& bytes)
    {
        std::vector<Line> lines;
        std::string text = DecodeLegacyText(bytes);
        std::string section;
        std::size_t start = 0;
        while (start < text.size()) {
            const std::size_t end = text.find("\r\n", start);
            // On a last line without an end the count is npos less the start, still more than is
            // left, so substr takes the rest.
            const std::string line = text.substr(start, end - start);
            start = end == std::string::npos ? text.size() : end + 2;
            if (!line.empty() && line[0] == '[')
                section = line.substr(1, line.find(']') - 1);
            else if (const std::size_t tab = line.find('\t'); tab != std::string::npos && line[0] != ';')
                lines.push_back({section, line.substr(0, tab), line.substr(line.find_first_not_of('\t', tab))});
        }
        return lines;
    }
};

TEST_F(ShippedIni, EveryLineEndsInCrLf)
{
    for (const char* name : {"FORMAT.INI", "CODECS.INI"}) {
        const std::string bytes = Read(name);
        ASSERT_FALSE(bytes.empty()) << name;
        EXPECT_TRUE(IsValidUtf8(bytes)) << name;
        EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n") << name;
        // The lookup cuts two bytes from each line, so a bare line feed would cost a value its
        // last letter, as in lineFeedOnlyLosesALetter.
        for (std::size_t lf = bytes.find('\n'); lf != std::string::npos; lf = bytes.find('\n', lf + 1))
            ASSERT_TRUE(lf > 0 && bytes[lf - 1] == '\r') << name << " at byte " << lf;
    }
}

TEST_F(ShippedIni, EveryKeyOfTheTableResolvesToOneLineWithItsWritersPlaceholders)
{
    const std::vector<Line> lines = KeyLines(Read("FORMAT.INI"));
    IniFolder folder(BuiltProgramFolder());
    for (const IniKey& k : FormatIniKeys()) {
        SCOPED_TRACE(std::string(k.section) + "/" + std::string(k.key));
        // Counts matches by beginning and without case, just as the lookup does. A second match
        // would not be an error there but would be joined into the value.
        int matches = 0;
        std::string value;
        for (const Line& l : lines)
            if (AsciiLower(l.section) == AsciiLower(k.section) && AsciiLower(l.key).starts_with(AsciiLower(k.key))) {
                ++matches;
                value = l.value;
            }
        EXPECT_EQ(matches, 1);
        EXPECT_EQ(LookupIniValue(k.key, k.section, "FORMAT.INI"), value);
        const std::set<std::string> allowed(k.placeholders.begin(), k.placeholders.end());
        for (std::size_t at = value.find('#'); at != std::string::npos;) {
            const std::size_t close = value.find('#', at + 1);
            // Has to stop the test: with close at npos, close + 1 is 0 and the loop would begin
            // again at the first "#" without end.
            ASSERT_NE(close, std::string::npos) << value;
            EXPECT_TRUE(allowed.count(value.substr(at + 1, close - at - 1))) << value.substr(at, close - at + 1);
            // Takes the marks in pairs. In "#width#x#height#" the first pair is 0 and 6, and the
            // next one opens at 8.
            at = value.find('#', close + 1);
        }
        // Filled with every placeholder, nothing raw stays.
        EXPECT_EQ(RenderTemplate(k.section, k.key, {}).find('#'), std::string::npos);
    }
}

TEST_F(ShippedIni, KeysAreUniqueIgnoringCaseAndCodecNamesAreKnown)
{
    for (const char* name : {"FORMAT.INI", "CODECS.INI"}) {
        std::set<std::string> seen;
        for (const Line& l : KeyLines(Read(name))) {
            // KeyLines cuts the key at the first tab, so a key holds none and the joined text
            // cannot mix up two different pairs.
            EXPECT_TRUE(seen.insert(AsciiLower(l.section) + "\t" + AsciiLower(l.key)).second) << name << " " << l.section << "/" << l.key;
            if (std::string(name) == "CODECS.INI") {
                // Such a name would look just like the lookup's answer for a code that is not
                // there.
                EXPECT_FALSE(l.value.starts_with("不明")) << l.key;
            }
        }
    }
    IniFolder folder(BuiltProgramFolder());
    for (std::string_view section : CodecIniSections())
        EXPECT_FALSE(LookupCodecName(section, "NO-SUCH-CODE").starts_with("S不明")) << section;
    EXPECT_TRUE(LookupCodecName("AVI", "DX50").starts_with("DivX 5"));
    EXPECT_TRUE(LookupCodecName("AVI", "xvid").starts_with("XviD"));
    EXPECT_EQ(LookupCodecName("WAV", "0055"), "MPEG-1 Layer3");
    // The unknown code stays visible behind the mark.
    EXPECT_EQ(LookupCodecName("WAV", "ABCD"), "不明ABCD");
    EXPECT_EQ(LookupCodecName("AVI-DIVX", "DivX503b814"), "DivX 5.0.3");
}
