/*
 * Runs tables of strings through the script and HTML escapers and through the conversion between
 * paths and file URLs. An EscapeCase feeds one input to both escapers, so a row shows where they
 * differ; a UrlCase is read in both directions, so encoding must lose nothing. The last test gives
 * FileUrlToPath looser spellings and URLs that it refuses with an empty string.
 */
#include "library/search/FileUrl.h"
#include "library/search/ScriptEscape.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct EscapeCase {
    std::string in;
    std::string js;
    std::string html;
};

class Escapes : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(Escapes, EscapeForScriptLiteralsAndHtml)
{
    EXPECT_EQ(EscapeJsString(GetParam().in), GetParam().js);
    EXPECT_EQ(EscapeHtml(GetParam().in), GetParam().html);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Escapes,
    ::testing::Values(
        EscapeCase{"Tom's list", "Tom\\'s list", "Tom's&nbsp;list"},
        EscapeCase{"\\'", "\\\\\\'", "\\'"},
        EscapeCase{"say \"hi\"", "say \\\"hi\\\"", "say&nbsp;&quot;hi&quot;"},
        // CR LF and a lone LF read back as a line break; a lone CR keeps its
        // place as "\r" instead of ending the literal.
        EscapeCase{"a\r\nb\rc\nd\r", "a\\nb\\rc\\nd\\r", "a<br>b\rc\nd\r"},
        EscapeCase{"\r\r\n\n", "\\r\\n\\n", "\r<br>\n"},
        EscapeCase{"a < b & c", "a < b & c", "a&nbsp;&lt;&nbsp;b&nbsp;&amp;&nbsp;c"},
        EscapeCase{"<b>", "<b>", "&lt;b&gt;"},
        EscapeCase{"動画　ソ\\", "動画　ソ\\\\", "動画　ソ\\"},
        EscapeCase{"", "", ""}));

struct UrlCase {
    std::string path;
    std::string url;
};

class FileUrls : public ::testing::TestWithParam<UrlCase> {};

// '#' and '?' in a path must be encoded, because decoding cuts a URL at them. Non-ASCII text is
// encoded byte by byte from UTF-8, with upper-case hex digits.
TEST_P(FileUrls, EncodeAndDecodeBack)
{
    EXPECT_EQ(PathToFileUrl(GetParam().path), GetParam().url);
    EXPECT_EQ(FileUrlToPath(GetParam().url), GetParam().path);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FileUrls,
    ::testing::Values(UrlCase{"/data/thum/160x120x1x1/a.#0a1b2c3d.jpg", "file:///data/thum/160x120x1x1/a.%230a1b2c3d.jpg"},
                      UrlCase{"/a b/c%d?e.jpg", "file:///a%20b/c%25d%3Fe.jpg"},
                      UrlCase{"/x&y/'q'/(1)+[2];=@$!~,", "file:///x&y/'q'/(1)+[2];=@$!~,"},
                      UrlCase{"/\"<>\\^`{|}", "file:///%22%3C%3E%5C%5E%60%7B%7C%7D"},
                      UrlCase{"/動画/\t\r\n\x7f", "file:///%E5%8B%95%E7%94%BB/%09%0D%0A%7F"}));

// A query and a fragment are dropped, and a broken escape such as %zz stays as it is. A foreign
// host, another scheme, a path without a leading slash and an encoded NUL give the empty string.
TEST(FileUrlToPath, RefusesWhatIsNoLocalFile)
{
    EXPECT_EQ(FileUrlToPath("file://localhost/a%2Fb"), "/a/b");
    EXPECT_EQ(FileUrlToPath("FILE:/a"), "/a");
    EXPECT_EQ(FileUrlToPath("file:///a.jpg?x=1#top"), "/a.jpg");
    EXPECT_EQ(FileUrlToPath("file:///50%zz%4"), "/50%zz%4");
    for (const char* url : {"file://host/a", "http://localhost/a", "file:", "file://", "file:a", "/a", "file:///a%00b"})
        EXPECT_EQ(FileUrlToPath(url), "") << url;
}

} // namespace
