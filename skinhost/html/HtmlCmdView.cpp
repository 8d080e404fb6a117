/*
 * Splits a page's request into name and parameters and passes both to the virtual OnScriptCommand.
 */
#include "skinhost/html/HtmlCmdView.h"

void CHtmlCmdView::ExecCmd(const std::string& request, ScriptReply& reply)
{
    const CmdRequest parsed = ParseCmdRequest(request);
    OnScriptCommand(parsed.name, parsed.params, reply);
}

void CHtmlCmdView::OnScriptCommand(const std::string&, const CmdParams&, ScriptReply&) {}
