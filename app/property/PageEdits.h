// Building blocks of the property pages: a labelled edit box in a group's grid,
// named after its control id so that it can be found again.
#pragma once

#include <QGridLayout>
#include <QLineEdit>

#include <string>

class CHyperlinkStatic;
class QLabel;

// Adds "label" and a one-line edit box as the next row of `grid`; the box is
// named "edit<id>" and carries the read-only style when asked.
QLineEdit* AddEditRow(QGridLayout* grid, int id, const char* label, bool readOnly);
// Shows UTF-8 text in a box, its start in view.
void ShowText(QLineEdit* edit, const std::string& text);
// The credit line of a page: the link opens the help site's top page
// ([Help] Top); without an address only the label shows, with the caption.
void SetUpCreditLink(QLabel* label, CHyperlinkStatic* link, const char* labelText, const char* caption);
