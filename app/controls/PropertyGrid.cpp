/*
 * Builds a two-column tree of category and item rows above a pane describing the current row. Each
 * item row stores its place in m_items, which is how a tree row is turned back into its item.
 * Items make their own editors and emit the grid's valueChanged, while the grid links selection,
 * keyboard focus and the description pane. The column divider is kept as a share of the viewport
 * width and applied again on each viewport resize.
 */
#include "app/controls/PropertyGrid.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QTreeWidget>
#include <QVBoxLayout>

struct CPropertyGrid::Category {
    QTreeWidgetItem* row = nullptr;   // owned by the tree
    std::string caption;
    std::string description;
};

namespace {

// The row's role that holds its item's place in m_items plus one (0: a category).
constexpr int kItemRole = Qt::UserRole + 1;

}  // namespace

CPropertyGrid::CPropertyGrid(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    m_pTree = new QTreeWidget(this);
    m_pTree->setColumnCount(2);
    m_pTree->header()->hide();
    m_pTree->header()->setStretchLastSection(true);
    m_pTree->setSelectionMode(QAbstractItemView::SingleSelection);
    m_pTree->setAllColumnsShowFocus(true);
    m_pTree->setIndentation(12);
    // The viewport is watched instead of the grid, since its width also changes when a vertical
    // scroll bar comes or goes.
    m_pTree->viewport()->installEventFilter(this);
    layout->addWidget(m_pTree, 1);

    auto* pane = new QFrame(this);
    pane->setFrameShape(QFrame::StyledPanel);
    auto* paneLayout = new QVBoxLayout(pane);
    m_pTitle = new QLabel(pane);
    QFont bold = m_pTitle->font();
    bold.setBold(true);
    m_pTitle->setFont(bold);
    m_pDescription = new QLabel(pane);
    m_pDescription->setWordWrap(true);
    m_pDescription->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_pDescription->setMinimumHeight(m_pDescription->fontMetrics().lineSpacing() * 3);
    paneLayout->addWidget(m_pTitle);
    paneLayout->addWidget(m_pDescription, 1);
    layout->addWidget(pane);

    connect(m_pTree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current) { ShowDescription(current); });
    // Records a divider the user drags: a first column of 120 pixels in a viewport of 400 is kept
    // as 0.3. Changes made by ApplyDivider are left out through m_settingDivider.
    connect(m_pTree->header(), &QHeaderView::sectionResized, this, [this](int section, int, int size) {
        const int width = m_pTree->viewport()->width();
        if (section == 0 && !m_settingDivider && width > 0)
            m_divider = static_cast<double>(size) / width;
    });
    // Clicking into an editor does not make its row current in the tree, so the application's
    // focus changes are followed to do that.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { OnFocusChanged(now); });
}

CPropertyGrid::~CPropertyGrid()
{
    // The editors go first, while the items their signals reach still exist.
    disconnect(qApp, nullptr, this, nullptr);
    // Left to the QWidget base, the tree would be deleted after m_items is gone, while the
    // editors' connections still hold pointers to the items. The member is cleared first so that
    // eventFilter and OnFocusChanged do nothing during the deletion.
    QTreeWidget* tree = std::exchange(m_pTree, nullptr);
    tree->disconnect(this);
    tree->header()->disconnect(this);
    delete tree;
}

// The returned pointer stays valid for the grid's life: the vector holds pointers, so its growth
// does not move the categories.
CPropertyGrid::Category* CPropertyGrid::AddCategory(const std::string& caption, const std::string& description,
                                                    bool expanded)
{
    auto category = std::make_unique<Category>();
    category->caption = caption;
    category->description = description;
    category->row = new QTreeWidgetItem(m_pTree);
    category->row->setText(0, QString::fromStdString(caption));
    category->row->setData(0, kItemRole, 0);
    // Spanning and expanding work only on a row that is already in a tree, which the constructor
    // call above has seen to.
    category->row->setFirstColumnSpanned(true);
    QFont bold = m_pTree->font();
    bold.setBold(true);
    category->row->setFont(0, bold);
    category->row->setBackground(0, palette().button());
    category->row->setExpanded(expanded);
    m_categories.push_back(std::move(category));
    return m_categories.back().get();
}

void CPropertyGrid::SetExpanded(Category* category, bool expanded)
{
    category->row->setExpanded(expanded);
}

bool CPropertyGrid::IsExpanded(const Category* category) const
{
    return category->row->isExpanded();
}

// The order matters: choices, slider range and value must be set on the item before this call,
// because CreateEditor reads them. Attach comes after it, so the item has no grid to report to
// while its editor is being filled.
CPropertyGridItem* CPropertyGrid::AddItem(Category* category, std::unique_ptr<CPropertyGridItem> item,
                                          const std::string& description)
{
    // An empty description leaves the one the item may already carry.
    if (!description.empty())
        item->SetDescription(description);
    auto* row = new QTreeWidgetItem(category->row);
    row->setText(0, QString::fromStdString(item->GetCaption()));
    row->setToolTip(0, QString::fromStdString(item->GetCaption()));
    // The place is taken before the item is pushed, so the first item gets 1 and 0 stays free for
    // categories. Items are never removed or reordered, which keeps these numbers valid.
    row->setData(0, kItemRole, static_cast<int>(m_items.size()) + 1);
    QWidget* editor = item->CreateEditor(m_pTree);
    row->setSizeHint(1, editor->sizeHint());
    m_pTree->setItemWidget(row, 1, editor);
    item->Attach(this, row);
    m_items.push_back(std::move(item));
    return m_items.back().get();
}

