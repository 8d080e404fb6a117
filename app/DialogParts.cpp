/*
 * Builds small widgets that several dialogs have in common. The functions that make a widget give
 * it a Qt parent, which deletes it, so callers must not delete the returned pointer themselves.
 */
#include "app/DialogParts.h"

#include "app/IconRegistry.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QStyle>

void SetApplicationIcon(QDialog& dialog)
{
    dialog.setWindowIcon(CIconRegistry::MakeIcon(128));
}

QLabel* MakeQuestionIcon(QWidget& parent)
{
    auto* icon = new QLabel(&parent);
    icon->setObjectName("1048");
    icon->setPixmap(parent.style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
    return icon;
}

QDialogButtonBox* MakeOkCancelButtons(QDialog& dialog)
{
    auto* buttons = new QDialogButtonBox(&dialog);
    // The buttons carry their own texts, so it is the role that decides whether accepted or
    // rejected is emitted.
    buttons->addButton("OK", QDialogButtonBox::AcceptRole);
    buttons->addButton("キャンセル", QDialogButtonBox::RejectRole);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    return buttons;
}
