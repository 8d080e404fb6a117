// The start-up dialogs the shell opens (the open-or-create choice and the new
// library's name), reached through one replaceable service as the prompts are:
// the program uses the widgets, tests install scripted answers.
#pragma once

#include <string>

class CShellDialogs {
public:
    virtual ~CShellDialogs() = default;

    // The choice dialog: false on Cancel, else `createNew` tells the option.
    virtual bool RunOpenSelect(bool& createNew);
    // The name dialog: `name` holds the proposal and, after OK, the name typed.
    virtual bool AskLibraryName(std::string& name);

    static CShellDialogs& Current();
    // Makes `dialogs` the current one (null: back to the widgets) and returns
    // the one installed before. The caller keeps ownership.
    static CShellDialogs* Install(CShellDialogs* dialogs);
};
