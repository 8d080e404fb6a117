// Ends a program a test started: the shell first, then the test's own shell
// host back in place, the key map gone and the run log on the console again,
// so that the next test starts from what the fixture set up.
#pragma once

#include "app/keys/KeyMap.h"
#include "app/shell/QuazelShell.h"
#include "library/document/QuazelApp.h"
#include "shared/ConsoleOut.h"
#include "shared/StreamOut.h"

#include <memory>

inline void EndStartedShell(std::unique_ptr<CQuazelShell>& shell, CQuazelApp& app, IShellHost& host)
{
    shell.reset();
    app.SetShellHost(&host);
    g_keyMap.reset();
    g_streamOut.SetSink(std::make_unique<CConsoleOut>());
}
