/*
 * Checks the conversions between UTF-8, UTF-16 and code page 932, and the quoting of text for SQL,
 * LIKE patterns and URLs. Tables of cases fix the results for malformed input, where reading past
 * the end is the main danger. Other tests compare with an independent judge: iconv for the legacy
 * code page, Python for URL encoding, and a real SQLite database for find terms. The two programs
 * must therefore be installed under /usr/bin.
 */
#include "shared/TextConvert.h"

#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// The bytes in an allocation of exactly their size, so that AddressSanitizer
// catches any read past the end.
class ExactBytes {
public:
    // Empty input still allocates one byte, but the view keeps length 0.
    explicit ExactBytes(std::string_view bytes)
        : m_size(bytes.size()), m_data(new char[bytes.size() ? bytes.size() : 1])
    {
        std::copy(bytes.begin(), bytes.end(), m_data.get());
    }
    // Points into this object's buffer, so the object must outlive the view.
    std::string_view view() const { return {m_data.get(), m_size}; }

private:
    std::size_t m_size;
    std::unique_ptr<char[]> m_data;
};

struct DecodeCase {
    // Becomes part of the test's name, so it must be unique in its table and hold only letters,
    // digits and underscores.
    const char* label;
    std::string utf8;
    std::u16string wide;
    bool valid;
};

class Utf8Decoding : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Utf8Decoding, ReplacesMalformedSequencesWithoutReadingPastTheEnd)
{
    const auto& c = GetParam();
    const ExactBytes bytes(c.utf8);
    EXPECT_EQ(Utf8ToWide(bytes.view()), c.wide);
    EXPECT_EQ(IsValidUtf8(bytes.view()), c.valid);
    // Holds for malformed input too, because each bad part has become U+FFFD, which encodes as
    // valid UTF-8.
    EXPECT_TRUE(IsValidUtf8(WideToUtf8(Utf8ToWide(bytes.view()))));
}

