// The movie menu at a point, and which drops the window takes.
#include "app/MainFrame.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMenuBar>

namespace {

constexpr const char* kMovieMenuTitle = "メディア(&M)";

}  // namespace

// Finds the menu by its title, which must match the "メディア(&M)" row of the main menu table
// character for character, ampersand included; with no match nothing opens. The point is in global
// screen coordinates, and popup() returns without waiting for a choice.
void CMainFrame::TrackMovieMenu(int x, int y)
{
    for (QAction* action : menuBar()->actions()) {
        QMenu* menu = action->menu();
        if (menu != nullptr && menu->title() == QString::fromUtf8(kMovieMenuTitle)) {
            menu->popup(QPoint(x, y));
            return;
        }
    }
}

void CMainFrame::EnableDrops(bool enable)
{
    m_dropsEnabled = enable;
}

// source() is null when the drag began in another application, so a drag started inside this one
// is refused.
bool CMainFrame::AcceptsDrop(const QDropEvent& event) const
{
    return m_dropsEnabled && event.source() == nullptr;
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event)
{
    if (!AcceptsDrop(*event)) {
        event->ignore();
        return;
    }
    QMainWindow::dragEnterEvent(event);
}

void CMainFrame::dragMoveEvent(QDragMoveEvent* event)
{
    if (!AcceptsDrop(*event)) {
        event->ignore();
        return;
    }
    QMainWindow::dragMoveEvent(event);
}
