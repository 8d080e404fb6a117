/*
 * Hands out unused ids by walking a ring from 1 to 999, and reads the stored starting point back
 * from text.
 */
#include "app/tagbar/TagGroupIds.h"

#include <charconv>
#include <utility>

namespace {

constexpr int kLastGroupId = 999;

int Following(int id)
{
    return id >= kLastGroupId ? 1 : id + 1;
}

}  // namespace

CTagGroupIds::CTagGroupIds(int first, std::set<int> used)
    : m_pos(first >= 1 && first <= kLastGroupId ? first : 1), m_used(std::move(used))
{
}

std::optional<int> CTagGroupIds::Next()
{
    // After 999 skips the walk has tried every id and stands where it began, so none is free.
    for (int skips = 0; m_used.count(m_pos) != 0; ++skips) {
        if (skips >= kLastGroupId)
            return std::nullopt;
        m_pos = Following(m_pos);
    }
    const int id = m_pos;
    m_used.insert(id);
    m_pos = Following(id);
    return id;
}

int CTagGroupIds::ParseGroupPos(const std::optional<std::string>& stored, bool& valid)
{
    valid = true;
    if (!stored)
        return 1;
    int value = 0;
    const char* begin = stored->data();
    const char* end = begin + stored->size();
    const auto [rest, error] = std::from_chars(begin, end, value);
    // Requiring the parse to reach the end turns down "12a", which from_chars alone would read as
    // 12.
    if (error != std::errc() || rest != end || value < 1 || value > kLastGroupId) {
        valid = false;
        return 1;
    }
    return value;
}
