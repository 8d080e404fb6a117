/*
 * An icon-only button whose click posts its command id to the frame.
 */
#include "app/findbar/BackBtn.h"

#include "app/findbar/FindBar.h"
#include "platform/CommandIds.h"

CBackBtn::CBackBtn(QWidget* parent) : QToolButton(parent)
{
    setObjectName(QString::number(ID_HISTORY_BACK));
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setIcon(CFindBar::CommandIcon(this, ID_HISTORY_BACK, QStyle::SP_ArrowBack));
    setToolTip(QStringLiteral("戻る"));
    // A click leaves the focus in the find box, whose focusOutEvent would otherwise record its
    // text.
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QToolButton::clicked, this, [this] { CFindBar::PostFrameCommand(this, ID_HISTORY_BACK); });
}
