#include "app/MainFrame.h"

#include "app/KeyMap.h"
#include "platform/Messages.h"
#include "platform/PostMessage.h"
#include "platform/PostedMessage.h"
#include "skinhost/MainView.h"

namespace {

void ReplaceAll(std::string& text, const std::string& from, const std::string& to)
{
    for (std::size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size()))
        text.replace(pos, from.size(), to);
}

}  // namespace

CMainFrame::CMainFrame(QWidget* parent) : QMainWindow(parent) {}

CMainFrame::~CMainFrame()
{
    if (m_pActiveView != nullptr)
        m_pActiveView->SetFrame(nullptr);
}

void CMainFrame::SetActiveView(CMainView* view)
{
    m_pActiveView = view;
    if (view == nullptr)
        return;
    view->SetFrame(this);
    view->SetKeyLookup([](std::uint32_t key, std::string& script, unsigned& command) {
        return g_keyMap.Find(key, script, command);
    });
}

bool CMainFrame::OnCmdMsg(unsigned commandId)
{
    const bool viewCommand = (commandId >= 32771 && commandId <= 32799) || commandId == 409 || commandId == 410;
    return viewCommand && m_pActiveView != nullptr && m_pActiveView->OnCommand(commandId);
}

void CMainFrame::SendCommand(unsigned commandId)
{
    OnCmdMsg(commandId);
}

void CMainFrame::PostCommand(unsigned commandId)
{
    PostMessage(this, WM_COMMAND, commandId, 0);
}

void CMainFrame::SetFindText(const std::string& text)
{
    std::string shown = text;
    ReplaceAll(shown, "\r\n", " OR ");
    ReplaceAll(shown, "\r", " OR ");
    ReplaceAll(shown, "\n", " OR ");
    m_strFindText = shown;
}

bool CMainFrame::event(QEvent* event)
{
    if (event->type() == PostedMessage::Type()) {
        auto* message = static_cast<PostedMessage*>(event);
        if (message->Message() == WM_COMMAND) {
            OnCmdMsg(static_cast<unsigned>(message->WParam() & 0xFFFF));
            return true;
        }
    }
    return QMainWindow::event(event);
}
