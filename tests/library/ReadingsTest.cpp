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

namespace {

std::string BuiltinTableFile() { return SourceFolder() + "tests/library/golden/roma.txt"; }

// Every character is hiragana (U+3041 to U+3096) or "ー", and there is one.
bool OnlyHiraganaAndLongMark(const std::string& text)
{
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
        ASSERT_FALSE(IsValidUtf8(converted.out));
        bytes = converted.out;
    }
    const std::string path = m_tmp.write("roma.txt", bytes);
    ASSERT_TRUE(LoadRomajiTable(BuiltinTableFile()));
    EXPECT_EQ(LoadRomajiTable(path), c.loads);
    EXPECT_EQ(KanaToRomaji(c.kana), c.romaji) << c.label;
}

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
    CImeLanguage m_ime;
};

TEST_F(ImeLanguageTest, KanjiAndKatakanaReadInHiragana)
{
    ASSERT_TRUE(m_ime.Open());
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
    EXPECT_EQ(words.substr(gap + 2, words.size() - gap - 3), "こーひー");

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
    EXPECT_GE(reading.size(), CImeLanguage::kMaxReadingBytes - 2);
    EXPECT_TRUE(OnlyHiraganaAndLongMark(reading));
}

TEST_F(ImeLanguageTest, MissingDictionaryGivesEmptyReadings)
{
    TempDir tmp;
    const std::string rc = tmp.write("mecabrc", "dicdir = " + tmp.file("no-dictionary") + "\n");
    const char* old = std::getenv("MECABRC");
    const std::optional<std::string> saved = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
    ::setenv("MECABRC", rc.c_str(), 1);
    bool opened = true;
    std::vector<std::string> warnings;
    {
        LogCapture log;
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
    std::string reading = "old";
    EXPECT_FALSE(m_ime.GetReading("東京", reading));
    EXPECT_EQ(reading, "");
    EXPECT_EQ(KanaToRomaji(reading), "");
}

}  // namespace
