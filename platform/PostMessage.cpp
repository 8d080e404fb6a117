#include "platform/PostMessage.h"

#include "platform/PostedMessage.h"

#include <QCoreApplication>
#include <QObject>

#include <utility>

bool PostMessage(QObject* target, unsigned message, std::uintptr_t wParam, std::intptr_t lParam)
{
    return PostMessage(target, message, wParam, lParam, MessagePayload());
}

bool PostMessage(QObject* target, unsigned message, std::uintptr_t wParam, std::intptr_t lParam,
                 MessagePayload payload)
{
    if (target == nullptr)
        return false;  // the payload is freed on return
    // Qt owns the event from here: it deletes it after delivery, or with the
    // receiver when that is destroyed first, and the payload goes with it.
    QCoreApplication::postEvent(target, new PostedMessage(message, wParam, lParam, std::move(payload)));
    return true;
}
