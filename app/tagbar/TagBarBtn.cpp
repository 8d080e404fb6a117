/*
 * Turns clicks on a tag button into frame commands. The button does no searching or tagging
 * itself: it leaves a pointer to itself in the frame, and for a middle click its text too, then
 * posts the command. Left clicks arrive through the action's triggered signal, while the other two
 * handlers are called from outside.
 */
#include "app/tagbar/TagBarBtn.h"

#include "app/frame/MainFrame.h"
#include "app/tagbar/TagBarCaption.h"
#include "platform/CommandIds.h"

namespace {

constexpr unsigned kCmdTagSelected = 32869;

}  // namespace

CTagBarBtn::CTagBarBtn(CMainFrame& frame, int barId, int itemId, const std::string& caption,
                       const std::string& parameter, QObject* parent)
    : QAction(parent), m_frame(frame), m_barId(barId), m_itemId(itemId), m_strParameter(parameter)
{
    SetTagBarCaption(*this, caption);
    setToolTip(QString::fromUtf8("左クリック：検索キーワードに設定\n真ん中クリック：選択中のファイルにタグとして追加"));
    // m_iconId already holds its initial 133 here, since members are set before the constructor's
    // body runs.
    setIcon(m_frame.Icons().Get(m_iconId));
    connect(this, &QAction::triggered, this, &CTagBarBtn::OnClicked);
}

std::string CTagBarBtn::Caption() const
{
    return TagBarCaption(*this);
}

std::string CTagBarBtn::GetSearchText() const
{
    return m_strParameter.empty() ? Caption() : m_strParameter;
}

void CTagBarBtn::SetContents(const std::string& caption, const std::string& parameter)
{
    SetTagBarCaption(*this, caption);
    m_strParameter = parameter;
}

void CTagBarBtn::SetIconId(unsigned iconId)
{
    m_iconId = iconId;
    setIcon(m_frame.Icons().Get(iconId));
}

void CTagBarBtn::OnClicked()
{
    // Set before the command is posted, so that whatever handles it finds the button that was
    // clicked.
    m_frame.m_pMenuTagButton = this;
    m_frame.PostCommand(ID_TAG_SEARCH);
}

void CTagBarBtn::OnMiddleClick()
{
    m_frame.m_pMenuTagButton = this;
    m_frame.m_strMenuText = GetSearchText();
    m_frame.PostCommand(kCmdTagSelected);
}

void CTagBarBtn::OnRightClick(const QPoint& globalPos)
{
    m_frame.ShowTagButtonMenu(*this, globalPos);
}
