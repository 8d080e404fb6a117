// The document's filters and its menu commands.
#include "library/QuazelDoc.h"

#include <algorithm>

bool CQuazelDoc::IsFilterActive(const std::string& text) const
{
    return std::find(m_filters.begin(), m_filters.end(), text) != m_filters.end();
}

void CQuazelDoc::AddFilter(const std::string& text)
{
    // A text is added once at most; adding it again leaves its position in the list unchanged.
    if (!IsFilterActive(text))
        m_filters.push_back(text);
}

void CQuazelDoc::RemoveFilter(const std::string& text)
{
    // Erases every entry equal to the text; one that is not listed changes nothing.
    m_filters.remove(text);
}

bool CQuazelDoc::OnCmdMsg(unsigned commandId)
{
    (void)commandId;
    return false;
}

bool CQuazelDoc::OnUpdateCmdUI(unsigned commandId, bool& enabled)
{
    (void)commandId;
    (void)enabled;
    return false;
}
