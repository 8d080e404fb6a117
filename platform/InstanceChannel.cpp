/*
 * Carries length-prefixed records to another running instance over a Unix stream socket and waits
 * for its answer. A caller picks a path from ListInstanceSockets, calls Connect on it and then
 * Send for each record. Partial transfers are resumed and waits go through WaitFor, which polls
 * against an absolute steady-clock deadline, so neither signals nor small pieces stretch the time
 * allowed. EncodeRecord and SendAll also serve the receiving side, so both ends share one wire
 * format.
 */
#include "platform/InstanceChannel.h"
#include "shared/DirHandle.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include <dirent.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

void PutU32(std::string& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::uint32_t GetU32(const char* bytes)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    return value;
}

// Gives 0 once the deadline has passed, because poll takes a negative timeout as no limit at all.
int RemainingMs(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Waits for the socket to become ready for `events` before the deadline.
bool WaitFor(int fd, short events, Clock::time_point deadline)
{
    for (;;) {
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, RemainingMs(deadline));
        // An error or a hang-up also counts as ready; the recv or send that follows reports it.
        if (n > 0)
            return true;
        if (n == 0 || errno != EINTR)
            return false;
    }
}

bool ReadExactly(int fd, char* buffer, std::size_t size, Clock::time_point deadline)
{
    std::size_t done = 0;
    while (done < size) {
        if (!WaitFor(fd, POLLIN, deadline))
            return false;
        // Connect leaves its socket in blocking mode, so MSG_DONTWAIT is what keeps recv from
        // waiting past the deadline; EAGAIN leads back to the poll.
        const ssize_t n = ::recv(fd, buffer + done, size - done, MSG_DONTWAIT);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        // Either the peer closed before the full size had come (n is 0) or the socket failed.
        return false;
    }
    return true;
}

}  // namespace

bool SendAll(int fd, std::string_view data, std::chrono::steady_clock::time_point deadline)
{
    std::size_t done = 0;
    while (done < data.size()) {
        // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a SIGPIPE, which would
        // by default end the process.
        const ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && WaitFor(fd, POLLOUT, deadline))
            continue;
        return false;
    }
    return true;
}

// Type 0x5100 with five bytes of data gives 00 51 00 00, then 05 00 00 00, then the five bytes: 13
// in all.
std::string EncodeRecord(std::uint32_t type, const std::string& data)
{
    std::string out;
    out.reserve(8 + data.size());
    PutU32(out, type);
    PutU32(out, static_cast<std::uint32_t>(data.size()));
    return out + data;
}

std::string RecordText(const std::string& data)
{
    // Without a NUL, find gives npos and the whole of the data is taken.
    return data.substr(0, data.find('\0'));
}

std::string InstanceSocketPath(const std::string& folder, long pid)
{
    return folder + std::to_string(pid) + ".sock";
}

std::vector<std::string> ListInstanceSockets(const std::string& folder, long ownPid)
{
    std::vector<std::string> sockets;
    const DirHandle dir(::opendir(folder.c_str()));
    if (!dir)
        return sockets;
    const std::string own = std::to_string(ownPid) + ".sock";
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        // The size test drops a bare ".sock". A socket that Listen still holds under
        // "123.sock.new" does not match either, so one not yet listening is left out.
        if (name.size() > 5 && name.compare(name.size() - 5, 5, ".sock") == 0 && name != own)
            sockets.push_back(folder + name);
    }
    // readdir promises no order. The names compare as text, so "1000.sock" comes before
    // "999.sock".
    std::sort(sockets.begin(), sockets.end());
    return sockets;
}

CInstanceConnection::~CInstanceConnection()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

CInstanceConnection::Result CInstanceConnection::Connect(const std::string& socketPath)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (socketPath.size() >= sizeof(address.sun_path))
        return Result::Failed;
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return Result::Failed;
    // An instance whose window hangs accepts nothing; once its queue is full a
    // blocking connect would wait for it without end. The wait is bounded like
    // every other step (it then fails with EAGAIN, which is no stale socket).
    const timeval timeout{kChannelTimeoutMs / 1000, (kChannelTimeoutMs % 1000) * 1000};
    if (::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout)) != 0) {
        ::close(fd);
        return Result::Failed;
    }
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        // Saved first, since close may change errno.
        const int error = errno;
        ::close(fd);
        return error == ECONNREFUSED ? Result::Refused : Result::Failed;
    }
    // Only an instance of this user may receive our command line.
    ucred peer{};
    socklen_t length = sizeof(peer);
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::geteuid()) {
        ::close(fd);
        return Result::Failed;
    }
    if (m_fd >= 0)
        ::close(m_fd);
    // An earlier connection is given up only now, so a failed Connect leaves it in place.
    m_fd = fd;
    return Result::Ok;
}

bool CInstanceConnection::Send(std::uint32_t type, const std::string& data, std::string* reply)
{
    if (m_fd < 0 || data.size() > kMaxRecordSize)
        return false;
    if (!SendAll(m_fd, EncodeRecord(type, data), Clock::now() + std::chrono::milliseconds(kChannelTimeoutMs)))
        return false;
    // The answer gets a full allowance of its own, shared by its header and body.
    const auto deadline = Clock::now() + std::chrono::milliseconds(kChannelTimeoutMs);
    char header[8];
    if (!ReadExactly(m_fd, header, sizeof(header), deadline))
        return false;
    const std::uint32_t size = GetU32(header + 4);
    // Checked before the body is allocated, so a peer's size field cannot ask for more than 1 MiB.
    if (size > kMaxRecordSize)
        return false;
    std::string body(size, '\0');
    if (size > 0 && !ReadExactly(m_fd, body.data(), size, deadline))
        return false;
    if (reply != nullptr)
        *reply = std::move(body);
    return true;
}
