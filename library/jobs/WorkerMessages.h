// The worker's notices to the window side: status-bar texts and progress to the
// main frame, registration and thumbnail notices to a view. Any thread may post;
// the receiver is looked up on the user-interface thread when the notice arrives,
// so a frame or view that is gone by then simply misses it.
#pragma once

#include "platform/MessagePayload.h"

#include <QPointer>

#include <cstdint>
#include <string>

class QObject;

// To the main frame (dropped while the shell has no main window).
bool PostToMainFrame(unsigned message, std::uintptr_t wParam, std::intptr_t lParam, MessagePayload payload = {});
// To the main frame's active view (dropped while there is none).
bool PostToActiveView(unsigned message, std::uintptr_t wParam, std::intptr_t lParam, MessagePayload payload = {});
// To the view that asked, when `given`; to the active view otherwise. A view that
// asked and is gone by then gets nothing.
bool PostToRequester(const QPointer<QObject>& requester, bool given, unsigned message, std::uintptr_t wParam,
                     std::intptr_t lParam, MessagePayload payload = {});

// WM_QZ_STATUS_TEXT with a copy of the text (a std::string the frame takes) for
// status-bar pane `pane`: 0 what the worker does, 1 to 4 the queue lengths.
void PostStatusText(const std::string& text, int pane);
// A text for pane 0 that the caller has already written to the run log, such as
// a failure the user must notice: shown until the next report (kStatusTextNotice).
void PostStatusNotice(const std::string& text);
// WM_QZ_PROGRESS: the progress bar's range and position; (0, 0) empties it.
void PostProgress(int range, int position);
