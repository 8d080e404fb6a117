/*
 * Fills the first page from one movie row, shows it and writes back the edited reading. Data goes
 * from the query row into string members, and ShowMembers copies those members into the boxes, so
 * a member must be current before that call. A codec reload changes members and boxes but issues
 * no UPDATE of its own; a flag carries the request to OnOK, which passes it to the document once
 * the reading is stored.
 */
#include "app/property/PagePropertyBase.h"

#include "app/controls/HyperlinkStatic.h"
#include "app/property/PageEdits.h"
#include "library/db/CppSQLite3Query.h"
#include "library/document/QuazelApp.h"
#include "library/document/QuazelDoc.h"
#include "library/readings/RomajiTable.h"
#include "shared/FileUtil.h"
#include "shared/TextConvert.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdint>
#include <cstdlib>

namespace {

// A decimal number at the start of a text, as the fields block gives it.
std::int64_t DecimalOf(const std::string& text)
{
    // strtoll stops at the first character that is not part of the number and gives 0 when there
    // is none: "734 x" yields 734, an empty text 0.
    return std::strtoll(text.c_str(), nullptr, 10);
}

std::string SizeText(std::int64_t kib)
{
    // The argument counts units of 1024 bytes, and the product is formed in 64 bits: 3,000,000
    // becomes 3,072,000,000, which a signed 32-bit integer could not hold.
    return FormatByteSize(kib * 1024);
}

std::string LengthText(std::int64_t seconds)
{
    return FormatDuration(static_cast<std::int32_t>(seconds));
}

}  // namespace

CPagePropertyBase::CPagePropertyBase(QWidget* parent) : CPropertyPage("基本情報", parent)
{
    auto* fileGroup = new QGroupBox(QStringLiteral("ファイル情報："));
    auto* fileGrid = new QGridLayout(fileGroup);
    m_nameEdit = AddEditRow(fileGrid, 1017, "名前：", true);
    m_kanaEdit = AddEditRow(fileGrid, 1027, "ふりがな：", false);
    m_romaEdit = AddEditRow(fileGrid, 1028, "ローマ字：", true);
    m_pathEdit = AddEditRow(fileGrid, 1018, "位置：", true);
    m_sizeEdit = AddEditRow(fileGrid, 1023, "サイズ：", true);
    m_lengthEdit = AddEditRow(fileGrid, 1024, "再生時間：", true);
    m_dateEdit = AddEditRow(fileGrid, 1025, "更新日付：", true);

    auto* codecGroup = new QGroupBox(QStringLiteral("コーデック情報："));
    auto* codecGrid = new QGridLayout(codecGroup);
    m_containerEdit = AddEditRow(codecGrid, 1019, "コンテナ：", true);
    m_videoEdit = AddEditRow(codecGrid, 1020, "映像：", true);
    m_audioEdit = AddEditRow(codecGrid, 1021, "音声：", true);
    m_extraEdit = AddEditRow(codecGrid, 1022, "その他：", true);
    auto* reload = new QPushButton(QStringLiteral("コーデック情報再取得"));
    reload->setObjectName(QStringLiteral("button1050"));
    // rowCount() is one past the last row in use, so the button gets a row of its own below the
    // boxes.
    codecGrid->addWidget(reload, codecGrid->rowCount(), 1, Qt::AlignRight);

    m_creditLabel = new QLabel;
    m_creditLink = new CHyperlinkStatic;
    m_creditLink->setObjectName(QStringLiteral("link1026"));
    auto* credit = new QHBoxLayout;
    credit->addWidget(m_creditLabel);
    credit->addWidget(m_creditLink);
    credit->addStretch(1);

    // Eleven rows, a button and the credit within the page's 290 dialog units:
    // rows as close as the drawn page has them.
    for (QGridLayout* grid : {fileGrid, codecGrid}) {
        grid->setVerticalSpacing(3);
        grid->setContentsMargins(8, 4, 8, 6);
    }
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(4);
    layout->addWidget(fileGroup);
    layout->addWidget(codecGroup);
    // The stretch takes the spare height, keeping the two groups together at the top and the
    // credit line at the bottom.
    layout->addStretch(1);
    layout->addLayout(credit);

    // textEdited fires for the user's typing but not for setText, so filling the box from code
    // does not mark the page as modified.
    connect(m_kanaEdit, &QLineEdit::textEdited, this, [this] { OnEditChange(); });
    connect(reload, &QPushButton::clicked, this, [this] { OnReloadCodecInfo(); });
}

