// The tag-bar editor ("タグバー編集", Tools menu): every row of table tagbar as a
// tree of groups and tags to add, delete, rename, re-order and re-parent. OK
// rewrites the whole table in the order of the tree, in one transaction: when
// the writing fails nothing changes, the user is told and the dialog stays open
// with the tree as it was. The frame reloads the tag bar after OK.
#pragma once

#include "app/controls/ResizeDialog.h"

#include <set>
#include <string>

class CTagBarTree;
class CTagGroupIds;
class CppSQLite3DB;
class QLineEdit;
class QPlainTextEdit;
class QToolBar;
class QTreeWidgetItem;

class CDlgTagBarEdit : public CResizeDialog {
    Q_OBJECT
public:
    explicit CDlgTagBarEdit(QWidget* parent = nullptr);

    CTagBarTree* Tree() const { return m_pTree; }
    QLineEdit* TitleEdit() const { return m_pTitle; }
    QPlainTextEdit* ContentsEdit() const { return m_pContents; }
    QToolBar* ToolBar() const { return m_pToolBar; }

    // Commands 32825, 32827 and 32828 of the dialog's tool bar.
    void OnNewGroup();
    void OnNewTag();
    void OnDelete();

    // Saves; on failure shows why and stays open.
    void accept() override;
    // Rewrites the table from the tree; false with the text to show when it
    // could not (the table is then as it was).
    bool Save(std::string& error);

private:
    void Fill(int parentId, QTreeWidgetItem* under);
    void InsertNew(bool group);
    void OnCurrentChanged(QTreeWidgetItem* item);
    std::set<int> UsedGroupIds() const;
    bool WriteChildren(CppSQLite3DB& db, QTreeWidgetItem* parent, int parentId, CTagGroupIds& ids,
                       std::string& error);

    QToolBar* m_pToolBar = nullptr;
    CTagBarTree* m_pTree = nullptr;
    QLineEdit* m_pTitle = nullptr;
    QPlainTextEdit* m_pContents = nullptr;
    bool m_bShowing = false;   // the boxes are being filled from the selection
};
