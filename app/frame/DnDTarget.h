// The drop target of the main window. It takes the drag events of the frame
// and of the widgets it watches (the main view's render widget, the panes'
// views), so that a file dropped on a skin page never replaces the page, and
// hands what was dropped to the frame: local files as a files drop, any other
// text or address as a dropped text. Drags that start in this program, and
// every drag while the frame's drops are off, are refused.
#pragma once

#include <QObject>

class CMainFrame;
class QDropEvent;
class QEvent;
class QWidget;

class CDnDTarget : public QObject {
    Q_OBJECT
public:
    explicit CDnDTarget(CMainFrame& frame);

    // Takes the drag events of the widget and of every child it has or gets.
    void Watch(QWidget& widget);
    // One drag event of the frame or of a watched widget; true when it was one.
    bool HandleDragEvent(QWidget& receiver, QEvent& event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool Accepts(const QDropEvent& event) const;
    void Drop(QWidget& receiver, QDropEvent& event);

    CMainFrame& m_frame;
};
