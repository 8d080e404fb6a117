/*
 * Turns the engine's page callbacks into questions to the view, falling back to the engine's
 * behaviour where the view declines an alert. A link for a new window gets a short-lived page
 * whose first main-frame address goes to the view's OnNewWindow; confirmations go to the program's
 * own prompt.
 */
#include "skinhost/html/OleControlSiteEx.h"

#include "platform/PromptService.h"
#include "skinhost/html/HtmlViewEx.h"
#include "skinhost/html/LocalFrameBlocker.h"

#include <utility>

namespace {

// Stands in for the new window a link asks for: its first navigation goes to
// the view instead, and it deletes itself.
class NewWindowCatcher : public QWebEnginePage {
public:
    NewWindowCatcher(CHtmlViewEx& view, QWebEngineProfile* profile) : QWebEnginePage(profile, &view), m_view(&view) {}

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override
    {
        if (isMainFrame && m_view != nullptr) {
            // Clearing the pointer makes this a one-time hand-over, since deleteLater only deletes
            // once control is back in the event loop and a second request could come before.
            CHtmlViewEx* view = std::exchange(m_view, nullptr);
            view->OnNewWindow(url);
            deleteLater();
        }
        return false;
    }

private:
    CHtmlViewEx* m_view;
};

}  // namespace

COleControlSiteEx::COleControlSiteEx(CHtmlViewEx& view, QWebEngineProfile* profile)
    : QWebEnginePage(profile, &view), m_view(view)
{
    // Only the page itself may hold the bridge: no local page in its frames.
    setUrlRequestInterceptor(new CLocalFrameBlocker(this));
}

void COleControlSiteEx::javaScriptAlert(const QUrl& securityOrigin, const QString& msg)
{
    if (m_view.IsScriptErrorHandled() && m_view.OnScriptMessage(msg.toStdString()))
        return;
    QWebEnginePage::javaScriptAlert(securityOrigin, msg);
}

bool COleControlSiteEx::javaScriptConfirm(const QUrl&, const QString& msg)
{
    return PromptService::Current().Ask(msg.toStdString(), "Quazel", PromptIcon::Question, PromptButtons::OkCancel)
           == IDOK;
}

bool COleControlSiteEx::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame)
{
    // The view is asked first and only about the main frame; its refusal skips the base class.
    const bool accepted = (!isMainFrame || m_view.OnBeforeNavigate2(url))
                          && QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
    // Frame requests are left out, as they would overwrite the refusal noted for the main frame.
    if (isMainFrame)
        m_view.NoteMainFrameNavigation(accepted);
    return accepted;
}

QWebEnginePage* COleControlSiteEx::createWindow(WebWindowType)
{
    if (!m_view.TakesNewWindows())
        return nullptr;
    return new NewWindowCatcher(m_view, profile());
}
