// The forward button of the find bar: one step forward through the search
// history. Its command 410 goes through the frame's routing to the active view.
#pragma once

#include <QToolButton>

class CForwardBtn : public QToolButton {
    Q_OBJECT
public:
    explicit CForwardBtn(QWidget* parent = nullptr);
};
