#include "platform/SessionEnd.h"

#include "platform/PromptService.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QThread>
#include <QWidget>

#include <cstdio>

namespace {

constexpr int kRetryMs = 10;

// Closes the popup menus and rejects the modal dialogs and boxes, innermost
// first, as their close buttons would. False when one would not go.
bool AnswerOpenWindows()
{
    for (int guard = 0; guard < 100; ++guard) {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            popup->close();
            continue;
        }
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr)
            return true;
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
        if (QApplication::activeModalWidget() == modal)
            return false;
    }
    return false;
}

}  // namespace

CSessionEnd::CSessionEnd(std::function<bool()> windowOpen, std::function<void()> closeWindow, QObject* parent)
    : QObject(parent), m_windowOpen(std::move(windowOpen)), m_closeWindow(std::move(closeWindow))
{
    m_retry.setSingleShot(true);
    m_retry.setInterval(kRetryMs);
    connect(&m_retry, &QTimer::timeout, this, [this] { Step(); });
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

CSessionEnd::~CSessionEnd()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

void CSessionEnd::Request()
{
    if (m_requested)
        return;
    m_requested = true;
    m_since.start();
    PromptService::SetEnding(true);
    Step();
}

void CSessionEnd::MainLoopRuns()
{
    m_mainLoop = true;
    if (m_requested && !m_closed)
        Step();
}

void CSessionEnd::Step()
{
    if (m_closed)
        return;
    // Questions of other threads first: their boxes go too, and they go on.
    PromptService::Current().AnswerPendingQuestions();
    const bool answered = AnswerOpenWindows();
    if (!m_windowOpen()) {
        // Before the window exists only a start-up dialog's loop runs.
        m_closed = true;
        m_closeWindow();
        return;
    }
    // The code that opened a box runs on once its loop has returned: the window
    // closes under it only when that code has finished, back in the main loop.
    const bool unwound = m_mainLoop && answered && QThread::currentThread()->loopLevel() <= 1;
    if (unwound) {
        m_closed = true;
        m_closeWindow();
        return;
    }
    if (m_since.elapsed() < kUnwindLimitMs) {
        m_retry.start();
        return;
    }
    // A loop that does not end by itself: the window closes anyway, and every
    // loop is told to end.
    std::fprintf(stderr, "Quazel: a window's loop did not end; closing the main window anyway.\n");
    m_closed = true;
    m_closeWindow();
    QCoreApplication::exit(0);
}

bool CSessionEnd::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Quit && watched == QCoreApplication::instance() && !m_closed && m_windowOpen()) {
        Request();
        return true;
    }
    return QObject::eventFilter(watched, event);
}
