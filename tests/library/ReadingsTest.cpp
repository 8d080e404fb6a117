// Kana readings from MeCab and romaji readings from the table and "roma.txt".
#include "library/readings/ImeLanguage.h"
#include "library/readings/RomajiTable.h"
#include "shared/TextConvert.h"
#include "tests/library/LogCapture.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/TempProgramFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// Checks the two steps from a name to its romaji: CImeLanguage reads text as kana through MeCab,
// and KanaToRomaji converts kana by a table. That table is shared by the whole process and
// LoadRomajiTable changes it in place, overriding just the entries a file names. Tests that need
// known values therefore load the built-in file first, and those that load other tables put it
// back afterwards, in TearDown or as a last step. Expected romaji comes from fixed cases or from a
// slow reference conversion kept here.
std::string BuiltinTableFile() { return SourceFolder() + "tests/library/golden/roma.txt"; }

// Every character is hiragana (U+3041 to U+3096) or "ー", and there is one.
bool OnlyHiraganaAndLongMark(const std::string& text)
{
    // Without this an empty reading would pass, as the loop would find nothing to object to.
    if (text.empty())
        return false;
    for (std::size_t pos = 0; pos < text.size();) {
        const char32_t c = NextUtf8Char(text, pos);
        if (!((c >= 0x3041 && c <= 0x3096) || c == 0x30FC))
            return false;
    }
    return true;
}

// ---- KanaToRomaji -------------------------------------------------------------

struct RomajiCase {
    std::string kana;
    std::string romaji;
};

class KanaToRomajiTest : public ::testing::TestWithParam<RomajiCase> {};

TEST_P(KanaToRomajiTest, ConvertsByTheBuiltinTable)
{
    ASSERT_TRUE(LoadRomajiTable(BuiltinTableFile()));
    EXPECT_EQ(KanaToRomaji(GetParam().kana), GetParam().romaji);
}

// A small っ doubles the letter after it, else it becomes "ltu": "がっこう" gives "gakkou", but "ちょっ"
// has nothing after it and gives "tyoltu". Capitals are lowered last, so in "あっA" the っ still
// meets a capital, which it does not double, and the result is "altua".
INSTANTIATE_TEST_SUITE_P(Cases, KanaToRomajiTest, ::testing::Values(
    RomajiCase{"きゃっと", "kyatto"},
    RomajiCase{"がっこう", "gakkou"},
    RomajiCase{"ちょっ", "tyoltu"},
    RomajiCase{"らーめん", "ra-men"},
    RomajiCase{"ヴぃ", "vi"},
    RomajiCase{"ふぁ", "fa"},
    RomajiCase{"ABCあ", "abca"},
    RomajiCase{"東京へいく", "東京heiku"},
    // A backslash is a character of the name, never a marker of a small っ.
    RomajiCase{"a\\b", "a\\b"},
    RomajiCase{"あ\\っか", "a\\kka"},
    RomajiCase{"あっA", "altua"},
    RomajiCase{"あっ1", "altu1"},
    RomajiCase{"あっ", "altu"},
    RomajiCase{"っっか", "kkka"},
    RomajiCase{"っ東", "ltu東"},
    RomajiCase{"ヴぁヴぃヴぇヴぉヴ", "vavivevovu"},
    RomajiCase{"ヴっヴぁ", "vuvva"},
    RomajiCase{"しゃしし", "syasisi"},
    RomajiCase{"カタカナ", "カタカナ"},
    RomajiCase{"", ""}));

// ---- KanaToRomaji against replacing entry after entry ---------------------------

using TableEntries = std::vector<std::pair<std::string, std::string>>;

// The table in use, in table order, as SaveRomajiTable writes it.
TableEntries CurrentEntries(TempDir& tmp)
{
    const std::string path = tmp.file("current.txt");
    EXPECT_TRUE(SaveRomajiTable(path));
    TableEntries entries;
    const std::string text = ReadFileForTest(path);
    // Text after the last CR LF is ignored. An entry may have nothing after its colon, as "ん:"
    // does, and is then kept with an empty romaji.
    for (std::size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
        const std::string line = text.substr(start, end - start);
        const std::size_t colon = line.find(':');
        entries.emplace_back(line.substr(0, colon), line.substr(colon + 1));
    }
    return entries;
}

