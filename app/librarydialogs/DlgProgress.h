// The progress window of a long conversion (the upgrade of an old management
// file): a title text, a bar and a changing hint, without buttons. It is shown
// while the user-interface thread works, so it only repaints when told to.
#pragma once

#include "library/document/ProgressWindow.h"

#include <QWidget>

#include <string>

class QLabel;
class QProgressBar;

class CDlgProgress : public QWidget, public IProgressWindow {
    Q_OBJECT
public:
    // Top-level, without a parent.
    CDlgProgress();

    void SetTitle(const std::string& text);
    // A bar from 0 to `range` at 0, advanced by one per step.
    void SetRange(int range);
    // Shows the window and lets the window system draw it: events other than the
    // user's run until it is on the screen, at most one second.
    void ShowAndWait();

    void SetHint(const std::string& text) override;
    void StepIt() override;

private:
    QLabel* m_pTitle = nullptr;
    QProgressBar* m_pBar = nullptr;
    QLabel* m_pHint = nullptr;
};
