// A peer of the instance channel on a plain socket, for tests: records every
// record it receives and answers each, the which-file query with its own name.
#pragma once

#include "platform/InstanceChannel.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Listens on a Unix socket and serves its clients one after another on a thread of its own. Each
// record is stored under the mutex before its reply is sent, so once a client has its answer,
// Received() already contains the record. The thread starts as the constructor's last step, when
// the socket is listening, and is joined before that socket is closed.
class RecordingPeer {
public:
    RecordingPeer(const std::string& path, std::string shown) : m_shown(std::move(shown))
    {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // Copies the terminating null too, so the path and its null must fit into sun_path.
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        EXPECT_EQ(::bind(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
        EXPECT_EQ(::listen(m_fd, 4), 0);
        m_thread = std::thread([this] { Serve(); });
    }
    ~RecordingPeer()
    {
        m_stop = true;
        m_thread.join();
        ::close(m_fd);
    }
    std::vector<HandOverRecord> Received()
    {
        std::lock_guard lock(m_mutex);
        return m_received;
    }

private:
    void Serve()
    {
        while (!m_stop) {
            pollfd p{m_fd, POLLIN, 0};
            // The 20 ms limit lets an idle thread see m_stop soon; a connected client is served
            // until it closes its end.
            if (::poll(&p, 1, 20) <= 0)
                continue;
            const int client = ::accept(m_fd, nullptr, nullptr);
            char header[8];
            while (::recv(client, header, 8, MSG_WAITALL) == 8) {
                std::uint32_t type = 0, size = 0;
                // Both numbers arrive lowest byte first, so the loop starts at the highest: 2C 01
                // 00 00 becomes 0x12C = 300.
                for (int i = 3; i >= 0; --i) {
                    type = (type << 8) | static_cast<unsigned char>(header[i]);
                    size = (size << 8) | static_cast<unsigned char>(header[4 + i]);
                }
                std::string data(size, '\0');
                // A record without data skips the read; one cut short is neither recorded nor
                // answered.
                if (size > 0 && ::recv(client, data.data(), size, MSG_WAITALL) != static_cast<ssize_t>(size))
                    break;
                {
                    std::lock_guard lock(m_mutex);
                    m_received.push_back({type, data});
                }
                const std::string reply = EncodeRecord(type, type == kRecordWhichFile ? m_shown : std::string());
                ::send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
            }
            ::close(client);
        }
    }

    int m_fd = -1;
    std::string m_shown;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::vector<HandOverRecord> m_received;
    std::thread m_thread;
};

