/*
 * Events pass through here before QLineEdit: a forwarded key is first claimed as a shortcut
 * override, then arrives as a key press and goes to the list with its modifiers.
 */
#include "app/controls/XListEdit.h"

#include "app/controls/XListCtrl.h"

#include <QKeyEvent>

CXListEdit::CXListEdit(CXListCtrl& list, QWidget* parent) : QLineEdit(parent), m_list(list)
{
    setFrame(false);
}

bool CXListEdit::IsForwardedKey(int key)
{
    return key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Up || key == Qt::Key_Down;
}

bool CXListEdit::event(QEvent* event)
{
    // Before the focus chain or the line edit sees them: these keys are the list's.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (IsForwardedKey(key->key())) {
            m_list.OnLabelEditKey(key->key(), key->modifiers());
            // Consumed even when the list ignores the key, so Tab cannot move the focus out.
            return true;
        }
    }
    // Accepting the override makes Qt deliver the key as a plain press instead of triggering a
    // shortcut.
    if (event->type() == QEvent::ShortcutOverride && IsForwardedKey(static_cast<QKeyEvent*>(event)->key())) {
        event->accept();
        return true;
    }
    return QLineEdit::event(event);
}
