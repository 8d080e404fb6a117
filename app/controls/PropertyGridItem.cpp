/*
 * Holds a row's value as text and keeps it in step with the editor widget made for its kind.
 * Values set by code go through SetValue, which updates the editor by ShowValue; values entered by
 * the user come back through OnEdited. Both normalise first and report to the grid only when the
 * stored text differs. m_showing is raised while code fills an editor, so that the widget's own
 * signals are not taken for user edits. Editor connections hold a pointer to the item, so the item
 * must outlive its editor.
 */
#include "app/controls/PropertyGridItem.h"

#include "app/controls/PropertyGrid.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>
#include <QTreeWidgetItem>

#include <algorithm>
#include <charconv>
#include <climits>

namespace {

// Keeps each choice at the same index as in the vector and puts an unlisted extra after them;
// OnChoicePicked and DropExtraEntries count on that order. Clearing and adding change the current
// entry, so call this before the signals are connected or with m_showing raised.
void FillCombo(QComboBox& combo, const std::vector<std::string>& choices, const std::string& extra)
{
    combo.clear();
    for (const std::string& choice : choices)
        combo.addItem(QString::fromStdString(choice));
    if (!extra.empty() && std::find(choices.begin(), choices.end(), extra) == choices.end())
        combo.addItem(QString::fromStdString(extra));
}

// Drops the entries after the choices: a former value that was none of them.
void DropExtraEntries(QComboBox& combo, std::size_t choices)
{
    while (static_cast<std::size_t>(combo.count()) > choices)
        combo.removeItem(combo.count() - 1);
}

}  // namespace

CPropertyGridItem::CPropertyGridItem(Kind kind, std::string caption, std::string value)
    : m_kind(kind), m_caption(std::move(caption))
{
    // Normalised depends on m_kind, which the initialiser list has set by now.
    m_value = Normalised(value);
}

CPropertyGridItem::~CPropertyGridItem() = default;

void CPropertyGridItem::SetDescription(std::string description)
{
    m_description = std::move(description);
}

void CPropertyGridItem::SetCaption(std::string caption)
{
    m_caption = std::move(caption);
    if (m_pRow != nullptr) {
        m_pRow->setText(0, QString::fromStdString(m_caption));
        m_pRow->setToolTip(0, QString::fromStdString(m_caption));
    }
}

// The flag is kept even without an editor, and CreateEditor applies it later. Other kinds only
// store it.
void CPropertyGridItem::SetButtonShown(bool shown)
{
    m_buttonShown = shown;
    if (m_kind != Kind::ChoiceButton || m_pEditor == nullptr)
        return;
    if (auto* button = m_pEditor->findChild<QToolButton*>())
        button->setVisible(shown);
}

void CPropertyGridItem::OnChoicePicked(int index)
{
    // Index -1 means the drop-down has no current entry, as after clearing.
    if (m_showing || index < 0)
        return;
    auto* combo = m_pEditor->findChild<QComboBox*>();
    // Read before any entry is removed.
    const std::string text = combo->itemText(index).toStdString();
    // With choices A and B and a former value X at index 2, picking A or B removes X, while
    // picking index 2 leaves it. Only entries behind the picked one go, so its index holds.
    if (static_cast<std::size_t>(index) < m_choices.size()) {
        const bool showing = std::exchange(m_showing, true);
        DropExtraEntries(*combo, m_choices.size());
        m_showing = showing;
    }
    OnEdited(text);
}

// Gives the one stored form of a value, so that comparing text is enough to detect a change. A
// bool other than kYes becomes kNo; for numbers "+7" and "7 px" both become "7", and "abc" becomes
// "0".
std::string CPropertyGridItem::Normalised(const std::string& value) const
{
    switch (m_kind) {
    case Kind::Bool:
        return value == kYes ? kYes : kNo;
    case Kind::Number:
        return std::to_string(GetNumberOf(value));
    default: {
        std::string line = value;
        std::erase_if(line, [](char c) { return c == '\r' || c == '\n'; });
        return line;
    }
    }
}

int CPropertyGridItem::GetNumberOf(const std::string& text)
{
    std::size_t start = text.find_first_not_of(" \t");
    if (start == std::string::npos)
        return 0;
    // from_chars accepts neither leading blanks nor a plus sign, so both are stepped over here.
    if (text[start] == '+')
        ++start;
    long long number = 0;
    // Stops at the first character that is not a digit. On failure, including a number too large
    // for long long, the 0 set above remains.
    std::from_chars(text.data() + start, text.data() + text.size(), number);
    // 99999999999 fits long long but not int and becomes INT_MAX.
    return static_cast<int>(std::clamp<long long>(number, INT_MIN, INT_MAX));
}

int CPropertyGridItem::GetNumber() const
{
    return GetNumberOf(m_value);
}

