/*
 * Builds and parses short XML texts with CXmlDoc and compares the written text, the first error
 * and the values read back. A document carries a current element: an append or a successful find
 * selects one, EnterElement goes down to its children, and later finds and appends work at that
 * level. Finds go on from the element found last, so children come in document order. Broken text
 * still yields elements, and its first problem is kept for GetErrorText.
 */
#include "shared/XmlDoc.h"

#include <gtest/gtest.h>

#include <string>

TEST(XmlDoc, WritesTheFieldsBlockLayout)
{
    CXmlDoc doc;
    EXPECT_EQ(doc.GetErrorText(), "Empty document");
    EXPECT_TRUE(doc.AppendElement("fields"));
    EXPECT_TRUE(doc.EnterElement());
    doc.AppendElement("title", "x");
    doc.AppendElement("artist", "");
    EXPECT_EQ(doc.GetDocText(), "<fields>\r\n<title>x</title>\r\n<artist/>\r\n</fields>\r\n");
}

TEST(XmlDoc, EscapesOnlyTheThreeCharactersInText)
{
    CXmlDoc doc;
    doc.AppendElement("fields");
    doc.EnterElement();
    // An ampersand is escaped even where the text already looks like a reference, so the text
    // reads back as it was given. Quotes need no escape between tags.
    doc.AppendElement("t", "a&b <c> \"q\" 'x' &amp; 100%");
    EXPECT_EQ(doc.GetDocText(), "<fields>\r\n<t>a&amp;b &lt;c&gt; \"q\" 'x' &amp;amp; 100%</t>\r\n</fields>\r\n");
}

TEST(XmlDoc, AppendsIntoAnOpenParentWithNothingInside)
{
    CXmlDoc doc("<a></a>");
    ASSERT_TRUE(doc.FindElement("a"));
    doc.EnterElement();
    doc.AppendElement("b", "1");
    doc.AppendElement("c", "");
    // A line break is added after the start tag so that the children get lines of their own; none
    // follows the end tag, since the parsed text had none.
    EXPECT_EQ(doc.GetDocText(), "<a>\r\n<b>1</b>\r\n<c/>\r\n</a>");
    CXmlDoc again(doc.GetDocText());
    ASSERT_TRUE(again.FindElement("a"));
    again.EnterElement();
    ASSERT_TRUE(again.FindElement());
    EXPECT_EQ(again.GetElementName(), "b");
    EXPECT_EQ(again.GetText(), "1");
    ASSERT_TRUE(again.FindElement());
    EXPECT_EQ(again.GetElementName(), "c");
    EXPECT_FALSE(again.FindElement());
}

TEST(XmlDoc, ReadsChildrenInDocumentOrder)
{
    CXmlDoc doc("<fields>\r\n<title>a&amp;b</title>\r\n<artist/>\r\n</fields>\r\n");
    EXPECT_EQ(doc.GetErrorText(), "");
    ASSERT_TRUE(doc.FindElement("fields"));
    EXPECT_EQ(doc.GetInnerMarkup(), "\r\n<title>a&amp;b</title>\r\n<artist/>\r\n");
    ASSERT_TRUE(doc.EnterElement());
    // An empty name matches any element, as a call without a name does.
    ASSERT_TRUE(doc.FindElement(""));
    EXPECT_EQ(doc.GetElementName(), "title");
    EXPECT_EQ(doc.GetText(), "a&b");
    ASSERT_TRUE(doc.FindElement(""));
    EXPECT_EQ(doc.GetElementName(), "artist");
    EXPECT_EQ(doc.GetText(), "");
    EXPECT_FALSE(doc.FindElement(""));
    // A failed find leaves the current element where it was.
    EXPECT_EQ(doc.GetElementName(), "artist");
}

struct ParseCase {
    std::string text;
    std::string error;
};

class XmlDocParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(XmlDocParse, RecordsTheFirstProblem)
{
    CXmlDoc doc(GetParam().text);
    EXPECT_EQ(doc.GetErrorText(), GetParam().error);
}

