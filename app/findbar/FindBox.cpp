#include "app/findbar/FindBox.h"

#include "app/findbar/FindBar.h"
#include "app/findbar/FindEdit.h"
#include "app/frame/MainFrame.h"
#include "library/db/CppSQLite3Exception.h"
#include "library/document/DialogService.h"
#include "library/document/QuazelApp.h"
#include "library/document/QuazelDoc.h"
#include "platform/CommandIds.h"
#include "platform/VirtualKeys.h"
#include "skinhost/mainview/MainView.h"

#include <QAction>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QSignalBlocker>
#include <QStyle>

#include <vector>

namespace {

constexpr int kHistoryRows = 100;

void ReplaceEvery(std::string& text, const std::string& from, const std::string& to)
{
    for (std::size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size()))
        text.replace(pos, from.size(), to);
}

bool IsIncrementalSearchOn()
{
    const CQuazelDoc* doc = GetAppActiveDocument();
    return doc != nullptr && doc->m_bIncrementalSearch;
}

// The newest searches of the open library; a database error ends the list
// where it happened.
std::vector<std::string> ReadHistory()
{
    std::vector<std::string> rows;
    if (!HasApp())
        return rows;
    try {
        DatabaseLockGuard lock(theApp().m_dbLock);
        CppSQLite3Query query = theApp().m_db.ExecQuery(
            "SELECT find_text FROM history ORDER BY find_date DESC LIMIT " + std::to_string(kHistoryRows));
        while (!query.Eof()) {
            rows.push_back(query.GetStringField("find_text"));
            query.NextRow();
        }
    }
    catch (const CppSQLite3Exception&) {
        // The rows read so far stay; the list is a convenience, so nothing is shown.
    }
    return rows;
}

}  // namespace

CFindBox::CFindBox(QWidget* parent) : QComboBox(parent)
{
    setObjectName(QString::number(ID_FIND_BOX));
    setEditable(true);
    m_pEdit = new CFindEdit(this);
    setLineEdit(m_pEdit);
    // Inline completion and inserting the typed text as a row both change what
    // the user typed.
    setCompleter(nullptr);
    setInsertPolicy(QComboBox::NoInsert);
    setMaxVisibleItems(kHistoryRows);
    setMinimumWidth(200);
    setSizePolicy(QSizePolicy::Expanding, sizePolicy().verticalPolicy());
    m_pEdit->setPlaceholderText(QStringLiteral("ここから検索"));

    m_pIconAction = m_pEdit->addAction(CFindBar::CommandIcon(this, ID_FIND_BOX, QStyle::SP_FileDialogContentsView),
                                       QLineEdit::LeadingPosition);
    connect(m_pIconAction, &QAction::triggered, this, &CFindBox::OnIconTriggered);

    connect(m_pEdit, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (m_pEdit->hasFocus())
            OnEditChange(text);
    });
    // Choosing a history row is an edit too, though the list has the focus then.
    connect(this, &QComboBox::activated, this, [this] { OnEditChange(m_pEdit->text()); });
    connect(m_pEdit, &CFindEdit::CompositionChanged, this, &CFindBox::OnCompositionChanged);
    connect(m_pEdit, &CFindEdit::CompositionEnded, this, &CFindBox::OnCompositionEnded);
}

std::string CFindBox::GetText() const
{
    if (m_pEdit->IsComposing())
        return m_pEdit->GetComposedText();
    return m_pEdit->GetTrimmedText();
}

void CFindBox::SetFindText(const std::string& text)
{
    std::string shown = text;
    ReplaceEvery(shown, "\r\n", " OR ");
    ReplaceEvery(shown, "\r", " OR ");
    ReplaceEvery(shown, "\n", " OR ");
    // First, so that the edit change the text causes is no change and posts nothing.
    m_strLastText = shown;
    m_pEdit->setText(QString::fromStdString(shown));
}

void CFindBox::showPopup()
{
    m_beforePopup = SaveEditState();
    RefillHistory();
    QComboBox::showPopup();
}

void CFindBox::hidePopup()
{
    QComboBox::hidePopup();
    RefillHistory();
    // The list took the focus while it was open, and the edit part dropped its
    // selection then. A chosen row replaces the text after this.
    if (m_pEdit->text() == m_beforePopup.text)
        RestoreEditState(m_beforePopup);
}

CFindBox::EditState CFindBox::SaveEditState() const
{
    EditState state;
    state.text = m_pEdit->text();
    state.caret = m_pEdit->cursorPosition();
    state.selStart = m_pEdit->selectionStart();
    state.selLength = static_cast<int>(m_pEdit->selectedText().size());
    return state;
}

