// The XML document as its readers see it: the first problem and the elements a
// walk finds for well-formed and broken texts, and texts it writes read by an
// independent parser (python3's xml.etree) with the same element texts.
#include "shared/XmlDoc.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Every element in document order: "name=text" for one without children,
// "name(children)" for one with; the attribute x as "[x=value]" when present.
std::string Walk(CXmlDoc& doc)
{
    std::string out;
    while (doc.FindElement()) {
        if (!out.empty())
            out += ',';
        out += doc.GetElementName();
        if (const std::string x = doc.GetAttribute("x"); !x.empty())
            out += "[x=" + x + "]";
        CXmlDoc inside = doc;
        inside.EnterElement();
        const std::string children = Walk(inside);
        out += children.empty() ? "=" + doc.GetText() : "(" + children + ")";
    }
    return out;
}

struct WalkCase {
    std::string name;
    std::string text;
    std::string error;
    std::string walk;
};

class XmlDocWalk : public ::testing::TestWithParam<WalkCase> {};

TEST_P(XmlDocWalk, FirstProblemAndElementsFound)
{
    CXmlDoc doc(GetParam().text);
    EXPECT_EQ(doc.GetErrorText(), GetParam().error);
    EXPECT_EQ(Walk(doc), GetParam().walk);
    // Loading the text again gives the same document.
    CXmlDoc again;
    again.LoadText(GetParam().text);
    EXPECT_EQ(again.GetErrorText(), GetParam().error);
    EXPECT_EQ(Walk(again), GetParam().walk);
}

const std::string kLongAttribute(2 * 1024 * 1024, 'v');
const std::string kLongName(700, 'n');

INSTANTIATE_TEST_SUITE_P(
    EdgeCases, XmlDocWalk,
    ::testing::Values(
        WalkCase{"FieldsBlock", "<fields>\r\n<title>a&amp;b</title>\r\n<artist/>\r\n</fields>\r\n", "",
                 "fields(title=a&b,artist=)"},
        WalkCase{"InnerElementNotEnded", "<a><b></a>",
                 "End tag 'a' at offset 7 does not match start tag 'b' at offset 3", "a(b=)"},
        WalkCase{"EndTagWithoutStart", "<a></b>", "No start tag for end tag 'b' at offset 3", "a="},
        WalkCase{"RootWithSibling", "<a/><b/>", "Root element has sibling", "a=,b="},
        WalkCase{"NoRoot", "just text", "No root element", ""},
        WalkCase{"Empty", "", "Empty document", ""},
        WalkCase{"QuotedAngleBracket", "<a x='1>2'/>", "", "a[x=1>2]="},
        WalkCase{"CommentInsideText", "<a>x<!-- c -->y</a>", "", "a=xy"},
        WalkCase{"Cdata", "<a><![CDATA[<&>]]></a>", "", "a=<&>"},
        WalkCase{"JapaneseTagName", "<a><日/></a>", "Incorrect tag name character at offset 3", "a=日/>"},
        WalkCase{"JapaneseTextAndAttribute", "<a x='値'>日本語</a>", "", "a[x=値]=日本語"},
        WalkCase{"NumericReferences", "<a>&#x65E5;&#26412;&#65;</a>", "", "a=日本A"},
        WalkCase{"InvalidCodePointsStay", "<a>&#1114112;&#xD800;&#0;&bogus;</a>", "",
                 "a=&#1114112;&#xD800;&#0;&bogus;"},
        WalkCase{"StartTagOverAMegabyte", "<r><a x='" + kLongAttribute + "'>t</a><b>u</b></r>", "",
                 "r(a[x=" + kLongAttribute + "]=t,b=u)"},
        WalkCase{"EndTagOverFiveHundredBytes", "<r><" + kLongName + ">t</" + kLongName + "><b>u</b></r>", "",
                 "r(" + kLongName + "=t,b=u)"},
        WalkCase{"UnterminatedComment", "<a><!--x", "Comment at offset 3 unterminated", "a="},
        WalkCase{"CutInsideATag", "<fields>\r\n<tit", "Element tag at offset 10 unterminated", "fields="}),
    [](const auto& info) { return info.param.name; });

