#include "app/ForwardBtn.h"

#include "app/FindBar.h"

#include <QStyle>

namespace {

constexpr unsigned ID_FIND_FORWARD = 410;

}  // namespace

CForwardBtn::CForwardBtn(QWidget* parent) : QToolButton(parent)
{
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setIcon(style()->standardIcon(QStyle::SP_ArrowForward));
    setToolTip(QStringLiteral("進む"));
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QToolButton::clicked, this, [this] { CFindBar::PostFrameCommand(this, ID_FIND_FORWARD); });
}
