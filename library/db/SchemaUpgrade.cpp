#include "library/db/SchemaUpgrade.h"

#include "library/db/CppSQLite3Exception.h"
#include "library/document/IShellHost.h"
#include "library/document/QuazelApp.h"
#include "library/db/Schema.h"
#include "shared/StreamOut.h"
#include "platform/DatabaseLock.h"
#include "platform/Messages.h"
#include "platform/PromptService.h"

#include <optional>

namespace {

// The stored version, or nothing for a file that has none yet. A value that is
// not a number reads as 0, and so does a database error.
std::optional<int> ReadStoredVersion()
{
    CQuazelApp& app = theApp();
    DatabaseLockGuard lock(app.m_dbLock);
    try {
        if (app.m_db.ExecQuery("SELECT name FROM sqlite_master WHERE type='table' AND name='system'").Eof())
            return std::nullopt;
        CppSQLite3Query query = app.m_db.ExecQuery("SELECT value FROM system WHERE attr='version'");
        if (query.Eof())
            return std::nullopt;
        return query.GetIntField("value", 0);
    } catch (const CppSQLite3Exception& e) {
        g_streamOut.Error("%s", e.ErrorMessage().c_str());
        return 0;
    }
}

const char* RefusalMessage(int version)
{
    if (version <= 0)
        return "正しく処理できない管理ファイルです";
    if (version > kSchemaVersion)
        return "この管理ファイルを開くためには最新バージョンのQuazelをお使いください。";
    return "管理ファイルの自動更新に失敗しました。";
}

} // namespace

bool CheckSchemaVersion(const std::string& /*path*/)
{
    const std::optional<int> version = ReadStoredVersion();
    if (!version || *version == kSchemaVersion)
        return true;

    // Nothing has been written: the file stays as it was, whatever its version.
    ShowErrorMessage("%s", RefusalMessage(*version));
    CQuazelApp& app = theApp();
    app.CloseDatabase();
    // Posted, not sent: the close runs once the open has returned, so it never
    // destroys the document under the open.
    if (app.HasMainWindow())
        app.GetShellHost()->PostToMainWindow(WM_CLOSE, 0, 0);
    return false;
}