// The conversion as it was written before, the reference: every entry replaced
// in the whole text in table order, then the small っ from the last one back,
// then "ー", then A-Z lowered.
std::string ReplacingEntryAfterEntry(std::string text, const TableEntries& entries)
{
    auto replaceAll = [&text](const std::string& from, const std::string& to) {
        // The search goes on behind the inserted text, so an entry that maps a kana to itself,
        // like "ゃ:ゃ", ends instead of matching its own result forever.
        for (std::size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size()))
            text.replace(pos, from.size(), to);
    };
    for (const auto& [kana, romaji] : entries)
        replaceAll(kana, romaji);
    const std::string tsu = "っ";
    // From the back, so that a っ sees what the one after it became: "っっka" turns into "っkka" and
    // then "kkka". From the front the first っ would meet another っ and give "ltu". Position 0 ends
    // the loop because pos - 1 would wrap there.
    for (std::size_t pos = text.rfind(tsu); pos != std::string::npos;
         pos = pos == 0 ? std::string::npos : text.rfind(tsu, pos - 1)) {
        const std::size_t next = pos + tsu.size();
        const auto c = next < text.size() ? static_cast<unsigned char>(text[next]) : 0;
        // The range covers more than letters: the signs from 0x7B to 0x7F are doubled as well. A
        // digit, a capital, a byte of a longer character or the 0 that stands for the end of the
        // text leads to "ltu".
        if (c >= 0x61 && c <= 0x7F)
            text.replace(pos, tsu.size(), 1, static_cast<char>(c));
        else
            text.replace(pos, tsu.size(), "ltu");
    }
    replaceAll("ー", "-");
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

class OnePassTest : public ::testing::TestWithParam<const char*> {
protected:
    void TearDown() override { ASSERT_TRUE(LoadRomajiTable(BuiltinTableFile())); }
    TempDir m_tmp;
};

