// A progress window that library code on the user-interface thread shows while
// it works through many rows (the upgrade of an old management file). The dialog
// service opens it; it closes when the object is destroyed.
#pragma once

#include <string>

class IProgressWindow {
public:
    virtual ~IProgressWindow() = default;

    // The second, changing text (the file being converted).
    virtual void SetHint(const std::string& text) = 0;
    // Advances the bar by one step.
    virtual void StepIt() = 0;
};
