/*
 * Shows progress while the calling thread is busy and no event loop runs. The caller sets title
 * and range, calls ShowAndWait() once, then SetHint() and StepIt() as the work goes on; these two
 * paint at once through repaint(), because a queued update would wait for the event loop.
 */
#include "app/librarydialogs/DlgProgress.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>
#include <QWindow>

namespace {

constexpr qint64 kShowWaitMs = 1000;

}  // namespace

CDlgProgress::CDlgProgress() : QWidget(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName("204");
    setWindowTitle("Quazel");
    m_pTitle = new QLabel(this);
    m_pTitle->setObjectName("1052");
    m_pBar = new QProgressBar(this);
    m_pBar->setObjectName("1051");
    m_pBar->setTextVisible(false);
    m_pHint = new QLabel(this);
    m_pHint->setObjectName("1057");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pTitle);
    layout->addWidget(m_pBar);
    layout->addWidget(m_pHint);
    resize(420, 120);
}

void CDlgProgress::SetTitle(const std::string& text)
{
    m_pTitle->setText(QString::fromStdString(text));
}

void CDlgProgress::SetRange(int range)
{
    m_pBar->setRange(0, range);
    // setRange() keeps an old value that still fits, so a reused bar would otherwise go on from
    // there.
    m_pBar->setValue(0);
}

void CDlgProgress::ShowAndWait()
{
    show();
    QElapsedTimer timer;
    timer.start();
    // The window handle is null until the native window exists. User input is left in the queue,
    // so no click can start other work here.
    while ((windowHandle() == nullptr || !windowHandle()->isExposed()) && timer.elapsed() < kShowWaitMs)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
    repaint();
}

void CDlgProgress::SetHint(const std::string& text)
{
    m_pHint->setText(QString::fromStdString(text));
    repaint();
}

void CDlgProgress::StepIt()
{
    // Steps beyond the range leave the bar full.
    if (m_pBar->value() < m_pBar->maximum())
        m_pBar->setValue(m_pBar->value() + 1);
    repaint();
}