void CPagePropertyBase::OnInitDialog()
{
    // The callback runs while QueryRow holds the database lock, so it just copies columns into
    // members; the boxes are filled afterwards. With no row the members keep their values, which
    // are empty on the first read.
    QueryRow("SELECT * FROM movie WHERE movie_id = " + std::to_string(GetMovieId()),
             [this](const CppSQLite3Query& row) {
                 m_strName = row.GetStringField("movie_name");
                 m_strPath = row.GetStringField("movie_path");
                 m_strFileDate = row.GetStringField("file_date");
                 m_strKana = row.GetStringField("kana");
                 m_strRoma = row.GetStringField("roma");
                 m_strVideo = row.GetStringField("video");
                 m_strAudio = row.GetStringField("audio");
                 m_strExtra = row.GetStringField("extra");
                 m_strContainer = row.GetStringField("container");
                 m_strSize = SizeText(row.GetIntField("movie_size"));
                 m_strLength = LengthText(row.GetIntField("movie_length"));
             });
    ShowMembers();
    SetUpCreditLink(m_creditLabel, m_creditLink, "メディア情報の読み取り：", "libvidsonde");
}

void CPagePropertyBase::ShowMembers()
{
    ShowText(m_nameEdit, m_strName);
    ShowText(m_kanaEdit, m_strKana);
    ShowText(m_romaEdit, m_strRoma);
    ShowText(m_pathEdit, m_strPath);
    ShowText(m_sizeEdit, m_strSize);
    ShowText(m_lengthEdit, m_strLength);
    ShowText(m_dateEdit, m_strFileDate);
    ShowText(m_containerEdit, m_strContainer);
    ShowText(m_videoEdit, m_strVideo);
    ShowText(m_audioEdit, m_strAudio);
    ShowText(m_extraEdit, m_strExtra);
}

void CPagePropertyBase::OnReloadCodecInfo()
{
    std::vector<std::pair<std::string, std::string>> fields;
    if (!GatherMediaInfo(fields))
        return;
    // ShowMembers below rewrites every box from its member. Without this copy, a reading typed but
    // not yet stored would be replaced by the old one.
    m_strKana = m_kanaEdit->text().toStdString();
    // Fields are matched by name, not position. An unknown name is ignored, a column the block
    // leaves out keeps its present text, and of two entries with the same name the later one wins.
    for (const auto& [name, text] : fields) {
        if (name == "container")
            m_strContainer = text;
        else if (name == "video")
            m_strVideo = text;
        else if (name == "audio")
            m_strAudio = text;
        else if (name == "extra")
            m_strExtra = text;
        else if (name == "movie_length")
            m_strLength = LengthText(DecimalOf(text));
        else if (name == "movie_size")
            m_strSize = SizeText(DecimalOf(text));
    }
    ShowMembers();
    SetModified(true);
    // OnOK's UPDATE covers kana and roma only, so this flag is what makes it ask the document to
    // refresh the codec columns. Cancelling the sheet leaves the request unused.
    m_bReloadPending = true;
}

bool CPagePropertyBase::OnOK()
{
    m_strKana = m_kanaEdit->text().toStdString();
    const int movieId = GetMovieId();
    // The romaji is derived from the reading in the same statement, so the two columns change
    // together. Both texts stand inside quoted SQL literals and must pass through EscapeSqlQuotes.
    // On failure the method returns before the flag is touched, and a pending reload survives for
    // the next attempt.
    if (!ExecUpdate("UPDATE movie SET kana='" + EscapeSqlQuotes(m_strKana) + "', roma='" +
                    EscapeSqlQuotes(KanaToRomaji(m_strKana)) + "' WHERE movie_id=" + std::to_string(movieId)))
        return false;
    // The statement block has released the lock: the document runs the companion
    // programs without it.
    if (m_bReloadPending) {
        if (CQuazelDoc* document = theApp().GetDocument())
            document->RefreshMediaInfo(movieId);
        // Apply followed by OK calls this method twice; clearing the flag keeps the second call
        // from running the refresh again.
        m_bReloadPending = false;
    }
    return true;
}
