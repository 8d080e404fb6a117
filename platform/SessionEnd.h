// Ends the program the way a closed window does when the session asks it to:
// a termination signal (CTerminationSignals calls Request) or the window
// system's request to quit at the desktop's logout. Every box and dialog still
// open is answered as its Cancel or close button answers it, so the code that
// waited on it goes on as after that answer; questions asked from then on get
// that answer unshown (PromptService::SetEnding); and once no box and no event
// loop of a box is left, the window is closed the normal way, which saves and
// closes the library. main() makes one for the whole run.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>

class CSessionEnd : public QObject {
public:
    // `windowOpen` tells whether the main window is open and not yet closed;
    // `closeWindow` closes it, or, before it exists, ends the start-up.
    CSessionEnd(std::function<bool()> windowOpen, std::function<void()> closeWindow, QObject* parent = nullptr);
    ~CSessionEnd() override;
    CSessionEnd(const CSessionEnd&) = delete;
    CSessionEnd& operator=(const CSessionEnd&) = delete;

    // Begins the end; on the user-interface thread. Later calls add nothing.
    void Request();
    bool IsRequested() const { return m_requested; }
    // Told by main() once its event loop runs: from then on the window closes
    // as soon as the loops of the boxes have returned.
    void MainLoopRuns();

    // How long the boxes' loops may take to return before the window closes
    // anyway and every loop is told to end.
    static constexpr int kUnwindLimitMs = 10000;

protected:
    // The window system's quit request while the window is open becomes Request.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Answers what is open; closes the window once nothing is left, else looks
    // again shortly.
    void Step();

    std::function<bool()> m_windowOpen;
    std::function<void()> m_closeWindow;
    QTimer m_retry;
    QElapsedTimer m_since;
    bool m_requested = false;
    bool m_mainLoop = false;
    bool m_closed = false;
};
