/*
 * Splits ownership: the application object and the dialog service are members, while the player
 * list, log sink and key map live in globals that this object fills and empties.
 */
#include "app/shell/GlobalObjects.h"

#include "app/keys/KeyMap.h"
#include "app/shell/AppDialogService.h"
#include "library/document/QuazelApp.h"
#include "library/play/PlayerProcesses.h"
#include "shared/ConsoleOut.h"
#include "shared/StreamOut.h"

CGlobalObjects::CGlobalObjects(const std::string& appDir)
{
    m_app = std::make_unique<CQuazelApp>(appDir);
    g_playerPids.clear();
    g_streamOut.SetSink(std::make_unique<CConsoleOut>());
    g_keyMap = std::make_unique<CKeyMap>();
    m_dialogs = std::make_unique<CAppDialogService>();
    m_previousDialogs = DialogService::Install(m_dialogs.get());
}

CGlobalObjects::~CGlobalObjects()
{
    // Install was given a raw pointer, so the previous service goes back before m_dialogs is
    // freed.
    DialogService::Install(m_previousDialogs);
    m_dialogs.reset();
    g_keyMap.reset();
    // The pane sink goes with its receiver; what is logged from here on reaches
    // the console.
    g_streamOut.SetSink(std::make_unique<CConsoleOut>());
    g_playerPids.clear();
    m_app.reset();
}
