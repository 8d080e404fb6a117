/*
 * Lets the user edit a list of tags as plain text and hands it back as one string. The constructor
 * turns CR LF into LF before filling the edit, and Tags() turns LF back into CR LF, so the two
 * conversions must change together. Tags() reads the edit as it stands and knows nothing of how
 * the dialog was closed, so telling OK from cancel is up to the caller.
 */
#include "app/tagbar/DlgTagEdit.h"

#include "app/controls/EditText.h"
#include "app/frame/IconRegistry.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QVBoxLayout>

CDlgTagEdit::CDlgTagEdit(const std::string& caption, const std::string& tags, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QString::fromStdString(caption.empty() ? std::string("タグ編集") : caption));
    setWindowIcon(CIconRegistry::MakeIcon(128));

    QString text = QString::fromStdString(tags);
    text.replace("\r\n", "\n");
    m_pEdit = new QPlainTextEdit(this);
    m_pEdit->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Tab moves the focus on to the buttons; otherwise it would type a tab character into a tag.
    m_pEdit->setTabChangesFocus(true);
    m_pEdit->setPlainText(text);

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QString::fromUtf8("OK"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QString::fromUtf8("キャンセル"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &CDlgTagEdit::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CDlgTagEdit::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QString::fromUtf8("タグはで改行で区切ってください"), this));
    layout->addWidget(m_pEdit, 1);
    layout->addWidget(buttons);
    resize(420, 215);

    // Ready to type another tag: the caret after the last one, nothing selected.
    m_pEdit->moveCursor(QTextCursor::End);
    m_pEdit->ensureCursorVisible();
    m_pEdit->setFocus(Qt::OtherFocusReason);
}

// "a\nb" comes back as "a\r\nb". A CR in the text is dropped, so no line ends in two of them;
// blank lines and a final line break are kept.
std::string CDlgTagEdit::Tags() const
{
    const std::string text = EditText(*m_pEdit);
    std::string tags;
    for (const char c : text) {
        if (c == '\n')
            tags += "\r\n";
        else if (c != '\r')
            tags += c;
    }
    return tags;
}