TEST(XmlDocWalk, InnerMarkupOfTheFieldsElement)
{
    CXmlDoc doc("<fields>\r\n<title>x</title>\r\n</fields>");
    ASSERT_TRUE(doc.FindElement("fields"));
    EXPECT_EQ(doc.GetInnerMarkup(), "\r\n<title>x</title>\r\n");
}

// Writes a fields block with the append sequence and returns its text.
std::string WriteBlock(const std::vector<std::pair<std::string, std::string>>& children)
{
    CXmlDoc doc;
    doc.AppendElement("fields");
    doc.EnterElement();
    for (const auto& [name, text] : children)
        doc.AppendElement(name, text);
    return doc.GetDocText();
}

TEST(XmlDocWalk, AppendSequenceWritesTheBlockBytes)
{
    EXPECT_EQ(WriteBlock({{"title", "x"}, {"artist", ""}}),
              "<fields>\r\n<title>x</title>\r\n<artist/>\r\n</fields>\r\n");
}

TEST(XmlDocWalk, AnotherParserReadsWhatItWrites)
{
    const std::vector<std::vector<std::pair<std::string, std::string>>> blocks = {
        {{"title", "x"}, {"artist", ""}},
        {{"title", "a&b <c> \"q\" 'x' &amp; 100% $(x) `y`"}, {"album", "日本語のアルバム"}, {"track", "3/12"}},
        {{"container", " "}, {"video", "  two  blanks  "}, {"movie_length", "-1"}, {"comment1", "]]> <!-- -->"}},
    };
    TempDir dir;
    std::vector<std::string> expected;
    std::vector<std::string> files;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const std::string text = WriteBlock(blocks[i]);
        files.push_back(dir.write("block" + std::to_string(i) + ".xml", text));
        CXmlDoc doc(text);
        ASSERT_EQ(doc.GetErrorText(), "");
        expected.push_back(Walk(doc) + "\n");
    }
    // With an attribute too, set after the children were written.
    {
        CXmlDoc doc;
        doc.AppendElement("fields");
        doc.EnterElement();
        doc.AppendElement("title", "t");
        doc.SetAttribute("x", "say \"hi\" & 'bye' <now>");
        files.push_back(dir.write("attribute.xml", doc.GetDocText()));
        CXmlDoc again(doc.GetDocText());
        expected.push_back(Walk(again) + "\n");
    }
    const std::string script = R"(
import sys, xml.etree.ElementTree as ET
def walk(e):
    parts = []
    for c in e:
        s = c.tag
        if 'x' in c.attrib and c.attrib['x']:
            s += '[x=' + c.attrib['x'] + ']'
        s += ('(' + walk(c) + ')') if len(c) else ('=' + (c.text or ''))
        parts.append(s)
    return ','.join(parts)
for path in sys.argv[1:]:
    root = ET.parse(path).getroot()
    top = root.tag + ('(' + walk(root) + ')' if len(root) else '=' + (root.text or ''))
    sys.stdout.buffer.write((top + '\n').encode('utf-8'))
)";
    std::vector<std::string> argv = {"/usr/bin/python3", "-c", script};
    argv.insert(argv.end(), files.begin(), files.end());
    const ChildResult result = RunChild(argv);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::string all;
    for (const std::string& line : expected)
        all += line;
    EXPECT_EQ(result.out, all);
}

}  // namespace

