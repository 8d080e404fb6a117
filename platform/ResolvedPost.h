// Posting to a receiver that is looked up only when the message is delivered, on
// the user-interface thread: the main frame or the active view, which may not
// exist yet, or be gone, when a worker thread posts. Used by the worker's notices;
// its questions that nobody waits for are posted as tasks.
#pragma once

#include "platform/MessagePayload.h"

#include <cstdint>
#include <functional>

class QObject;

// Queues a message for the user-interface thread. There `resolve` names the
// receiver, which gets the message as a PostedMessage before the call returns; a
// null receiver drops it, payload and all. False, and nothing queued, when there
// is no application object.
bool PostToResolvedTarget(std::function<QObject*()> resolve, unsigned message, std::uintptr_t wParam,
                          std::intptr_t lParam, MessagePayload payload = {});

// Queues `task` to run on the user-interface thread, and returns without waiting
// for it: for a question a worker must not wait for. False, and nothing queued,
// when there is no application object.
bool PostToUiThread(std::function<void()> task);
