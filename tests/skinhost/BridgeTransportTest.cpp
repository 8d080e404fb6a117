// execCmd over the bridge with a real page: what the program receives and what
// the page gets back, byte for byte.
#include "tests/skinhost/BridgeFixture.h"

#include "skinhost/bridge/BridgeShim.h"

#include <QWebEngineProfile>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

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

// The bridge requests of the pages, as their paths and the length of their
// "d" values (the encoded text of a piece); installed on the profile while it lives.
class RequestRecorder : public QWebEngineUrlRequestInterceptor {
public:
    RequestRecorder() { QWebEngineProfile::defaultProfile()->setUrlRequestInterceptor(this); }
    ~RequestRecorder() override { QWebEngineProfile::defaultProfile()->setUrlRequestInterceptor(nullptr); }
    RequestRecorder(const RequestRecorder&) = delete;
    RequestRecorder& operator=(const RequestRecorder&) = delete;

    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        const QUrl url = info.requestUrl();
        if (url.scheme() != "qzcmd")
            return;
        std::size_t data = 0;
        for (const QString& pair : url.query(QUrl::FullyEncoded).split('&')) {
            if (pair.startsWith("d="))
                data = static_cast<std::size_t>(pair.size() - 2);
        }
        const std::lock_guard lock(m_lock);
        m_requests.push_back(url.path().toStdString() + " " + std::to_string(data));
    }
    std::vector<std::string> Requests()
    {
        const std::lock_guard lock(m_lock);
        return m_requests;
    }

private:
    std::mutex m_lock;
    std::vector<std::string> m_requests;
};

struct PieceEndCase {
    const char* label;
    std::size_t escapeAt;   // encoded characters between the escape and the end of a whole piece
    std::size_t piece;      // the encoded characters the first piece carries
};

TEST_F(BridgeTransport, SendsLargeRequestsInPieces)
{
    // A text over one piece: ASCII up to a multibyte character whose escapes
    // ("%E6%97%A5") begin just before the end of a whole piece. A piece never
    // ends inside an escape, but may end between two escapes of one character.
    const PieceEndCase cases[] = {
        {"escape at the last character", 1, kBridgePieceSize - 1},
        {"escape at the last but one", 2, kBridgePieceSize - 2},
        {"one whole escape in the piece", 3, kBridgePieceSize},
    };
    for (const PieceEndCase& c : cases) {
        SCOPED_TRACE(c.label);
        m_view.received.clear();
        const std::size_t ascii = kBridgePieceSize - c.escapeAt;
        std::string expected(ascii, 'b');
        for (int i = 0; i < 10; ++i)
            expected += "日本";
        expected += "%";
        RequestRecorder recorder;
        const QVariant same = Eval(m_view, "(function(){ var t = 'b'.repeat(" + std::to_string(ascii)
                                               + ") + '日本'.repeat(10) + '%'; "
                                                 "return window.external.execCmd(t) === t; })()");
        ASSERT_EQ(m_view.received.size(), 1u);
        EXPECT_EQ(m_view.received[0].text.size(), expected.size());
        EXPECT_TRUE(m_view.received[0].text == expected);
        EXPECT_TRUE(same.toBool());
        EXPECT_EQ(recorder.Requests(), (std::vector<std::string>{"/__piece " + std::to_string(c.piece), "/exec 0"}));
    }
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
