// A grid row holding a folder path, with a "..." button that asks for a folder
// ("フォルダの選択") starting at the user's home folder; the choice becomes the
// value as if typed. The library-settings dialog uses it for its three folders.
#pragma once

#include "app/controls/PropertyGridItem.h"

class CCustomItemDirBox : public CPropertyGridItem {
public:
    CCustomItemDirBox(std::string caption, std::string value);

    void OnInplaceButtonDown() override;
};
