/*
 * Both functions queue a call on the application object, whose thread runs it from its event loop.
 * True therefore means queued, not delivered.
 */
#include "platform/ResolvedPost.h"

#include "platform/PostedMessage.h"

#include <QCoreApplication>
#include <QObject>

#include <memory>
#include <utility>

bool PostToResolvedTarget(std::function<QObject*()> resolve, unsigned message, std::uintptr_t wParam,
                          std::intptr_t lParam, MessagePayload payload)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || !resolve)
        return false;
    // The queued call may be copied, so the payload travels behind a shared owner.
    auto owned = std::make_shared<MessagePayload>(std::move(payload));
    return QMetaObject::invokeMethod(
        app,
        [resolve = std::move(resolve), message, wParam, lParam, owned] {
            // Runs on the application's thread, so the receiver cannot be destroyed there between
            // this lookup and the delivery below.
            QObject* target = resolve();
            if (target == nullptr)
                return;
            // The event lives on the stack because sendEvent delivers at once and takes no
            // ownership; a payload the receiver leaves is freed with it.
            PostedMessage event(message, wParam, lParam, std::move(*owned));
            QCoreApplication::sendEvent(target, &event);
        },
        Qt::QueuedConnection);
}

bool PostToUiThread(std::function<void()> task)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || !task)
        return false;
    return QMetaObject::invokeMethod(app, std::move(task), Qt::QueuedConnection);
}
