/*
 * Keeps a global list of the living popup menus, which each menu joins on construction and leaves
 * on destruction.
 */
#include "app/tagbar/TagPopupBar.h"

#include <algorithm>

std::vector<QPointer<CTagPopupBar>> g_tagPopupBars;

CTagPopupBar::CTagPopupBar(int barId, const QString& title, QWidget* parent) : QMenu(title, parent), m_barId(barId)
{
    setToolTipsVisible(true);
    g_tagPopupBars.emplace_back(this);
}

CTagPopupBar::~CTagPopupBar()
{
    // The QPointer to this menu is not yet null here, so the entry is matched by address.
    std::erase_if(g_tagPopupBars, [this](const QPointer<CTagPopupBar>& bar) { return bar == this || bar.isNull(); });
}

std::vector<CTagPopupBar*> CollectTagPopupBars(int barId)
{
    std::vector<CTagPopupBar*> bars;
    for (const QPointer<CTagPopupBar>& bar : g_tagPopupBars) {
        if (bar != nullptr && (barId == 0 || bar->BarId() == barId))
            bars.push_back(bar);
    }
    return bars;
}
