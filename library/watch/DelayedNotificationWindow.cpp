/*
 * Keeps one shared QObject as a mailbox between threads. Acquire finds or makes it under a lock,
 * PostNotice sends a notice to it as a posted message, and event unpacks the message and runs the
 * notice. Only a weak pointer is kept here, so the window's life depends on its holders, while a
 * global counter follows the notices still waiting.
 */
#include "library/watch/DelayedNotificationWindow.h"

#include "library/watch/DelayedDirectoryChangeHandler.h"
#include "platform/Messages.h"
#include "platform/PostMessage.h"
#include "platform/PostedMessage.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <mutex>

namespace {

std::mutex g_windowLock;
std::weak_ptr<CDelayedNotificationWindow> g_window;
std::atomic<std::size_t> g_pending{0};

// The last holder may let go on the watcher thread; a QObject must die on its own.
void DeleteWindow(CDelayedNotificationWindow* window)
{
    if (QThread::currentThread() == window->thread())
        delete window;
    else
        window->deleteLater();
}

} // namespace

std::shared_ptr<CDelayedNotificationWindow> CDelayedNotificationWindow::Acquire()
{
    std::lock_guard guard(g_windowLock);
    std::shared_ptr<CDelayedNotificationWindow> window = g_window.lock();
    if (!window) {
        window.reset(new CDelayedNotificationWindow(), &DeleteWindow);
        // Qt lets an object be moved only from its current thread, which holds here because the
        // caller has just made it. Without an application object it stays on the caller's thread.
        if (const QCoreApplication* app = QCoreApplication::instance();
            app != nullptr && window->thread() != app->thread())
            window->moveToThread(app->thread());
        g_window = window;
    }
    return window;
}

bool CDelayedNotificationWindow::Exists()
{
    std::lock_guard guard(g_windowLock);
    return !g_window.expired();
}

bool CDelayedNotificationWindow::PostNotice(std::unique_ptr<DelayedNotice> notice)
{
    if (!notice)
        return false;
    // Counted before posting: the receiver may run the notice before PostMessage returns, and its
    // decrement would then take an unsigned 0 to the largest value.
    ++g_pending;
    if (PostMessage(this, WM_DELAYED_DIRCHANGE, 0, 0, std::move(notice)))
        return true;
    --g_pending;
    return false;
}

std::size_t CDelayedNotificationWindow::PendingNotices()
{
    return g_pending;
}

bool CDelayedNotificationWindow::event(QEvent* e)
{
    if (e->type() != PostedMessage::Type())
        return QObject::event(e);
    auto* message = static_cast<PostedMessage*>(e);
    if (message->Message() == WM_DELAYED_DIRCHANGE) {
        if (std::unique_ptr<DelayedNotice> notice = message->TakePayload<DelayedNotice>()) {
            // Taken off before the run, so a handler that asks PendingNotices does not count its
            // own notice.
            --g_pending;
            RunDelayedNotice(*notice);
        }
    }
    return true;
}
