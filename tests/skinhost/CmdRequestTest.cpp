/*
 * Checks the text conversions used between skin pages and the program: taking a command request
 * apart, undoing its escapes, and writing results, style pairs and JSON literals. Request parsing
 * and unescaping run from tables in which each row is a test of its own; the other conversions are
 * checked directly.
 */
#include "skinhost/bridge/CmdRequest.h"
#include "skinhost/bridge/JsonText.h"
#include "skinhost/bridge/ResultNotation.h"
#include "skinhost/html/StyleText.h"

#include <gtest/gtest.h>

namespace {

struct ParseCase {
    std::string request;
    std::string name;
    CmdParams params;
};

class ParseCmdRequestCases : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseCmdRequestCases, SplitsNameAndKeepsFirstValueOfEachKey)
{
    const ParseCase& c = GetParam();
    const CmdRequest r = ParseCmdRequest(c.request);
    EXPECT_EQ(r.name, c.name);
    EXPECT_EQ(r.params, c.params);
}

// Without a "?" the whole text is a value under the empty key and the name stays empty. Keys are
// trimmed and lower-cased while values keep their blanks, and only the first "=" splits. Escapes
// are undone after the split, so "x%26y%3Dz" stays one value, "x&y=z".
INSTANTIATE_TEST_SUITE_P(Requests, ParseCmdRequestCases, ::testing::Values(
    ParseCase{"getFocusThum", "", {{"", "getFocusThum"}}},
    ParseCase{"getFocusThum?", "getFocusThum", {}},
    ParseCase{"", "", {}},
    ParseCase{"x?Mv=1", "x", {{"mv", "1"}}},
    ParseCase{"x? mv =1", "x", {{"mv", "1"}}},
    ParseCase{"x?mv= 1", "x", {{"mv", " 1"}}},
    ParseCase{"x?\tMV\r\n=2&mv=3", "x", {{"mv", "2"}}},
    ParseCase{"x?tag=a&tag=b", "x", {{"tag", "a"}}},
    ParseCase{"x?where=a=b", "x", {{"where", "a=b"}}},
    ParseCase{"x?v=x%26y%3Dz", "x", {{"v", "x&y=z"}}},
    ParseCase{"x?v=50%25&w=a+b", "x", {{"v", "50%25"}, {"w", "a+b"}}},
    ParseCase{"x?&&a=1&&b=2&", "x", {{"a", "1"}, {"b", "2"}}},
    ParseCase{"x?lone&a=1", "x", {{"", "lone"}, {"a", "1"}}},
    ParseCase{"x?タグ=値", "x", {{"タグ", "値"}}},
    ParseCase{"Name Has Blank?a=1?2", "Name Has Blank", {{"a", "1?2"}}}));

struct UnescapeCase {
    std::string in, out;
};

class UnescapeCmdValueCases : public ::testing::TestWithParam<UnescapeCase> {};

TEST_P(UnescapeCmdValueCases, DecodesOnlyTheListedEscapes)
{
    EXPECT_EQ(UnescapeCmdValue(GetParam().in), GetParam().out);
}

// "%D7" becomes the UTF-8 text of U+00D7, not a raw byte. Escapes that are not listed, such as
// "%25" and "%2B", stay as written, and so does "+".
INSTANTIATE_TEST_SUITE_P(Values, UnescapeCmdValueCases, ::testing::Values(
    UnescapeCase{"%23%26%3D%3d%20%5B%5b%5D%5d%7B%7b%7D%7d", "#&== [[]]{{}}"},
    UnescapeCase{"%D7 %d7", "× ×"},
    UnescapeCase{"50%25", "50%25"},
    UnescapeCase{"a+b%2B%41%", "a+b%2B%41%"},
    UnescapeCase{"%2%323", "%2%323"},
    UnescapeCase{"日本%20語", "日本 語"}));

TEST(ResultNotation, WritesRecordsAndListsWithoutTrailingCommas)
{
    EXPECT_EQ(MakeResultList({}), "[]");
    EXPECT_EQ(MakeResultList({MakeResultRecord({{"id", "1"}})}), "[{'id':'1'}]");
    // List items go in as they are, so text has to be quoted first; a record quotes its values
    // itself.
    EXPECT_EQ(MakeResultList({"1", QuoteResultText("a")}), "[1,'a']");
    EXPECT_EQ(MakeResultRecord({}), "{}");
    // A quote, a double quote, a backslash, CR LF, a lone LF and a lone CR: nothing
    // can end the literal early.
    EXPECT_EQ(MakeResultRecord({{"t", "a'b\"c\\d\r\ne\nf\rg"}, {"n", "12"}}),
              "{'t':'a\\'b\\\"c\\\\d\\ne\\nf\\rg','n':'12'}");
    EXPECT_EQ(QuoteResultText("\\'"), "'\\\\\\''");
}

TEST(StyleText, SplitsTrimsAndNamesProperties)
{
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    // One leading hyphen is dropped from a name, and empty entries are skipped.
    EXPECT_EQ(ParseStyleText("  -ms-filter : x ;;height:100%"), (Pairs{{"ms-filter", "x"}, {"height", "100%"}}));
    EXPECT_EQ(ParseStyleText(":x;FONT-SIZE:12px;background--color: red ;novalue"),
              (Pairs{{"font-size", "12px"}, {"background-color", "red"}}));
    EXPECT_EQ(ParseStyleText("display:none"), (Pairs{{"display", "none"}}));
}

TEST(JsonText, QuotesEveryTextAsAValidLiteral)
{
    EXPECT_EQ(JsonQuote("a\"b\\c\r\n\t\x01"), "\"a\\\"b\\\\c\\r\\n\\t\\u0001\"");
    // U+2028 and U+2029 may stand raw in JSON, but older JavaScript engines take them as line ends
    // inside a string literal.
    EXPECT_EQ(JsonQuote("x\xE2\x80\xA8y\xE2\x80\xA9z"), "\"x\\u2028y\\u2029z\"");
    EXPECT_EQ(JsonQuote("日本"), "\"日本\"");
}

}  // namespace
