/*
 * Edits nine text columns of a movie through one table that supplies each box's id, label and
 * column name. The same index selects the table row, the stored tag and the edit box, so loops
 * serve for loading, showing, reloading and saving. A reload puts the file's values into the boxes
 * and sets a flag; OnOK writes the boxes first and then has the document refresh the movie.
 */
#include "app/property/PagePropertyMedia.h"

#include "app/property/PageEdits.h"
#include "app/property/SheetProperty.h"
#include "library/db/CppSQLite3Query.h"
#include "library/document/QuazelApp.h"
#include "library/document/QuazelDoc.h"
#include "shared/PathParts.h"
#include "shared/TextConvert.h"

#include <QGroupBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

struct TagRow {
    int id;
    const char* label;
    const char* column;
};
// The column text serves three purposes: it names the database column to read, the column to
// update, and the media field to match on reload. The row order must agree with the two index
// constants below.
constexpr std::array<TagRow, 9> kTagRows = {{
    {1017, "タイトル：", "title"},
    {1027, "アーティスト：", "artist"},
    {1028, "アルバム：", "album"},
    {1018, "グループ：", "grouping"},
    {1023, "作成者：", "writer"},
    {1024, "ジャンル：", "genre"},
    {1025, "トラック：", "track"},
    {1019, "カメラ：", "camera"},
    {1020, "作成時間：", "create_time"},
}};
// Zero-based positions in kTagRows; inserting or moving a row before them means changing these
// numbers too.
constexpr std::size_t kCamera = 7;
constexpr std::size_t kCreateTime = 8;

}  // namespace

CPagePropertyMedia::CPagePropertyMedia(QWidget* parent) : CPropertyPage("メディア情報", parent)
{
    auto* group = new QGroupBox(QStringLiteral("メディア情報："));
    auto* grid = new QGridLayout(group);
    for (std::size_t i = 0; i < kTagRows.size(); ++i) {
        m_edits[i] = AddEditRow(grid, kTagRows[i].id, kTagRows[i].label, false);
        connect(m_edits[i], &QLineEdit::textEdited, this, [this] { OnEditChange(); });
    }
    auto* reload = new QPushButton(QStringLiteral("メディア情報再取得"));
    reload->setObjectName(QStringLiteral("button1050"));
    grid->addWidget(reload, grid->rowCount(), 1, Qt::AlignRight);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addStretch(1);
    connect(reload, &QPushButton::clicked, this, [this] { OnReloadMediaInfo(); });
}

void CPagePropertyMedia::OnInitDialog()
{
    std::string extension;
    QueryRow("SELECT * FROM movie WHERE movie_id = " + std::to_string(GetMovieId()),
             [this, &extension](const CppSQLite3Query& row) {
                 for (std::size_t i = 0; i < kTagRows.size(); ++i)
                     m_tags[i] = row.GetStringField(kTagRows[i].column);
                 extension = PathParts::FromPath(row.GetStringField("movie_path")).GetExtensionLower();
             });
    // Showing comes before locking, but the order is free: setReadOnly stops typing, not setText,
    // so a reload can still fill a locked box.
    ShowMembers();
    // Music files take their tags from the file alone; pictures have no camera
    // or create time to edit.
    if (extension == "mp3" || extension == "m4a" || extension == "aac") {
        for (QLineEdit* edit : m_edits)
            edit->setReadOnly(true);
    } else if (extension == "jpg" || extension == "bmp" || extension == "png") {
        m_edits[kCamera]->setReadOnly(true);
        m_edits[kCreateTime]->setReadOnly(true);
    }
}

void CPagePropertyMedia::ShowMembers()
{
    for (std::size_t i = 0; i < m_edits.size(); ++i)
        ShowText(m_edits[i], m_tags[i]);
}

void CPagePropertyMedia::ReadControls()
{
    for (std::size_t i = 0; i < m_edits.size(); ++i)
        m_tags[i] = m_edits[i]->text().toStdString();
}

void CPagePropertyMedia::OnReloadMediaInfo()
{
    std::vector<std::pair<std::string, std::string>> fields;
    if (!GatherMediaInfo(fields))
        return;
    // Boxes the file says nothing about keep what the user typed.
    ReadControls();
    // A field is stored where its name equals a column name: ("genre", "Jazz") matches at i = 5
    // and goes to m_tags[5]. Names outside the table, such as "video", match nothing.
    for (const auto& [name, text] : fields) {
        for (std::size_t i = 0; i < kTagRows.size(); ++i) {
            if (name == kTagRows[i].column)
                m_tags[i] = text;
        }
    }
    ShowMembers();
    SetModified(true);
    m_bReloadPending = true;
}

bool CPagePropertyMedia::OnOK()
{
    ReadControls();
    // Builds one statement for all nine columns, locked boxes included: "UPDATE movie SET
    // title='...', artist='...'" and so on. The comma goes before every entry but the first.
    // Column names come from the constant table; the values are user text and need
    // EscapeSqlQuotes.
    std::string sql = "UPDATE movie SET ";
    for (std::size_t i = 0; i < kTagRows.size(); ++i) {
        if (i > 0)
            sql += ", ";
        sql += std::string(kTagRows[i].column) + "='" + EscapeSqlQuotes(m_tags[i]) + "'";
    }
    const int movieId = GetMovieId();
    sql += " WHERE movie_id=" + std::to_string(movieId);
    if (!ExecUpdate(sql))
        return false;
    if (m_bReloadPending) {
        if (CQuazelDoc* document = theApp().GetDocument())
            document->RefreshMediaInfo(movieId);
        m_bReloadPending = false;
    }
    // Reached only after a successful write. The sheet does not reset it, so the caller still sees
    // the change when Apply is followed by Cancel. The page must have been added to a sheet, since
    // the pointer is used unchecked.
    GetSheet()->m_fieldsChanged = true;
    return true;
}
