// The text menus of menu 185: the TEXTRANGE and FINDBOX menus for a text, and the
// TAGBAR menu of a tag button. The items are the frame's own actions, so their
// state and bound keys follow the command routing as the main menu's do.
#include "app/frame/MainFrame.h"

#include "app/frame/SelectTextItem.h"
#include "app/frame/TextMenu.h"
#include "app/tagbar/TagBarAddMenu.h"
#include "app/tagbar/TagBarBtn.h"
#include "shared/TextConvert.h"

#include <QCursor>
#include <QMenu>

void CMainFrame::ShowTextMenu(const std::string& text, int submenu)
{
    // The header shows the text on one line; the commands act on it as given.
    std::string oneLine;
    for (const char c : text) {
        if (c != '\n' && c != '\r')
            oneLine += c;
    }
    const std::string work(TrimChars(oneLine));
    if (work.empty())
        return;
    m_strMenuText = text;
    PopupTextMenu(submenu, TextMenuHeader(work), QCursor::pos());
}

void CMainFrame::ShowTagButtonMenu(CTagBarBtn& button, const QPoint& globalPos)
{
    m_pMenuTagButton = &button;
    m_strMenuText = button.GetSearchText();
    PopupTextMenu(kTagBarMenu, TextMenuHeader(button.Caption()), globalPos);
}

QMenu* CMainFrame::GetTextMenu() const
{
    return m_pTextMenu;
}

QMenu* CMainFrame::PopupTextMenu(int submenu, const std::string& header, const QPoint& globalPos)
{
    if (m_pTextMenu != nullptr)
        m_pTextMenu->close();
    auto* menu = new QMenu(this);
    menu->setObjectName("185");
    for (const TextMenuItem& item : TextMenuItems(submenu)) {
        if (item.command == 0)
            menu->addSeparator();
        else if (item.command == kTextMenuHeader)
            menu->addAction(new CSelectTextItem(header, menu));
        else if (item.command == kTextMenuChooser)
            menu->addMenu(new CTagBarAddMenu(*this, menu));
        else
            menu->addAction(ActionFor(item.command, item.text));
    }
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { UpdateMenu(menu); });
    // Gone once closed; a chosen item still runs, since it runs before the
    // deferred deletion.
    connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
    m_pTextMenu = menu;
    menu->popup(globalPos);
    return menu;
}
