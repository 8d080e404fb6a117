// The style menu (placeholder 32889, after "デフォルトスタイル" 110): one item
// 109 per ".qss" file of the program's "Style/", listed under its title and
// checked when it is the sheet of the document's style. Choosing one applies it.
#pragma once

#include "app/frame/DynamicMenu.h"

#include <string>
#include <vector>

class CStyleMenu : public CDynamicMenu {
    Q_OBJECT
public:
    using CDynamicMenu::CDynamicMenu;

    // The style files' names, sorted, at most kMaxItems.
    static std::vector<std::string> ListFiles();
    // The sheet file a stored style name stands for: a name of the old style
    // files (".msstyles", ".cjstyles", as the default "Revoriru.msstyles") keeps
    // its title with the sheet extension ".qss"; any other name is the file.
    static std::string SheetFileName(const std::string& styleName);

protected:
    void Populate() override;
};
