/*
 * Accepts connections from other instances on a Unix socket and answers each complete record with
 * what the handler returns. Once Listen has put the socket in place, the Qt event loop drives the
 * rest: the listening notifier calls Accept, which makes an InstancePeer for each admitted
 * connection, and that peer's own notifier and timer feed or end it. Peers are QObject children of
 * the server and use its handler, warning function and time-out directly. Handler and answers run
 * inside the notifier's signal, so a slow one holds up the other peers on that thread.
 */
#include "platform/InstanceServer.h"

#include "platform/InstanceChannel.h"

#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

// One connected sender: reads its records, answers each before reading the
// next, and drops it after a silence, an oversized record or a broken answer.
class InstancePeer : public QObject {
public:
    InstancePeer(CInstanceServer& server, int fd) : QObject(&server), m_server(server), m_fd(fd)
    {
        m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        QObject::connect(m_notifier, &QSocketNotifier::activated, this, [this] { OnReadable(); });
        m_timer = new QTimer(this);
        m_timer->setSingleShot(true);
        QObject::connect(m_timer, &QTimer::timeout, this, [this] {
            Drop("引き渡しの相手が応答しないため切断しました");
        });
        // Runs from the start, so a sender that connects and then stays silent is dropped too.
        m_timer->start(m_server.m_timeoutMs);
    }
    // When the server goes first, QObject deletes its children after the server's own members are
    // gone, so nothing here may touch m_server.
    ~InstancePeer() override
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    // A second call finds m_fd at -1 and does nothing. This can be reached from a signal of the
    // object's own notifier or timer, hence deleteLater rather than delete.
    void Close()
    {
        if (m_fd < 0)
            return;
        m_notifier->setEnabled(false);
        m_timer->stop();
        ::close(m_fd);
        m_fd = -1;
        m_server.Forget(this);
        deleteLater();
    }

private:
    void Drop(const char* why)
    {
        if (m_server.m_warn)
            m_server.m_warn(why);
        Close();
    }

    void OnReadable()
    {
        char chunk[65536];
        bool ended = false;
        for (;;) {
            const ssize_t n = ::recv(m_fd, chunk, sizeof(chunk), MSG_DONTWAIT);
            if (n > 0) {
                m_buffer.append(chunk, static_cast<std::size_t>(n));
                // Past the size of one largest record with its header, the loop below is sure to
                // find its first record complete or too large. Stopping here bounds the buffer,
                // and the notifier fires again for what is left in the socket.
                if (m_buffer.size() > 8 + static_cast<std::size_t>(kMaxRecordSize))
                    break;
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            // A merely drained socket is no end. A real end is only noted here, so that complete
            // records already received are handled before Close.
            ended = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
            break;
        }
        m_timer->start(m_server.m_timeoutMs);
        while (m_fd >= 0 && m_buffer.size() >= 8) {
            std::uint32_t type = 0;
            std::uint32_t size = 0;
            for (int i = 3; i >= 0; --i) {
                type = (type << 8) | static_cast<unsigned char>(m_buffer[static_cast<std::size_t>(i)]);
                size = (size << 8) | static_cast<unsigned char>(m_buffer[static_cast<std::size_t>(4 + i)]);
            }
            if (size > kMaxRecordSize) {
                Drop("引き渡しのレコードが大きすぎるため切断しました");
                return;
            }
            // With a size of 100 and 60 bytes buffered, 108 are needed: the part stays in m_buffer
            // until more arrives.
            if (m_buffer.size() < 8 + static_cast<std::size_t>(size))
                break;
            const std::string data = m_buffer.substr(8, size);
            // Removed before the handler runs, so a nested call of OnReadable would not meet the
            // same record again.
            m_buffer.erase(0, 8 + static_cast<std::size_t>(size));
            const std::string reply = m_server.m_handler ? m_server.m_handler(type, data) : std::string();
            // Close may have run during the handler; then there is nobody left to answer.
            if (m_fd < 0)
                return;
            if (!Answer(EncodeRecord(type, reply))) {
                Drop("引き渡しの相手に応答できないため切断しました");
                return;
            }
        }
        if (ended)
            Close();
    }

    bool Answer(const std::string& bytes)
    {
        return SendAll(m_fd, bytes, std::chrono::steady_clock::now() + std::chrono::milliseconds(m_server.m_timeoutMs));
    }

    CInstanceServer& m_server;
    int m_fd;
    QSocketNotifier* m_notifier;
    QTimer* m_timer;
    std::string m_buffer;
};

CInstanceServer::CInstanceServer(Handler handler, QObject* parent)
    : QObject(parent), m_handler(std::move(handler)), m_timeoutMs(kChannelTimeoutMs)
{
    m_warn = [](const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); };
}

CInstanceServer::~CInstanceServer()
{
    // The peers are children and go with this object; only the socket is ours.
    if (m_fd >= 0) {
        ::close(m_fd);
        ::unlink(m_path.c_str());
    }
}

bool CInstanceServer::Listen(const std::string& socketPath, std::string& error)
{
    // The socket is made under a passing name and takes its own name only once
    // it listens: a finder that met it between bind and listen would be refused,
    // take it for a stale socket and remove it.
    const std::string pendingPath = socketPath + ".new";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Measured on the longer, passing name: with the 108 bytes Linux gives sun_path, socketPath
    // can have at most 103.
    if (pendingPath.size() >= sizeof(address.sun_path)) {
        error = socketPath + ": パスが長すぎます";
        return false;
    }
    std::memcpy(address.sun_path, pendingPath.c_str(), pendingPath.size() + 1);

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    for (const std::string& path : {pendingPath, socketPath}) {
        // lstat does not follow links, so only a socket itself is removed here, not a link or a
        // file of another kind.
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode))
            ::unlink(path.c_str());
    }
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    // The mode is set before listen, so no connection can come in under wider permissions.
    if (!bound || ::chmod(pendingPath.c_str(), 0600) != 0 || ::listen(fd, 16) != 0 ||
        ::rename(pendingPath.c_str(), socketPath.c_str()) != 0) {
        error = socketPath + ": " + std::strerror(errno);
        // Only after a successful bind is the passing name ours to remove.
        if (bound)
            ::unlink(pendingPath.c_str());
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_path = socketPath;
    m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] { Accept(); });
    return true;
}

void CInstanceServer::Accept()
{
    for (;;) {
        const int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR)
                continue;
            // The listening socket is non-blocking, so an emptied queue ends the loop here with
            // EAGAIN.
            return;
        }
        // Another user's program is refused before anything of it is read.
        ucred peer{};
        socklen_t length = sizeof(peer);
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::geteuid()) {
            ::close(fd);
            if (m_warn)
                m_warn("他のユーザーからの引き渡しを拒否しました");
            continue;
        }
        m_peers.insert(new InstancePeer(*this, fd));
    }
}
