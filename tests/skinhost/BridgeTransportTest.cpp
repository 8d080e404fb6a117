// execCmd over the bridge with a real page: what the program receives and what
// the page gets back, byte for byte.
#include "tests/skinhost/BridgeFixture.h"

#include <gtest/gtest.h>

namespace {

class BridgeTransport : public BridgeTest {
protected:
    void SetUp() override
    {
        m_view.echo = true;
        ASSERT_TRUE(LoadPage(m_view, WritePage(SkinPage("transport.htm"), "<p>transport</p>")));
    }
    TestCmdView m_view;
};

struct TransportCase {
    const char* label;
    std::string script;     // a script expression giving the text to send
    std::string received;   // the bytes the program must get
};

const std::string k500k(500000, 'a');

TEST_F(BridgeTransport, CarriesEveryTextExactlyBothWays)
{
    const std::vector<TransportCase> cases = {
        {"ascii", "'getInfo?id=1&x=y'", "getInfo?id=1&x=y"},
        {"japanese", "'検索?text=日本語の文字'", "検索?text=日本語の文字"},
        {"percent", "'50%'", "50%"},
        {"encoded amp", "'a=%26b'", "a=%26b"},
        {"percent25", "'50%25'", "50%25"},
        {"amp eq hash plus", "'&=#+ ?'", "&=#+ ?"},
        {"crlf", "'a\\r\\nb'", "a\r\nb"},
        {"lone cr", "'a\\rb'", "a\rb"},
        {"quotes", "'\\'\"\\\\'", "'\"\\"},
        {"line separator", "'x\\u2028y'", "x\xE2\x80\xA8y"},
        {"big", "'a'.repeat(500000)", k500k},
    };
    for (const TransportCase& c : cases) {
        m_view.received.clear();
        const QVariant same = Eval(m_view, "(function(){ var t = " + c.script
                                               + "; return window.external.execCmd(t) === t; })()");
        ASSERT_EQ(m_view.received.size(), 1u) << c.label;
        EXPECT_EQ(m_view.received[0].text, c.received) << c.label;
        EXPECT_FALSE(m_view.received[0].side) << c.label;
        EXPECT_TRUE(same.toBool()) << c.label;
    }
}

TEST_F(BridgeTransport, SendsLargeRequestsInPieces)
{
    const QVariant same = Eval(m_view,
        "(function(){ var t = '日本'.repeat(10) + 'b'.repeat(3000000) + '%'; "
        "return window.external.execCmd(t) === t; })()");
    ASSERT_EQ(m_view.received.size(), 1u);
    EXPECT_EQ(m_view.received[0].text.size(), 60u + 3000000u + 1u);
    EXPECT_EQ(m_view.received[0].text.substr(0, 6), "日本");
    EXPECT_EQ(m_view.received[0].text.back(), '%');
    EXPECT_TRUE(same.toBool());
}

TEST_F(BridgeTransport, ReplacesALoneSurrogate)
{
    EXPECT_EQ(Eval(m_view, "window.external.execCmd('a\\uD800b')").toString().toStdString(), "a\xEF\xBF\xBD" "b");
    ASSERT_EQ(m_view.received.size(), 1u);
    EXPECT_EQ(m_view.received[0].text, "a\xEF\xBF\xBD" "b");
}

TEST_F(BridgeTransport, TurnsArgumentsIntoTextLikeTheOldObject)
{
    m_view.echo = false;
    EXPECT_EQ(Eval(m_view, "window.external.execCmd(42)").toString().toStdString(), "");
    EXPECT_EQ(Eval(m_view, "window.external.execCmd()").toString().toStdString(), "");
    EXPECT_EQ(Eval(m_view, "window.external.execCmd(null)").toString().toStdString(), "");
    ASSERT_EQ(m_view.received.size(), 3u);
    EXPECT_EQ(m_view.received[0].text, "42");
    EXPECT_EQ(m_view.received[1].text, "");
    EXPECT_EQ(m_view.received[2].text, "");
    EXPECT_EQ(Eval(m_view, "typeof window.external.execCmd").toString(), "function");
    EXPECT_EQ(Eval(m_view, "try { window.external.ExecCmd('x'); 'no error' } "
                           "catch (e) { e instanceof TypeError ? 'TypeError' : String(e) }").toString(),
              "TypeError");
    EXPECT_EQ(m_view.received.size(), 3u);
}

}  // namespace
