// A view that shows one of the program's own pages (a Qt resource, no bridge):
// the run-log pane and the download pane. What the program writes into the
// page before it has loaded waits and runs, in order, once it has. The page's
// links to the web open in the desktop's browser; it never navigates away.
#pragma once

#include "skinhost/html/HtmlViewEx.h"

#include <QUrl>

#include <string>
#include <vector>

class CResourcePageView : public CHtmlViewEx {
    Q_OBJECT
public:
    // `bridgeHost` only keeps the view apart from the others; its page sends nothing.
    CResourcePageView(std::string bridgeHost, QUrl page, QWidget* parent = nullptr);

    // Loads the page.
    void LoadPage();
    bool IsPageReady() const { return m_ready; }

    // --- Writes into the page, in order, run in a world of their own.
    void SetInnerHtml(const std::string& id, const std::string& html);
    void InsertHtmlAtEnd(const std::string& id, const std::string& html);
    // Sets the element's "style" attribute.
    void SetStyleText(const std::string& id, const std::string& style);
    void ScrollPageToBottom();

    bool OnBeforeNavigate2(const QUrl& url) override;
    bool TakesNewWindows() const override { return true; }
    void OnNewWindow(const QUrl& url) override;

protected:
    // Runs now when the page is ready, else once it is.
    void RunOnPage(std::string script);
    void OnPageLoadStarted() override;
    void OnPageLoadFinished(bool ok) override;

private:
    QUrl m_page;
    bool m_ready = false;
    std::vector<std::string> m_waiting;
};

// Hands an http or https address to the desktop's browser; other schemes are dropped.
void OpenInBrowser(const QUrl& url);
