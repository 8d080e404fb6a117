/*
 * Hosts the pages in tabs, loads each when it is first shown and writes the loaded ones together.
 * Tab index and position in m_pages are the same, because AddPage appends to both. Pages report
 * changes by signal, and the Apply button follows their combined state.
 */
#include "app/property/SheetProperty.h"

#include "app/frame/IconRegistry.h"
#include "app/property/PropertyPage.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

CSheetProperty::CSheetProperty(const std::string& caption, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QString::fromStdString(caption));
    m_tabs = new QTabWidget(this);
    // Every tab shows its whole caption: the sheet is never narrower than its tabs.
    m_tabs->setUsesScrollButtons(false);
    m_tabs->setElideMode(Qt::ElideNone);
    m_okButton = new QPushButton(this);
    m_cancelButton = new QPushButton(this);
    m_applyButton = new QPushButton(this);
    m_applyButton->setEnabled(false);
    m_okButton->setDefault(true);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_okButton);
    buttons->addWidget(m_cancelButton);
    buttons->addWidget(m_applyButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs, 1);
    layout->addLayout(buttons);

    connect(m_okButton, &QPushButton::clicked, this, [this] { accept(); });
    connect(m_cancelButton, &QPushButton::clicked, this, [this] { reject(); });
    connect(m_applyButton, &QPushButton::clicked, this, [this] { Apply(); });
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int index) { OnPageShown(index); });
}

CSheetProperty::~CSheetProperty() = default;

void CSheetProperty::AddPage(CPropertyPage* page)
{
    // The page needs the sheet to find its movie id, so this must precede its first load.
    page->SetSheet(this);
    m_pages.push_back(page);
    connect(page, &CPropertyPage::modifiedChanged, this, [this] { UpdateApplyButton(); });
    // Adding the first page makes it the current one; it is read when the sheet runs.
    const bool blocked = m_tabs->blockSignals(true);
    // The tab widget becomes the page's parent and deletes it; m_pages merely refers to it.
    m_tabs->addTab(page, page->windowTitle());
    m_tabs->blockSignals(blocked);
}

int CSheetProperty::exec()
{
    // Loads the current page, so m_movieId must be set before this call.
    OnInitDialog();
    return QDialog::exec();
}

void CSheetProperty::OnInitDialog()
{
    const QIcon icon = CIconRegistry::MakeIcon(128);
    setWindowIcon(icon);
    m_okButton->setText(QStringLiteral("OK(&O)"));
    m_cancelButton->setText(QStringLiteral("キャンセル(&C)"));
    m_applyButton->setText(QStringLiteral("適用(&A)"));
    // AddPage suppressed the change signal for the first tab, so its page is loaded explicitly
    // here.
    OnPageShown(m_tabs->currentIndex());

    // Opens with room for the pages as they were drawn (their size hint), grown
    // only where a page's own layout needs more.
    resize(sizeHint());
}

void CSheetProperty::OnPageShown(int index)
{
    // The index is -1 when there are no tabs.
    if (index >= 0 && static_cast<std::size_t>(index) < m_pages.size())
        m_pages[static_cast<std::size_t>(index)]->EnsureInitialized();
}

bool CSheetProperty::Apply()
{
    // A page that was never shown has empty boxes, and writing it would overwrite stored columns
    // with nothing. The first failure stops the loop; pages before it are already written.
    for (CPropertyPage* page : m_pages) {
        if (page->IsInitialized() && !page->OnOK())
            return false;
    }
    // Marks are cleared only after every write succeeded. If the second page fails, the first
    // stays marked too, Apply remains enabled, and the next attempt writes all loaded pages again.
    for (CPropertyPage* page : m_pages)
        page->SetModified(false);
    return true;
}

void CSheetProperty::accept()
{
    // After a failed write the dialog stays open with the user's input intact.
    if (Apply())
        QDialog::accept();
}

void CSheetProperty::UpdateApplyButton()
{
    bool modified = false;
    // One modified page is enough to enable the button; it goes grey when the last mark is
    // cleared.
    for (const CPropertyPage* page : m_pages)
        modified = modified || page->IsModified();
    m_applyButton->setEnabled(modified);
}