CPropertyGridItem* CPropertyGrid::AddBool(Category* category, const std::string& caption, bool value,
                                          const std::string& description)
{
    return AddItem(category,
                   std::make_unique<CPropertyGridItem>(CPropertyGridItem::Kind::Bool, caption,
                                                       value ? CPropertyGridItem::kYes : CPropertyGridItem::kNo),
                   description);
}

// The row gets no slider. For one, build the item, call SetSliderRange on it and pass it to
// AddItem.
CPropertyGridItem* CPropertyGrid::AddNumber(Category* category, const std::string& caption, int value,
                                            const std::string& description)
{
    return AddItem(category,
                   std::make_unique<CPropertyGridItem>(CPropertyGridItem::Kind::Number, caption, std::to_string(value)),
                   description);
}

CPropertyGridItem* CPropertyGrid::AddText(Category* category, const std::string& caption, const std::string& value,
                                          const std::string& description)
{
    return AddItem(category, std::make_unique<CPropertyGridItem>(CPropertyGridItem::Kind::Text, caption, value),
                   description);
}

CPropertyGridItem* CPropertyGrid::AddSuggest(Category* category, const std::string& caption, const std::string& value,
                                             std::vector<std::string> suggestions, const std::string& description)
{
    auto item = std::make_unique<CPropertyGridItem>(CPropertyGridItem::Kind::Suggest, caption, value);
    // Set before AddItem, so the editor is filled once, when it is created.
    item->SetChoices(std::move(suggestions));
    return AddItem(category, std::move(item), description);
}

CPropertyGridItem* CPropertyGrid::AddList(Category* category, const std::string& caption, const std::string& value,
                                          std::vector<std::string> choices, const std::string& description)
{
    auto item = std::make_unique<CPropertyGridItem>(CPropertyGridItem::Kind::List, caption, value);
    item->SetChoices(std::move(choices));
    return AddItem(category, std::move(item), description);
}

CPropertyGridItem* CPropertyGrid::AddReadOnly(Category* category, const std::string& caption,
                                              const std::string& value, const std::string& description)
{
    return AddItem(category, std::make_unique<CPropertyGridItem>(CPropertyGridItem::Kind::ReadOnly, caption, value),
                   description);
}

// Compares the whole caption exactly, in the order of adding; among equal captions the first wins.
// A row renamed by SetCaption is found under its new caption only.
CPropertyGridItem* CPropertyGrid::FindItem(const std::string& caption) const
{
    for (const auto& item : m_items) {
        if (item->GetCaption() == caption)
            return item.get();
    }
    return nullptr;
}

// Gives null for no row and for a category, whose stored place is 0. A stored 3 gives m_items[2].
CPropertyGridItem* CPropertyGrid::ItemOfRow(const QTreeWidgetItem* row) const
{
    if (row == nullptr)
        return nullptr;
    const int place = row->data(0, kItemRole).toInt();
    return place > 0 && static_cast<std::size_t>(place) <= m_items.size() ? m_items[place - 1].get() : nullptr;
}

// Making the row current raises currentItemChanged, which updates the description pane. A null
// item or one not yet added is ignored.
void CPropertyGrid::SelectItem(CPropertyGridItem* item)
{
    if (item != nullptr && item->m_pRow != nullptr && m_pTree->currentItem() != item->m_pRow)
        m_pTree->setCurrentItem(item->m_pRow);
}

CPropertyGridItem* CPropertyGrid::GetSelectedItem() const
{
    return ItemOfRow(m_pTree->currentItem());
}

std::string CPropertyGrid::GetDescriptionText() const
{
    return m_pTitle->text().toStdString() + "\n" + m_pDescription->text().toStdString();
}

void CPropertyGrid::ShowDescription(QTreeWidgetItem* row)
{
    std::string title;
    std::string text;
    if (const CPropertyGridItem* item = ItemOfRow(row)) {
        title = item->GetCaption();
        text = item->GetDescription();
    } else {
        // Not an item, so either a category or no row at all; in the latter case nothing matches
        // and both labels are cleared.
        for (const auto& category : m_categories) {
            if (category->row == row) {
                title = category->caption;
                text = category->description;
            }
        }
    }
    m_pTitle->setText(QString::fromStdString(title));
    m_pDescription->setText(QString::fromStdString(text));
}

void CPropertyGrid::OnFocusChanged(QWidget* now)
{
    if (now == nullptr || m_pTree == nullptr || !m_pTree->isAncestorOf(now))
        return;
    for (const auto& item : m_items) {
        QWidget* editor = item->GetEditor();
        // The focus may be on a part inside the editor, such as the number box beside a slider, so
        // descendants count too.
        if (editor != nullptr && (editor == now || editor->isAncestorOf(now))) {
            SelectItem(item.get());
            return;
        }
    }
}

void CPropertyGrid::SetDividerPosition(double share)
{
    m_divider = share;
    ApplyDivider();
}

// Before the viewport has a width nothing is resized; the share is kept and applied at the next
// resize.
void CPropertyGrid::ApplyDivider()
{
    const int width = m_pTree->viewport()->width();
    if (width <= 0)
        return;
    // Without this flag the rounded width would be read back as the new share: 0.5 of 333 pixels
    // is cut to 166, which would be stored as about 0.4985, and the divider would creep with every
    // resize.
    m_settingDivider = true;
    m_pTree->header()->resizeSection(0, static_cast<int>(width * m_divider));
    m_settingDivider = false;
}

// Only looks on: the event still goes to the viewport, whose width is already the new one here.
bool CPropertyGrid::eventFilter(QObject* watched, QEvent* event)
{
    if (m_pTree != nullptr && watched == m_pTree->viewport() && event->type() == QEvent::Resize)
        ApplyDivider();
    return QWidget::eventFilter(watched, event);
}
