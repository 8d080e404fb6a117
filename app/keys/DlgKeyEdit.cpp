/*
 * Edits the title and the script of one key binding. The caller sets m_strTitle and m_strContents,
 * runs exec, and reads the same two members back when the dialog was accepted. exec copies them
 * into the fields, and accept checks the fields before copying them back. The script has CR LF
 * line ends in the member and plain LF in the field, so the two methods convert in opposite
 * directions.
 */
#include "app/keys/DlgKeyEdit.h"

#include "app/controls/ScriptEditFont.h"
#include "app/frame/IconRegistry.h"
#include "platform/PromptService.h"

#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QVBoxLayout>

namespace {

// Begins with an ideographic space, as the text has always been indented.
constexpr const char* kHelp =
    "\u3000キーを押したときに、設定した実行内容をjavascriptとして実行します。スキンメソッドをそのまま利用できます。\n"
    "例：qz.find('★★★'); qz.exec(1); qz.showContextMenu();";

// The editor's text with CR LF between lines. The raw text keeps what the user
// typed (no-break spaces too); only its paragraph marks become line breaks.
std::string ScriptText(const QPlainTextEdit& edit)
{
    QString text = edit.document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    // Stray carriage returns go before the line feeds are widened, or a pasted CR LF would end up
    // as CR CR LF. Two paragraphs "a" and "b" come out as "a", CR, LF, "b".
    text.remove(QLatin1Char('\r'));
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return text.toStdString();
}

}  // namespace

CDlgKeyEdit::CDlgKeyEdit(QWidget* parent) : CResizeDialog("KeyEditDialog", parent)
{
    setObjectName("192");
    setWindowTitle("カスタムキー編集");
    setWindowIcon(CIconRegistry::MakeIcon(128));
    resize(460, 340);

    auto* titleLabel = new QLabel("表示用タイトル：", this);
    titleLabel->setObjectName("1032");
    m_pTitle = new QLineEdit(this);
    m_pTitle->setObjectName("1018");
    auto* contentsLabel = new QLabel("実行内容：", this);
    contentsLabel->setObjectName("1033");

    // The frame around the script field grows with it.
    auto* frame = new QFrame(this);
    frame->setObjectName("1031");
    frame->setFrameShape(QFrame::StyledPanel);
    m_pContents = new QPlainTextEdit(frame);
    m_pContents->setObjectName("1017");
    m_pContents->setFont(MakeScriptEditFont());
    // Long script lines scroll sideways, so a line on the screen is a line of the script.
    m_pContents->setLineWrapMode(QPlainTextEdit::NoWrap);
    auto* frameLayout = new QVBoxLayout(frame);
    frameLayout->setContentsMargins(2, 2, 2, 2);
    frameLayout->addWidget(m_pContents);

    auto* helpLabel = new QLabel("ヘルプ：", this);
    helpLabel->setObjectName("1036");
    m_pHelp = new QLabel(QString::fromUtf8(kHelp), this);
    m_pHelp->setObjectName("1034");
    m_pHelp->setWordWrap(true);
    m_pHelp->setTextFormat(Qt::PlainText);
    auto* empty = new QLabel(this);
    empty->setObjectName("1037");

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton("OK", QDialogButtonBox::AcceptRole);
    ok->setObjectName("1");
    ok->setDefault(true);
    buttons->addButton("キャンセル", QDialogButtonBox::RejectRole)->setObjectName("2");
    // Goes to the class's own accept, so that the checks run before the dialog can close.
    connect(buttons, &QDialogButtonBox::accepted, this, &CDlgKeyEdit::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // The script field takes what the dialog grows by; help and buttons keep to the bottom.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(titleLabel);
    layout->addWidget(m_pTitle);
    layout->addWidget(contentsLabel);
    layout->addWidget(frame, 1);
    layout->addWidget(helpLabel);
    layout->addWidget(m_pHelp);
    auto* bottom = new QHBoxLayout;
    // The empty label takes the spare width and so pushes the buttons to the right.
    bottom->addWidget(empty, 1);
    bottom->addWidget(buttons);
    layout->addLayout(bottom);
}

// Fills the fields on each run, so the members must be set before the call; text left in the
// fields from an earlier run is replaced.
int CDlgKeyEdit::exec()
{
    m_pTitle->setText(QString::fromStdString(m_strTitle));
    QString contents = QString::fromStdString(m_strContents);
    // Undoes the conversion made by ScriptText, so that editing a script repeatedly does not
    // change its line ends.
    contents.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    m_pContents->setPlainText(contents);
    return CResizeDialog::exec();
}

void CDlgKeyEdit::accept()
{
    const std::string title = m_pTitle->text().toStdString();
    const std::string contents = ScriptText(*m_pContents);
    // Returning without the base call keeps the dialog open with the user's input in place. The
    // test is for an empty text, so a title of one blank passes.
    if (title.empty()) {
        ShowErrorMessage("%s", "タイトルが入力されていません");
        return;
    }
    if (contents.empty()) {
        ShowErrorMessage("%s", "実行内容が入力されていません");
        return;
    }
    // Written after both checks have passed. After a refused OK or a cancel the members still hold
    // what the caller put in.
    m_strTitle = title;
    m_strContents = contents;
    CResizeDialog::accept();
}
