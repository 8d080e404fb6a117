// Runs the event loop in slices of `sliceMs` until `done` holds: true then, or
// false once `limitMs` has passed. A benchmark waits on its page this way.
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <functional>

inline bool WaitFor(const std::function<bool()>& done, int limitMs = 120000, int sliceMs = 5)
{
    QDeadlineTimer deadline(limitMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, sliceMs);
    }
    return true;
}
