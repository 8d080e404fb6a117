// The edit part of the find box. It keeps its own picture of the text while the
// input method composes, because the composed characters are not part of the
// edit text until they are committed; CFindBox reads it for the search text.
#pragma once

#include <QLineEdit>

#include <string>

class CFindEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit CFindEdit(QWidget* parent = nullptr);

    bool IsComposing() const { return m_bComposing; }
    // The edit text without ASCII white space at either end (an ideographic blank
    // belongs to the text; the frame turns it into a blank when it searches).
    std::string GetTrimmedText() const;
    // The text as it will read once the composition is committed; "" outside one.
    const std::string& GetComposedText() const { return m_strComposed; }

signals:
    // The composition string changed (also when it starts).
    void CompositionChanged();
    // The composition ended, committed or cancelled; the edit text is final.
    void CompositionEnded();

protected:
    void inputMethodEvent(QInputMethodEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // Shows the frame's text menu (FINDBOX submenu) for a non-empty find text;
    // false without a frame, and the standard edit menu shows instead.
    bool ShowTextMenu(const std::string& text, const QPoint& globalPos);

    bool m_bComposing = false;
    std::string m_strBefore;    // the text in front of the caret when the composition started
    std::string m_strAfter;     // the text behind it
    std::string m_strComposed;  // m_strBefore + composition string + m_strAfter
};
