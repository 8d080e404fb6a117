/*
 * Runs scripts in one fixed page and keeps them in m_waiting until that page has loaded. The write
 * methods each build a small script and give it to RunOnPage, which runs or stores it depending on
 * m_ready. A load's start clears that flag; a successful finish sets it and sends what was stored.
 * Navigation to another address is refused and handed to OpenInBrowser.
 */
#include "skinhost/panes/ResourcePageView.h"

#include "skinhost/bridge/JsonText.h"

#include <QDesktopServices>
#include <QWebEnginePage>
#include <QWebEngineScript>

#include <utility>

namespace {

// The page's own scripts cannot reach what runs here.
constexpr quint32 kWorld = QWebEngineScript::ApplicationWorld;

std::string ById(const std::string& id)
{
    return "document.getElementById(" + JsonQuote(id) + ")";
}

}  // namespace

void OpenInBrowser(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == "http" || scheme == "https")
        QDesktopServices::openUrl(url);
}

CResourcePageView::CResourcePageView(std::string bridgeHost, QUrl page, QWidget* parent)
    : CHtmlViewEx(std::move(bridgeHost), parent), m_page(std::move(page))
{
}

void CResourcePageView::LoadPage()
{
    Navigate(m_page.toString().toStdString());
}

void CResourcePageView::RunOnPage(std::string script)
{
    if (!m_ready) {
        m_waiting.push_back(std::move(script));
        return;
    }
    page()->runJavaScript(QString::fromStdString(script), kWorld);
}

void CResourcePageView::OnPageLoadStarted()
{
    m_ready = false;
}

void CResourcePageView::OnPageLoadFinished(bool ok)
{
    // A failed load, or one that ended at another address, leaves m_ready false, so the stored
    // scripts stay queued for a later good load.
    if (!ok || url() != m_page)
        return;
    m_ready = true;
    std::string batch;
    // The exchange leaves the queue empty, so a later load does not run these scripts a second
    // time.
    for (const std::string& script : std::exchange(m_waiting, {}))
        batch += script + "\n";
    if (!batch.empty())
        page()->runJavaScript(QString::fromStdString(batch), kWorld);
}

bool CResourcePageView::OnBeforeNavigate2(const QUrl& url)
{
    if (url == m_page)
        return true;
    // A link of the page: the web goes to the browser, the pane stays.
    OpenInBrowser(url);
    return false;
}

void CResourcePageView::OnNewWindow(const QUrl& url)
{
    OpenInBrowser(url);
}

void CResourcePageView::SetInnerHtml(const std::string& id, const std::string& html)
{
    // The script tests the element first, so an id the page lacks changes nothing.
    RunOnPage("(function(e){if(e)e.innerHTML=" + JsonQuote(html) + ";})(" + ById(id) + ");");
}

void CResourcePageView::InsertHtmlAtEnd(const std::string& id, const std::string& html)
{
    RunOnPage("(function(e){if(e)e.insertAdjacentHTML('beforeend'," + JsonQuote(html) + ");})(" + ById(id) + ");");
}

void CResourcePageView::SetStyleText(const std::string& id, const std::string& style)
{
    RunOnPage("(function(e){if(e)e.setAttribute('style'," + JsonQuote(style) + ");})(" + ById(id) + ");");
}

void CResourcePageView::ScrollPageToBottom()
{
    RunOnPage("window.scrollTo(0,document.documentElement.scrollHeight);");
}
