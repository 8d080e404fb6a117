/*
 * Sets up the find bar's back button, whose command id serves as object name, icon key and the
 * command posted to the frame on a click.
 */
#include "app/BackBtn.h"

#include "app/FindBar.h"

namespace {

constexpr unsigned ID_FIND_BACK = 409;

}  // namespace

CBackBtn::CBackBtn(QWidget* parent) : QToolButton(parent)
{
    setObjectName(QString::number(ID_FIND_BACK));
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setIcon(CFindBar::CommandIcon(this, ID_FIND_BACK, QStyle::SP_ArrowBack));
    setToolTip(QStringLiteral("戻る"));
    // Clicking must not take the keyboard focus away from where the user is typing.
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QToolButton::clicked, this, [this] { CFindBar::PostFrameCommand(this, ID_FIND_BACK); });
}
