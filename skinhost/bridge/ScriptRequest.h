// One checked request a page sent over the bridge, as the scheme handler hands it
// to the view's external object: which view, what it asked and whether it came
// from a program-run script (a side request).
#pragma once

#include "skinhost/bridge/CmdRequest.h"

#include <string>

class CHtmlViewEx;

struct ScriptRequest {
    CHtmlViewEx* view = nullptr;
    // "exec" for window.external.execCmd; otherwise a private name ("__event", ...).
    std::string name;
    // exec: the request text exactly as the page passed it (UTF-8).
    std::string text;
    // Private requests: their values, decoded fully.
    CmdParams params;
    // Sent by the extension pane or while a program-run script ran.
    bool side = false;
};
