/*
 * Turns posted log lines into writes on the page: event() unwraps WM_QZ_LOG_LINE and OnLogLine
 * passes an insert and then a scroll to the base view, which holds both back until the page is
 * ready. The constructor registers the view with the sink and the destructor unregisters it, so a
 * sink that is not the log's own must outlive the view.
 */
#include "skinhost/panes/OutputView.h"

#include "library/document/QuazelOut.h"
#include "platform/Messages.h"
#include "platform/PostedMessage.h"
#include "shared/StreamOut.h"

#include <memory>

COutputView::COutputView(CQuazelOut* sink, QWidget* parent)
    : CResourcePageView("output", QUrl(QStringLiteral("qrc:/panes/166.html")), parent),
      m_sink(sink),
      m_sinkOfTheLog(g_streamOut.HasSink(sink))
{
    if (m_sink != nullptr)
        m_sink->SetReceiver(this);
}

COutputView::~COutputView()
{
    // Once this returns no line is posted here any more. The log's sink, replaced
    // meanwhile, was freed with its receiver and posts nothing here.
    if (m_sink != nullptr && (!m_sinkOfTheLog || g_streamOut.HasSink(m_sink)))
        m_sink->SetReceiver(nullptr);
}

void COutputView::OnInitialUpdate()
{
    LoadPage();
}

void COutputView::OnLogLine(const std::string& paragraph)
{
    if (paragraph.empty())
        return;
    InsertHtmlAtEnd("zone", paragraph);
    ScrollPageToBottom();
    update();
}

bool COutputView::event(QEvent* event)
{
    if (event->type() == PostedMessage::Type()) {
        auto* message = static_cast<PostedMessage*>(event);
        if (message->Message() == WM_QZ_LOG_LINE) {
            if (const std::unique_ptr<std::string> paragraph = message->TakePayload<std::string>())
                OnLogLine(*paragraph);
            // Counts as handled even when the payload was empty, so the base class does not see
            // this message.
            return true;
        }
    }
    return CResourcePageView::event(event);
}
