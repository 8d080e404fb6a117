// Mouse events on the thumbnail images and the page's context menu: focus and
// selection on mouse-down, the drag of the command list's files out of the
// program, flicks and middle clicks that play from the scene under the
// pointer (in the picture's own pixels, whatever size the skin shows it at),
// double clicks that play, and the movie and text menus. A mouse-down
// answers its request with the selection events; drags, menus, plays and boxes
// come after that reply, never inside it.
#include "skinhost/mainview/MainView.h"

#include "library/document/QuazelDoc.h"
#include "library/play/ThumbHit.h"
#include "skinhost/mainview/IViewFrame.h"

#include <QApplication>
#include <QCursor>
#include <QDrag>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QWebEngineContextMenuRequest>

#include <cmath>
#include <cstdlib>

namespace {

constexpr int kFlickDistance = 40;
constexpr double kPi = 3.1415925;

}  // namespace

int CMainView::FlickDirection(int dx, int dy)
{
    if (dx * dx + dy * dy <= kFlickDistance * kFlickDistance)
        return -1;
    const double angle = std::atan2(static_cast<double>(dx), static_cast<double>(dy));
    const double degrees = 180 + angle * 180 / kPi;
    return ((static_cast<int>(degrees) + 45) / 90) % 4;
}

int CMainView::FlickProgram(int direction)
{
    switch (direction) {
    case 0: return 3;    // upward
    case 1: return 1;    // to the left
    case 3: return 2;    // to the right
    default: return -1;  // downward: the manual thumbnail; none
    }
}

void CMainView::OnShowContextMenu(const QPoint&)
{
    const QWebEngineContextMenuRequest* request = lastContextMenuRequest();
    if (request == nullptr || m_pFrame == nullptr)
        return;
    const std::string text = request->selectedText().toStdString();
    if (!text.empty())
        m_pFrame->ShowTextMenu(text, 0);
}

void CMainView::PopupMovieMenu(const QPoint& screenPos)
{
    if (m_pFrame != nullptr)
        m_pFrame->TrackMovieMenu(screenPos.x(), screenPos.y());
}

void CMainView::OnElementEvent(const ElementEvent& event, ScriptReply& reply)
{
    if (event.elementId.compare(0, 3, "img") != 0)
        return;
    const int movieId = std::atoi(event.elementId.c_str() + 3);
    const std::weak_ptr<int> alive = m_alive;
    auto later = [&reply, alive](std::function<void()> action) {
        reply.Defer([alive, action = std::move(action)] {
            if (!alive.expired())
                action();
        });
    };
    switch (event.dispatchId) {
    case ElementEvent::kContextMenu:
        reply.Result() = "0";   // the page's own menu stays shut
        later([this] { ShowMovieMenu(false); });
        return;
    case ElementEvent::kDoubleClick:
        SetFocusItem(movieId, false, false, false, true);
        ExecMovie(m_focusId, 0, 0);
        return;
    case ElementEvent::kMouseDown:
        break;
    default:
        return;
    }
    // Kept in the picture's own pixels, whatever size the skin shows it at:
    // the sheet's cells are in those.
    const PicturePoint point = ToPicturePoint(event.picture, event.offsetX, event.offsetY);
    m_lastClickX = point.x;
    m_lastClickY = point.y;
    switch (event.button) {
    case 1: {
        ClickState click;
        click.movieId = movieId;
        click.ctrl = event.ctrl;
        click.shift = event.shift;
        click.wasSelected = IsSelected(movieId);
        click.src = event.src;
        // Where the render widget saw the press; the cursor only when it saw none.
        click.start = m_pressSeen ? m_pressPos : QCursor::pos();
        if (!click.wasSelected)
            SetFocusItem(movieId, event.ctrl, event.shift, false, true);
        m_click = click;
        // The button may have come up while the page waited for this reply.
        later([this] {
            if (m_click && !m_leftHeld)
                FinishClick(Qt::IgnoreAction, m_releasePos);
        });
        return;
    }
    case 4: {
        SetFocusItem(movieId, false, false, false, true);
        if (event.ctrl) {
            later([this] { OnManualThumbnail(); });
            return;
        }
        ThumbHit hit;
        HitTestSheet(event.src, m_lastClickX, m_lastClickY, nullptr, hit);
        later([this, hit] {
            ShowHitError(hit);
            ExecMovie(m_focusId, 0, hit.m_index >= 0 ? hit.m_time : 0);
        });
        return;
    }
    case 2:
        SetFocusItem(movieId, false, false, IsSelected(movieId), true);
        return;
    default:
        return;
    }
}

