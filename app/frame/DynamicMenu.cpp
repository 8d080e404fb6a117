/*
 * Rebuilds a run of temporary actions whenever its popup opens: aboutToShow calls Refill, which
 * deletes the last run and lets the subclass's Populate append a new one. The hidden placeholder
 * stays in the menu and marks where the run begins.
 */
#include "app/frame/DynamicMenu.h"

#include <QAction>
#include <QIcon>
#include <QMenu>

namespace {

constexpr const char* kManualUpdate = "manualUpdate";

}  // namespace

bool IsManualUpdateItem(const QAction& action)
{
    return action.property(kManualUpdate).toBool();
}

CDynamicMenu::CDynamicMenu(CMainFrame& frame, QMenu& menu, QAction& placeholder)
    : QObject(&menu), m_frame(frame), m_menu(menu), m_placeholder(placeholder)
{
    m_placeholder.setVisible(false);
    connect(&m_menu, &QMenu::aboutToShow, this, &CDynamicMenu::Refill);
}

void CDynamicMenu::Refill()
{
    // An item that something else has deleted reads as null here, and deleting null does nothing.
    for (const QPointer<QAction>& item : m_items)
        delete item.data();
    m_items.clear();
    Populate();
}

QAction* CDynamicMenu::AddItem(unsigned commandId, const std::string& caption, const QIcon& icon, bool checked)
{
    auto* item = new QAction(icon, QString::fromStdString(caption), &m_menu);
    item->setObjectName(QString::number(commandId));
    item->setProperty(kManualUpdate, true);
    if (checked) {
        item->setCheckable(true);
        item->setChecked(true);
    }
    // Behind the placeholder and the items already put there.
    const QList<QAction*> actions = m_menu.actions();
    // With the placeholder at index 2 and three items added, the new one goes before the action at
    // 6. Past the end, null makes insertAction append.
    const qsizetype at = actions.indexOf(&m_placeholder) + static_cast<qsizetype>(m_items.size()) + 1;
    m_menu.insertAction(at > 0 && at < actions.size() ? actions[at] : nullptr, item);
    m_items.emplace_back(item);
    return item;
}

void CDynamicMenu::AddSeparator()
{
    QAction* separator = AddItem(0, {}, QIcon(), false);
    separator->setSeparator(true);
}
