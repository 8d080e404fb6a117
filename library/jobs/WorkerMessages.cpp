#include "library/jobs/WorkerMessages.h"

#include "library/document/IShellHost.h"
#include "library/document/QuazelApp.h"
#include "platform/Messages.h"
#include "platform/ResolvedPost.h"

#include <memory>

namespace {

// The shell as the user-interface thread sees it when a notice arrives.
IShellHost* CurrentShell()
{
    return HasApp() ? theApp().GetShellHost() : nullptr;
}

// Notices are posted only while the main window exists, as the window side
// needs it to show them.
bool HasMainWindow() { return HasApp() && theApp().HasMainWindow(); }

}  // namespace

bool PostToMainFrame(unsigned message, std::uintptr_t wParam, std::intptr_t lParam, MessagePayload payload)
{
    if (!HasMainWindow())
        return false;
    return PostToResolvedTarget(
        [] {
            IShellHost* shell = CurrentShell();
            return shell != nullptr ? shell->GetMainFrame() : nullptr;
        },
        message, wParam, lParam, std::move(payload));
}

bool PostToActiveView(unsigned message, std::uintptr_t wParam, std::intptr_t lParam, MessagePayload payload)
{
    if (!HasMainWindow())
        return false;
    return PostToResolvedTarget(
        [] {
            IShellHost* shell = CurrentShell();
            return shell != nullptr ? shell->GetActiveView() : nullptr;
        },
        message, wParam, lParam, std::move(payload));
}

bool PostToRequester(const QPointer<QObject>& requester, bool given, unsigned message, std::uintptr_t wParam,
                     std::intptr_t lParam, MessagePayload payload)
{
    if (!given)
        return PostToActiveView(message, wParam, lParam, std::move(payload));
    if (!HasMainWindow())
        return false;
    // Looked at on the user-interface thread only, where the view is destroyed.
    return PostToResolvedTarget([requester]() -> QObject* { return requester.data(); }, message, wParam, lParam,
                                std::move(payload));
}

void PostStatusText(const std::string& text, int pane)
{
    PostToMainFrame(WM_QZ_STATUS_TEXT, 0, pane, std::make_unique<std::string>(text));
}

void PostStatusNotice(const std::string& text)
{
    PostToMainFrame(WM_QZ_STATUS_TEXT, kStatusTextNotice, 0, std::make_unique<std::string>(text));
}

void PostProgress(int range, int position)
{
    PostToMainFrame(WM_QZ_PROGRESS, static_cast<std::uintptr_t>(range), position);
}