// A mismatched end tag is placed at its slash (the tag starts at 6, the message says 7), but one
// without a start tag at its bracket. An unclosed root hands its child to the document level, so a
// and b become siblings.
INSTANTIATE_TEST_SUITE_P(Cases, XmlDocParse, ::testing::Values(
    ParseCase{"", "Empty document"},
    ParseCase{"just text", "No root element"},
    ParseCase{"<a/><b/>", "Root element has sibling"},
    ParseCase{"<a><b></a>", "End tag 'a' at offset 7 does not match start tag 'b' at offset 3"},
    ParseCase{"<a></b>", "No start tag for end tag 'b' at offset 3"},
    ParseCase{"<a>", "Element 'a' at offset 0 not ended"},
    ParseCase{"<a><b></b>", "Root element has sibling"},
    ParseCase{"<a><日/></a>", "Incorrect tag name character at offset 3"},
    ParseCase{"<a><!x></a>", "Incorrect ! tag at offset 3"},
    ParseCase{"<a><!-x--></a>", "Incorrect comment tag at offset 3"},
    ParseCase{"<a><!--x", "Comment at offset 3 unterminated"},
    ParseCase{"<a>x</a>", ""}));

TEST(XmlDoc, AnElementNotEndedStillLetsItsParentEnd)
{
    CXmlDoc doc("<a><b></a>");
    ASSERT_TRUE(doc.FindElement("a"));
    EXPECT_EQ(doc.GetInnerMarkup(), "<b>");
    doc.EnterElement();
    ASSERT_TRUE(doc.FindElement("b"));
    EXPECT_FALSE(doc.IsWellFormed());
}

TEST(XmlDoc, QuotedAttributeMayHoldAngleBrackets)
{
    CXmlDoc doc("<a x='1>2'/>");
    EXPECT_EQ(doc.GetErrorText(), "");
    ASSERT_TRUE(doc.FindElement("a"));
    EXPECT_EQ(doc.GetAttribute("x"), "1>2");
    EXPECT_EQ(doc.GetAttribute("y"), "");
}

TEST(XmlDoc, TextSkipsCommentsAndKeepsCdata)
{
    // 65E5 is hexadecimal and 26412 decimal; the unknown reference zz stays as written.
    CXmlDoc doc("<r><a>x<!-- c -->y</a><b><![CDATA[<&>]]></b><c>&#x65E5;&#26412;&zz;</c></r>");
    ASSERT_TRUE(doc.FindElement("r"));
    doc.EnterElement();
    ASSERT_TRUE(doc.FindElement("a"));
    EXPECT_EQ(doc.GetText(), "xy");
    ASSERT_TRUE(doc.FindElement("b"));
    EXPECT_EQ(doc.GetText(), "<&>");
    ASSERT_TRUE(doc.FindElement("c"));
    EXPECT_EQ(doc.GetText(), "日本&zz;");
}

TEST(XmlDoc, SetAttributeEscapesQuotesAndReplacesValues)
{
    CXmlDoc doc("<r><a/><b>t</b></r>");
    ASSERT_TRUE(doc.FindElement("r"));
    doc.EnterElement();
    ASSERT_TRUE(doc.FindElement("a"));
    EXPECT_TRUE(doc.SetAttribute("v", "say \"hi\""));
    EXPECT_EQ(doc.GetDocText(), "<r><a v=\"say &quot;hi&quot;\"/><b>t</b></r>");
    EXPECT_TRUE(doc.SetAttribute("v", "2"));
    EXPECT_EQ(doc.GetDocText(), "<r><a v=\"2\"/><b>t</b></r>");
    EXPECT_EQ(doc.GetAttribute("v"), "2");
    // The writes changed the length of the text before b, so reading b shows that later positions
    // moved along.
    ASSERT_TRUE(doc.FindElement("b"));
    EXPECT_EQ(doc.GetText(), "t");
    CXmlDoc none;
    EXPECT_FALSE(none.SetAttribute("v", "1"));
}
