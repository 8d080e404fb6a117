// The main view's selection: the ids of the selected movies, bounded by the
// largest movie id at the last rebuild of the result. Ids outside 0 .. bound - 1
// are never selected, and setting or clearing them does nothing, so a movie
// registered after the rebuild waits for the next one. Owned by CMainView.
#pragma once

#include <cstddef>
#include <set>
#include <vector>

class SelectionSet {
public:
    // Empties the set and lets ids 0 .. bound - 1 be selected (none for 0 or less).
    void Reset(int bound);
    int Bound() const { return m_bound; }
    bool InRange(int id) const { return id >= 0 && id < m_bound; }
    bool Contains(int id) const { return m_ids.count(id) != 0; }
    // Sets or clears an id; false, with nothing changed, for an id out of range.
    bool Set(int id, bool selected);
    // Empties the set; the bound stays.
    void Clear() { m_ids.clear(); }
    std::size_t Count() const { return m_ids.size(); }
    // The selected ids in ascending order.
    std::vector<int> Ids() const { return {m_ids.begin(), m_ids.end()}; }

private:
    int m_bound = 0;
    std::set<int> m_ids;
};