void CPropertyGridItem::SetValue(const std::string& value)
{
    const std::string normalised = Normalised(value);
    if (normalised == m_value)
        return;
    // Stored before ShowValue, which reads m_value. The editor's signals are muted there, so the
    // emit below is the single report.
    m_value = normalised;
    ShowValue();
    if (m_pGrid != nullptr)
        emit m_pGrid->valueChanged(this);
}

// Does not write back to the editor, which already shows the text; doing so would disturb the
// cursor while the user types.
void CPropertyGridItem::OnEdited(const std::string& value)
{
    if (m_showing)
        return;
    const std::string normalised = Normalised(value);
    if (normalised == m_value)
        return;
    m_value = normalised;
    if (m_pGrid != nullptr)
        emit m_pGrid->valueChanged(this);
}

// Only read by CreateEditor, so it has to be called before the item is added to a grid. Equal
// bounds still give a slider.
void CPropertyGridItem::SetSliderRange(int minimum, int maximum)
{
    m_sliderMin = minimum;
    m_sliderMax = maximum;
}

void CPropertyGridItem::SetChoices(std::vector<std::string> choices)
{
    m_choices = std::move(choices);
    // For suggestion and list items the editor is the drop-down itself; a choice-with-button item
    // has it inside a box.
    QComboBox* combo = qobject_cast<QComboBox*>(m_pEditor);
    if (m_kind == Kind::ChoiceButton && m_pEditor != nullptr)
        combo = m_pEditor->findChild<QComboBox*>();
    if (combo != nullptr) {
        // Refilling makes the first entry current, which would otherwise be stored as the new
        // value.
        m_showing = true;
        FillCombo(*combo, m_choices, m_kind == Kind::List || m_kind == Kind::ChoiceButton ? m_value : std::string());
        m_showing = false;
        // Selects the stored value again, since the refill has moved the current entry. The value
        // itself does not change and nothing is reported.
        ShowValue();
    }
}

void CPropertyGridItem::SetHidden(bool hidden)
{
    m_hidden = hidden;
    if (m_pRow != nullptr)
        m_pRow->setHidden(hidden);
}

void CPropertyGridItem::Select()
{
    if (m_pGrid != nullptr)
        m_pGrid->SelectItem(this);
}

void CPropertyGridItem::OnInplaceButtonDown()
{
    if (m_pGrid != nullptr)
        emit m_pGrid->inplaceButtonDown(this);
}

void CPropertyGridItem::Attach(CPropertyGrid* grid, QTreeWidgetItem* row)
{
    m_pGrid = grid;
    m_pRow = row;
    // Applies a SetHidden made before the row existed.
    row->setHidden(m_hidden);
}

void CPropertyGridItem::WatchLineBreaks(QLineEdit* edit)
{
    // A value is one line: breaks typed or pasted are dropped where they land.
    QObject::connect(edit, &QLineEdit::textChanged, edit, [this, edit](const QString& text) {
        if (text.contains('\r') || text.contains('\n')) {
            QString line = text;
            line.remove('\r');
            line.remove('\n');
            // Taken before setText, which moves the cursor to the end; the limit covers the
            // characters removed.
            const int cursor = std::min(edit->cursorPosition(), static_cast<int>(line.size()));
            // Raises textChanged again with the cleaned line, and that nested call reaches
            // OnEdited. Hence the return below: "a\nb" is reported once, as "ab".
            edit->setText(line);
            edit->setCursorPosition(cursor);
            return;
        }
        OnEdited(text.toStdString());
    });
}

