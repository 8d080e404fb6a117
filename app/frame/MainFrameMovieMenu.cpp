// The movie menu at a point.
#include "app/frame/MainFrame.h"

#include <QMenu>
#include <QMenuBar>

namespace {

constexpr const char* kMovieMenuTitle = "メディア(&M)";

}  // namespace

// Finds the menu by its exact title, mnemonic included, so a retitled menu no longer opens; x and
// y are global screen coordinates.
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
