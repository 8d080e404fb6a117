// The style menu (placeholder 32889, after "デフォルトスタイル" 110): one item
// 109 per ".qss" file of the program's "Style/", listed under its title and
// checked for the document's style. Choosing one applies it.
#pragma once

#include "app/DynamicMenu.h"

#include <string>
#include <vector>

class CStyleMenu : public CDynamicMenu {
    Q_OBJECT
public:
    using CDynamicMenu::CDynamicMenu;

    // The style files' names, sorted, at most kMaxItems.
    static std::vector<std::string> ListFiles();

protected:
    void Populate() override;
};
