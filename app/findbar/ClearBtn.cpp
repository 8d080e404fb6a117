#include "app/findbar/ClearBtn.h"

#include "app/findbar/FindBar.h"
#include "app/findbar/FindBox.h"
#include "library/document/QuazelApp.h"
#include "library/document/QuazelDoc.h"
#include "platform/CommandIds.h"

CClearBtn::CClearBtn(CFindBox& findBox, QWidget* parent) : QToolButton(parent), m_findBox(findBox)
{
    setObjectName(QString::number(ID_CLEAR_FIND));
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setIcon(CFindBar::CommandIcon(this, ID_CLEAR_FIND, QStyle::SP_LineEditClearButton));
    setToolTip(QStringLiteral("検索ボックスをクリア"));
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QToolButton::clicked, this, &CClearBtn::OnClicked);
}

void CClearBtn::OnClicked()
{
    m_findBox.SetFindText({});
    // The history ignores an empty text; the call stays so that clearing and the
    // other ways of setting the find text record alike.
    if (CQuazelDoc* doc = GetAppActiveDocument())
        doc->AddSearchHistory({});
    CFindBar::PostSearchCommand(this);
}
