// Switching the skin and the extension, and the per-skin values skin scripts
// keep in the library.
#include "library/document/QuazelDoc.h"

#include "library/db/CppSQLite3Exception.h"
#include "library/db/CppSQLite3Query.h"
#include "library/document/IShellHost.h"
#include "library/document/PagePaths.h"
#include "library/document/QuazelApp.h"
#include "shared/FileUtil.h"
#include "shared/StreamOut.h"
#include "platform/DatabaseLock.h"
#include "platform/Messages.h"
#include "platform/PostMessage.h"
#include "shared/TextConvert.h"

namespace {

// The update hint after which the views load the (new) skin page.
constexpr int kHintLoadPage = 3;

} // namespace

void CQuazelDoc::ChangeSkin(const std::string& name)
{
    // Skin and extension names come from pages and settings: only a bare folder
    // name may become a path below the program folder.
    if (!IsPathComponent(name)) {
        g_streamOut.Warning("スキン名が正しくありません。%s", name.c_str());
        return;
    }
    CQuazelApp& app = theApp();
    IShellHost* host = app.GetShellHost();
    const bool mainWindow = host != nullptr && app.HasMainWindow();
    // The layout belongs to the skin being left.
    if (mainWindow)
        host->SaveLayout();
    UpdateAllViews(kHintLeavePage, 1);
    {
        // Thumbnail producers read both on other threads.
        std::lock_guard lock(m_queueLock);
        m_strSkin = name;
        m_strSkinPage = MakeSkinPagePath(name);
    }
    if (mainWindow) {
        host->LoadLayout();
        host->ReloadCommandBars();
    }
    UpdateAllViews(kHintLoadPage);
}

void CQuazelDoc::ChangeExtension(const std::string& name)
{
    if (!IsPathComponent(name)) {
        g_streamOut.Warning("エクステンション名が正しくありません。%s", name.c_str());
        return;
    }
    CQuazelApp& app = theApp();
    {
        std::lock_guard lock(m_queueLock);
        m_strExtension = name;
        m_strExtensionPage = MakeExtensionPagePath(name);
    }
    if (IShellHost* host = app.GetShellHost(); host != nullptr)
        PostMessage(host->GetExtensionPaneView(), WM_QZ_EXTENSION_RELOAD, 0, 0);
    app.WriteProfileString("System", "ExtensionName", name);
}

void CQuazelDoc::SetProfileValue(const std::string& key, const std::string& value)
{
    CQuazelApp& app = theApp();
    // Side requests (extension, taglets) share the values stored under no skin.
    const std::string skin = m_bSharedProfile ? std::string() : m_strSkin;
    DatabaseLockGuard lock(app.m_dbLock);
    try {
        app.m_db.ExecDML("INSERT OR REPLACE INTO profile VALUES('" + EscapeSqlQuotes(skin) + "','" +
                         EscapeSqlQuotes(key) + "','" + EscapeSqlQuotes(value) + "')");
    } catch (const CppSQLite3Exception& e) {
        g_streamOut.Error("%s", e.ErrorMessage().c_str());
    }
}

std::string CQuazelDoc::GetProfileValue(const std::string& key, const std::string& defaultValue)
{
    CQuazelApp& app = theApp();
    const std::string skin = m_bSharedProfile ? std::string() : m_strSkin;
    DatabaseLockGuard lock(app.m_dbLock);
    try {
        CppSQLite3Query query = app.m_db.ExecQuery("SELECT value FROM profile WHERE skin='" + EscapeSqlQuotes(skin) +
                                                   "' AND key='" + EscapeSqlQuotes(key) + "'");
        if (!query.Eof())
            return query.GetStringField("value");
    } catch (const CppSQLite3Exception& e) {
        g_streamOut.Error("%s", e.ErrorMessage().c_str());
    }
    return defaultValue;
}
