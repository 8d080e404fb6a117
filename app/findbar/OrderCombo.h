// The sort combo of the sort bar: the 29 sort orders of the query builder, in
// the builder's order, so that the index the frame stores and restores names the
// same order. Choosing one clears the skin's own order and searches again.
#pragma once

#include <QComboBox>

#include <string>

class COrderCombo : public QComboBox {
    Q_OBJECT
public:
    explicit COrderCombo(QWidget* parent = nullptr);

    // The label of the chosen order ("" when none is chosen).
    std::string GetSortText() const;
    // Chooses the entry with exactly that label (ASCII letter case ignored) without
    // searching; false, with the combo unchanged, when there is none.
    bool SelectSortText(const std::string& label);

private:
    // The user's choice only: restoring the index from the layout must not search.
    void OnActivated(int index);
};
