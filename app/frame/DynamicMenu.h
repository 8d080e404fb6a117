// The part the skin, extension, style and program menus share: they stand in a
// popup in place of a hidden placeholder item and, each time the popup opens,
// put their items anew where the placeholder is. Items are temporary and
// take no part in the frame's command-state updates ("manual update").
#pragma once

#include <QObject>
#include <QPointer>

#include <cstddef>
#include <string>
#include <vector>

class CMainFrame;
class QAction;
class QIcon;
class QMenu;

class CDynamicMenu : public QObject {
    Q_OBJECT
public:
    // No menu lists more items than this.
    static constexpr std::size_t kMaxItems = 60;

    CDynamicMenu(CMainFrame& frame, QMenu& menu, QAction& placeholder);

    // Puts the items in again; called when the popup is about to show.
    void Refill();
    // The items made by the last refill, in menu order.
    const std::vector<QPointer<QAction>>& Items() const { return m_items; }

protected:
    // Appends the menu's items with AddItem and AddSeparator.
    virtual void Populate() = 0;
    QAction* AddItem(unsigned commandId, const std::string& caption, const QIcon& icon, bool checked);
    void AddSeparator();

    CMainFrame& m_frame;

private:
    QMenu& m_menu;
    QAction& m_placeholder;
    std::vector<QPointer<QAction>> m_items;
};

// Whether an action is one of these menus' items, which keep their own state.
bool IsManualUpdateItem(const QAction& action);
