// The main menu (menu 128) as one table: the eight menus with their items by
// command id, separators, the one submenu and the placeholders where the skin,
// style, extension and program menus put their items. The frame builds its menu
// bar from it, with one shared action per command id.
#pragma once

#include <functional>
#include <vector>

class QAction;
class QMenuBar;

struct MainMenuEntry {
    enum class Kind { Item, Separator, Placeholder, Submenu };
    Kind kind = Kind::Item;
    unsigned command = 0;                 // items and placeholders
    const char* text = nullptr;           // caption, placeholder name or submenu title
    std::vector<MainMenuEntry> entries;   // a submenu's own entries
};

struct MainMenuPopup {
    const char* title;
    std::vector<MainMenuEntry> entries;
};

// The menus in menu-bar order.
const std::vector<MainMenuPopup>& MainMenuTable();

// Builds the menus of the table into `bar`; `actionFor` gives the frame's one
// action of a command id, made with the item's text on first use. Placeholders
// are hidden actions of their command id.
void BuildMainMenu(QMenuBar& bar, const std::function<QAction*(unsigned command, const char* text)>& actionFor);
