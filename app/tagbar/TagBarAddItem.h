// One bar in the tag-bar chooser: chosen, it adds the text menu's text as a new
// tag button at the end of that bar (and of its group's menus).
#pragma once

#include <QAction>

#include <string>

class CMainFrame;

class CTagBarAddItem : public QAction {
    Q_OBJECT
public:
    // `commandId` is 7000 + the bar's place in the chooser.
    CTagBarAddItem(CMainFrame& frame, int barId, const std::string& title, unsigned commandId, QObject* parent);

    int BarId() const { return m_barId; }
    // Adds nothing when the bar has gone (reloaded while the menu was open) or
    // the text is empty.
    void OnExecute();

private:
    CMainFrame& m_frame;
    int m_barId;
};
