// The run log's sink while the program runs: each line becomes one HTML paragraph,
// stamped with the time, and is posted as WM_QZ_LOG_LINE to the run-log pane, or
// goes to standard error while there is none.
// The application installs it at start-up; the shell registers the pane later.
#pragma once

#include "library/document/LocalClock.h"
#include "shared/ConsoleOut.h"
#include "shared/StreamOut.h"

#include <string>

class QObject;

class CQuazelOut : public CStreamOut {
public:
    explicit CQuazelOut(const ILocalClock& clock = SystemLocalClock());

    // Posts the line's paragraph (a std::string payload, both parameters 0) to the
    // receiver. With no receiver (no pane shows the log) the line goes to standard
    // error with its level's prefix, so warnings still reach someone; nothing is
    // kept for a pane that comes later.
    void Write(int level, const char* text) override;

    // The run-log pane, or null when it is gone. Waits for a line being posted, so
    // once this returns nothing more goes to the old receiver.
    void SetReceiver(QObject* receiver);

    // "<p class=...>hh:mm:ss : text</p>" with the line escaped for HTML; empty for
    // an empty text.
    static std::string MakeParagraph(int level, const std::tm& time, const char* text);

private:
    const ILocalClock& m_clock;
    QObject* m_receiver = nullptr;  // guarded by m_lock
    CConsoleOut m_standardError{stderr};
};
