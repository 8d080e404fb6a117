// The in-place editor of a CXListCtrl label: a line edit that keeps Tab, Shift+Tab,
// Up and Down from the dialog and hands them to its list, which decides whether
// they move the edit to another row.
#pragma once

#include <QLineEdit>

class CXListCtrl;

class CXListEdit : public QLineEdit {
    Q_OBJECT
public:
    CXListEdit(CXListCtrl& list, QWidget* parent);

    // Whether the key is one the list is given.
    static bool IsForwardedKey(int key);

protected:
    bool event(QEvent* event) override;

private:
    CXListCtrl& m_list;
};
