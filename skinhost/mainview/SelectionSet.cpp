/*
 * Guards a set of ids with a bound: Set refuses every id until Reset raises it.
 */
#include "skinhost/mainview/SelectionSet.h"

void SelectionSet::Reset(int bound)
{
    m_ids.clear();
    m_bound = bound > 0 ? bound : 0;
}

bool SelectionSet::Set(int id, bool selected)
{
    if (!InRange(id))
        return false;
    if (selected)
        m_ids.insert(id);
    else
        m_ids.erase(id);
    return true;
}
