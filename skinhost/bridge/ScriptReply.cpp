/*
 * Maintains the order of the page's scripts and the reply's single continuation.
 */
#include "skinhost/bridge/ScriptReply.h"

#include <iterator>

void ScriptReply::PrependEffects(std::vector<std::string> scripts)
{
    if (scripts.empty())
        return;
    // Earlier scripts a, b and own script c become a, b, c.
    scripts.insert(scripts.end(), std::make_move_iterator(m_effects.begin()),
                   std::make_move_iterator(m_effects.end()));
    m_effects = std::move(scripts);
}

void ScriptReply::Continue(Read read, std::string elementId, ContinueHandler handler)
{
    // A second call replaces the first continuation.
    m_continuation = Continuation{read, std::move(elementId), std::move(handler)};
}
