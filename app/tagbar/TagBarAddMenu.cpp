/*
 * Rebuilds its entries from the frame's current bars at each opening.
 */
#include "app/tagbar/TagBarAddMenu.h"

#include "app/frame/MainFrame.h"
#include "app/tagbar/TagBarAddItem.h"

CTagBarAddMenu::CTagBarAddMenu(CMainFrame& frame, QWidget* parent)
    : QMenu(QString::fromUtf8("タグバーに登録(&R)"), parent), m_frame(frame)
{
    connect(this, &QMenu::aboutToShow, this, &CTagBarAddMenu::Refill);
}

void CTagBarAddMenu::Refill()
{
    // Deletes the entries of the last opening, which this menu owns as their parent.
    clear();
    int index = 0;
    for (const auto& [title, barId] : m_frame.GetTagBars())
        addAction(new CTagBarAddItem(m_frame, barId, title, 7000 + index++, this));
}
