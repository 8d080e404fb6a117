// Menu 185, the text menus, as one table: submenu 0 TEXTRANGE (selected text in
// the page), 1 TAGBAR (a tag button's right click), 3 FINDBOX (the find box's
// context menu). Item 32851 is the header that shows the text, 32858 the
// tag-bar chooser; every other item is one of the frame's commands. The
// POSITION menu (2) of the status bar is built by its own command.
#pragma once

#include <string>
#include <vector>

enum TextSubmenu { kTextRangeMenu = 0, kTagBarMenu = 1, kPositionMenu = 2, kFindBoxMenu = 3 };

inline constexpr unsigned kTextMenuHeader = 32851;
inline constexpr unsigned kTextMenuChooser = 32858;

struct TextMenuItem {
    unsigned command;   // 0: a separator
    const char* text;
};

// The items of a submenu, in order; empty for an index that has none here.
const std::vector<TextMenuItem>& TextMenuItems(int submenu);

// The header of a text menu: the text up to a display width of 20 (a character
// that would cross it is left out) followed by "...　を" when the text is wider,
// else the whole text followed by "　を".
std::string TextMenuHeader(const std::string& text);