void CFindBox::RestoreEditState(const EditState& state)
{
    const QSignalBlocker blockBox(this);
    const QSignalBlocker blockEdit(m_pEdit);
    if (m_pEdit->text() != state.text)
        m_pEdit->setText(state.text);
    if (state.selLength > 0 && state.caret == state.selStart) {
        m_pEdit->setCursorPosition(state.selStart + state.selLength);
        m_pEdit->cursorBackward(true, state.selLength);
    }
    else if (state.selLength > 0) {
        m_pEdit->setSelection(state.selStart, state.selLength);
    }
    else {
        m_pEdit->setCursorPosition(state.caret);
    }
}

void CFindBox::RefillHistory()
{
    const std::vector<std::string> rows = ReadHistory();
    // The same rows again: leaving the list alone keeps the row being chosen valid.
    if (static_cast<int>(rows.size()) == count()) {
        bool same = true;
        for (int i = 0; i < count() && same; ++i)
            same = itemText(i).toStdString() == rows[static_cast<std::size_t>(i)];
        if (same)
            return;
    }
    // Clearing an editable combo empties its edit text; it is put back without a
    // signal, so that no search starts.
    const EditState state = SaveEditState();
    {
        const QSignalBlocker blockBox(this);
        const QSignalBlocker blockEdit(m_pEdit);
        clear();
        for (const std::string& row : rows)
            addItem(QString::fromStdString(row));
        setCurrentIndex(-1);
    }
    RestoreEditState(state);
}

void CFindBox::OnEditChange(const QString& text)
{
    std::string now = text.toStdString();
    if (m_pEdit->IsComposing() || now == m_strLastText)
        return;
    if (IsIncrementalSearchOn())
        CFindBar::PostSearchCommand(this);
    m_strLastText = std::move(now);
}

void CFindBox::OnCompositionChanged()
{
    if (IsIncrementalSearchOn())
        CFindBar::PostSearchCommand(this);
}

void CFindBox::OnCompositionEnded()
{
    if (IsIncrementalSearchOn())
        CFindBar::PostSearchCommand(this);
    // The committed text usually arrived as an edit change already; a cancelled
    // composition that replaced a selection changed the text without one.
    if (m_pEdit->hasFocus())
        OnEditChange(m_pEdit->text());
}

bool CFindBox::event(QEvent* event)
{
    // Tab would otherwise move the focus to the next control before the box sees it.
    if (event->type() == QEvent::KeyPress && !m_pEdit->IsComposing()) {
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)
            && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            keyPressEvent(key);
            return true;
        }
    }
    return QComboBox::event(event);
}

void CFindBox::keyPressEvent(QKeyEvent* event)
{
    // During a composition every key belongs to the input method: Enter commits.
    if (m_pEdit->IsComposing()) {
        QComboBox::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // With incremental search on, typing has already searched.
        if (!IsIncrementalSearchOn())
            CFindBar::PostSearchCommand(this);
        LeaveBox();
        return;
    case Qt::Key_Escape:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        LeaveBox();
        return;
    case Qt::Key_Up:
    case Qt::Key_Down:
        LeaveBox();
        SendKeyToView(event->key() == Qt::Key_Up ? VK_UP : VK_DOWN);
        return;
    default:
        QComboBox::keyPressEvent(event);
    }
}

void CFindBox::focusOutEvent(QFocusEvent* event)
{
    // The open list takes the focus only for the time it is open.
    if (event->reason() != Qt::PopupFocusReason && QApplication::activePopupWidget() == nullptr) {
        if (CQuazelDoc* doc = GetAppActiveDocument())
            doc->AddSearchHistory(m_strLastText);
    }
    QComboBox::focusOutEvent(event);
}

void CFindBox::OnIconTriggered()
{
    const std::string text = m_pEdit->GetTrimmedText();
    auto* frame = qobject_cast<CMainFrame*>(CFindBar::FrameOf(this));
    if (text.empty() || frame == nullptr)
        return;
    // A new tag button: the text as its title, on the bar the user chooses.
    TagButtonChoice choice;
    choice.title = text;
    if (DialogService::Current().RunTagButtonEdit(choice))
        frame->AddTagBarItem(choice.group, choice.title, choice.contents);
}

void CFindBox::LeaveBox()
{
    auto* frame = qobject_cast<CMainFrame*>(CFindBar::FrameOf(this));
    if (frame != nullptr && frame->GetActiveView() != nullptr)
        frame->GetActiveView()->setFocus(Qt::OtherFocusReason);
    else
        clearFocus();
}

void CFindBox::SendKeyToView(std::uint16_t virtualKey)
{
    auto* frame = qobject_cast<CMainFrame*>(CFindBar::FrameOf(this));
    if (frame == nullptr || frame->GetActiveView() == nullptr)
        return;
    // Posted to the view's own key entry, never as a key event into the page: the
    // result list moves its focus after the box has been left.
    QPointer<CMainView> view = frame->GetActiveView();
    QMetaObject::invokeMethod(
        view,
        [view, virtualKey] {
            if (view != nullptr)
                view->OnKeyDown(virtualKey, false, false, false);
        },
        Qt::QueuedConnection);
}