// Every kana of the table alone, after every other one, between the marks the
// later passes treat, and in mixed texts (bytes that are not UTF-8 included),
// under the built-in table and under tables a user may write.
TEST_P(OnePassTest, GivesWhatReplacingEntryAfterEntryGave)
{
    ASSERT_TRUE(LoadRomajiTable(BuiltinTableFile()));
    ASSERT_TRUE(LoadRomajiTable(m_tmp.write("roma.txt", GetParam())));
    const TableEntries entries = CurrentEntries(m_tmp);
    // A table that was saved or read back incompletely would leave the reference with too few
    // entries and the loops below with too few texts.
    ASSERT_EQ(entries.size(), static_cast<std::size_t>(kRomajiEntries));

    // The broken bytes catch a scan that trusts lead bytes. In "\xE3\x81か" the first three bytes
    // are E3 81 E3; taken as one character they would swallow the start of か, which the byte
    // search of the reference finds at offset 2.
    std::vector<std::string> texts = {
        "", "きゃっと", "がっこう", "ちょっ", "らーめん", "ABCあ", "東京へいく", "a\\っか", "あっA", "っっか",
        "っっ", "ーっ", "っー", "ヴっヴぁ", "しゃしし", "カタカナ", "きぃゃ", "りしゃゃ", "おうさま😀です",
        "\xE3か", "か\xE3", "\xE3\x81か", "\x81\x8Bか", "か\xE3\x81", "きゃ\xFFっ\xE3\x81\x8B"};
    for (const auto& [kana, romaji] : entries) {
        for (const std::string around : {"", "っ", "ー", "A", "漢", "\xE3"}) {
            texts.push_back(around + kana);
            texts.push_back(kana + around);
        }
        // Pairs cover kana that join into a longer entry. With n entries the loops add 12n + n²
        // texts.
        for (const auto& [second, unused] : entries)
            texts.push_back(kana + second);
    }
    int differences = 0;
    for (const std::string& text : texts) {
        const std::string expected = ReplacingEntryAfterEntry(text, entries);
        // The count rises on a mismatch alone, and just the first ten are printed, so a broken
        // table does not flood the log while the total is still reported.
        if (KanaToRomaji(text) != expected && ++differences <= 10) {
            ADD_FAILURE() << "\"" << text << "\" gives \"" << KanaToRomaji(text) << "\", not \"" << expected << "\"";
        }
    }
    EXPECT_EQ(differences, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Tables, OnePassTest,
    ::testing::Values("", "し:shi\r\nち:chi\r\nつ:tsu\r\nじゃ:ja\r\nお:ō\r\nん:N'\r\nっ:Q\r\n",
                      "か:き\r\nさ:しゃ\r\n", "しゃ:\r\nん:\r\n", "ゃ:ゃ\r\nー:っ\r\n"));

// ---- LoadRomajiTable -------------------------------------------------------------

struct LoadCase {
    const char* label;
    std::string content;   // UTF-8; converted to code page 932 when `cp932`
    bool cp932;
    bool loads;
    std::string kana;      // then converted
    std::string romaji;
};

class LoadRomajiTableTest : public ::testing::TestWithParam<LoadCase> {
protected:
    void TearDown() override { ASSERT_TRUE(LoadRomajiTable(BuiltinTableFile())); }
    TempDir m_tmp;
};

TEST_P(LoadRomajiTableTest, ChangesOnlyKnownKana)
{
    const LoadCase& c = GetParam();
    std::string bytes = c.content;
    if (c.cp932) {
        const ChildResult converted = RunChild({"/usr/bin/iconv", "-f", "UTF-8", "-t", "CP932"}, {}, c.content);
        ASSERT_EQ(converted.exitCode, 0) << converted.err;
        // Makes sure the case really tests the other encoding: bytes that also happened to be
        // valid UTF-8 could be read as such.
        ASSERT_FALSE(IsValidUtf8(converted.out));
        bytes = converted.out;
    }
    const std::string path = m_tmp.write("roma.txt", bytes);
    ASSERT_TRUE(LoadRomajiTable(BuiltinTableFile()));
    // Not fatal, so the conversion is checked after a refused load too: in the "neither encoding"
    // case し must still give "si".
    EXPECT_EQ(LoadRomajiTable(path), c.loads);
    EXPECT_EQ(KanaToRomaji(c.kana), c.romaji) << c.label;
}

// "かしかしゃ" shows that しゃ is an entry of its own: changing し to "shi" gives "cashicasya", not
// "cashicashya". Romaji is cut to four bytes, so "shaaa" loads as "shaa". Unknown kana and lines
// without a colon are skipped and do not make the load fail.
INSTANTIATE_TEST_SUITE_P(Cases, LoadRomajiTableTest, ::testing::Values(
    LoadCase{"CR LF", "か:ca\r\nし:shi\r\n", false, true, "かしかしゃ", "cashicasya"},
    LoadCase{"LF", "か:ca\nし:shi\n", false, true, "かしかしゃ", "cashicasya"},
    LoadCase{"code page 932", "し:shi\r\nつ:tsu\r\n", true, true, "しつしゃ", "shitsusya"},
    LoadCase{"long romaji", "しゃ:shaaa\r\n", false, true, "しゃ", "shaa"},
    LoadCase{"unknown kana", "ア:a\r\nきゃあ:x\r\n", false, true, "アきゃあ", "アkyaa"},
    LoadCase{"no colon", "しshi\r\n", false, true, "し", "si"},
    LoadCase{"empty romaji", "ん:\r\n", false, true, "あんい", "ai"},
    LoadCase{"no line end", "し:shi", false, true, "し", "shi"},
    LoadCase{"neither encoding", "し:\x80\xFF\xFD\r\n", false, false, "し", "si"}));

TEST(RomajiTableFile, MissingFileIsRefused)
{
    TempDir tmp;
    EXPECT_FALSE(LoadRomajiTable(tmp.file("missing.txt")));
    // A folder must be refused as well, although on Linux it can be opened for reading and fails
    // only when it is read.
    EXPECT_FALSE(LoadRomajiTable(tmp.path()));
}

TEST(RomajiTableFile, SavesTheBuiltinTableByteForByte)
{
    TempDir tmp;
    ASSERT_TRUE(LoadRomajiTable(BuiltinTableFile()));
    const std::string path = tmp.write("roma.txt", "old content that is longer than nothing");
    ASSERT_TRUE(SaveRomajiTable(path));
    EXPECT_EQ(ReadFileForTest(path), ReadFileForTest(BuiltinTableFile()));
    EXPECT_FALSE(SaveRomajiTable(tmp.file("no/such/folder/roma.txt")));
}

TEST(RomajiTableFile, SavedChangesLoadBack)
{
    TempDir tmp;
    ASSERT_TRUE(LoadRomajiTable(tmp.write("in.txt", "し:shi\r\n")));
    const std::string saved = tmp.file("out.txt");
    ASSERT_TRUE(SaveRomajiTable(saved));
    ASSERT_TRUE(LoadRomajiTable(BuiltinTableFile()));
    // Proves that the change is gone, so the "shi" below can come from the saved file alone.
    EXPECT_EQ(KanaToRomaji("し"), "si");
    ASSERT_TRUE(LoadRomajiTable(saved));
    EXPECT_EQ(KanaToRomaji("し"), "shi");
    ASSERT_TRUE(LoadRomajiTable(BuiltinTableFile()));
}

// ---- CImeLanguage ----------------------------------------------------------------

class ImeLanguageTest : public ::testing::Test {
protected:
    std::string Reading(const std::string& name)
    {
        std::string reading;
        EXPECT_TRUE(m_ime.GetReading(name, reading)) << name;
        return reading;
    }
    // Created anew and unopened for each test, which is why the tests call Open themselves before
    // asking for readings.
    CImeLanguage m_ime;
};

TEST_F(ImeLanguageTest, KanjiAndKatakanaReadInHiragana)
{
    ASSERT_TRUE(m_ime.Open());
    // The reading of kanji depends on the installed dictionary, so only the kind of characters is
    // checked; katakana has one fixed reading, compared exactly below.
    for (const char* name : {"東京", "映画館", "コーヒー", "カタカナ", "ひらがな"}) {
        const std::string reading = Reading(name);
        EXPECT_TRUE(OnlyHiraganaAndLongMark(reading)) << name << " -> " << reading;
    }
    EXPECT_EQ(Reading("カタカナ"), "かたかな");
}

TEST_F(ImeLanguageTest, KeepsLatinLettersBlanksAndUnreadText)
{
    ASSERT_TRUE(m_ime.Open());
    const std::string latin = Reading("ABCあ");
    EXPECT_EQ(latin.substr(0, 3), "ABC") << latin;
    EXPECT_TRUE(OnlyHiraganaAndLongMark(latin.substr(3))) << latin;

    // Blanks between, before and after words stay where they were.
    const std::string words = Reading(" 東京  コーヒー ");
    ASSERT_GE(words.size(), 6u) << words;
    EXPECT_EQ(words.front(), ' ');
    EXPECT_EQ(words.back(), ' ');
    const std::size_t gap = words.find("  ");
    ASSERT_NE(gap, std::string::npos) << words;
    EXPECT_TRUE(OnlyHiraganaAndLongMark(words.substr(1, gap - 1))) << words;
    // Leaves out the two blanks of the gap and the one at the end. If 東京 reads as とうきょう (15
    // bytes), the gap is at 16 and the text has 31 bytes, which leaves 31 - 16 - 3 = 12, the four
    // characters of こーひー.
    EXPECT_EQ(words.substr(gap + 2, words.size() - gap - 3), "こーひー");

    // ヴ stays katakana, the form in which the romaji table knows it.
    EXPECT_EQ(Reading("ヴァイオリン"), "ヴぁいおりん");
    EXPECT_EQ(Reading("2024_clip-01"), "2024_clip-01");
    EXPECT_EQ(Reading(""), "");
}

TEST_F(ImeLanguageTest, CutsLongReadingsAtACharacter)
{
    ASSERT_TRUE(m_ime.Open());
    std::string name;
    for (int i = 0; i < 200; ++i)
        name += "東京タワー";
    const std::string reading = Reading(name);
    EXPECT_LE(reading.size(), CImeLanguage::kMaxReadingBytes);
    // The characters of this reading take three bytes each, so cutting at a character gives up two
    // bytes at most. The name is long enough for its reading to pass the limit.
    EXPECT_GE(reading.size(), CImeLanguage::kMaxReadingBytes - 2);
    EXPECT_TRUE(OnlyHiraganaAndLongMark(reading));
}

TEST_F(ImeLanguageTest, MissingDictionaryGivesEmptyReadings)
{
    TempDir tmp;
    const std::string rc = tmp.write("mecabrc", "dicdir = " + tmp.file("no-dictionary") + "\n");
    const char* old = std::getenv("MECABRC");
    // Copied before setenv, which may invalidate the pointer from getenv.
    const std::optional<std::string> saved = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
    ::setenv("MECABRC", rc.c_str(), 1);
    bool opened = true;
    std::vector<std::string> warnings;
    {
        LogCapture log;
        // Results are only stored here and checked after MECABRC is restored, so no failed
        // assertion can leave the broken setting to later tests.
        opened = m_ime.Open();
        warnings = log.Texts(LOG_WARNING);
    }
    if (saved)
        ::setenv("MECABRC", saved->c_str(), 1);
    else
        ::unsetenv("MECABRC");

    EXPECT_FALSE(opened);
    EXPECT_FALSE(m_ime.IsOpen());
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].rfind("かな読みの辞書を開けませんでした。", 0), 0u) << warnings[0];
    // Filled beforehand to show that a failed call empties the text instead of leaving the old
    // reading.
    std::string reading = "old";
    EXPECT_FALSE(m_ime.GetReading("東京", reading));
    EXPECT_EQ(reading, "");
    EXPECT_EQ(KanaToRomaji(reading), "");
}

}  // namespace