// A sequence cut short gives one replacement for all its bytes: E3 81 becomes a single U+FFFD.
// Bytes that can never form a character give one each, so the overlong C0 AF gives two and the
// encoded surrogate ED A0 80 three. A character beyond U+FFFF becomes a pair: U+1F600 less 0x10000
// is 0xF600, which splits into D83D and DE00. Literals are broken before "a" and "b" because those
// letters would extend the hex escape.
INSTANTIATE_TEST_SUITE_P(Cases, Utf8Decoding, ::testing::Values(
    DecodeCase{"ascii", "Movie", u"Movie", true},
    DecodeCase{"two_bytes", "\xC3\xA9", u"\u00E9", true},
    DecodeCase{"japanese", "動画", u"動画", true},
    DecodeCase{"emoji", "\xF0\x9F\x98\x80", u"\xD83D\xDE00", true},
    DecodeCase{"highest", "\xF4\x8F\xBF\xBF", u"\xDBFF\xDFFF", true},
    DecodeCase{"cut_three", "a\xE3\x81", u"a\uFFFD", false},
    DecodeCase{"cut_four", "a\xF0\x9F\x98", u"a\uFFFD", false},
    DecodeCase{"cut_then_ascii", "\xE3\x81" "a", u"\uFFFD" "a", false},
    DecodeCase{"lone_lead", "\xC3", u"\uFFFD", false},
    DecodeCase{"stray_continuation", "\x80" "b", u"\uFFFD" "b", false},
    DecodeCase{"overlong_slash", "\xC0\xAF", u"\uFFFD\uFFFD", false},
    DecodeCase{"overlong_three", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD", false},
    DecodeCase{"encoded_surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD", false},
    DecodeCase{"beyond_unicode", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD", false},
    DecodeCase{"invalid_byte", "\xFF", u"\uFFFD", false},
    DecodeCase{"empty", "", u"", true}),
    [](const auto& info) { return std::string(info.param.label); });

struct EncodeCase {
    const char* label;
    std::u16string wide;
    std::string utf8;
};

class Utf16Encoding : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(Utf16Encoding, EncodesPairsWholeAndLoneSurrogatesAsReplacement)
{
    const auto& c = GetParam();
    EXPECT_EQ(WideToUtf8(c.wide), c.utf8);
}

// A surrogate without its partner becomes EF BF BD, and a pair in the wrong order counts as two
// lone ones. The NUL case passes its length, since building the string from a bare pointer would
// stop after "a".
INSTANTIATE_TEST_SUITE_P(Cases, Utf16Encoding, ::testing::Values(
    EncodeCase{"ascii", u"abc", "abc"},
    EncodeCase{"japanese", u"表ソ", "表ソ"},
    EncodeCase{"emoji_pair", u"\xD83D\xDE00", "\xF0\x9F\x98\x80"},
    EncodeCase{"lone_high_at_end", u"a\xD83D", "a\xEF\xBF\xBD"},
    EncodeCase{"lone_low", std::u16string(u"\xDE00") + u"b", "\xEF\xBF\xBD" "b"},
    EncodeCase{"reversed_pair", std::u16string(u"\xDE00") + u"\xD83D", "\xEF\xBF\xBD\xEF\xBF\xBD"},
    EncodeCase{"nul_kept", std::u16string(u"a\0b", 3), std::string("a\0b", 3)}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(Codec, EmojiAndJapaneseRoundTrip)
{
    const std::string text = "動画 \xF0\x9F\x8E\xAC clip \xF0\x9F\x98\x80.mp4";
    // The units add up as 2 + 1 + 2 + 1 + 4 + 1 + 2 + 4 = 17.
    const std::u16string wide = Utf8ToWide(text);
    EXPECT_EQ(wide.size(), 17u);  // two characters outside the BMP take two units each
    EXPECT_EQ(WideToUtf8(wide), text);
}

TEST(Codec, NextUtf8CharStepsOverEachCharacter)
{
    // Characters of one, two, three and four bytes, then a lead byte with nothing after it. The
    // position must move on even for that last byte, or the loop below would never end.
    const ExactBytes bytes("a\xC3\xA9\xE3\x81\x82\xF0\x9F\x98\x80\xE3");
    std::vector<char32_t> chars;
    for (std::size_t pos = 0; pos < bytes.view().size();)
        chars.push_back(NextUtf8Char(bytes.view(), pos));
    EXPECT_EQ(chars, (std::vector<char32_t>{U'a', U'\u00E9', U'\u3042', U'\U0001F600', U'\uFFFD'}));
}

TEST(Codec, LegacyTextMatchesIconvOfCodePage932)
{
    // ソ and 表 end in 0x5C; the wave dash and circled digit are code page
    // 932's own mappings; 0xB1 is a half-width katakana.
    const std::string cp932 = "abc \x83\x5C\x95\x5C \x82\xA0 \x81\x60 \x87\x40 \xB1\r\n";
    const ChildResult iconv = RunChild({"/usr/bin/iconv", "-f", "CP932", "-t", "UTF-8"}, {}, cp932);
    // Checked first, so a failure of iconv itself shows its own message and not a puzzling
    // mismatch.
    ASSERT_EQ(iconv.exitCode, 0) << iconv.err;
    EXPECT_EQ(DecodeLegacyText(cp932), iconv.out);
    // States the result a second time without iconv. EF BD 9E is U+FF5E, the full-width tilde,
    // which code page 932 uses for 81 60.
    EXPECT_EQ(DecodeLegacyText(cp932), "abc ソ表 あ \xEF\xBD\x9E ① ｱ\r\n");
}

TEST(Codec, LegacyTextKeepsUtf8AndReplacesUndecodableBytes)
{
    // Text that is already valid UTF-8 is passed through and not decoded as code page 932; a
    // leading byte order mark is removed.
    EXPECT_EQ(DecodeLegacyText("動画.mp4"), "動画.mp4");
    EXPECT_EQ(DecodeLegacyText("\xEF\xBB\xBF[option]"), "[option]");
    EXPECT_EQ(DecodeLegacyText(ExactBytes("a\x82").view()), "a\xEF\xBF\xBD");
    // 82 A0 is a whole character. The A0 after it is no character on its own, and the last 82
    // lacks its second byte, so each gives one replacement.
    EXPECT_EQ(DecodeLegacyText(ExactBytes("\x82\xA0\xA0\x82").view()), "あ\xEF\xBF\xBD\xEF\xBF\xBD");
}

struct CutCase {
    std::string text;
    // A limit in bytes, not in characters.
    std::size_t max;
    std::string cut;
};

TEST(Codec, CutNeverSplitsACharacter)
{
    // "あ" takes three bytes, so "aあ" fits into 4, and limits 3 and 2 both fall back to "a". Stray
    // continuation bytes have no lead byte to fall back to and are cut one by one. In C3 A9 A9 the
    // first two bytes are already complete, so the continuation byte after the cut must not make
    // it back up.
    const CutCase cases[] = {
        {"aあ", 4, "aあ"}, {"aあ", 3, "a"}, {"aあ", 2, "a"}, {"aあ", 1, "a"}, {"aあ", 0, ""},
        {"\xF0\x9F\x98\x80z", 3, ""}, {"\xF0\x9F\x98\x80z", 4, "\xF0\x9F\x98\x80"},
        {"ab", 10, "ab"}, {"a\x80\x80\x80\x80" "b", 3, "a\x80\x80"}, {"\xC3\xA9\xA9", 2, "\xC3\xA9"},
        {"\xE3\x81\x82\xE3\x81\x84", 4, "\xE3\x81\x82"},
    };
    for (const auto& c : cases) {
        const ExactBytes bytes(c.text);
        EXPECT_EQ(CutUtf8(bytes.view(), c.max), c.cut) << c.text << " at " << c.max;
    }
}

TEST(Codec, DisplayWidthCountsWideCharactersTwice)
{
    // Half-width katakana count one column each although they take three bytes. "a動画b" is 1 + 2 +
    // 2 + 1 = 6.
    const std::pair<std::string, std::size_t> cases[] = {
        {"", 0}, {"abc", 3}, {"あ", 2}, {"ｱｲ", 2}, {"\u00E9", 2}, {"\xF0\x9F\x98\x80", 2}, {"a動画b", 6},
    };
    for (const auto& [text, width] : cases)
        EXPECT_EQ(DisplayWidth(text), width) << text;
}

TEST(Codec, AsciiLowerLeavesOtherCharactersAlone)
{
    EXPECT_EQ(AsciiLower("MOVIE.MP4"), "movie.mp4");
    // Only A to Z change; the accented capital and the full-width Z stay.
    EXPECT_EQ(AsciiLower("\u00C4B動画Ｚ"), "\u00C4b動画Ｚ");
}

TEST(Codec, LocalTimeFormatsAndRefusesOverlongResults)
{
    const std::time_t when = 1700000000;
    // The expected text is made from the same local time, so the test holds in whatever time zone
    // it runs.
    std::tm local {};
    ASSERT_NE(::localtime_r(&when, &local), nullptr);
    char expected[64];
    std::strftime(expected, sizeof expected, "%Y/%m/%d %H:%M:%S", &local);
    EXPECT_EQ(FormatLocalTime("%Y/%m/%d %H:%M:%S", when), expected);
    // 127 bytes fit, 128 do not.
#define QZ_X16 "xxxxxxxxxxxxxxxx"
    // The format holds no % sequence, so the result is as long as the format: 7 * 16 + 15 = 127
    // here and 8 * 16 = 128 below. A result that is too long comes back empty, not shortened.
    EXPECT_EQ(FormatLocalTime(QZ_X16 QZ_X16 QZ_X16 QZ_X16 QZ_X16 QZ_X16 QZ_X16 "xxxxxxxxxxxxxxx", when).size(), 127u);
    EXPECT_EQ(FormatLocalTime(QZ_X16 QZ_X16 QZ_X16 QZ_X16 QZ_X16 QZ_X16 QZ_X16 QZ_X16, when), "");
#undef QZ_X16
}

TEST(Quoting, SqlQuotesAreDoubled)
{
    EXPECT_EQ(EscapeSqlQuotes("it's"), "it''s");
    EXPECT_EQ(EscapeSqlQuotes("''"), "''''");
    EXPECT_EQ(EscapeSqlQuotes(""), "");
    // A backslash has no special meaning inside an SQL string literal, so it is left alone.
    EXPECT_EQ(EscapeSqlQuotes("動画\\"), "動画\\");
}

TEST(Quoting, LikePatternEscapesLiteralsAndTurnsWildcards)
{
    // In "*_?%" the star becomes %, the underscore \_, the question mark _ and the percent sign
    // \%. A wildcard produced this way must not be escaped again afterwards. Quotes are doubled in
    // the same call, so the pattern can go straight into an SQL literal.
    const std::pair<std::string, std::string> cases[] = {
        {"100%", "100\\%"}, {"a_b", "a\\_b"}, {"movie*", "movie%"}, {"a?b", "a_b"},
        {"a\\b", "a\\\\b"}, {"it's", "it''s"}, {"ソ表", "ソ表"}, {"*_?%", "%\\__\\%"},
    };
    for (const auto& [term, pattern] : cases)
        EXPECT_EQ(EscapeLikePattern(term), pattern) << term;
}

struct SqliteCloser {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct StmtFinalizer {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};

// Runs escaped terms through real LIKE queries on a small table. Find gives SQLite's answer and
// RowsContaining the expected one, worked out by plain string search.
class LikeOnSqlite : public ::testing::Test {
protected:
    void SetUp() override
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(m_dir.file("like.qz").c_str(), &db), SQLITE_OK);
        m_db.reset(db);
        ASSERT_EQ(sqlite3_exec(m_db.get(), "CREATE TABLE movie (name TEXT)", nullptr, nullptr, nullptr), SQLITE_OK);
        for (const auto& row : kRows) {
            // Rows such as "it's" and "'quoted'" would break this statement without the doubling,
            // so filling the table tests EscapeSqlQuotes as well.
            const std::string sql = "INSERT INTO movie VALUES ('" + EscapeSqlQuotes(row) + "')";
            ASSERT_EQ(sqlite3_exec(m_db.get(), sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
        }
    }

    // The rows whose name matches the find term, built the way the search does.
    std::vector<std::string> Find(const std::string& term)
    {
        // SQLite's LIKE has no escape character by default; without the ESCAPE clause, \% would
        // mean a backslash followed by a wildcard.
        const std::string sql = "SELECT name FROM movie WHERE name LIKE '%" + EscapeLikePattern(term)
                              + "%' ESCAPE '\\' ORDER BY name";
        sqlite3_stmt* raw = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(m_db.get(), sql.c_str(), -1, &raw, nullptr), SQLITE_OK) << sql;
        // Finalizes the statement on return, since sqlite3_close refuses a connection with open
        // statements. If the prepare failed, the pointer is null and the loop is skipped, giving
        // no rows.
        std::unique_ptr<sqlite3_stmt, StmtFinalizer> stmt(raw);
        std::vector<std::string> rows;
        // SQLite's text pointer is valid only until the next step, so each value is copied into a
        // string at once.
        while (stmt && sqlite3_step(stmt.get()) == SQLITE_ROW)
            rows.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), 0)));
        return rows;
    }

    std::vector<std::string> RowsContaining(const std::string& literal) const
    {
        std::vector<std::string> rows;
        for (const auto& row : kRows) {
            if (row.find(literal) != std::string::npos)
                rows.push_back(row);
        }
        // Byte order, the same as SQLite's default collation in the ORDER BY of Find, so the two
        // lists can be compared directly.
        std::sort(rows.begin(), rows.end());
        return rows;
    }

    // Near twins such as "a_b", "axb" and "a%b" make a missing escape match too many rows. LIKE
    // ignores ASCII case but RowsContaining does not, so rows and literal terms should stay in one
    // case.
    const std::vector<std::string> kRows = {
        "100% real", "100 real", "a_b", "axb", "a\\b", "a%b", "it's", "its", "'quoted'",
        "動画ファイル", "動画_ファイル", "ソ表", "plain",
    };

private:
    // Declared before the connection and so destroyed after it, which closes the database while
    // its folder object still exists.
    TempDir m_dir;
    std::unique_ptr<sqlite3, SqliteCloser> m_db;
};

