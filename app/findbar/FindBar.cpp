/*
 * Builds the bar and offers static helpers that climb from a control to its frame, to post
 * commands there or to take icons from it.
 */
#include "app/findbar/FindBar.h"

#include "app/findbar/BackBtn.h"
#include "app/findbar/ClearBtn.h"
#include "app/findbar/FindBox.h"
#include "app/findbar/FindCaption.h"
#include "app/findbar/ForwardBtn.h"
#include "app/frame/MainFrame.h"
#include "platform/CommandIds.h"
#include "platform/Messages.h"
#include "platform/PostMessage.h"

#include <QMainWindow>

CFindBar::CFindBar(QWidget* parent) : QToolBar(QStringLiteral("検索バー"), parent)
{
    setObjectName(QStringLiteral("405"));
    addWidget(new CFindCaption(this));
    // Created before the clear button, which keeps a reference to it.
    m_pFindBox = new CFindBox(this);
    addWidget(m_pFindBox);
    addWidget(new CBackBtn(this));
    addWidget(new CForwardBtn(this));
    addWidget(new CClearBtn(*m_pFindBox, this));
}

QWidget* CFindBar::FrameOf(const QWidget* control)
{
    if (control == nullptr)
        return nullptr;
    // The search starts at the parent, so a control that is itself a QMainWindow is not its own
    // match here.
    for (QWidget* w = control->parentWidget(); w != nullptr; w = w->parentWidget()) {
        if (qobject_cast<QMainWindow*>(w) != nullptr)
            return w;
    }
    return control->window();
}

void CFindBar::PostFrameCommand(const QWidget* control, unsigned commandId)
{
    // Posted, so the calling click or key handler finishes before the frame acts.
    PostMessage(FrameOf(control), WM_COMMAND, commandId, 0);
}

void CFindBar::PostSearchCommand(const QWidget* control)
{
    PostFrameCommand(control, ID_SEARCH);
}

QIcon CFindBar::CommandIcon(const QWidget* control, unsigned commandId, QStyle::StandardPixmap fallback)
{
    // A null frame or one of another class fails the cast and leads to the style's icon, as does a
    // command without a registered icon.
    if (const auto* frame = qobject_cast<const CMainFrame*>(FrameOf(control)); frame != nullptr) {
        if (frame->Icons().Has(commandId))
            return frame->Icons().Get(commandId);
    }
    return control->style()->standardIcon(fallback);
}
