/*
 * Carries a bar's id rather than a pointer to the bar, and looks the bar up again when chosen, so
 * an entry that outlives its bar does nothing.
 */
#include "app/tagbar/TagBarAddItem.h"

#include "app/frame/IconRegistry.h"
#include "app/frame/MainFrame.h"
#include "app/tagbar/TagBarCaption.h"
#include "shared/TextConvert.h"

CTagBarAddItem::CTagBarAddItem(CMainFrame& frame, int barId, const std::string& title, unsigned commandId,
                               QObject* parent)
    : QAction(parent), m_frame(frame), m_barId(barId)
{
    SetTagBarCaption(*this, title);
    setObjectName(QString::number(commandId));
    setIcon(CIconRegistry::ThemedIcon("list-add", 187));
    connect(this, &QAction::triggered, this, &CTagBarAddItem::OnExecute);
}

void CTagBarAddItem::OnExecute()
{
    if (m_frame.GetCommandBar(m_barId) == nullptr)
        return;
    // Blanks are trimmed first, so a text of blanks alone adds no button.
    const std::string text(TrimChars(m_frame.m_strMenuText));
    if (!text.empty())
        m_frame.AddTagBarItem(m_barId - 6000, text, std::string());
}
