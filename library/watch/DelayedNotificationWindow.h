// The hidden receiver on the user-interface thread that runs the directory
// watcher's notices there. Every delayed change handler posts through the one
// window; it exists while any of them does and is made again by the next one.
#pragma once

#include <QObject>

#include <cstddef>
#include <memory>

struct DelayedNotice;

class CDelayedNotificationWindow : public QObject {
public:
    // The one window, made on first use with the user-interface thread as its
    // thread. Any thread.
    static std::shared_ptr<CDelayedNotificationWindow> Acquire();
    // Whether the window exists now (it goes with the last handler holding it).
    static bool Exists();
    // How many notices are posted and have not run yet.
    static std::size_t PendingNotices();

    // Queues the notice; it runs on the user-interface thread in the order
    // posted. Any thread, never waits. False when the notice could not be posted.
    bool PostNotice(std::unique_ptr<DelayedNotice> notice);

protected:
    bool event(QEvent* e) override;

private:
    CDelayedNotificationWindow() = default;
};
