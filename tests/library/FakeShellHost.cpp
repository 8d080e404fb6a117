/*
 * Logs the library's calls as text in order and answers from fields the test sets beforehand,
 * while posted messages are logged at once but reach delivered only when m_window gets their
 * event.
 */
#include "tests/library/FakeShellHost.h"

#include "platform/PostMessage.h"
#include "platform/PostedMessage.h"

FakeShellHost::FakeShellHost() : m_window(*this) {}

FakeShellHost::~FakeShellHost() = default;

bool FakeShellHost::FindInstanceWindow(const std::string& fileName, bool activate)
{
    calls.push_back("FindInstanceWindow " + fileName + (activate ? " activate" : ""));
    return shownFiles.count(fileName) != 0;
}

void FakeShellHost::PostToMainWindow(unsigned message, std::uintptr_t wParam, std::intptr_t lParam)
{
    calls.push_back("PostToMainWindow " + std::to_string(message));
    PostMessage(&m_window, message, wParam, lParam);
}

bool FakeShellHost::AskLibraryName(std::string& name)
{
    calls.push_back("AskLibraryName");
    proposedName = name;
    if (nameAnswer)
        name = nameToType;
    return nameAnswer;
}

std::uint16_t FakeShellHost::FindKeyForCommand(unsigned commandId)
{
    // An unlisted command gives 0, and the lookup is not logged.
    const auto key = keys.find(commandId);
    return key == keys.end() ? 0 : key->second;
}

bool FakeShellHost::Called(const std::string& text) const
{
    for (const std::string& call : calls) {
        // The added space makes the text end at a whole word: "PostToMainWindow 10" does not match
        // a logged "PostToMainWindow 100".
        if (call == text || call.rfind(text + " ", 0) == 0)
            return true;
    }
    return false;
}

bool FakeShellHost::Window::event(QEvent* e)
{
    if (e->type() == PostedMessage::Type()) {
        m_host.delivered.push_back(static_cast<PostedMessage*>(e)->Message());
        return true;
    }
    return QObject::event(e);
}
