// The extension menu (placeholder 32959): one item 9000 + n per "#" folder of
// the program's "skin/" that has its page, checked for the document's
// extension. Choosing one shows the extension pane and switches to it.
#pragma once

#include "app/frame/DynamicMenu.h"

class CExtensionMenu : public CDynamicMenu {
    Q_OBJECT
public:
    using CDynamicMenu::CDynamicMenu;

protected:
    void Populate() override;
};
