/*
 * Gives the property pages their common behaviour: one-time loading, a modified mark, size, and
 * locked access to the database. A derived page loads through QueryRow and stores through
 * ExecUpdate, both of which hold the application's database lock for the statement. Media
 * information comes from the document as an XML block, flattened here into name and text pairs.
 */
#include "app/property/PropertyPage.h"

#include "app/property/SheetProperty.h"
#include "library/db/CppSQLite3Exception.h"
#include "library/db/CppSQLite3Query.h"
#include "library/document/QuazelApp.h"
#include "library/document/QuazelDoc.h"
#include "platform/PromptService.h"
#include "shared/StreamOut.h"
#include "shared/XmlDoc.h"

namespace {

// The pages were drawn at 318 x 290 dialog units in a 9-point face whose dialog
// base units are 6 x 12 pixels at 96 dpi (a dialog unit is a quarter of the
// base width and an eighth of its height): about 477 x 435 pixels there.
constexpr int kPageUnitsWide = 318;
constexpr int kPageUnitsHigh = 290;
constexpr double kBaseUnitWide = 6.0;
constexpr double kBaseUnitHigh = 12.0;

}  // namespace

CPropertyPage::CPropertyPage(const std::string& title, QWidget* parent) : QWidget(parent)
{
    // The sheet takes the tab's caption from this window title.
    setWindowTitle(QString::fromStdString(title));
}

QSize CPropertyPage::DrawnSize(const QWidget& widget)
{
    // Adding 0.5 before the cast rounds to the nearest pixel. At 96 dpi the result is 477 x 435;
    // at 144 dpi the scale is 1.5, and 715.5 x 652.5 becomes 716 x 653.
    const double scale = widget.logicalDpiX() / 96.0;
    return QSize(static_cast<int>(kPageUnitsWide * kBaseUnitWide / 4 * scale + 0.5),
                 static_cast<int>(kPageUnitsHigh * kBaseUnitHigh / 8 * scale + 0.5));
}

QSize CPropertyPage::sizeHint() const
{
    return DrawnSize(*this).expandedTo(minimumSizeHint());
}

void CPropertyPage::EnsureInitialized()
{
    if (m_bInitialized)
        return;
    // Set before the page loads, so a nested call cannot load it twice. The sheet also uses this
    // flag to decide which pages to write.
    m_bInitialized = true;
    OnInitDialog();
}

void CPropertyPage::SetModified(bool modified)
{
    // The signal is sent on a real change only, so further typing on a modified page does not make
    // the sheet recheck its pages.
    if (m_bModified == modified)
        return;
    m_bModified = modified;
    emit modifiedChanged();
}

int CPropertyPage::GetMovieId() const
{
    return m_pSheet != nullptr ? m_pSheet->m_movieId : 0;
}

bool CPropertyPage::ExecUpdate(const std::string& sql)
{
    // Carries the error text out of the inner block, whose end releases the lock. The message box
    // would otherwise hold the database lock until the user closed it.
    std::string problem;
    {
        CQuazelApp& app = theApp();
        DatabaseLockGuard lock(app.m_dbLock);
        try {
            app.m_db.ExecDML(sql);
        } catch (const CppSQLite3Exception& e) {
            problem = e.ErrorMessage();
        }
    }
    if (problem.empty())
        return true;
    ShowErrorMessage("%s", problem.c_str());
    return false;
}

bool CPropertyPage::QueryRow(const std::string& sql, const std::function<void(const CppSQLite3Query&)>& read)
{
    CQuazelApp& app = theApp();
    DatabaseLockGuard lock(app.m_dbLock);
    try {
        CppSQLite3Query query = app.m_db.ExecQuery(sql);
        if (query.Eof())
            return false;
        // The row is valid only during this call, with the query open and the lock held; the
        // callback must copy what it needs.
        read(query);
        return true;
    } catch (const CppSQLite3Exception& e) {
        g_streamOut.Error("%s", e.ErrorMessage().c_str());
        return false;
    }
}

bool CPropertyPage::GatherMediaInfo(std::vector<std::pair<std::string, std::string>>& fields) const
{
    fields.clear();
    CXmlDoc block;
    CQuazelDoc* document = theApp().GetDocument();
    if (document != nullptr && document->GetMediaInfoById(block, GetMovieId())) {
        CXmlDoc walk(block.GetDocText());
        if (walk.FindElement("fields") && walk.EnterElement()) {
            // Pairs keep the block's order, and repeated names are kept as well.
            while (walk.FindElement())
                fields.emplace_back(walk.GetElementName(), walk.GetText());
        }
    }
    // The document hands back an empty block when its companion programs failed.
    if (!fields.empty())
        return true;
    PromptService::Current().Ask("コーデック情報の取得に失敗しました", "", PromptIcon::None, PromptButtons::Ok);
    return false;
}
