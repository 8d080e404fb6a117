// A tag group on a bar or in the menu of its parent group: a button that opens
// the group's menu (a CTagPopupBar). The frame's loader fills the menu and makes
// the group's own bar (6000 + group id) the first time it meets the group.
#pragma once

#include <QAction>
#include <QPointer>

#include <string>

class CMainFrame;
class CTagPopupBar;

class CTagBarPopup : public QAction {
    Q_OBJECT
public:
    // The menu belongs to `container` (the bar or menu the popup sits in) and
    // goes with this control.
    CTagBarPopup(CMainFrame& frame, int itemId, int groupId, const std::string& caption, QWidget* container);
    ~CTagBarPopup() override;

    int ItemId() const { return m_itemId; }
    int GroupId() const { return m_groupId; }
    std::string Caption() const;
    // The group's menu; null for a group id outside 1 to 999, whose menu stays empty.
    CTagPopupBar* PopupBar() const { return m_popup; }

private:
    int m_itemId;
    int m_groupId;
    QPointer<QMenu> m_menu;
    QPointer<CTagPopupBar> m_popup;
};