bool CMainView::OnRenderMouseEvent(QEvent* event)
{
    switch (event->type()) {

    case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            m_leftHeld = true;
            m_pressSeen = true;
            m_pressPos = mouse->globalPosition().toPoint();
        }
        return false;
    }
    case QEvent::MouseButtonRelease: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            m_leftHeld = false;
            m_releasePos = mouse->globalPosition().toPoint();
            if (m_click)
                FinishClick(Qt::IgnoreAction, m_releasePos);
        }
        return false;
    }
    case QEvent::MouseMove: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (m_click && m_leftHeld && mouse->buttons().testFlag(Qt::LeftButton)
            && (mouse->globalPosition().toPoint() - m_click->start).manhattanLength()
                   >= QApplication::startDragDistance()) {
            StartDrag(mouse->position().toPoint());
            return true;
        }
        return false;
    }
    default:
        return false;
    }
}

// The program's own files dropped back on its page would be taken by the page:
// the page never gets them.
void CMainView::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->source() != nullptr)
        event->ignore();
    else
        CHtmlCmdView::dragEnterEvent(event);
}

void CMainView::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->source() != nullptr)
        event->ignore();
    else
        CHtmlCmdView::dragMoveEvent(event);
}

void CMainView::dropEvent(QDropEvent* event)
{
    if (event->source() != nullptr)
        event->ignore();
    else
        CHtmlCmdView::dropEvent(event);
}

void CMainView::StartDrag(const QPoint& localPos)
{
    QList<QUrl> urls;
    for (const MovieInfo& info : LoadMovieInfos(false))
        urls.push_back(QUrl::fromLocalFile(QString::fromStdString(info.m_path.GetFullPath())));
    Qt::DropAction effect = Qt::IgnoreAction;
    const std::weak_ptr<int> alive = m_alive;
    if (!urls.isEmpty()) {
        auto* data = new QMimeData;
        data->setUrls(urls);
        auto* drag = new QDrag(this);
        drag->setMimeData(data);
        // The window takes no drop while its own files travel.
        if (m_pFrame != nullptr)
            m_pFrame->EnableDrops(false);
        effect = drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction);
        if (alive.expired())
            return;
        if (m_pFrame != nullptr)
            m_pFrame->EnableDrops(true);
    }
    // The page saw the press but not the release, which the drag took.
    m_leftHeld = false;
    const QPoint now = QCursor::pos();
    FinishClick(effect, now);
    if (QObject* target = m_keyTarget) {
        QMouseEvent release(QEvent::MouseButtonRelease, localPos, mapToGlobal(localPos), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &release);
    }
}

void CMainView::FinishClick(Qt::DropAction effect, const QPoint& end)
{
    if (!m_click)
        return;
    const ClickState click = *m_click;
    m_click.reset();
    if (click.wasSelected)
        SetFocusItem(click.movieId, click.ctrl, click.shift, effect != Qt::IgnoreAction, true);
    if (click.ctrl || click.shift)
        return;
    // A flick counts only when it ends over this view.
    QWidget* under = QApplication::widgetAt(end);
    if (under == nullptr || (under != this && !isAncestorOf(under)))
        return;
    const int direction = FlickDirection(end.x() - click.start.x(), end.y() - click.start.y());
    if (direction < 0)
        return;
    if (direction == 2) {
        OnManualThumbnail();
        return;
    }
    ThumbHit hit;
    HitTestSheet(click.src, m_lastClickX, m_lastClickY, nullptr, hit);
    ShowHitError(hit);
    ExecMovie(m_focusId, FlickProgram(direction), hit.m_index >= 0 ? hit.m_time : 0);
}
