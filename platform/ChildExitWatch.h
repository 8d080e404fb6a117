// Hears on the user-interface thread that a child process has ended and reaps it
// there at once, through the child's pidfd and a socket notifier: a program that
// nobody waits for (a player, the desktop's opener) leaves no zombie behind, and
// whoever started it learns how it ended.
#pragma once

#include "shared/UniqueFd.h"

#include <QObject>

#include <functional>

#include <sys/types.h>

class QSocketNotifier;

// How a child ended.
struct ChildEnd {
    int exitCode = -1;  // what it exited with; -1 when a signal ended it
    int signal = 0;     // the signal that ended it; 0 when it exited
};

class ChildExitWatch : public QObject {
public:
    using Ended = std::function<void(const ChildEnd&)>;

    // Watches `pid`, a child of this process that nobody has reaped: once it
    // ends it is reaped and `ended` runs on this thread. The watch belongs to
    // `owner` (when given) and ends with it, the child then left to its other
    // reapers. A child reaped elsewhere first is dropped without a call. False
    // when the child cannot be watched (no pidfd): the caller reaps it.
    static bool Watch(pid_t pid, QObject* owner, Ended ended);

private:
    ChildExitWatch(UniqueFd pidfd, QObject* owner, Ended ended);
    void OnReadable();

    UniqueFd m_pidfd;
    QSocketNotifier* m_notifier;
    Ended m_ended;
};
