// A grid row holding a file path, with a "..." button that asks for an existing
// file (all files shown) starting at the row's value; the choice becomes the value
// as if typed. The option and library-settings dialogs use it for programs.
#pragma once

#include "app/controls/PropertyGridItem.h"

class CCustomItemFileBox : public CPropertyGridItem {
public:
    CCustomItemFileBox(std::string caption, std::string value);

    void OnInplaceButtonDown() override;
};
