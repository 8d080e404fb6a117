/*
 * Small helpers that build labelled edit rows, fill them and set up a credit line with an optional
 * link.
 */
#include "app/property/PageEdits.h"

#include "app/controls/HyperlinkStatic.h"
#include "library/document/HelpPages.h"
#include "library/document/QuazelApp.h"

#include <QLabel>

QLineEdit* AddEditRow(QGridLayout* grid, int id, const char* label, bool readOnly)
{
    auto* edit = new QLineEdit;
    edit->setObjectName(QStringLiteral("edit%1").arg(id));
    edit->setReadOnly(readOnly);
    // Read once before adding, since addWidget can raise the row count and would put the edit
    // below its label.
    const int row = grid->rowCount();
    grid->addWidget(new QLabel(QString::fromUtf8(label)), row, 0);
    grid->addWidget(edit, row, 1);
    return edit;
}

void ShowText(QLineEdit* edit, const std::string& text)
{
    edit->setText(QString::fromStdString(text));
    // setText leaves the cursor at the end, which would scroll a long text to its tail.
    edit->setCursorPosition(0);
}

void SetUpCreditLink(QLabel* label, CHyperlinkStatic* link, const char* labelText, const char* caption)
{
    const std::string address = GetHelpPageUrl(theApp().Profile(), HelpPage::Top);
    link->SetCaption(caption);
    link->SetHyperlink(address);
    // Without an address the caption joins the label as plain text, so it stays readable while the
    // link is hidden.
    if (address.empty()) {
        label->setText(QString::fromUtf8(labelText) + QString::fromUtf8(caption));
        link->hide();
    } else {
        label->setText(QString::fromUtf8(labelText));
        link->show();
    }
}
