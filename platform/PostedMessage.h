// The one event type that carries posted messages (see PostMessage.h). Receivers
// (frame, panes, views) recognise it in their event handler by Type() and read the
// message number, the two parameters and the payload.
#pragma once

#include "platform/MessagePayload.h"
#include "platform/PostMessage.h"

#include <QEvent>

#include <cstdint>
#include <memory>

class PostedMessage : public QEvent {
public:
    // The event type registered for posted messages, the same for the whole run.
    static QEvent::Type Type();

    PostedMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam, MessagePayload payload);

    unsigned Message() const noexcept { return m_message; }
    std::uintptr_t WParam() const noexcept { return m_wParam; }
    std::intptr_t LParam() const noexcept { return m_lParam; }

    // The payload when it is a T (see MessagePayload::Take); what the receiver does
    // not take is freed with the event.
    template <class T>
    std::unique_ptr<T> TakePayload() noexcept
    {
        return m_payload.Take<T>();
    }
    bool HasPayload() const noexcept { return static_cast<bool>(m_payload); }

private:
    unsigned m_message;
    std::uintptr_t m_wParam;
    std::intptr_t m_lParam;
    MessagePayload m_payload;
};
