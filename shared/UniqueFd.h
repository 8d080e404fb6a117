// Owner of a POSIX file descriptor: closes it on destruction. Every piece of
// code that opens descriptors (files, pipes, event descriptors) holds them in one.
#pragma once

#include <utility>

#include <unistd.h>

class UniqueFd {  // closes on destruction; movable, not copyable
public:
    explicit UniqueFd(int fd = -1) noexcept : m_fd(fd) {}
    ~UniqueFd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    UniqueFd(UniqueFd&& o) noexcept : m_fd(std::exchange(o.m_fd, -1)) {}
    UniqueFd& operator=(UniqueFd&& o) noexcept
    {
        std::swap(m_fd, o.m_fd);
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const noexcept { return m_fd; }
    // Gives the descriptor up without closing it, for a caller that must see
    // what close() says.
    int release() noexcept { return std::exchange(m_fd, -1); }
    explicit operator bool() const noexcept { return m_fd >= 0; }

private:
    int m_fd;
};
