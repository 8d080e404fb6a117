/*
 * Builds widgets and a layout that several dialogs share. Each new widget gets a parent, so Qt
 * deletes it with the dialog and callers must not. The numeric object names let other code look
 * the widgets up.
 */
#include "app/controls/DialogParts.h"

#include "app/frame/IconRegistry.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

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
    QPushButton* ok = buttons->addButton("OK", QDialogButtonBox::AcceptRole);
    ok->setObjectName("1");
    // The default button is the one Enter presses.
    ok->setDefault(true);
    buttons->addButton("キャンセル", QDialogButtonBox::RejectRole)->setObjectName("2");
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    return buttons;
}

void LayOutSettingsDialog(QDialog& dialog, QWidget& grid)
{
    auto* note = new QLabel("※変更した設定は次回起動後から有効になります", &dialog);
    note->setObjectName("1029");
    // Installs itself as the dialog's layout, so the dialog must not have one yet. Stretch 1 gives
    // the grid the spare height; below, the note takes the spare width and pushes the buttons
    // right.
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(&grid, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(note, 1);
    bottom->addWidget(MakeOkCancelButtons(dialog));
    layout->addLayout(bottom);
}