// Texts that nest deeply, well formed or not, read at two sizes, the larger
// four times the smaller. The elements land where the rules put them, and the
// parse's work grows with the text: a parse that moved the children of every
// element not ended once per level, or searched the open elements for every
// end tag, would do sixteen times the work at the larger size.
TEST(XmlDocWalk, DeepNestingCostsWorkInProportionToTheText)
{
    struct Shape {
        const char* name;
        std::function<std::string(int)> text;
        std::function<std::string(int)> error;
        std::function<int(int)> topLevel;  // elements at the document level
        std::function<int(int)> depth;     // levels of first children below the first element
        int tagsPerUnit;
    };
    auto repeat = [](const std::string& s, int n) {
        std::string out;
        for (int i = 0; i < n; ++i)
            out += s;
        return out;
    };
    const std::vector<Shape> shapes = {
        // Elements not ended give up their children to their parent: all end
        // up side by side at the document level.
        {"unclosed", [&](int n) { return repeat("<a>", n); }, [](int) { return std::string("Root element has sibling"); },
         [](int n) { return n; }, [](int) { return 0; }, 1},
        {"stray end tags inside unclosed", [&](int n) { return repeat("<a>", n) + repeat("</b>", n); },
         [](int) { return std::string("Root element has sibling"); }, [](int n) { return n; }, [](int) { return 0; },
         2},
        {"closed", [&](int n) { return repeat("<a>", n) + repeat("</a>", n); }, [](int) { return std::string(); },
         [](int) { return 1; }, [](int n) { return n - 1; }, 2},
        {"one end tag closes all", [&](int n) { return "<r>" + repeat("<a>", n) + "</r>"; },
         [](int n) {
             return "End tag 'r' at offset " + std::to_string(3 * n + 4) + " does not match start tag 'a' at offset " +
                    std::to_string(3 * n);
         },
         [](int) { return 1; }, [](int) { return 1; }, 1},
        {"every other level not ended", [&](int n) { return repeat("<a><b>", n) + repeat("</a>", n); },
         [](int n) {
             return "End tag 'a' at offset " + std::to_string(6 * n + 1) + " does not match start tag 'b' at offset " +
                    std::to_string(6 * n - 3);
         },
         [](int) { return 1; }, [](int) { return 1; }, 3},
    };
    constexpr int kSmall = 2000;
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        std::size_t work[2] = {};
        for (const int n : {kSmall, 4 * kSmall}) {
            CXmlDoc doc(shape.text(n));
            EXPECT_EQ(doc.GetErrorText(), shape.error(n));
            int topLevel = 0;
            while (doc.FindElement())
                ++topLevel;
            EXPECT_EQ(topLevel, shape.topLevel(n));
            CXmlDoc down(doc.GetDocText());
            int depth = -1;
            while (down.FindElement() && down.EnterElement())
                ++depth;
            EXPECT_EQ(depth, shape.depth(n));
            work[n == kSmall ? 0 : 1] = doc.ParseWork();
            EXPECT_LE(doc.ParseWork(), static_cast<std::size_t>(8 * shape.tagsPerUnit * n));
        }
        EXPECT_LE(work[1], 5 * work[0]);
    }
}

// The way back up a walk: out of an element, on to its following siblings.
TEST(XmlDocWalk, LeaveElementGoesBackToTheParent)
{
    CXmlDoc doc("<r><g><t/><u/></g><v/></r>");
    EXPECT_FALSE(doc.LeaveElement());
    ASSERT_TRUE(doc.FindElement("r"));
    ASSERT_TRUE(doc.EnterElement());
    ASSERT_TRUE(doc.FindElement("g"));
    ASSERT_TRUE(doc.EnterElement());
    ASSERT_TRUE(doc.FindElement("t"));
    ASSERT_TRUE(doc.LeaveElement());
    EXPECT_EQ(doc.GetElementName(), "g");
    ASSERT_TRUE(doc.FindElement());
    EXPECT_EQ(doc.GetElementName(), "v");
    ASSERT_TRUE(doc.LeaveElement());
    EXPECT_EQ(doc.GetElementName(), "r");
    EXPECT_FALSE(doc.FindElement());
}
