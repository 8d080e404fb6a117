/*
 * Fills a folder row from a chooser; the row keeps its old value unless ChooseFolder returns true.
 */
#include "app/controls/CustomItemDirBox.h"

#include "platform/FileChooser.h"

#include <QDir>

CCustomItemDirBox::CCustomItemDirBox(std::string caption, std::string value)
    : CPropertyGridItem(Kind::Browse, std::move(caption), std::move(value))
{
}

void CCustomItemDirBox::OnInplaceButtonDown()
{
    std::string folder = QDir::homePath().toStdString();
    if (FileChooser::Current().ChooseFolder("フォルダの選択", folder))
        SetValue(folder);
}
