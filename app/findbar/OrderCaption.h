// The caption of the sort bar in front of the sort combo. The frame puts it on
// its sort bar (404).
#pragma once

#include <QLabel>

class COrderCaption : public QLabel {
    Q_OBJECT
public:
    explicit COrderCaption(QWidget* parent = nullptr);
};
