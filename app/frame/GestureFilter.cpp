/*
 * Routes the application's mouse events to at most one gesture recogniser at a time. AttachGesture
 * fills the window map and installs the filter with the first entry. A press looks up the window
 * under it and makes its recogniser current; Process then feeds that one until it declines an
 * event. The filter's return value decides whether Qt still delivers the event. g_current and
 * g_currentWindow are set and cleared together.
 */
#include "app/frame/GestureFilter.h"

#include "app/frame/MouseGesture.h"
#include "platform/Messages.h"
#include "platform/PostMessage.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

#include <map>
#include <memory>

namespace {

struct GestureWindow {
    // Turns null when the widget is destroyed, while the map key remains a bare address; Find
    // tests it before using the entry.
    QPointer<QWidget> window;
    CMouseGesture* gesture;
};

// The attached top-level widgets and their recognisers, the one tracking now
// and the filter; user-interface thread only.
std::map<QWidget*, GestureWindow> g_gestureWindows;
CMouseGesture* g_current = nullptr;
QWidget* g_currentWindow = nullptr;
std::unique_ptr<CGestureFilter> g_filter;

std::uint32_t ButtonCode(Qt::MouseButton button)
{
    switch (button) {
    case Qt::LeftButton: return CMouseGesture::kLeftButton;
    case Qt::MiddleButton: return CMouseGesture::kMiddleButton;
    case Qt::RightButton: return CMouseGesture::kRightButton;
    default: return 0;
    }
}

// The recogniser of the first attached window at or above the widget, when the
// point lies in that window and it has gestures.
std::pair<CMouseGesture*, QWidget*> Find(QWidget* widget, const QPoint& globalPos)
{
    for (; widget != nullptr; widget = widget->parentWidget()) {
        auto found = g_gestureWindows.find(widget);
        if (found == g_gestureWindows.end())
            continue;
        // An attached window ends the walk even when it cannot serve, so the recogniser of a
        // window further out is not tried instead.
        if (found->second.window == nullptr || !found->second.gesture->HasGestures() ||
            !widget->rect().contains(widget->mapFromGlobal(globalPos)))
            return {nullptr, nullptr};
        return {found->second.gesture, widget};
    }
    return {nullptr, nullptr};
}

void EndCurrent()
{
    if (g_current != nullptr)
        g_current->End();
    g_current = nullptr;
    g_currentWindow = nullptr;
}

// One event for the current recogniser; false when the gesture ends with it.
bool Process(QEvent::Type type, const QMouseEvent& mouse)
{
    CMouseGesture& gesture = *g_current;
    // A replayed click must reach the widgets, so nothing of it is recorded.
    if (gesture.m_bPassThrough)
        return false;
    // Screen coordinates, because the events of one gesture may be delivered to different child
    // widgets.
    const QPoint global = mouse.globalPosition().toPoint();
    const CMouseGesture::Point at{global.x(), global.y()};
    const bool shift = mouse.modifiers().testFlag(Qt::ShiftModifier);
    const bool ctrl = mouse.modifiers().testFlag(Qt::ControlModifier);
    switch (type) {
    case QEvent::MouseMove:
        // A move with no button held ends the gesture, as does one while nothing is being
        // recorded.
        return mouse.buttons() != Qt::NoButton && gesture.IsRecording() && gesture.OnMouseMove(at, shift, ctrl);
    case QEvent::MouseButtonPress: {
        const std::uint32_t code = ButtonCode(mouse.button());
        if (code == 0 || !gesture.TakesButton(code))
            return false;
        gesture.Begin(code, at, shift, ctrl);
        return true;
    }
    case QEvent::MouseButtonRelease:
        // The button that began the recording must also finish it; the release of another one ends
        // the gesture without posting a command.
        if (gesture.IsRecording() && ButtonCode(mouse.button()) == gesture.m_nButton) {
            if (const std::optional<int> command = gesture.OnButtonUp(at, shift, ctrl); command && g_currentWindow)
                PostMessage(g_currentWindow, WM_QZ_GESTURE, static_cast<std::uintptr_t>(*command), 0);
        }
        // False after a success too: the release is the gesture's last event, and eventFilter
        // answers with EndCurrent.
        return false;
    default:
        return false;
    }
}

}  // namespace

bool AttachGesture(CMouseGesture& gesture, QWidget& window, int distance)
{
    if (g_gestureWindows.count(&window) != 0)
        return false;
    for (const auto& [widget, entry] : g_gestureWindows) {
        if (entry.gesture == &gesture)
            return false;
    }
    g_gestureWindows[&window] = GestureWindow{&window, &gesture};
    gesture.SetDistance(distance);
    if (g_filter == nullptr) {
        g_filter = std::make_unique<CGestureFilter>();
        // Installed on the application object, the filter sees an event before the widget it is
        // meant for.
        qApp->installEventFilter(g_filter.get());
    }
    return true;
}

void DetachGesture(CMouseGesture& gesture)
{
    for (auto it = g_gestureWindows.begin(); it != g_gestureWindows.end();) {
        if (it->second.gesture == &gesture)
            it = g_gestureWindows.erase(it);
        else
            ++it;
    }
    // Without this, the next mouse event would go to a recogniser that is no longer attached.
    if (g_current == &gesture) {
        g_current = nullptr;
        g_currentWindow = nullptr;
    }
    if (g_gestureWindows.empty() && g_filter != nullptr) {
        qApp->removeEventFilter(g_filter.get());
        g_filter.reset();
    }
}

bool CGestureFilter::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::ContextMenu) {
        // The window system makes a context-menu event of the press that
        // started a gesture; it goes with the press. A replayed click keeps it.
        return watched->isWidgetType() && g_current != nullptr && g_current->IsRecording() &&
               !g_current->m_bPassThrough;
    }
    const bool mouse = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
                       type == QEvent::MouseMove || type == QEvent::MouseButtonDblClick;
    // Widgets only: the window system's windows hand the same events on to them.
    if ((!mouse && type != QEvent::Wheel) || !watched->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (type == QEvent::MouseButtonPress) {
        const auto& press = static_cast<const QMouseEvent&>(*event);
        // The press of a replayed click keeps the current recogniser, whose flag then lets the
        // event through.
        if (g_current != nullptr && g_current->m_bPassThrough)
            return false;
        // Any other press starts from a fresh lookup, even in the middle of a recording.
        EndCurrent();
        std::tie(g_current, g_currentWindow) = Find(widget, press.globalPosition().toPoint());
    }
    if (g_current == nullptr)
        return false;
    // Read before Process, because the release that ends a recording must still be swallowed
    // although nothing is being recorded afterwards.
    const bool tracking = g_current->IsRecording();
    if (type != QEvent::Wheel) {
        const bool keep = mouse && Process(type, static_cast<const QMouseEvent&>(*event));
        if (!keep) {
            const bool passThrough = g_current->m_bPassThrough;
            if (!passThrough)
                EndCurrent();
            else
                return false;
        }
    }
    // The first test swallows moves, wheel and release of a running gesture; the second catches
    // the press that has just started one.
    return tracking || (g_current != nullptr && g_current->IsRecording());
}