TEST_F(LikeOnSqlite, EachTermMatchesExactlyTheRowsHoldingItLiterally)
{
    for (const std::string term : {"%", "_", "\\", "'", "it's", "a_b", "a%b", "a\\b", "100%", "動画",
                                   "画_フ", "ソ", "表", "'quoted'", "plain"}) {
        EXPECT_EQ(Find(term), RowsContaining(term)) << term;
    }
}

TEST_F(LikeOnSqlite, StarAndQuestionMarkAreWildcards)
{
    EXPECT_EQ(Find("a?b"), (std::vector<std::string>{"a%b", "a\\b", "a_b", "axb"}));
    // The star also matches a single space, and a space sorts before the percent sign.
    EXPECT_EQ(Find("100*real"), (std::vector<std::string>{"100 real", "100% real"}));
    // The star may stand for nothing at all, as in the second row.
    EXPECT_EQ(Find("動画*ファイル"), (std::vector<std::string>{"動画_ファイル", "動画ファイル"}));
    // The question mark takes exactly one character, so "it's", with two between i and s, does not
    // match.
    EXPECT_EQ(Find("i?s"), (std::vector<std::string>{"its"}));
}

TEST(Quoting, UrlEncodeAgreesWithPythonForEveryByte)
{
    // Includes NUL and bytes that are not valid UTF-8, since the encoder works on bytes and not on
    // characters.
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    all += "動画 &~";
    // The same safe set: python never encodes "~", which is encoded here.
    const ChildResult python = RunChild(
        {"/usr/bin/python3", "-c",
         "import sys, urllib.parse\n"
         "data = sys.stdin.buffer.read()\n"
         "sys.stdout.write(urllib.parse.quote_from_bytes(data, safe=\"'()*\").replace('~', '%7E'))\n"},
        {}, all);
    ASSERT_EQ(python.exitCode, 0) << python.err;
    EXPECT_EQ(UrlEncode(all), python.out);
}

TEST(Quoting, UrlEncodeKeepsOnlyTheSafeSet)
{
    EXPECT_EQ(UrlEncode(" "), "%20");
    EXPECT_EQ(UrlEncode("&"), "%26");
    EXPECT_EQ(UrlEncode("~"), "%7E");
    // Each of the three UTF-8 bytes is encoded on its own, with capital hex digits.
    EXPECT_EQ(UrlEncode("あ"), "%E3%81%82");
    EXPECT_EQ(UrlEncode("Az09'()*-._"), "Az09'()*-._");
}

} // namespace
