// Posting a message to an object that lives on another thread (a window, a pane,
// the hidden change window). Any thread may post; the receiver handles the
// message on its own thread. Core code calls this without seeing Qt.
#pragma once

#include "platform/MessagePayload.h"
#include "platform/Messages.h"

#include <cstdint>

class QObject;

// Queues `message` for `target`. False, and nothing queued, when the target is null.
// Targets must outlive the threads that post to them; a target destroyed before
// the message is handled discards it.
bool PostMessage(QObject* target, unsigned message, std::uintptr_t wParam = 0, std::intptr_t lParam = 0);

// The same with an owned payload, which the receiver takes over. When the target
// is null, or is destroyed before the message is handled, the payload is freed.
bool PostMessage(QObject* target, unsigned message, std::uintptr_t wParam, std::intptr_t lParam,
                 MessagePayload payload);
