// A menu mirror on the tag bar ("$menu::file" and the like): a button whose menu
// holds the frame's own actions of a part of the main menu, so its items run
// and update as the main menu's do.
#pragma once

#include <QAction>
#include <QPointer>

#include <string>

class QMenu;
class QMenuBar;

class CTagBarMenuPopup : public QAction {
    Q_OBJECT
public:
    // The menu belongs to `container` and goes with this control.
    CTagBarMenuPopup(const QIcon& icon, const std::string& caption, QWidget* container);
    ~CTagBarMenuPopup() override;

    QMenu* Menu() const { return m_menu; }
    // Fills the menu from the main menu: "main" the whole menu, "file", "view",
    // "movie", "style", "skin", "tool" and "help" one of its menus (compared
    // exactly). Any other name, or a menu that is not there, leaves the menu
    // empty and this control disabled; false then.
    bool CopyMainMenu(const QMenuBar& mainMenu, const std::string& name);

private:
    QPointer<QMenu> m_menu;
};
