// Pattern matching in the "/pattern/flags" notation: a table of cases whose
// answers perl gives for the same pattern and text, repeated matching through
// one context, and the patterns that must fail rather than hang.
#include "library/search/RegexMatch.h"

#include "tests/support/ChildProcess.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
    const char* pattern;   // the program's notation
    const char* subject;
};

const Case kCases[] = {
    // The two patterns the bookmark player uses.
    {"/\\[\\((.*?)\\).*?\\]$/ks", "clip[(000300)12-00-00]"},
    {"/\\[\\((.*?)\\).*?\\]$/ks", "clip[(12)a][(34)b]"},
    {"/\\[\\((.*?)\\).*?\\]$/ks", "clip(000300)"},
    {"/\\[\\((.*?)\\).*?\\]$/ks", "映像[(４５)\n続き]"},
    {"/([0-9\\.]*)fps/ks", "H.264 640x480 29.97fps 1200kbps"},
    {"/([0-9\\.]*)fps/ks", "MPEG-4 .fps"},
    {"/([0-9\\.]*)fps/ks", "MPEG-4 fps"},
    {"/([0-9\\.]*)fps/ks", "MPEG-4 25 f p s"},
    // Characters with k, bytes without it.
    {"/(ク.)/k", "テクスト"},
    {"/^(.)/k", "日本"},
    {"/^(.)/", "abc"},
    // Lines and dots.
    {"/^b(.)$/m", "ab\nbc\n"},
    {"/^b(.)$/", "ab\nbc"},
    {"/a(.)b/s", "a\nb"},
    {"/a(.)b/", "a\nb"},
    {"/(ABC)/i", "xabcx"},
    {"/( a b )/x", "zab"},
    {"m/(b+)/", "abbbc"},
    // No group, and a group that takes no part.
    {"/abc/", "xabcx"},
    {"/(x)|y/", "y"},
    {"/(q)/", "abc"},
    // A slash inside the pattern: the last one ends it.
    {"/a\\/(b)/", "a/b"},
};

struct Answer {
    bool matched = false;
    std::string group;
};

// What perl answers: the flag k becomes perl's character semantics on UTF-8
// text; without it perl matches bytes, as the program does.
Answer AskPerl(const Case& c)
{
    std::string notation = c.pattern;
    if (notation.front() == 'm')
        notation.erase(0, 1);
    const std::size_t close = notation.rfind('/');
    const std::string body = notation.substr(1, close - 1);
    std::string flags;
    bool characters = false;
    for (const char f : notation.substr(close + 1)) {
        if (f == 'k')
            characters = true;
        else
            flags += f;
    }
    const std::string program = std::string(characters ? "use Encode; my $p = decode_utf8($ENV{P});" : "my $p = $ENV{P};")
                                + "my $f = $ENV{F}; my $re = length $f ? qr/(?$f)$p/ : qr/$p/;"
                                  "if ($_ =~ $re) { print '1:', $1 // '' } else { print '0:' }";
    std::vector<std::string> argv = {"/usr/bin/perl"};
    if (characters)
        argv.push_back("-CS");
    argv.insert(argv.end(), {"-0777", "-ne", program});
    const ChildResult result = RunChild(argv, {{"P", body}, {"F", flags}}, c.subject);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    Answer answer;
    answer.matched = result.out.rfind("1:", 0) == 0;
    answer.group = result.out.size() >= 2 ? result.out.substr(2) : "";
    return answer;
}

TEST(RegexMatch, AnswersAsPerlDoes)
{
    for (const Case& c : kCases) {
        const Answer perl = AskPerl(c);
        RegexContext context(c.subject);
        std::string result = "untouched";
        const bool matched = RegexMatch(context, c.pattern, result);
        EXPECT_EQ(matched, perl.matched) << c.pattern << " on " << c.subject;
        EXPECT_EQ(result, perl.matched ? perl.group : "untouched") << c.pattern << " on " << c.subject;
        EXPECT_EQ(context.Message(), "") << c.pattern;
    }
}

TEST(RegexMatch, GivesTheGroupsTheBookmarkPlayerReads)
{
    RegexContext name("clip[(000300)12-00-00]");
    std::string frame;
    ASSERT_TRUE(RegexMatch(name, "/\\[\\((.*?)\\).*?\\]$/ks", frame));
    EXPECT_EQ(frame, "000300");
    RegexContext video("H.264 640x480 29.97fps");
    std::string rate;
    ASSERT_TRUE(RegexMatch(video, "/([0-9\\.]*)fps/ks", rate));
    EXPECT_EQ(rate, "29.97");
}

