// The hand-over channel between running instances, sender side: the framed
// records, the sockets of the runtime folder and a connection that checks its
// peer. The instance finder and CQuazelApp::SendCommandLine use it; the
// receiving side is CInstanceServer.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Record kinds of our own beside the hand-over records (1, 10, 11, 20, 21, 30, 31).
constexpr std::uint32_t kRecordWhichFile = 0x5100;    // reply: "name.ext" of the open file
constexpr std::uint32_t kRecordComeToFront = 0x5101;  // reply: empty
// One hand-over record: the kind (with the argument index in the high 16 bits
// for kind 20) and its text.
struct HandOverRecord {
    std::uint32_t type;
    std::string text;
};

// The largest record either side reads.
constexpr std::uint32_t kMaxRecordSize = 1024 * 1024;
// How long either side waits for the other.
constexpr int kChannelTimeoutMs = 5000;

// A record on the wire: little-endian u32 type, u32 size, then `size` bytes.
std::string EncodeRecord(std::uint32_t type, const std::string& data);
// The text of a record's data: up to its first NUL.
std::string RecordText(const std::string& data);
// Sends all of `data` on the non-blocking socket, waiting while it is full,
// until the deadline; false on an error, a closed peer or the deadline.
bool SendAll(int fd, std::string_view data, std::chrono::steady_clock::time_point deadline);

// "<pid>.sock" in the runtime folder (ending in "/").
std::string InstanceSocketPath(const std::string& folder, long pid);
// Every "*.sock" in the folder except the one of `ownPid`, in name order.
std::vector<std::string> ListInstanceSockets(const std::string& folder, long ownPid);

class CInstanceConnection {
public:
    enum class Result { Ok, Refused, Failed };

    CInstanceConnection() = default;
    ~CInstanceConnection();
    CInstanceConnection(const CInstanceConnection&) = delete;
    CInstanceConnection& operator=(const CInstanceConnection&) = delete;

    // Connects and checks that the peer runs as this user. Refused: nobody
    // listens there (a stale socket).
    Result Connect(const std::string& socketPath);
    // Sends one record and waits for the peer's answer (at most 5 seconds for
    // each step); false on a time-out or a broken or foreign answer.
    bool Send(std::uint32_t type, const std::string& data, std::string* reply = nullptr);

private:
    int m_fd = -1;
};
