/*
 * Offers two ways on after the last library failed to open, and leaves the pick in m_nChoice. The
 * constructor builds everything, including its own OK and Cancel buttons, and accept() translates
 * the radio buttons into the enum. The caller must look at the dialog's result first, since Cancel
 * leaves m_nChoice unchanged.
 */
#include "app/librarydialogs/DlgOpenSelect.h"

#include "app/frame/IconRegistry.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

CDlgOpenSelect::CDlgOpenSelect(QWidget* parent) : QDialog(parent)
{
    setObjectName("184");
    setWindowTitle("Quazel");
    setWindowIcon(CIconRegistry::MakeIcon(128));

    auto* group = new QGroupBox("最後に開いた管理ファイルを開けませんでした", this);
    auto* icon = new QLabel(group);
    icon->setObjectName("1048");
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    m_pOpenOther = new QRadioButton("他の管理ファイルを開く", group);
    m_pOpenOther->setObjectName("1045");
    m_pCreateNew = new QRadioButton("新規に管理ファイルを作る", group);
    m_pCreateNew->setObjectName("1046");
    // One option is ticked from the start, so OK without a click gives OpenOther.
    m_pOpenOther->setChecked(true);

    auto* options = new QVBoxLayout;
    options->addWidget(m_pOpenOther);
    options->addWidget(m_pCreateNew);
    auto* row = new QHBoxLayout(group);
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addLayout(options, 1);

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton("OK", QDialogButtonBox::AcceptRole);
    buttons->addButton("キャンセル", QDialogButtonBox::RejectRole);
    // accept() is virtual, so connecting the base class's slot still runs the override below,
    // which sets m_nChoice.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(buttons);
}

void CDlgOpenSelect::accept()
{
    m_nChoice = m_pCreateNew->isChecked() ? CreateNew : OpenOther;
    QDialog::accept();
}
