/*
 * Serves one page to the first request on a local port, whole or in two parts. Connection and data
 * signals lead to Answer(), which keeps the socket of a held page for Release() to finish. The
 * signals need a running Qt event loop.
 */
#include "tests/skinhost/LoopbackServer.h"

LoopbackServer::LoopbackServer(std::string page, std::string rest, bool hold)
    : m_page(std::move(page)), m_rest(std::move(rest)), m_hold(hold)
{
    // No port is given, so the system picks a free one; Url() can read it as soon as the
    // constructor is done.
    m_server.listen(QHostAddress::LocalHost);
    QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
        QTcpSocket* socket = m_server.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { Answer(socket); });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    });
}

std::string LoopbackServer::Url() const
{
    return "http://127.0.0.1:" + std::to_string(m_server.serverPort()) + "/page.htm";
}

void LoopbackServer::Answer(QTcpSocket* socket)
{
    socket->readAll();
    // The engine may ask again (a favicon, a retry): only the first request gets the page.
    if (m_answered) {
        socket->disconnectFromHost();
        return;
    }
    m_answered = true;
    std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"
                         "Cache-Control: no-store\r\nConnection: close\r\n";
    if (!m_hold) {
        answer += "Content-Length: " + std::to_string(m_page.size() + m_rest.size()) + "\r\n\r\n" + m_page + m_rest;
        socket->write(answer.data(), static_cast<qint64>(answer.size()));
        socket->disconnectFromHost();
        return;
    }
    // No length is announced here: the body ends when the connection closes, so the browser keeps
    // waiting until Release() disconnects.
    answer += "\r\n" + m_page;
    socket->write(answer.data(), static_cast<qint64>(answer.size()));
    m_held = socket;
}

void LoopbackServer::Release()
{
    if (!m_held)
        return;
    m_held->write(m_rest.data(), static_cast<qint64>(m_rest.size()));
    m_held->disconnectFromHost();
}
