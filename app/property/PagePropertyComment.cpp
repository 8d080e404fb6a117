#include "app/property/PagePropertyComment.h"

#include "app/property/SheetProperty.h"
#include "library/db/CppSQLite3Query.h"
#include "shared/TextConvert.h"

#include <QGroupBox>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QVBoxLayout>

namespace {

struct CommentRow {
    int id;
    const char* group;
    const char* column;
};
constexpr std::array<CommentRow, 3> kCommentRows = {{
    {1017, "コメント１：", "comment1"},
    {1019, "コメント２：", "comment2"},
    {1020, "コメント３：", "comment3"},
}};

// A comment box asks for a few lines only: the three share the page's height
// between them instead of each asking for a tall box of its own, which made the
// sheet taller than a laptop's screen.
class CommentBox : public QPlainTextEdit {
public:
    QSize sizeHint() const override
    {
        constexpr int kLines = 3;
        const QSize natural = QPlainTextEdit::sizeHint();
        const int frame = 2 * frameWidth() + contentsMargins().top() + contentsMargins().bottom();
        return QSize(natural.width(), kLines * fontMetrics().lineSpacing() + frame
                                          + static_cast<int>(2 * document()->documentMargin()));
    }
};

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to)
{
    for (std::size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size()))
        text.replace(pos, from.size(), to);
    return text;
}

}  // namespace

CPagePropertyComment::CPagePropertyComment(QWidget* parent) : CPropertyPage("コメント", parent)
{
    auto* layout = new QVBoxLayout(this);
    for (std::size_t i = 0; i < kCommentRows.size(); ++i) {
        auto* group = new QGroupBox(QString::fromUtf8(kCommentRows[i].group));
        auto* box = new QVBoxLayout(group);
        m_edits[i] = new CommentBox;
        m_edits[i]->setObjectName(QStringLiteral("edit%1").arg(kCommentRows[i].id));
        m_edits[i]->setLineWrapMode(QPlainTextEdit::NoWrap);
        box->addWidget(m_edits[i]);
        layout->addWidget(group, 1);
    }
}

void CPagePropertyComment::OnInitDialog()
{
    QueryRow("SELECT * FROM movie WHERE movie_id = " + std::to_string(GetMovieId()),
             [this](const CppSQLite3Query& row) {
                 for (std::size_t i = 0; i < kCommentRows.size(); ++i)
                     m_comments[i] = row.GetStringField(kCommentRows[i].column);
             });
    for (std::size_t i = 0; i < m_edits.size(); ++i) {
        // A comment brought in with CR LF line ends shows one line break each.
        m_edits[i]->setPlainText(QString::fromStdString(ReplaceAll(m_comments[i], "\r\n", "\n")));
        // Connected after the text is in: only the user's edits mark the page.
        connect(m_edits[i], &QPlainTextEdit::textChanged, this, [this] { OnEditChange(); });
    }
}

std::string CPagePropertyComment::StoredText(const QPlainTextEdit& edit)
{
    // The plain text would turn no-break spaces into spaces and line separators
    // into line feeds; the raw text keeps them and separates paragraphs by U+2029.
    QString text = edit.document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return ReplaceAll(text.toStdString(), "\r\n", "\n");
}

bool CPagePropertyComment::OnOK()
{
    for (std::size_t i = 0; i < m_edits.size(); ++i)
        m_comments[i] = StoredText(*m_edits[i]);
    if (!ExecUpdate("UPDATE movie SET comment1='" + EscapeSqlQuotes(m_comments[0]) + "', comment2='" +
                    EscapeSqlQuotes(m_comments[1]) + "', comment3='" + EscapeSqlQuotes(m_comments[2]) +
                    "' WHERE movie_id=" + std::to_string(GetMovieId())))
        return false;
    GetSheet()->m_fieldsChanged = true;
    return true;
}
