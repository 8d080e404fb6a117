/*
 * A pidfd turns readable when its child ends; the notifier then runs OnReadable, which reaps the
 * child, deletes the watch later and reports the end.
 */
#include "platform/ChildExitWatch.h"

#include <QSocketNotifier>

#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

bool ChildExitWatch::Watch(pid_t pid, QObject* owner, Ended ended)
{
    UniqueFd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    if (!pidfd)
        return false;
    // Owned by `owner`, or by itself until the child has ended.
    new ChildExitWatch(std::move(pidfd), owner, std::move(ended));
    return true;
}

ChildExitWatch::ChildExitWatch(UniqueFd pidfd, QObject* owner, Ended ended)
    : QObject(owner), m_pidfd(std::move(pidfd)),
      m_notifier(new QSocketNotifier(m_pidfd.get(), QSocketNotifier::Read, this)), m_ended(std::move(ended))
{
    connect(m_notifier, &QSocketNotifier::activated, this, [this] { OnReadable(); });
}

void ChildExitWatch::OnReadable()
{
    // Zeroed because waitid with WNOHANG also returns 0 while the child runs; si_pid tells the two
    // apart.
    siginfo_t info{};
    int rc;
    do {
        rc = ::waitid(P_PIDFD, static_cast<id_t>(m_pidfd.get()), &info, WEXITED | WNOHANG);
    } while (rc < 0 && errno == EINTR);
    if (rc == 0 && info.si_pid == 0)
        return;  // still running
    // The pidfd stays readable and deletion waits for the event loop, so without this the notifier
    // would fire again.
    m_notifier->setEnabled(false);
    deleteLater();
    // ECHILD: somebody else reaped it and knows how it ended.
    if (rc != 0 || !m_ended)
        return;
    ChildEnd end;
    if (info.si_code == CLD_EXITED)
        end.exitCode = info.si_status;
    else
        end.signal = info.si_status;
    // A local copy survives even if the call destroys `owner` and this watch with it.
    const Ended ended = std::move(m_ended);
    ended(end);
}
