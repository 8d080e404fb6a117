// A tool bar of the tag bar: the tag bar itself (bar 6000) and the bar of each
// tag group g (6000 + g). Its object name is its bar id; it shows each control's
// icon with its caption beside it, and a group or folder button opens its menu
// at the first click. The drop target recognises it by its class.
#pragma once

#include <QToolBar>

class CTagBar : public QToolBar {
    Q_OBJECT
public:
    CTagBar(int barId, const QString& title, QWidget* parent);

    // The bar id; 0 for a bar that is being discarded.
    int BarId() const;

protected:
    void actionEvent(QActionEvent* event) override;
};
