// Feeds the mouse gesture recognisers from one application event filter. A
// recogniser is attached to a top-level widget (g_gestureWindows); a press of
// one of its buttons inside that window starts recording, and from then on
// the press, the moves, the wheel and the release are swallowed until the
// gesture ends. The release posts WM_QZ_GESTURE to the window with the
// gesture's command (0 when none matched), which replays a plain click with
// the recogniser's pass-through flag set.
#pragma once

#include <QObject>

class CMouseGesture;
class QWidget;

// False when the window or the recogniser is attached already.
bool AttachGesture(CMouseGesture& gesture, QWidget& window, int distance);
// Detaches the recogniser; the filter goes with the last one.
void DetachGesture(CMouseGesture& gesture);

class CGestureFilter : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
