/*
 * Keeps the bar's id in its object name and makes buttons that have a menu open it at once.
 */
#include "app/tagbar/TagBar.h"

#include <QActionEvent>
#include <QMenu>
#include <QToolButton>

CTagBar::CTagBar(int barId, const QString& title, QWidget* parent) : QToolBar(title, parent)
{
    setObjectName(QString::number(barId));
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
}

int CTagBar::BarId() const
{
    return objectName().toInt();
}

void CTagBar::actionEvent(QActionEvent* event)
{
    // The base class goes first: it creates the button for a new action, and before that
    // widgetForAction() has none to return.
    QToolBar::actionEvent(event);
    // ActionChanged counts too, because an action can be given its menu after it was added.
    if (event->type() != QEvent::ActionAdded && event->type() != QEvent::ActionChanged)
        return;
    QAction* action = event->action();
    if (action->menu() == nullptr)
        return;
    if (auto* button = qobject_cast<QToolButton*>(widgetForAction(action)))
        button->setPopupMode(QToolButton::InstantPopup);
}
