// Waits on the user-interface thread: handles its Qt events until a condition
// holds, at most a limit far below the test runner's.
#pragma once

#include <QApplication>
#include <QDeadlineTimer>

#include <functional>

inline bool WaitWithEvents(const std::function<bool()>& done, int seconds = 30)
{
    QDeadlineTimer deadline(seconds * 1000);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}
