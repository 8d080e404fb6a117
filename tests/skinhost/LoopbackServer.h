// A page from a loopback HTTP server, as remote pages come from afar. A held
// server sends the first part of its page at once and the rest on Release(), so
// that the page stays loading meanwhile.
#pragma once

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <string>

class LoopbackServer {
public:
    explicit LoopbackServer(std::string page, std::string rest = {}, bool hold = false);
    std::string Url() const;
    // Sends the rest of a held page and ends the answer.
    void Release();

private:
    void Answer(QTcpSocket* socket);

    std::string m_page, m_rest;
    bool m_hold = false;
    bool m_answered = false;
    QPointer<QTcpSocket> m_held;
    QTcpServer m_server;
};
