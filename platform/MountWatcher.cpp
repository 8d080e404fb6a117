/*
 * Detects mount changes by comparing the raw mount table text with the text of the last snapshot.
 * The watching thread sleeps in poll until the kernel signals, the interval runs out or the wake
 * descriptor is written, and all but the last lead to Refresh, which does the comparing and
 * swapping.
 */
#include "platform/MountWatcher.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fstream>
#include <sstream>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

MountWatcher::MountWatcher(MountSources sources, ChangeCallback onChange,
                           std::chrono::milliseconds pollInterval)
    : m_sources(std::move(sources))
    , m_onChange(std::move(onChange))
    , m_pollInterval(pollInterval)
{
    // One read serves both the comparison text and the snapshot, so a change after it is noticed
    // by the next Refresh.
    m_lastText = ReadText(m_sources.mountInfo);
    m_snapshot.store(MountTable::FromText(m_lastText, m_sources));
}

MountWatcher::~MountWatcher()
{
    StopAndWait();
}

std::shared_ptr<const MountTable> MountWatcher::Snapshot() const
{
    return m_snapshot.load();
}

bool MountWatcher::Refresh()
{
    {
        // Held from reading to storing, so that of two concurrent calls neither can put an older
        // table over a newer one.
        std::lock_guard<std::mutex> guard(m_refreshLock);
        std::string text = ReadText(m_sources.mountInfo);
        if (text == m_lastText)
            return false;
        m_snapshot.store(MountTable::FromText(text, m_sources));
        m_lastText = std::move(text);
    }
    // Called after the lock is released, so a callback that calls Refresh itself does not
    // deadlock.
    if (m_onChange)
        m_onChange();
    return true;
}

bool MountWatcher::StartAsync()
{
    if (m_thread.joinable())
        return true;
    // Created before the thread starts, because Run polls it from its first round.
    m_wakeFd = UniqueFd(::eventfd(0, EFD_CLOEXEC));
    if (!m_wakeFd)
        return false;
    m_thread = std::thread([this] { Run(); });
    return true;
}

void MountWatcher::StopAndWait()
{
    if (!m_thread.joinable())
        return;
    // An eventfd takes eight-byte values. It stays readable until read, so the stop is noticed
    // even if the thread is not yet waiting.
    const uint64_t one = 1;
    (void)!::write(m_wakeFd.get(), &one, sizeof one);
    m_thread.join();
    // Closed only after the join, as the thread polls this descriptor until it ends.
    m_wakeFd = UniqueFd();
}

// The kernel reports a change of /proc/self/mountinfo as POLLPRI|POLLERR on an
// open descriptor of it; a regular file never does, so the timeout also compares.
void MountWatcher::Run()
{
    UniqueFd table(::open(m_sources.mountInfo.c_str(), O_RDONLY | O_CLOEXEC));
    // At least 1 ms, since 0 would make the loop spin and a negative timeout would wait without
    // end.
    const int timeout = static_cast<int>(
        std::clamp<std::chrono::milliseconds::rep>(m_pollInterval.count(), 1, INT_MAX));
    for (;;) {
        // If the table could not be opened, only the wake descriptor is polled and Refresh runs at
        // each timeout.
        pollfd fds[2] = {{m_wakeFd.get(), POLLIN, 0}, {table.get(), POLLPRI, 0}};
        const int n = ::poll(fds, table ? 2 : 1, timeout);
        if (n < 0 && errno != EINTR)
            return;
        if (fds[0].revents & POLLIN)
            return;
        Refresh();
    }
}
