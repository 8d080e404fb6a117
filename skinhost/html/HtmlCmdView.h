// A view whose page drives the program with execCmd requests: it parses each
// request into a command name and parameters and hands them to OnScriptCommand,
// which the main view and the extension pane override.
#pragma once

#include "skinhost/bridge/CmdRequest.h"
#include "skinhost/html/HtmlViewEx.h"

class CHtmlCmdView : public CHtmlViewEx {
    Q_OBJECT
public:
    explicit CHtmlCmdView(std::string bridgeHost = "main", QWidget* parent = nullptr)
        : CHtmlViewEx(std::move(bridgeHost), parent)
    {
    }

    void ExecCmd(const std::string& request, ScriptReply& reply) override;
    // The command handler; the result stays empty here.
    virtual void OnScriptCommand(const std::string& name, const CmdParams& params, ScriptReply& reply);
};
