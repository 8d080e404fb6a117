// Only pages under the skin folders get the bridge: remote and other local pages
// have no execCmd, and neither they nor skin pages can send the shim's private
// requests themselves.
#include "tests/skinhost/BridgeFixture.h"

#include "skinhost/BridgeSchemeHandler.h"

#include <QTcpServer>

#include <filesystem>
#include <QTcpSocket>

#include <gtest/gtest.h>

namespace {

// A page from a loopback HTTP server, as the uploader's pages come from afar.
class LoopbackServer {
public:
    explicit LoopbackServer(std::string page) : m_page(std::move(page))
    {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            QTcpSocket* socket = m_server.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                socket->readAll();
                const std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"
                                           "Connection: close\r\nContent-Length: "
                                           + std::to_string(m_page.size()) + "\r\n\r\n" + m_page;
                socket->write(answer.data(), static_cast<qint64>(answer.size()));
                socket->disconnectFromHost();
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        });
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(m_server.serverPort()) + "/page.htm"; }

private:
    std::string m_page;
    QTcpServer m_server;
};

// Sends a request to the scheme with the page's own XMLHttpRequest; gives the
// status, or "error" when the request could not be made.
std::string OwnRequest(CHtmlViewEx& view, const std::string& url)
{
    return Eval(view, "(function(){ try { var x = new XMLHttpRequest(); x.open('GET', '" + url
                          + "', false); x.send(); return String(x.status) + ':' + x.responseText; }"
                            " catch (e) { return 'error'; } })()")
        .toString()
        .toStdString();
}

class BridgeSecurity : public BridgeTest {
protected:
    void ExpectNoBridge(const std::string& label)
    {
        EXPECT_EQ(Eval(m_view, "typeof window.__qzhost").toString(), "undefined") << label;
        EXPECT_EQ(Eval(m_view, "window.external && typeof window.external.execCmd").toString(), "undefined")
            << label;
        const std::string status = OwnRequest(m_view, "qzcmd://main/exec?n=1&s=0&r=hello");
        EXPECT_TRUE(status == "error" || status.rfind("200:", 0) != 0) << label << ": " << status;
        EXPECT_TRUE(m_view.received.empty()) << label;
    }

    TestCmdView m_view;
};

TEST_F(BridgeSecurity, ARemotePageGetsNoBridge)
{
    LoopbackServer server("<!DOCTYPE html><html><body><p>remote</p></body></html>");
    ASSERT_TRUE(LoadPage(m_view, server.Url()));
    ExpectNoBridge("remote");
}

TEST_F(BridgeSecurity, ALocalPageOutsideTheSkinFoldersGetsNoBridge)
{
    TempDir elsewhere;
    ASSERT_TRUE(LoadPage(m_view, WritePage(elsewhere.file("outside.htm"), "<p>outside</p>")));
    ExpectNoBridge("outside");
    // A folder whose name only starts like the skin folder is outside too.
    const std::string lookalike = ProgramFolder() + "skin-not/page.htm";
    std::filesystem::create_directories(ProgramFolder() + "skin-not");
    ASSERT_TRUE(LoadPage(m_view, WritePage(lookalike, "<p>lookalike</p>")));
    ExpectNoBridge("lookalike");
}

TEST_F(BridgeSecurity, ASkinPageCannotSendPrivateRequests)
{
    ASSERT_TRUE(LoadPage(m_view, WritePage(SkinPage("private.htm"), "<img id=\"img1\" src=\"\" alt=\"\">")));
    EXPECT_EQ(Eval(m_view, "typeof window.external.execCmd").toString(), "function");
    for (const std::string url : {"qzcmd://main/__event?n=1&s=0&d=-605&id=img1",
                                  "qzcmd://main/__event?t=0123&n=1&s=0&d=-605&id=img1",
                                  "qzcmd://main/__error?n=1&s=0&m=x&f=y&l=1&c=1",
                                  "qzcmd://main/__piece?n=1&s=0&p=1&i=0&d=abc",
                                  "qzcmd://main/other?n=1&s=0&r=x",
                                  "qzcmd://nohost/exec?n=1&s=0&r=x"}) {
        const std::string status = OwnRequest(m_view, url);
        EXPECT_TRUE(status == "error" || status.rfind("200:", 0) != 0) << url << ": " << status;
    }
    // The shim's helpers refuse callers without the token.
    Eval(m_view, "__qzhost.advise('wrong', 'img1'); __qzhost.runSide('wrong', null, 'window.external.execCmd(\"s\")')");
    EXPECT_TRUE(m_view.events.empty());
    EXPECT_TRUE(m_view.errors.empty());
    EXPECT_TRUE(m_view.received.empty());
    // A page's own request to the public name is a request like execCmd's.
    m_view.echo = true;
    EXPECT_EQ(OwnRequest(m_view, "qzcmd://main/exec?n=9&s=0&r=%E6%97%A5"), "200:{\"r\":\"日\",\"e\":[],\"k\":null}");
    // Pieces out of order, and a request naming a transfer that failed, run nothing.
    const std::string token = m_view.Bridge().Token();
    EXPECT_EQ(OwnRequest(m_view, "qzcmd://main/__piece?t=" + token + "&n=1&s=0&p=7&i=0&d=ab"),
              "200:{\"r\":\"1\",\"e\":[],\"k\":null}");
    EXPECT_NE(OwnRequest(m_view, "qzcmd://main/__piece?t=" + token + "&n=2&s=0&p=7&i=2&d=cd").rfind("200:", 0), 0u);
    EXPECT_NE(OwnRequest(m_view, "qzcmd://main/exec?t=" + token + "&n=3&s=0&p=7&r=ef").rfind("200:", 0), 0u);
    EXPECT_NE(OwnRequest(m_view, "qzcmd://main/exec?n=4&s=0&p=8&r=ef").rfind("200:", 0), 0u);
    // Text that is not UTF-8 is refused and reaches no command.
    m_view.received.clear();
    EXPECT_NE(OwnRequest(m_view, "qzcmd://main/exec?n=9&s=0&r=%FF%FE").rfind("200:", 0), 0u);
    EXPECT_TRUE(m_view.received.empty());
}

}  // namespace
