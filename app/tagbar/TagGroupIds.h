// The group ids the tag-bar editor gives the groups made since the last save:
// from groupPos on, every id that a group of the tree keeps is skipped, after
// 999 back to 1. groupPos is only the first id tried.
#pragma once

#include <optional>
#include <set>
#include <string>

class CTagGroupIds {
public:
    // `first` is the id tried first; `used` the ids the tree's groups keep.
    CTagGroupIds(int first, std::set<int> used);

    // The next free id, now in use; none when all of 1 to 999 are taken.
    std::optional<int> Next();
    // The id to try first at the next save (stored as groupPos).
    int Pos() const { return m_pos; }

    // The stored groupPos: no row gives 1. A value that is not a whole number
    // from 1 to 999 (NULL reads as empty) gives 1 and `valid` false.
    static int ParseGroupPos(const std::optional<std::string>& stored, bool& valid);

private:
    int m_pos;
    std::set<int> m_used;
};
