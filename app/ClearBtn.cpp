#include "app/ClearBtn.h"

#include "app/FindBar.h"
#include "app/FindBox.h"
#include "library/QuazelApp.h"
#include "library/QuazelDoc.h"

#include <QStyle>

CClearBtn::CClearBtn(CFindBox& findBox, QWidget* parent) : QToolButton(parent), m_findBox(findBox)
{
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setIcon(style()->standardIcon(QStyle::SP_LineEditClearButton));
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
