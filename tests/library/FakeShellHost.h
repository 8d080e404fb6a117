// A shell for library tests: records every call the library makes, answers from a
// script, and receives posted messages through the real event queue, so a test
// can tell a message posted during a call from one handled after it.
#pragma once

#include "library/document/IShellHost.h"

#include <QObject>

#include <map>
#include <set>
#include <string>
#include <vector>

class FakeShellHost : public IShellHost {
public:
    FakeShellHost();
    ~FakeShellHost() override;

    // Scripted answers.
    bool mainWindow = true;
    std::set<std::string> shownFiles;   // file names another window shows
    bool nameAnswer = true;             // OK (true) or Cancel of the name dialog
    std::string nameToType;             // what the user types over the proposal
    std::map<unsigned, std::uint16_t> keys;

    // What happened, in order: "SaveLayout", "LoadKeyMap <path>", ...
    std::vector<std::string> calls;
    std::string proposedName;           // what the name dialog was shown with
    // Messages posted to the main window that the event loop has delivered.
    std::vector<unsigned> delivered;

    bool HasMainWindow() const override { return mainWindow; }
    bool FindInstanceWindow(const std::string& fileName, bool activate) override;
    void PostToMainWindow(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) override;
    void SaveLayout() override { calls.push_back("SaveLayout"); }
    void LoadLayout() override { calls.push_back("LoadLayout"); }
    void ReloadCommandBars() override { calls.push_back("ReloadCommandBars"); }
    void ApplyStyle(const std::string& styleName) override { calls.push_back("ApplyStyle " + styleName); }
    bool AskLibraryName(std::string& name) override;
    void LoadKeyMap(const std::string& path) override { calls.push_back("LoadKeyMap " + path); }
    std::uint16_t FindKeyForCommand(unsigned commandId) override;
    void RegisterFileAssociation() override { calls.push_back("RegisterFileAssociation"); }
    void SetFindText(const std::string& text) override { calls.push_back("SetFindText " + text); }

    // Whether a call with this text (or beginning "<text> ") was recorded.
    bool Called(const std::string& text) const;

private:
    class Window : public QObject {
    public:
        explicit Window(FakeShellHost& host) : m_host(host) {}
        bool event(QEvent* e) override;

    private:
        FakeShellHost& m_host;
    };
    Window m_window;
};
