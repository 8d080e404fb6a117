// The menu of a tag group: the group's controls under a tear-off line that
// shows the group's own bar. Every live one is listed in g_tagPopupBars, so that
// adding, deleting and editing a button and clearing the filters reach the
// menus as well as the bars.
#pragma once

#include <QMenu>
#include <QPointer>

#include <vector>

class CTagPopupBar : public QMenu {
    Q_OBJECT
public:
    // `barId` is the group's bar, 6000 + group id.
    CTagPopupBar(int barId, const QString& title, QWidget* parent);
    ~CTagPopupBar() override;

    int BarId() const { return m_barId; }

private:
    int m_barId;
};

// Every live CTagPopupBar in order of creation; user-interface thread only.
extern std::vector<QPointer<CTagPopupBar>> g_tagPopupBars;

// The live popup bars of bar `barId` (all of them for 0), in order of creation.
std::vector<CTagPopupBar*> CollectTagPopupBars(int barId);
