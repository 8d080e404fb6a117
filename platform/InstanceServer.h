// The hand-over channel, receiving side: the instance's own socket "<pid>.sock"
// in the runtime folder, served on the user-interface thread. The shell makes it
// once the main window exists and hands each record to its handler; the socket
// file is removed with the server.
#pragma once

#include <QObject>

#include <cstdint>
#include <functional>
#include <set>
#include <string>

class QSocketNotifier;

class CInstanceServer : public QObject {
public:
    // Answers one record (kind in the low 16 bits); the result is the reply's data.
    using Handler = std::function<std::string(std::uint32_t type, const std::string& data)>;
    using Warn = std::function<void(const std::string& text)>;

    explicit CInstanceServer(Handler handler, QObject* parent = nullptr);
    ~CInstanceServer() override;
    CInstanceServer(const CInstanceServer&) = delete;
    CInstanceServer& operator=(const CInstanceServer&) = delete;

    // Listens at `socketPath`, replacing a stale socket file of that name (the
    // name holds our pid, so nobody else can be using it). False with `error`.
    bool Listen(const std::string& socketPath, std::string& error);
    const std::string& Path() const { return m_path; }

    // Where dropped connections are reported (default: standard error).
    void SetWarn(Warn warn) { m_warn = std::move(warn); }
    // How long a peer may stay silent in the middle of its talk (default 5 s).
    void SetTimeoutMs(int ms) { m_timeoutMs = ms; }

private:
    friend class InstancePeer;
    void Accept();
    void Forget(QObject* peer) { m_peers.erase(peer); }

    Handler m_handler;
    Warn m_warn;
    int m_timeoutMs;
    int m_fd = -1;
    std::string m_path;
    QSocketNotifier* m_notifier = nullptr;
    std::set<QObject*> m_peers;
};
