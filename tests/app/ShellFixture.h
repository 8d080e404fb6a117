// A started program without a browser: the shell with its frame and document on a
// library made by the program, in a private program folder, with a private home,
// data, configuration and runtime folder, scripted prompts, chooser and name dialog.
#pragma once

#include "app/frame/MainFrame.h"
#include "app/keys/KeyMap.h"
#include "app/shell/QuazelShell.h"
#include "shared/ConsoleOut.h"
#include "shared/StreamOut.h"
#include "tests/app/DialogDriver.h"
#include "tests/app/ShellTeardown.h"
#include "tests/library/LibraryFixture.h"
#include "tests/support/ScopedEnv.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class ShellFixture : public LibraryFixture {
protected:
    ShellFixture()
        : m_runtime("XDG_RUNTIME_DIR", m_tmp.file("run")),
          m_home("HOME", m_tmp.file("home")),
          m_data("XDG_DATA_HOME", m_tmp.file("home/data")),
          m_config("XDG_CONFIG_HOME", m_tmp.file("home/config")),
          m_desktop("XDG_CURRENT_DESKTOP", nullptr)
    {
        for (const char* folder : {"run", "home/data", "home/config"})
            std::filesystem::create_directories(m_tmp.file(folder));
        g_keyMap = std::make_unique<CKeyMap>();
    }
    ~ShellFixture() override
    {
        EndStartedShell(m_shell, *m_app, m_host);
    }

    // Starts the program on the library; false when it did not come up.
    bool Start(const std::string& library)
    {
        m_shell = std::make_unique<CQuazelShell>();
        m_shell->SetViewFactory({});
        return m_shell->InitInstance({library});
    }
    CMainFrame& Frame() { return *m_shell->GetFrame(); }
    CQuazelDoc& Doc() { return *m_shell->GetDoc(); }
    std::string Ini() const { return ReadFileForTest(AppDir() + "Quazel.ini"); }
    // Runs an application command as the frame does, after asking its state.
    bool Run(unsigned command) { return m_shell->OnCmdMsg(command, true); }
    bool Enabled(unsigned command) { return m_shell->OnCmdMsg(command, false); }

    ScopedEnv m_runtime;
    ScopedEnv m_home;
    ScopedEnv m_data;
    ScopedEnv m_config;
    ScopedEnv m_desktop;
    ScriptedChooser m_chooser;
    ScriptedNameDialog m_names;
    std::unique_ptr<CQuazelShell> m_shell;
};
