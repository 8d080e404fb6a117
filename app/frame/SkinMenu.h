// The skin menu (placeholder 32802): one item 4000 + n per folder of the
// program's "skin/" that has its page, checked for the document's skin; its
// "icon.ico" as the item's icon. Choosing an item switches the skin.
#pragma once

#include "app/frame/DynamicMenu.h"

#include <QIcon>

#include <string>
#include <vector>

class CSkinMenu : public CDynamicMenu {
    Q_OBJECT
public:
    using CDynamicMenu::CDynamicMenu;

    // The names of the skins (or, with `extensions`, of the extensions) that
    // the menus list, in the order of their folder names, at most kMaxItems.
    // A folder's name is its title (up to its last dot); folders named "~..."
    // are never listed, "#..." ones only as extensions (without the "#"); a
    // folder whose page is missing is left out.
    static std::vector<std::string> ListNames(bool extensions);
    // The "icon.ico" beside a skin's or an extension's page; none without it.
    static QIcon PageIcon(const std::string& page);

protected:
    void Populate() override;
};
