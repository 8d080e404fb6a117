/*
 * Acts as an event filter that swallows the drag events of the watched widgets and forwards
 * accepted drops to the frame. Watch covers a widget tree and eventFilter extends it to children
 * added later. HandleDragEvent asks Accepts on enter, on each move and again at the drop, then
 * Drop picks the files route or the text route.
 */
#include "app/frame/DnDTarget.h"

#include "app/frame/MainFrame.h"

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include <string>
#include <vector>

CDnDTarget::CDnDTarget(CMainFrame& frame) : QObject(&frame), m_frame(frame) {}

void CDnDTarget::Watch(QWidget& widget)
{
    widget.installEventFilter(this);
    for (QWidget* child : widget.findChildren<QWidget*>())
        child->installEventFilter(this);
}

bool CDnDTarget::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ChildAdded) {
        // The web view makes its render widget when it first shows a page.
        QObject* child = static_cast<QChildEvent*>(event)->child();
        // The child may still be under construction. Widgets it makes later raise ChildAdded on it
        // in turn, because Watch has put the filter there.
        if (child->isWidgetType())
            Watch(*static_cast<QWidget*>(child));
        return false;
    }
    if (!watched->isWidgetType())
        return false;
    return HandleDragEvent(*static_cast<QWidget*>(watched), *event);
}

bool CDnDTarget::Accepts(const QDropEvent& event) const
{
    if (!m_frame.AcceptsDrop(event))
        return false;
    const QMimeData* data = event.mimeData();
    return data != nullptr && (data->hasUrls() || data->hasText());
}

bool CDnDTarget::HandleDragEvent(QWidget& receiver, QEvent& event)
{
    switch (event.type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto& drag = static_cast<QDragMoveEvent&>(event);
        if (Accepts(drag)) {
            drag.acceptProposedAction();
        } else {
            drag.setDropAction(Qt::IgnoreAction);
            drag.ignore();
        }
        // True for a refused drag as well, since the widget's own handling must not see it.
        return true;
    }
    case QEvent::DragLeave:
        return true;
    case QEvent::Drop: {
        auto& drop = static_cast<QDropEvent&>(event);
        if (!Accepts(drop)) {
            drop.setDropAction(Qt::IgnoreAction);
            drop.ignore();
            return true;
        }
        drop.acceptProposedAction();
        Drop(receiver, drop);
        return true;
    }
    default:
        return false;
    }
}

void CDnDTarget::Drop(QWidget& receiver, QDropEvent& event)
{
    const QMimeData& data = *event.mimeData();
    const QList<QUrl> urls = data.urls();
    // A single address that is not a local file sends the whole drop down the text route, as does
    // a drop without addresses.
    bool allLocal = !urls.isEmpty();
    for (const QUrl& url : urls)
        allLocal = allLocal && url.isLocalFile();
    if (allLocal) {
        std::vector<QString> paths;
        for (const QUrl& url : urls)
            paths.push_back(url.toLocalFile());
        // The position is relative to the receiving widget, which may lie deep inside the frame,
        // so it is mapped to the screen.
        m_frame.OnDropFiles(paths, receiver.mapToGlobal(event.position().toPoint()));
        return;
    }
    // Text wins over addresses; without text only the first address is handed on.
    const QString text = data.hasText() ? data.text() : urls.front().toString();
    m_frame.OnTextDropped(text.toStdString());
}
