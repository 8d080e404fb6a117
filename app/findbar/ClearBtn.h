// The clear button of the find bar: empties the find box and searches again,
// recording nothing in the history. Created by CFindBar next to its find box.
#pragma once

#include <QToolButton>

class CFindBox;

class CClearBtn : public QToolButton {
    Q_OBJECT
public:
    CClearBtn(CFindBox& findBox, QWidget* parent = nullptr);

private:
    void OnClicked();

    CFindBox& m_findBox;
};
