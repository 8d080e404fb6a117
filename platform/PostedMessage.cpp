/*
 * Builds the event that owns a message's payload.
 */
#include "platform/PostedMessage.h"

#include <utility>

QEvent::Type PostedMessage::Type()
{
    // C++ runs this initialisation once, even when several threads post their first message
    // together.
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

PostedMessage::PostedMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam,
                             MessagePayload payload)
    : QEvent(Type()), m_message(message), m_wParam(wParam), m_lParam(lParam), m_payload(std::move(payload))
{
}
