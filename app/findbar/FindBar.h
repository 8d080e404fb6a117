// The find bar (405) of the main frame: caption, find box, back, forward and clear
// buttons, left to right. The frame creates it; the controls on it and on the
// sort bar post their commands to the frame through the helpers here.
#pragma once

#include <QIcon>
#include <QStyle>
#include <QToolBar>

class CFindBox;

class CFindBar : public QToolBar {
    Q_OBJECT
public:
    explicit CFindBar(QWidget* parent = nullptr);

    CFindBox* GetFindBox() const { return m_pFindBox; }

    // The main frame a control lives on: its nearest QMainWindow ancestor (a
    // floating bar is a window of its own, so window() would stop at the bar),
    // else its top-level window.
    static QWidget* FrameOf(const QWidget* control);
    // Posts WM_COMMAND `commandId` to the control's frame.
    static void PostFrameCommand(const QWidget* control, unsigned commandId);
    // The search command 32781: the frame routes it to the active view, which
    // builds the result list anew. Every control here asks for a search this way.
    static void PostSearchCommand(const QWidget* control);
    // The icon the frame registers for the command, else the style's `fallback`.
    static QIcon CommandIcon(const QWidget* control, unsigned commandId, QStyle::StandardPixmap fallback);

private:
    CFindBox* m_pFindBox = nullptr;
};
