/*
 * Fills a file row from a chooser working on a copy, so the row changes only when ChooseOpenFile
 * returns true.
 */
#include "app/controls/CustomItemFileBox.h"

#include "platform/FileChooser.h"

CCustomItemFileBox::CCustomItemFileBox(std::string caption, std::string value)
    : CPropertyGridItem(Kind::Browse, std::move(caption), std::move(value))
{
}

void CCustomItemFileBox::OnInplaceButtonDown()
{
    std::string path = GetValue();
    if (FileChooser::Current().ChooseOpenFile({{"すべてのファイル", "*"}}, path))
        SetValue(path);
}
