/*
 * Sets up the find bar's forward button, the counterpart of the back button: a click only posts
 * the command, and the frame decides what happens.
 */
#include "app/ForwardBtn.h"

#include "app/FindBar.h"

namespace {

constexpr unsigned ID_FIND_FORWARD = 410;

}  // namespace

CForwardBtn::CForwardBtn(QWidget* parent) : QToolButton(parent)
{
    setObjectName(QString::number(ID_FIND_FORWARD));
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setIcon(CFindBar::CommandIcon(this, ID_FIND_FORWARD, QStyle::SP_ArrowForward));
    setToolTip(QStringLiteral("進む"));
    // Without this a click would move the focus out of the find box.
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QToolButton::clicked, this, [this] { CFindBar::PostFrameCommand(this, ID_FIND_FORWARD); });
}
