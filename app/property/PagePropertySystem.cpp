/*
 * Shows the stored hash of a movie's file and can compute it afresh. The recomputed value lives in
 * a member and the box; this page never writes it to the database. Instead a flag makes OnOK ask
 * the document to refresh the movie, passing just the movie id.
 */
#include "app/property/PagePropertySystem.h"

#include "app/controls/HyperlinkStatic.h"
#include "app/property/PageEdits.h"
#include "library/db/CppSQLite3Query.h"
#include "library/document/QuazelApp.h"
#include "library/document/QuazelDoc.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

CPagePropertySystem::CPagePropertySystem(QWidget* parent) : CPropertyPage("システム情報", parent)
{
    auto* group = new QGroupBox(QStringLiteral("ハッシュ情報："));
    auto* grid = new QGridLayout(group);
    m_hashEdit = AddEditRow(grid, 1017, "ハッシュ値：", true);
    auto* recalc = new QPushButton(QStringLiteral("ハッシュ値再計算"));
    recalc->setObjectName(QStringLiteral("button1050"));
    grid->addWidget(recalc, grid->rowCount(), 1, Qt::AlignRight);
    m_creditLabel = new QLabel;
    m_creditLink = new CHyperlinkStatic;
    m_creditLink->setObjectName(QStringLiteral("link1056"));
    auto* credit = new QHBoxLayout;
    credit->addWidget(m_creditLabel);
    credit->addWidget(m_creditLink);
    credit->addStretch(1);
    // rowCount() is asked again after the button was added, so the credit line lands one row below
    // it, spanning both columns.
    grid->addLayout(credit, grid->rowCount(), 0, 1, 2);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addStretch(1);
    connect(recalc, &QPushButton::clicked, this, [this] { OnRecalcHash(); });
}

void CPagePropertySystem::OnInitDialog()
{
    QueryRow("SELECT hash, movie_path FROM movie WHERE movie_id = " + std::to_string(GetMovieId()),
             [this](const CppSQLite3Query& row) {
                 // The path is kept along with the hash because OnRecalcHash needs it later,
                 // without another query.
                 m_strHash = row.GetStringField("hash");
                 m_strPath = row.GetStringField("movie_path");
             });
    ShowText(m_hashEdit, m_strHash);
    SetUpCreditLink(m_creditLabel, m_creditLink, "ハッシュ値の計算：", "CRC-32");
}

void CPagePropertySystem::OnRecalcHash()
{
    // The stored path may name its volume; the file is read where it is mounted
    // now, without waiting for a file another program is still writing.
    CQuazelApp& app = theApp();
    // Without a stored path there is nothing to read, and the hash becomes empty without calling
    // the application.
    m_strHash = m_strPath.empty() ? std::string() : app.ComputeFileHash(app.DecodeVolumePath(m_strPath), false);
    ShowText(m_hashEdit, m_strHash);
    // The page has no editable box, so this call is the one place where it marks itself as
    // modified and thereby enables Apply.
    SetModified(true);
    m_bHashRecomputed = true;
}

bool CPagePropertySystem::OnOK()
{
    // Without a recomputation there is nothing to write, and confirming the sheet leaves the movie
    // alone. Clearing the flag keeps OK after Apply from repeating the refresh.
    if (m_bHashRecomputed) {
        if (CQuazelDoc* document = theApp().GetDocument())
            document->RefreshMediaInfo(GetMovieId());
        m_bHashRecomputed = false;
    }
    return true;
}
