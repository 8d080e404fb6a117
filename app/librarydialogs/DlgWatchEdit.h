// The watched-folders dialog "監視フォルダ編集": the rows of the open library's
// watch table with their three switches (scan at start, watch while running,
// subfolders) in a check-box list, and a button that removes folders. OK writes
// every change as one transaction. Run through the dialog service by 32812.
#pragma once

#include "app/controls/ResizeDialog.h"

#include <string>
#include <vector>

class CXListCtrl;
class QPushButton;

class CDlgWatchEdit : public CResizeDialog {
    Q_OBJECT
public:
    explicit CDlgWatchEdit(QWidget* parent = nullptr);

    CXListCtrl* List() const { return m_pList; }
    QPushButton* DeleteButton() const { return m_pDelete; }

    // Writes the switches of the rows left and deletes the folders removed, all
    // or nothing; a database error is shown and the dialog stays as it was.
    void accept() override;

private:
    // Reads the table under the lock, then fills the list without it.
    void OnInitDialog();
    // Every selected row goes to the removed folders.
    void OnDelete();

    CXListCtrl* m_pList = nullptr;
    QPushButton* m_pDelete = nullptr;
    // The `dir` values of the rows removed, as stored, in the order of removal.
    std::vector<std::string> m_removed;
};
