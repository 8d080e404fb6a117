/*
 * Fills a read-only combo from the sort label table and turns the user's choice into a new search.
 * Callers read and set the choice by its label text, while the table's order decides the index.
 */
#include "app/findbar/OrderCombo.h"

#include "app/findbar/FindBar.h"
#include "library/document/QuazelApp.h"
#include "library/document/QuazelDoc.h"
#include "library/search/SearchQuery.h"
#include "shared/TextConvert.h"

COrderCombo::COrderCombo(QWidget* parent) : QComboBox(parent)
{
    setObjectName(QStringLiteral("400"));
    setEditable(false);
    setMaxVisibleItems(30);
    setMinimumWidth(180);
    for (const SortLabel& entry : kSortLabels)
        addItem(QString::fromUtf8(entry.label.data(), static_cast<qsizetype>(entry.label.size())));
    setCurrentIndex(0);
    // Qt emits activated for a choice by the user, not for setCurrentIndex, so SelectSortText
    // starts no search.
    connect(this, &QComboBox::activated, this, &COrderCombo::OnActivated);
}

std::string COrderCombo::GetSortText() const
{
    return currentIndex() < 0 ? std::string() : currentText().toStdString();
}

bool COrderCombo::SelectSortText(const std::string& label)
{
    const std::string wanted = AsciiLower(label);
    for (int i = 0; i < count(); ++i) {
        if (AsciiLower(itemText(i).toStdString()) == wanted) {
            setCurrentIndex(i);
            return true;
        }
    }
    return false;
}

void COrderCombo::OnActivated(int index)
{
    (void)index;
    // The sort bar wins over an order the skin asked for.
    if (CQuazelDoc* doc = GetAppActiveDocument())
        doc->SetScriptOrder({});
    // Comes after the reset, so that the new search no longer meets the skin's order.
    CFindBar::PostSearchCommand(this);
}
