// The tree of the tag-bar editor: groups and tags with their record in the item
// data (is group, group id, contents). An item is dragged with the mouse and
// dropped after another item or, with Ctrl, into a group; the move itself is
// one function that tests can run without a drag.
#pragma once

#include <QTreeWidget>

class CTagBarTree : public QTreeWidget {
    Q_OBJECT
public:
    // The record of an item.
    static constexpr int kIsGroupRole = Qt::UserRole;
    static constexpr int kGroupIdRole = Qt::UserRole + 1;
    static constexpr int kContentsRole = Qt::UserRole + 2;

    explicit CTagBarTree(QWidget* parent = nullptr);

    // A new item (not yet in a tree) with its icon and record; group id 0 for a
    // tag and for a group not saved yet.
    static QTreeWidgetItem* NewItem(const QString& text, bool isGroup, int groupId, const QString& contents);
    static bool IsGroup(const QTreeWidgetItem* item);

    // Moves `item` as a drop on `target` does: no target, to the end of the top
    // level; a group with `ctrl`, to the end of that group; otherwise right
    // after the target under the target's parent. Nothing moves when the item is
    // missing, the target is the item or the new place lies inside the item.
    // The moved item, else null.
    static QTreeWidgetItem* MoveItem(QTreeWidget& tree, QTreeWidgetItem* item, QTreeWidgetItem* target, bool ctrl);

protected:
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QTreeWidgetItem* m_dragged = nullptr;
};
