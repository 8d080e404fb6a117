// "タグバーに登録(&R)" in the TEXTRANGE and FINDBOX text menus: each time it
// opens it lists the tag bar and every group bar, and the one chosen gets the
// menu's text as a new tag button.
#pragma once

#include <QMenu>

class CMainFrame;

class CTagBarAddMenu : public QMenu {
    Q_OBJECT
public:
    CTagBarAddMenu(CMainFrame& frame, QWidget* parent);

    // Lists the bars anew (run when the menu is about to show).
    void Refill();

private:
    CMainFrame& m_frame;
};
