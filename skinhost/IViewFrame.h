// What the main view asks of the main frame: running and posting menu commands
// (which the frame routes back to its active view) and the find box's text. The
// frame implements it; tests pass a recording one.
#pragma once

#include <string>

class IViewFrame {
public:
    virtual ~IViewFrame() = default;

    // WM_COMMAND sent to the frame: the command has run when this returns.
    virtual void SendCommand(unsigned commandId) = 0;
    // WM_COMMAND posted to the frame: it runs after the caller has returned.
    virtual void PostCommand(unsigned commandId) = 0;
    // Shows the text in the find box (CR LF and lone line breaks become " OR ")
    // and keeps it as the box's text; starts no search.
    virtual void SetFindText(const std::string& text) = 0;
};
