/*
 * Builds an icon-only tool button whose click hands ID_HISTORY_FORWARD to the find bar's posting
 * helper. It takes no focus, so a click leaves the keyboard where it was.
 */
#include "app/findbar/ForwardBtn.h"

#include "app/findbar/FindBar.h"
#include "platform/CommandIds.h"

CForwardBtn::CForwardBtn(QWidget* parent) : QToolButton(parent)
{
    setObjectName(QString::number(ID_HISTORY_FORWARD));
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setIcon(CFindBar::CommandIcon(this, ID_HISTORY_FORWARD, QStyle::SP_ArrowForward));
    setToolTip(QStringLiteral("進む"));
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QToolButton::clicked, this, [this] { CFindBar::PostFrameCommand(this, ID_HISTORY_FORWARD); });
}
