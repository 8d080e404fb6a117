/*
 * Builds a group's button together with the menu it opens; the group id decides which kind of menu
 * that is. Two guarded pointers may name the same menu: one owns up to its deletion, the other
 * gives access to its group features.
 */
#include "app/tagbar/TagBarPopup.h"

#include "app/frame/MainFrame.h"
#include "app/tagbar/TagBarCaption.h"
#include "app/tagbar/TagPopupBar.h"

CTagBarPopup::CTagBarPopup(CMainFrame& frame, int itemId, int groupId, const std::string& caption,
                           QWidget* container)
    : QAction(container), m_itemId(itemId), m_groupId(groupId)
{
    SetTagBarCaption(*this, caption);
    setIcon(frame.Icons().Get(146));
    // Keeps the bar ids within 6001 to 6999: group 12 gets 6012.
    if (groupId >= 1 && groupId <= 999) {
        m_popup = new CTagPopupBar(6000 + groupId, QString::fromStdString(caption), container);
        m_menu = m_popup.data();
    } else {
        m_menu = new QMenu(container);
    }
    setMenu(m_menu.data());
}

CTagBarPopup::~CTagBarPopup()
{
    // An open menu finishes its event first.
    if (m_menu != nullptr)
        m_menu->deleteLater();
}

std::string CTagBarPopup::Caption() const
{
    return TagBarCaption(*this);
}
