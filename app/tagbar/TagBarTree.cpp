/*
 * Lets the user rearrange a tree by dragging its items within the same widget. startDrag remembers
 * the item and blocks in the drag loop, during which the enter and move handlers accept only this
 * tree's own drags. dropEvent then works out the target and leaves the actual move to MoveItem.
 * The dragged item travels in m_dragged, not in the mime data, so it is valid only while that loop
 * runs.
 */
#include "app/tagbar/TagBarTree.h"

#include "app/frame/IconRegistry.h"

#include <QDrag>
#include <QDropEvent>
#include <QMimeData>

namespace {

constexpr char kDragFormat[] = "application/x-quazel-tagbar-item";

}  // namespace

CTagBarTree::CTagBarTree(QWidget* parent) : QTreeWidget(parent)
{
    setHeaderHidden(true);
    setRootIsDecorated(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
}

QTreeWidgetItem* CTagBarTree::NewItem(const QString& text, bool isGroup, int groupId, const QString& contents)
{
    auto* item = new QTreeWidgetItem(QStringList{text});
    item->setIcon(0, CIconRegistry::MakeIcon(isGroup ? 146 : 133));
    item->setData(0, kIsGroupRole, isGroup);
    item->setData(0, kGroupIdRole, groupId);
    item->setData(0, kContentsRole, contents);
    return item;
}

bool CTagBarTree::IsGroup(const QTreeWidgetItem* item)
{
    return item != nullptr && item->data(0, kIsGroupRole).toBool();
}

QTreeWidgetItem* CTagBarTree::MoveItem(QTreeWidget& tree, QTreeWidgetItem* item, QTreeWidgetItem* target, bool ctrl)
{
    if (item == nullptr || item == target)
        return nullptr;
    // Top-level items report a null parent(), so the invisible root stands in for it wherever a
    // parent is needed.
    QTreeWidgetItem* root = tree.invisibleRootItem();
    QTreeWidgetItem* newParent = root;
    int index = root->childCount();
    if (target != nullptr && IsGroup(target) && ctrl) {
        newParent = target;
        index = target->childCount();
    } else if (target != nullptr) {
        newParent = target->parent() != nullptr ? target->parent() : root;
        index = newParent->indexOfChild(target) + 1;
    }
    // Walks from the new parent up to the root. Meeting the item on the way means it would become
    // its own descendant, which would cut the whole branch off from the tree.
    for (QTreeWidgetItem* above = newParent; above != nullptr; above = above->parent()) {
        if (above == item)
            return nullptr;
    }
    QTreeWidgetItem* oldParent = item->parent() != nullptr ? item->parent() : root;
    const int oldIndex = oldParent->indexOfChild(item);
    // Taking the item out shifts its later siblings up by one. With A, B, C, moving A after C
    // gives index 3, lowered to 2 here, and the result is B, C, A.
    if (oldParent == newParent && oldIndex < index)
        --index;
    // The expanded state belongs to the view and is lost when the item leaves the tree, so it is
    // put back only after the insert.
    const bool expanded = item->isExpanded();
    oldParent->takeChild(oldIndex);
    newParent->insertChild(index, item);
    item->setExpanded(expanded);
    return item;
}

void CTagBarTree::startDrag(Qt::DropActions)
{
    QTreeWidgetItem* item = currentItem();
    if (item == nullptr)
        return;
    m_dragged = item;
    auto* drag = new QDrag(this);
    auto* data = new QMimeData;
    // The empty payload only marks the drag as one of this kind.
    data->setData(kDragFormat, QByteArray());
    drag->setMimeData(data);
    drag->setPixmap(viewport()->grab(visualItemRect(item)));
    // The drop moves the item itself; nothing is removed after the drag.
    drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
    // exec() returns after the drop or a cancel, so dropEvent has already used the pointer by now.
    m_dragged = nullptr;
}

void CTagBarTree::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->source() == this && event->mimeData()->hasFormat(kDragFormat))
        event->acceptProposedAction();
    else
        event->ignore();
}

void CTagBarTree::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->source() != this || !event->mimeData()->hasFormat(kDragFormat)) {
        event->ignore();
        return;
    }
    // The view scrolls and marks the item under the mouse; every place takes the drop.
    QTreeWidget::dragMoveEvent(event);
    // Must follow the base call, which may have refused the event by its own drop rules.
    event->acceptProposedAction();
}

void CTagBarTree::dropEvent(QDropEvent* event)
{
    if (event->source() != this || m_dragged == nullptr) {
        event->ignore();
        return;
    }
    QTreeWidgetItem* target = itemAt(event->position().toPoint());
    const bool ctrl = (event->modifiers() & Qt::ControlModifier) != 0;
    QTreeWidgetItem* moved = MoveItem(*this, m_dragged, target, ctrl);
    event->acceptProposedAction();
    // The base dropEvent is not called, so the view's dragging state is ended here.
    setState(QAbstractItemView::NoState);
    viewport()->update();
    if (moved != nullptr)
        setCurrentItem(moved);
}
