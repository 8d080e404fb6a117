// The first line of a group's menu: a dotted line that, clicked, closes the
// menu and shows the group's own bar on a line of its own. (A menu torn off by
// Qt would stay a menu, and Qt cannot float a bar by program.)
#pragma once

#include <QWidgetAction>

class CMainFrame;

class CTagBarTearOff : public QWidgetAction {
    Q_OBJECT
public:
    CTagBarTearOff(CMainFrame& frame, int barId, QObject* parent);

    int BarId() const { return m_barId; }
    // Shows the group's bar and closes the open menus.
    void OnTearOff();

protected:
    QWidget* createWidget(QWidget* parent) override;

private:
    CMainFrame& m_frame;
    int m_barId;
};
