// A tag button: a row of table tagbar whose text is a search text or, after
// "qz://", a script. A left click searches for it or runs it (command 32875), a
// middle click tags the selected files with it (32869), a right click opens the
// TAGBAR text menu. The frame's loaders make one per row and container.
#pragma once

#include <QAction>

#include <string>

class CMainFrame;

class CTagBarBtn : public QAction {
    Q_OBJECT
public:
    // `barId` is the bar whose controls it belongs to (6000 + group, also when
    // it sits in the group's menu); `parameter` is the row's text T.
    CTagBarBtn(CMainFrame& frame, int barId, int itemId, const std::string& caption, const std::string& parameter,
               QObject* parent);

    int ItemId() const { return m_itemId; }
    int BarId() const { return m_barId; }
    std::string Caption() const;
    const std::string& Parameter() const { return m_strParameter; }
    // The parameter, or the caption when the parameter is empty.
    std::string GetSearchText() const;
    // A new caption and parameter (the edit command); the kind stays a button.
    void SetContents(const std::string& caption, const std::string& parameter);

    // 133 normally, 147 while its text is an active filter.
    unsigned IconId() const { return m_iconId; }
    void SetIconId(unsigned iconId);

    void OnClicked();
    void OnMiddleClick();
    void OnRightClick(const QPoint& globalPos);

private:
    CMainFrame& m_frame;
    int m_barId;
    int m_itemId;
    std::string m_strParameter;
    unsigned m_iconId = 133;
};
