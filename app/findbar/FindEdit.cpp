#include "app/findbar/FindEdit.h"

#include "app/findbar/FindBar.h"
#include "app/frame/MainFrame.h"
#include "app/frame/TextMenu.h"

#include <QContextMenuEvent>
#include <QInputMethodEvent>

CFindEdit::CFindEdit(QWidget* parent) : QLineEdit(parent) {}

std::string CFindEdit::GetTrimmedText() const
{
    const std::string all = text().toStdString();
    const char* blanks = " \t\r\n\v\f";
    const std::size_t first = all.find_first_not_of(blanks);
    if (first == std::string::npos)
        return {};
    return all.substr(first, all.find_last_not_of(blanks) - first + 1);
}

void CFindEdit::inputMethodEvent(QInputMethodEvent* event)
{
    const QString preedit = event->preeditString();
    // A commit, or an empty composition string, ends a composition; a commit that
    // brings a new composition string starts the next one.
    const bool ends = m_bComposing && (!event->commitString().isEmpty() || preedit.isEmpty());
    if (ends) {
        m_bComposing = false;
        m_strBefore.clear();
        m_strAfter.clear();
        m_strComposed.clear();
    }
    const bool starts = !preedit.isEmpty() && !m_bComposing;
    if (!preedit.isEmpty())
        m_bComposing = true;   // set first: the base removes a selection, which is no edit of the user's

    QLineEdit::inputMethodEvent(event);

    if (starts) {
        // The base has already replaced a selection by the caret, so the caret
        // splits the text where the composition string goes.
        const QString text = this->text();
        const int caret = cursorPosition();
        m_strBefore = text.left(caret).toStdString();
        m_strAfter = text.mid(caret).toStdString();
    }
    if (m_bComposing) {
        m_strComposed = m_strBefore + preedit.toStdString() + m_strAfter;
        emit CompositionChanged();
    }
    else if (ends) {
        emit CompositionEnded();
    }
}

void CFindEdit::contextMenuEvent(QContextMenuEvent* event)
{
    const std::string text = GetTrimmedText();
    if (!text.empty() && ShowTextMenu(text, event->globalPos()))
        return;
    QLineEdit::contextMenuEvent(event);
}

bool CFindEdit::ShowTextMenu(const std::string& text, const QPoint& globalPos)
{
    auto* frame = qobject_cast<CMainFrame*>(CFindBar::FrameOf(this));
    if (frame == nullptr)
        return false;
    // The text menus open at the mouse cursor.
    (void)globalPos;
    frame->ShowTextMenu(text, kFindBoxMenu);
    return true;
}
