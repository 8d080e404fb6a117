// The object a page sees as window.external, on the program's side: each view
// owns one, and the bridge's scheme handler hands it every checked request of the
// view's page. execCmd requests go to the view's ExecCmd; the shim's own notices
// (element events, script errors, focus changes) to the view's handlers.
#pragma once

#include "skinhost/bridge/ScriptReply.h"
#include "skinhost/bridge/ScriptRequest.h"

#include <string>

class CHtmlViewEx;

class CHtmlExternalFunc {
public:
    explicit CHtmlExternalFunc(CHtmlViewEx& view) : m_view(view) {}
    CHtmlExternalFunc(const CHtmlExternalFunc&) = delete;
    CHtmlExternalFunc& operator=(const CHtmlExternalFunc&) = delete;

    // Runs one request of the page and fills its reply.
    void Invoke(const ScriptRequest& request, ScriptReply& reply);
    // window.external.execCmd(text): the view parses and runs the request.
    void ExecCmd(const std::string& text, ScriptReply& reply);

private:
    CHtmlViewEx& m_view;
};
