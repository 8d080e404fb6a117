// The header of CXListCtrl: a column can show a check box beside its text (0 none,
// 1 unchecked, 2 checked), which the list toggles on a click and keeps in step with
// the column's cells; it reports the start of a divider drag.
#pragma once

#include <QHeaderView>

#include <vector>

class CXHeaderCtrl : public QHeaderView {
    Q_OBJECT
public:
    explicit CXHeaderCtrl(QWidget* parent = nullptr);

    // States beyond 2 read as 0, as do columns never set.
    void SetCheckState(int column, int state);
    int GetCheckState(int column) const;

signals:
    // A press on the divider after the column.
    void beginTrack(int column);

protected:
    void initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    // The column whose right divider lies under x; -1 for none.
    int DividerAt(int x) const;
    QIcon CheckIcon(bool checked) const;

    std::vector<int> m_checkStates;
};
