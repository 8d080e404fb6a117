// The find box of the find bar: an editable combo whose list shows the newest
// searches of the open library. Typing searches as one types (or on Enter when
// incremental search is off); leaving the box records the text in the history.
// The frame reads its text through GetText and sets it through SetFindText.
#pragma once

#include <QComboBox>

#include <cstdint>
#include <string>

class CFindEdit;
class QAction;

class CFindBox : public QComboBox {
    Q_OBJECT
public:
    explicit CFindBox(QWidget* parent = nullptr);

    // The trimmed edit text; during an input-method composition the text as it
    // will read once committed (untrimmed).
    std::string GetText() const;
    // Shows the text with CR LF, then lone CR, then lone LF turned into " OR ".
    // Records nothing and posts no search: the callers do what they need.
    void SetFindText(const std::string& text);

    CFindEdit* GetFindEdit() const { return m_pEdit; }
    // The text the box last noticed: the user's last edit or the last SetFindText.
    const std::string& GetLastText() const { return m_strLastText; }
    // The leading icon of the edit part (registers the text as a tag button).
    QAction* GetIconAction() const { return m_pIconAction; }

    void showPopup() override;
    void hidePopup() override;

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // What the user sees in the edit part: text, caret and selection.
    struct EditState {
        QString text;
        int caret = 0;
        int selStart = -1;
        int selLength = 0;
    };
    EditState SaveEditState() const;
    // Puts the state back without a signal, so that no search starts.
    void RestoreEditState(const EditState& state);
    // Refills the list from the history, newest first, keeping the edit text,
    // caret and selection and sending no signal.
    void RefillHistory();
    // An edit change: searches when the text really changed and incremental
    // search is on, and remembers the text.
    void OnEditChange(const QString& text);
    void OnCompositionChanged();
    void OnCompositionEnded();
    void OnIconTriggered();
    // Gives the keyboard focus to the main view, which ends editing in the box.
    void LeaveBox();
    void SendKeyToView(std::uint16_t virtualKey);

    CFindEdit* m_pEdit = nullptr;
    EditState m_beforePopup;   // the edit part as it was when the list opened
    QAction* m_pIconAction = nullptr;
    std::string m_strLastText;
};
