// The caption in front of the find box; its tooltip explains the find syntax.
// Created by CFindBar.
#pragma once

#include <QLabel>

class CFindCaption : public QLabel {
    Q_OBJECT
public:
    explicit CFindCaption(QWidget* parent = nullptr);
};
