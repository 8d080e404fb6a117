// The program menu (placeholder 32820, in the submenu "プログラムから開く(&O)"):
// one item 5000 + n - 1 per [Option] Program<n> (n = 1..5) that is set, under
// its Title<n> or the program's file title, with the program's icon; then
// "プログラムの選択(&C)..." (104). Choosing an item plays the focused movie
// with that program.
#pragma once

#include "app/frame/DynamicMenu.h"

class CProgramMenu : public CDynamicMenu {
    Q_OBJECT
public:
    using CDynamicMenu::CDynamicMenu;

protected:
    void Populate() override;
};