// Fills each widget before connecting its signals, then lets ShowValue put in the value with
// m_showing raised, so creating an editor reports no change.
QWidget* CPropertyGridItem::CreateEditor(QWidget* parent)
{
    switch (m_kind) {
    case Kind::Bool: {
        auto* combo = new QComboBox(parent);
        combo->setFrame(false);
        combo->addItems({QString::fromUtf8(kYes), QString::fromUtf8(kNo)});
        QObject::connect(combo, &QComboBox::currentTextChanged, combo,
                         [this](const QString& text) { OnEdited(text.toStdString()); });
        m_pEditor = combo;
        break;
    }
    case Kind::Number: {
        auto* box = new QWidget(parent);
        auto* layout = new QHBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* spin = new QSpinBox(box);
        spin->setFrame(false);
        spin->setRange(INT_MIN, INT_MAX);
        if (m_sliderMin <= m_sliderMax) {
            auto* slider = new QSlider(Qt::Horizontal, box);
            slider->setRange(m_sliderMin, m_sliderMax);
            layout->addWidget(slider, 1);
            QObject::connect(slider, &QSlider::valueChanged, spin, [this, spin](int value) {
                if (!m_showing)
                    spin->setValue(value);
            });
            QObject::connect(spin, &QSpinBox::valueChanged, slider, [this, slider](int value) {
                // The slider stops at its own range, and the flag keeps that from flowing back:
                // with a range of 0 to 100, typing 250 puts the slider at 100 while the box keeps
                // 250.
                const bool showing = std::exchange(m_showing, true);
                slider->setValue(value);
                // Restored before the box's other connection runs; with the flag still up,
                // OnEdited would drop the user's number.
                m_showing = showing;
            });
        }
        layout->addWidget(spin, m_sliderMin <= m_sliderMax ? 0 : 1);
        QObject::connect(spin, &QSpinBox::valueChanged, spin,
                         [this](int value) { OnEdited(std::to_string(value)); });
        box->setFocusProxy(spin);
        m_pEditor = box;
        break;
    }
    case Kind::Text:
    case Kind::ReadOnly: {
        auto* edit = new QLineEdit(parent);
        edit->setFrame(false);
        edit->setReadOnly(m_kind == Kind::ReadOnly);
        WatchLineBreaks(edit);
        m_pEditor = edit;
        break;
    }
    case Kind::Suggest:
    case Kind::List: {
        auto* combo = new QComboBox(parent);
        combo->setFrame(false);
        const bool editable = m_kind == Kind::Suggest;
        combo->setEditable(editable);
        // A list needs its unlisted value as an entry to show it; an editable drop-down shows any
        // text in its line.
        FillCombo(*combo, m_choices, editable ? std::string() : m_value);
        if (editable) {
            combo->setInsertPolicy(QComboBox::NoInsert);
            // Picking a suggestion also changes the line's text, so this one connection covers
            // both picking and typing.
            WatchLineBreaks(combo->lineEdit());
        } else {
            QObject::connect(combo, &QComboBox::currentTextChanged, combo,
                             [this](const QString& text) { OnEdited(text.toStdString()); });
        }
        m_pEditor = combo;
        break;
    }
    case Kind::Browse: {
        auto* box = new QWidget(parent);
        auto* layout = new QHBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        auto* edit = new QLineEdit(box);
        edit->setFrame(false);
        WatchLineBreaks(edit);
        auto* button = new QToolButton(box);
        button->setText("...");
        QObject::connect(button, &QToolButton::clicked, box, [this] { OnInplaceButtonDown(); });
        layout->addWidget(edit, 1);
        layout->addWidget(button);
        box->setFocusProxy(edit);
        m_pEditor = box;
        break;
    }
    case Kind::ChoiceButton: {
        auto* box = new QWidget(parent);
        auto* layout = new QHBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        auto* combo = new QComboBox(box);
        combo->setFrame(false);
        // The cell gives the width. Sized to its contents, each of a grid's many
        // drop-downs would lay out every one of its choices whenever its size
        // is asked, and a grid of a hundred rows would take seconds to show.
        combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        FillCombo(*combo, m_choices, m_value);
        // Connected by index, because OnChoicePicked must tell a real choice from the extra entry
        // behind the choices.
        QObject::connect(combo, &QComboBox::currentIndexChanged, box, [this](int index) { OnChoicePicked(index); });
        auto* button = new QToolButton(box);
        button->setText("...");
        button->setVisible(m_buttonShown);
        QObject::connect(button, &QToolButton::clicked, box, [this] { OnInplaceButtonDown(); });
        layout->addWidget(combo, 1);
        layout->addWidget(button);
        box->setFocusProxy(combo);
        m_pEditor = box;
        break;
    }
    }
    ShowValue();
    return m_pEditor;
}

void CPropertyGridItem::ShowValue()
{
    if (m_pEditor == nullptr)
        return;
    // The former state is put back at the end instead of false, so a call made while the flag is
    // already up does not lower it early.
    const bool showing = std::exchange(m_showing, true);
    const QString value = QString::fromStdString(m_value);
    switch (m_kind) {
    case Kind::Bool:
        static_cast<QComboBox*>(m_pEditor)->setCurrentText(value);
        break;
    case Kind::Number:
        m_pEditor->findChild<QSpinBox*>()->setValue(GetNumber());
        if (auto* slider = m_pEditor->findChild<QSlider*>())
            slider->setValue(GetNumber());
        break;
    case Kind::Text:
    case Kind::ReadOnly:
        static_cast<QLineEdit*>(m_pEditor)->setText(value);
        break;
    case Kind::Suggest:
        static_cast<QComboBox*>(m_pEditor)->setEditText(value);
        break;
    case Kind::List: {
        auto* combo = static_cast<QComboBox*>(m_pEditor);
        // Entries added here stay in the list until SetChoices refills it.
        if (combo->findText(value) < 0)
            combo->addItem(value);
        combo->setCurrentText(value);
        break;
    }
    case Kind::Browse:
        m_pEditor->findChild<QLineEdit*>()->setText(value);
        break;
    case Kind::ChoiceButton: {
        auto* combo = m_pEditor->findChild<QComboBox*>();
        // The former extra goes first, so there is at most one: with choices A and B, changing the
        // value from X to Y removes X and puts Y at index 2.
        DropExtraEntries(*combo, m_choices.size());
        int index = combo->findText(value);
        if (index < 0) {
            combo->addItem(value);
            index = combo->count() - 1;
        }
        combo->setCurrentIndex(index);
        break;
    }
    }
    m_showing = showing;
}
