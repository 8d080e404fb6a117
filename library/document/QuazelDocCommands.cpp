// The document's filters and its menu commands.
#include "library/document/QuazelDoc.h"

#include "library/db/CppSQLite3Exception.h"
#include "library/db/CppSQLite3TextFunction.h"
#include "library/document/DialogService.h"
#include "library/document/QuazelApp.h"
#include "library/readings/RomajiTable.h"
#include "shared/FileStatus.h"
#include "shared/StreamOut.h"
#include "platform/CommandIds.h"
#include "platform/DatabaseLock.h"
#include "platform/PromptService.h"
#include "shared/TextConvert.h"

#include <algorithm>

bool CQuazelDoc::IsFilterActive(const std::string& text) const
{
    return std::find(m_filters.begin(), m_filters.end(), text) != m_filters.end();
}

void CQuazelDoc::AddFilter(const std::string& text)
{
    if (!IsFilterActive(text))
        m_filters.push_back(text);
}

void CQuazelDoc::RemoveFilter(const std::string& text)
{
    m_filters.remove(text);
}

bool CQuazelDoc::OnCmdMsg(unsigned commandId)
{
    switch (commandId) {
    case ID_RECREATE_ALL_THUMBNAILS:
        OnRecreateAllThumbnails();
        return true;
    case ID_EDIT_WATCH_FOLDERS:
        OnEditWatchFolders();
        return true;
    case ID_CHECK_WATCH_FOLDERS:
        OnCheckWatchFolders();
        return true;
    case ID_DELETE_MANAGEMENT_FILE:
        OnDeleteManagementFile();
        return true;
    case ID_UPDATE_ROMAJI:
        OnUpdateRomaji();
        return true;
    case ID_FIND_DUPLICATES:
        OnFindDuplicates();
        return true;
    case ID_EXPORT_CSV:
        OnExportCsv();
        return true;
    case ID_IMPORT_CSV:
        OnImportCsv();
        return true;
    case ID_REMOVE_MISSING_FILES:
        RemoveMissingFiles();
        return true;
    default:
        return false;
    }
}

bool CQuazelDoc::OnUpdateCmdUI(unsigned commandId, bool& enabled)
{
    switch (commandId) {
    case ID_RECREATE_ALL_THUMBNAILS:
        enabled = OnUpdateRecreateAllThumbnails();
        return true;
    case ID_EDIT_WATCH_FOLDERS:
        // Greyed out until there is a dialog to show.
        enabled = DialogService::Current().CanRunWatchEdit();
        return true;
    case ID_DELETE_MANAGEMENT_FILE:
    case ID_EXPORT_CSV:
    case ID_IMPORT_CSV:
        enabled = !m_strPathName.empty();
        return true;
    case ID_CHECK_WATCH_FOLDERS:
    case ID_UPDATE_ROMAJI:
    case ID_FIND_DUPLICATES:
    case ID_REMOVE_MISSING_FILES:
        // Offered whenever the document is there to run them.
        enabled = true;
        return true;
    default:
        return false;
    }
}

bool CQuazelDoc::OnUpdateRecreateAllThumbnails() const
{
    // Only a skin that shows a thumbnail grid has sheets to make.
    return m_thumbRows > 0 && m_thumbColumns > 0;
}

void CQuazelDoc::OnRecreateAllThumbnails()
{
    if (PromptService::Current().Ask("すべてのファイルのサムネイルを再作成しますか？", "", PromptIcon::Question,
                                     PromptButtons::OkCancel) != IDOK)
        return;
    RequestThumbnails(true);
}

namespace {

// Every row's reading in one UPDATE, SQLite asking the program for each row's
// romaji as it goes. A row that refuses it (a trigger, say) raises, and the
// caller's transaction leaves every row as it was.
void UpdateRomajiInOneStatement(CppSQLite3DB& db)
{
    const CppSQLite3TextFunction romaji =
        db.CreateTextFunction("qz_romaji", [](std::string_view kana) { return KanaToRomaji(kana); });
    db.ExecDML("UPDATE movie SET roma = qz_romaji(kana)");
}

}  // namespace

void CQuazelDoc::OnUpdateRomaji()
{
    PromptService& prompt = PromptService::Current();
    if (prompt.Ask("すべてのファイルのローマ字読みをroma.txtの設定を元に更新しますか？", "", PromptIcon::Question,
                   PromptButtons::OkCancel) != IDOK)
        return;
    CQuazelApp& app = theApp();
    const std::string table = app.m_strAppDir + "roma.txt";
    if (PathExists(table))
        LoadRomajiTable(table);
    bool failed = false;
    std::string failure;
    {
        DatabaseLockGuard lock(app.m_dbLock);
        CppSQLite3DB& db = app.m_db;
        bool inTransaction = false;
        try {
            // One transaction: a library of many rows is written once, not per row,
            // and a row that cannot be written leaves every row as it was.
            db.ExecDML("BEGIN");
            inTransaction = true;
            UpdateRomajiInOneStatement(db);
            db.ExecDML("COMMIT");
            inTransaction = false;
        } catch (const CppSQLite3Exception& e) {
            failed = true;
            failure = e.ErrorMessage();
            g_streamOut.Error("%s", failure.c_str());
            if (inTransaction)
                db.ExecDML("ROLLBACK", false);
        }
    }
    if (failed) {
        prompt.Ask("ローマ字読みを更新できませんでした。\n" + failure, "", PromptIcon::Error, PromptButtons::Ok);
        return;
    }
    prompt.Ask("すべてのファイルのローマ字読みを更新しました。", "", PromptIcon::Information, PromptButtons::Ok);
}
