/*
 * Draws the download queue as HTML rows in a page and takes links dropped on it. UpdateList
 * rewrites all rows and records the URL each job serial was drawn with; SetProgress finds a bar
 * through that map, so it reaches only rows of the last rebuild. Drag events arrive at the view
 * itself or at a child widget, through event or eventFilter. Both pass them to OnDragEvent, where
 * DroppedText decides whether the data is accepted and which text the drop handler gets.
 */
#include "skinhost/panes/DownloadView.h"

#include "library/document/QuazelDoc.h"
#include "library/search/ScriptEscape.h"

#include <QChildEvent>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include <algorithm>
#include <vector>

namespace {

const QUrl kDownloadPage(QStringLiteral("qrc:/panes/206.html"));

std::string Attr(const std::string& text)
{
    return EscapeHtmlAttribute(text);
}

// "scheme://host[:port]/" and the host of a web address; none for anything else.
std::optional<std::pair<std::string, std::string>> SiteOf(const std::string& address)
{
    const QUrl url(QString::fromStdString(address));
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != "http" && scheme != "https") || url.host().isEmpty())
        return std::nullopt;
    // Only scheme, host and port are copied, so a path, query or user name in the address does not
    // reach the link. Without a port url.port() is -1, which setPort takes as none.
    QUrl site;
    site.setScheme(scheme);
    site.setHost(url.host());
    site.setPort(url.port());
    site.setPath("/");
    return std::make_pair(site.toString().toStdString(), url.host().toStdString());
}

}  // namespace

CDownloadView::CDownloadView(DocumentSource document, DropHandler drop, QWidget* parent)
    : CResourcePageView("download", kDownloadPage, parent), m_document(std::move(document)), m_drop(std::move(drop))
{
    setAcceptDrops(true);
    // The engine's drawing widget may already be there: it gets no polish
    // notice of its own later.
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        child->installEventFilter(this);
}

void CDownloadView::OnInitialUpdate()
{
    LoadPage();
}

void CDownloadView::UpdateList()
{
    // Without a source or a document the list stays empty, so old rows are cleared and the hint
    // shows.
    std::vector<DownloadJob> jobs;
    if (CQuazelDoc* doc = m_document ? m_document() : nullptr)
        doc->GetDownloadQueue(jobs);
    // The old keys go first, so that progress for a job no longer listed finds no row.
    m_keyUrls.clear();
    std::string rows;
    for (const DownloadJob& job : jobs) {
        m_keyUrls[static_cast<std::uint32_t>(job.m_serial)] = job.m_strDownloadUrl;
        // The download URL is the table's id and, with "_#bar" added, the id of its bar;
        // SetProgress builds the same id, so the two must change together.
        rows += "<table id=\"" + Attr(job.m_strDownloadUrl) + "\"><tr><td rowspan=2><img src=\"" +
                Attr(job.m_strThumbUrl) + "\"></td><td width=100%><a href=\"" + Attr(job.m_strPageUrl) +
                "\" target=\"_blank\">" + Attr(job.m_strTitle) +
                "</a></td></tr><tr><td width=100%><div class=\"frame\"><div class=\"bar\" id=\"" +
                Attr(job.m_strDownloadUrl) + "_#bar\"></div></div></td></tr></table>";
    }
    SetInnerHtml("zone", rows);
    SetStyleText("help", jobs.empty() ? "visibility:visible;" : "visibility:hidden;");
    update();
}

void CDownloadView::SetProgress(int percent, std::uint32_t itemKey)
{
    const auto row = m_keyUrls.find(itemKey);
    if (row == m_keyUrls.end())
        return;
    percent = std::clamp(percent, 0, 100);
    // The id goes in without HTML escapes, because the page has already undone them when it parsed
    // the attribute.
    SetStyleText(row->second + "_#bar", "width:" + std::to_string(percent) + "%");
    update();
}

void CDownloadView::SetLookupAddresses(const std::string& formService, const std::string& jsonService)
{
    std::string links;
    for (const std::string& address : {formService, jsonService}) {
        const auto site = SiteOf(address);
        if (!site)
            continue;
        // The separator depends on the links kept so far, not on the position, so a skipped first
        // address leaves no leading "、".
        if (!links.empty())
            links += "、";
        links += "<a href=\"" + Attr(site->first) + "\" target=\"_blank\">" + Attr(site->second) + "</a>";
    }
    SetInnerHtml("services", links.empty() ? std::string() : "ダウンロードURLの検索: " + links);
}

std::optional<std::string> CDownloadView::DroppedText(const QMimeData& data)
{
    if (data.hasFormat("text/uri-list")) {
        const QList<QUrl> urls = data.urls();
        for (const QUrl& url : urls) {
            // The first valid entry that is no local file wins, so a list mixing files and links
            // still gives its link.
            if (!url.isLocalFile() && url.isValid() && !url.isEmpty())
                return url.toString().toStdString();
        }
        // Files are no video pages: a list of them is refused, whatever else comes with it.
        if (!urls.isEmpty())
            return std::nullopt;
    }
    if (data.hasFormat("text/x-moz-url")) {
        // UTF-16: the address, a line break and the link's text.
        const QByteArray raw = data.data("text/x-moz-url");
        // The length is in 16-bit units: 48 bytes are 24 units, and an odd last byte is left out.
        // Trimming the first line also removes a carriage return before the line break.
        const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(raw.constData()),
                                                raw.size() / 2);
        const QString first = text.section('\n', 0, 0).trimmed();
        if (!first.isEmpty())
            return first.toStdString();
    }
    if (data.hasText()) {
        const QString text = data.text().trimmed();
        if (!text.isEmpty())
            return text.toStdString();
    }
    return std::nullopt;
}

bool CDownloadView::event(QEvent* event)
{
    // The engine draws the page in a child widget, which receives the drags; it
    // makes a new one when the page's widget is shown again, so every child
    // widget is watched, whichever is the focus proxy at the time.
    if (event->type() == QEvent::ChildPolished || event->type() == QEvent::ChildAdded) {
        // A child can raise both events. Installing the same filter again only moves it, so it
        // still sees each event once.
        QObject* child = static_cast<QChildEvent*>(event)->child();
        if (child != nullptr && child->isWidgetType())
            child->installEventFilter(this);
    }
    if (OnDragEvent(event))
        return true;
    return CResourcePageView::event(event);
}

bool CDownloadView::eventFilter(QObject* watched, QEvent* event)
{
    // Only drags of direct children are taken; whatever else is watched goes to the base class.
    if (watched->parent() == this && OnDragEvent(event))
        return true;
    return CResourcePageView::eventFilter(watched, event);
}

bool CDownloadView::OnDragEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both cases.
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (drag->mimeData() != nullptr && DroppedText(*drag->mimeData())) {
            drag->setDropAction(Qt::LinkAction);
            drag->accept();
        } else {
            drag->ignore();
        }
        // True even for refused data: the event then stops here and the engine does not handle the
        // drag itself.
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const std::optional<std::string> text =
            drop->mimeData() != nullptr ? DroppedText(*drop->mimeData()) : std::nullopt;
        if (!text) {
            drop->ignore();
            return true;
        }
        drop->setDropAction(Qt::LinkAction);
        drop->accept();
        if (m_drop)
            m_drop(*text);
        return true;
    }
    // The engine was never shown the drag entering, so its leaving is kept from it too.
    case QEvent::DragLeave:
        return true;
    default:
        return false;
    }
}
