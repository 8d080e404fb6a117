/*
 * Shows part of the main menu under a tag-bar button by sharing its actions instead of copying
 * them. The constructor only makes an empty menu; CopyMainMenu() fills it and can be called again,
 * since it clears the menu first. A name is looked up in a fixed table that leads to a main menu
 * title.
 */
#include "app/tagbar/TagBarMenuPopup.h"

#include "app/tagbar/TagBarCaption.h"

#include <QMenu>
#include <QMenuBar>

namespace {

struct MirrorName {
    const char* name;
    const char* title;   // the main menu's title; null for the whole menu
};

// The titles must equal the main menu's text to the letter, mnemonic included; after a change on
// one side only, that mirror stays empty and disabled.
constexpr MirrorName kMirrors[] = {
    {"main", nullptr},
    {"file", "ファイル(&F)"},
    {"view", "表示(&V)"},
    {"movie", "メディア(&M)"},
    {"style", "スタイル(&Y)"},
    {"skin", "スキン(&S)"},
    {"tool", "ツール(&T)"},
    {"help", "ヘルプ(&H)"},
};

}  // namespace

CTagBarMenuPopup::CTagBarMenuPopup(const QIcon& icon, const std::string& caption, QWidget* container)
    : QAction(container)
{
    SetTagBarCaption(*this, caption);
    setIcon(icon);
    m_menu = new QMenu(container);
    setMenu(m_menu.data());
}

// setMenu() does not take ownership, so the menu is released here. If the container has deleted it
// already, the QPointer is null.
CTagBarMenuPopup::~CTagBarMenuPopup()
{
    if (m_menu != nullptr)
        m_menu->deleteLater();
}

bool CTagBarMenuPopup::CopyMainMenu(const QMenuBar& mainMenu, const std::string& name)
{
    m_menu->clear();
    const MirrorName* mirror = nullptr;
    for (const MirrorName& entry : kMirrors) {
        if (name == entry.name)
            mirror = &entry;
    }
    QList<QAction*> actions;
    if (mirror != nullptr && mirror->title == nullptr) {
        // The top-level actions bring their submenus along.
        actions = mainMenu.actions();
    } else if (mirror != nullptr) {
        for (QAction* top : mainMenu.actions()) {
            if (top->menu() != nullptr && top->text() == QString::fromUtf8(mirror->title))
                actions = top->menu()->actions();
        }
    }
    m_menu->addActions(actions);
    setEnabled(!actions.isEmpty());
    return !actions.isEmpty();
}
