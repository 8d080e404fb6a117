// The main menu (menu 128) as one table: the eight menus and their items by
// command id. The frame builds its menu bar from it, with one shared action per
// command id.
#pragma once

#include <functional>

class QAction;
class QMenuBar;

// Builds the menus into `bar`; `actionFor` gives the frame's one action of a
// command id, made with the item's text on first use.
void BuildMainMenu(QMenuBar& bar, const std::function<QAction*(unsigned command, const char* text)>& actionFor);
