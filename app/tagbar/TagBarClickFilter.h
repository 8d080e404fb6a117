// The middle and right clicks of the tag bar. Installed on every CTagBar (and,
// through it, on each of its buttons), CTagPopupBar and folder menu, it finds the
// control under the mouse and hands it the click: a middle click to a tag
// button, a right click to a tag button or a folder, a left click on a folder
// inside a menu. Mouse events made by the program count like the user's.
#pragma once

#include <QObject>

class CTagBarClickFilter : public QObject {
    Q_OBJECT
public:
    explicit CTagBarClickFilter(QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