TEST(RegexMatch, GoesOnWhereTheLastMatchEnded)
{
    RegexContext context("a1b22c333");
    std::string result;
    std::vector<std::string> found;
    while (RegexMatch(context, "/(\\d+)/", result))
        found.push_back(result);
    EXPECT_EQ(found, (std::vector<std::string>{"1", "22", "333"}));
    EXPECT_EQ(context.Position(), 9u);

    // Empty matches move on too: perl's //g finds three in "ab".
    context.SetSubject("ab");
    int count = 0;
    while (RegexMatch(context, "/(x*)/", result) && count < 10)
        ++count;
    EXPECT_EQ(count, 3);

    // Another pattern on the same context is compiled anew.
    context.SetSubject("key=value");
    ASSERT_TRUE(RegexMatch(context, "/^(\\w+)=/", result));
    EXPECT_EQ(result, "key");
    ASSERT_TRUE(RegexMatch(context, "/(\\w+)$/", result));
    EXPECT_EQ(result, "value");

    context.Reset();
    EXPECT_FALSE(RegexMatch(context, "/(.)/", result));
    EXPECT_EQ(result, "value");
}

TEST(RegexMatch, RefusesPatternsItCannotUse)
{
    const struct {
        const char* pattern;
        bool hasMessage;
    } bad[] = {
        {"", false},          // no pattern
        {"abc", true},        // no slashes
        {"/abc", true},       // one slash only
        {"x/abc/", true},     // another leading letter
        {"/a(/", true},       // does not compile
        {"/a/q", true},       // unknown flag
    };
    for (const auto& b : bad) {
        RegexContext context("abc a(");
        std::string result = "kept";
        EXPECT_FALSE(RegexMatch(context, b.pattern, result)) << b.pattern;
        EXPECT_EQ(result, "kept") << b.pattern;
        EXPECT_EQ(!context.Message().empty(), b.hasMessage) << b.pattern;
    }
}

TEST(RegexMatch, StopsAPatternThatBacktracksWithoutEnd)
{
    RegexContext context(std::string(40, 'a') + "!");
    std::string result;
    EXPECT_FALSE(RegexMatch(context, "/^(a|aa)+$/", result));
    EXPECT_NE(context.Message(), "");
    // Deep recursion is limited as well.
    RegexContext deep(std::string(100000, '('));
    EXPECT_FALSE(RegexMatch(deep, "/^(\\((?1)*\\))$/", result));
}

// What python3's json.loads makes of the text as a JSON string, with a lone
// surrogate as U+FFFD (UTF-8 has no form for it).
std::string AskJson(const std::string& text)
{
    const ChildResult result = RunChild(
        {"/usr/bin/python3", "-c",
         "import json, sys\n"
         "s = json.loads('\"' + sys.stdin.read() + '\"')\n"
         "s = s.encode('utf-16-le', 'surrogatepass').decode('utf-16-le', 'replace')\n"
         "sys.stdout.buffer.write(s.encode('utf-8'))\n"},
        {}, text);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return result.out;
}

TEST(UnescapeUnicodeEscapes, DecodesAsJsonDoesInOneScan)
{
    const char* const cases[] = {
        "\\u30c6\\u30b9\\u30c8",       // テスト
        "caf\\u00e9 et caf\\u00e9",     // é twice
        "a\\u002fb",                  // a slash, nothing more
        "price \\u0024 1",            // a dollar sign
        "menu2010",                   // no backslash: no escape
        "\\ud83d\\ude00 smile",       // one character from a pair
        "lone \\ud83d end",           // a lone high surrogate
        "lone \\ude00 end",           // a lone low surrogate
        "\\ud83d\\u0041",             // a high surrogate before no low one
        "\\u005cu0041",               // the backslash it makes is no new escape
    };
    for (const char* text : cases)
        EXPECT_EQ(UnescapeUnicodeEscapes(text), AskJson(text)) << text;
}

TEST(UnescapeUnicodeEscapes, LeavesUpperCaseDigitsCutEscapesAndOtherEscapes)
{
    // Only the escapes of code units are decoded; the rest is the caller's.
    EXPECT_EQ(UnescapeUnicodeEscapes("\\\\u0041 \\/ \\\"q\\\""), "\\\\u0041 \\/ \\\"q\\\"");
    EXPECT_EQ(UnescapeUnicodeEscapes("\\u00E9"), "\\u00E9");
    EXPECT_EQ(UnescapeUnicodeEscapes("x\\u00e"), "x\\u00e");
    EXPECT_EQ(UnescapeUnicodeEscapes("\\u00e9\\u00E9"), "\xC3\xA9\\u00E9");
    EXPECT_EQ(UnescapeUnicodeEscapes(""), "");
}

}  // namespace
