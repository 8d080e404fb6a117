// The back button of the find bar: one step back through the search
// history. Its command 409 goes through the frame's routing to the active view.
#pragma once

#include <QToolButton>

class CBackBtn : public QToolButton {
    Q_OBJECT
public:
    explicit CBackBtn(QWidget* parent = nullptr);
};
