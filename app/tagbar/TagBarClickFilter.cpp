#include "app/tagbar/TagBarClickFilter.h"

#include "app/tagbar/TagBar.h"
#include "app/tagbar/TagBarBtn.h"
#include "app/tagbar/TagBarShellGroup.h"

#include <QApplication>
#include <QChildEvent>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>

namespace {

// The bar or menu whose control is under `local` of `widget` (a bar, a menu or
// a button on a bar), and that point in the container.
QWidget* ContainerOf(QWidget* widget, QPoint& local)
{
    if (qobject_cast<CTagBar*>(widget) != nullptr || qobject_cast<QMenu*>(widget) != nullptr)
        return widget;
    QWidget* parent = widget->parentWidget();
    if (qobject_cast<CTagBar*>(parent) == nullptr)
        return nullptr;
    local = widget->mapTo(parent, local);
    return parent;
}

QAction* ActionAt(QWidget* container, const QPoint& local)
{
    if (auto* bar = qobject_cast<CTagBar*>(container))
        return bar->actionAt(local);
    if (auto* menu = qobject_cast<QMenu*>(container))
        return menu->actionAt(local);
    return nullptr;
}

void ClosePopups()
{
    for (int depth = 0; depth < 64; ++depth) {
        QWidget* popup = QApplication::activePopupWidget();
        if (popup == nullptr)
            break;
        popup->close();
    }
}

}  // namespace

CTagBarClickFilter::CTagBarClickFilter(QObject* parent) : QObject(parent) {}

bool CTagBarClickFilter::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::ChildAdded) {
        // The buttons a bar makes for its controls get the mouse, not the bar.
        QObject* child = static_cast<QChildEvent*>(event)->child();
        if (child->isWidgetType() && qobject_cast<CTagBar*>(watched) != nullptr)
            child->installEventFilter(this);
        return false;
    }
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease &&
        type != QEvent::MouseButtonDblClick && type != QEvent::ContextMenu)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr)
        return false;
    QPoint local = type == QEvent::ContextMenu ? static_cast<QContextMenuEvent*>(event)->pos()
                                               : static_cast<QMouseEvent*>(event)->position().toPoint();
    QWidget* container = ContainerOf(widget, local);
    if (container == nullptr)
        return false;
    QAction* action = ActionAt(container, local);
    if (action == nullptr)
        return false;
    auto* button = qobject_cast<CTagBarBtn*>(action);
    auto* folder = qobject_cast<CTagBarShellGroup*>(action);
    // The right click has its own menu; the bar's list of bars does not open too.
    if (type == QEvent::ContextMenu)
        return button != nullptr || folder != nullptr;

    auto* mouse = static_cast<QMouseEvent*>(event);
    const bool release = type == QEvent::MouseButtonRelease;
    switch (mouse->button()) {
    case Qt::MiddleButton:
        // Only a tag button reacts; a menu must not take the click as a choice.
        if (type == QEvent::MouseButtonPress && button != nullptr)
            button->OnMiddleClick();
        return true;
    case Qt::RightButton:
        if (button == nullptr && folder == nullptr)
            return false;
        if (release) {
            if (button != nullptr)
                button->OnRightClick(mouse->globalPosition().toPoint());
            else
                folder->SearchFolder();
        }
        return true;
    case Qt::LeftButton:
        // On a bar the folder's menu opens; inside a menu the click searches.
        if (folder == nullptr || qobject_cast<QMenu*>(container) == nullptr)
            return false;
        if (release) {
            ClosePopups();
            folder->SearchFolder();
        }
        return true;
    default:
        return false;
    }
}
