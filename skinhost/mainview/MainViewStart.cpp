// The skin start: each successful load of a local skin page reads the page's
// configuration, checks its script library's version, turns script access on,
// adds the program's two elements, builds the first rows and tells the page it
// is set up, then runs "startup.js" and a taglet that waited. The steps follow
// each other on the page's callbacks, bound to the load they belong to, so a page
// left meanwhile stops the chain.
#include "skinhost/mainview/MainView.h"

#include "library/document/QuazelApp.h"
#include "library/document/QuazelDoc.h"
#include "platform/PromptService.h"
#include "shared/FileUtil.h"
#include "shared/StreamOut.h"
#include "skinhost/bridge/BridgeAccess.h"
#include "skinhost/bridge/JsonText.h"
#include "skinhost/html/SkinConfig.h"
#include "skinhost/mainview/VariantToText.h"

#include <QVariantList>
#include <QVariantMap>

#include <cstdio>
#include <mutex>
#include <vector>

namespace {

// The codes the old engine gave a call of a missing function and one that threw.
constexpr unsigned kErrorUnknownName = 0x80020006u;
constexpr unsigned kErrorException = 0x80020009u;

std::string AccessDeniedText(unsigned code, const std::string& message)
{
    char hex[16];
    std::snprintf(hex, sizeof hex, "%08x", code);
    return "JavaScriptによるアクセスがシステムに拒否されました。\n\nError:" + std::string(hex) + "\n" + message;
}

// What String(value) gives in the page for the values a call can return.
std::string ScriptValueString(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return "null";
    if (value.typeId() == QMetaType::QVariantMap)
        return "[object Object]";
    if (value.typeId() == QMetaType::QVariantList) {
        std::string text;
        const QVariantList list = value.toList();
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (i != 0)
                text += ",";
            if (!list[i].isNull())
                text += ScriptValueString(list[i]);
        }
        return text;
    }
    return VariantToText(value);
}

}  // namespace

bool CMainView::IsLocalSkinPage(const QUrl& url) const
{
    return IsBridgePageUrl(url, BridgeRoots());
}

bool CMainView::OnBeforeNavigate2(const QUrl& url)
{
    const std::string text = url.toString().toStdString();
    const std::size_t package = text.find("dl.php?dl=");
    if (package != std::string::npos && package > 0) {
        DownloadSkinPackage(text);
        return false;
    }
    const std::size_t taglet = text.find("dltl.php?dl=");
    if (taglet != std::string::npos && taglet > 0) {
        DownloadTaglet(text);
        return false;
    }
    return true;
}

void CMainView::OnDocumentComplete(const QUrl& url)
{
    if (url.isEmpty())
        return;
    // Remote pages and pages outside the skin folders never get the start.
    if (!IsLocalSkinPage(url)) {
        m_doc.m_bScriptAccess = false;
        return;
    }
    m_strScrollId = "view";
    m_doc.m_strScriptWhere.clear();
    m_doc.m_strScriptOrder.clear();
    m_bMultiSelect = false;
    m_scrollMode = 1;
    SetEventSink(true);
    const unsigned generation = Generation();
    GetConfigText([this, generation](bool found, const std::string& text) {
        if (generation == Generation())
            StartSkin(generation, text, found);
    });
}

void CMainView::StartSkin(unsigned generation, const std::string& configText, bool hasConfig)
{
    m_startedPage = m_pageSerial;
    const SkinConfig config = hasConfig ? ParseSkinConfig(configText) : SkinConfig{};
    if (config.scrollId)
        m_strScrollId = *config.scrollId;
    {
        // The worker copies the geometry under the queue lock.
        std::lock_guard lock(m_doc.m_queueLock);
        if (config.thumbWidth)
            m_doc.m_thumbWidth = *config.thumbWidth;
        if (config.thumbHeight)
            m_doc.m_thumbHeight = *config.thumbHeight;
        if (config.thumbColumns)
            m_doc.m_thumbColumns = *config.thumbColumns;
        if (config.thumbRows)
            m_doc.m_thumbRows = *config.thumbRows;
    }
    if (config.multiSelect)
        m_bMultiSelect = *config.multiSelect;
    if (config.scrollMode)
        m_scrollMode = *config.scrollMode;
    m_strUpdateParam.clear();
    m_topRow = -1;
    m_bottomRow = 0;
    m_pageSize = 0;
    m_focusId = 0;
    m_anchorId = 0;
    if (config.version >= 1) {
        m_doc.m_bScriptAccess = true;
        CallScriptFunction("__qzversion", {}, [this, generation](const ScriptCallResult& result) {
            if (generation != Generation())
                return;
            ShowVersionBox(result);
            StartWithAccess(generation);
        });
        return;
    }
    m_doc.m_bScriptAccess = false;
    if (config.version < 0)
        ShowErrorMessage("%s", "スキンのバージョンが古いです。\n最新バージョンのスキンを入手してください。");
    FinishStart(generation);
}

void CMainView::ShowVersionBox(const ScriptCallResult& result)
{
    if (result.status == ScriptCallResult::Status::Missing || result.status == ScriptCallResult::Status::Error) {
        const bool missing = result.status == ScriptCallResult::Status::Missing;
        const std::string message = missing ? "ReferenceError: __qzversion is not defined" : result.error;
        PromptService::Current().Ask(AccessDeniedText(missing ? kErrorUnknownName : kErrorException, message),
                                     "システムエラー", PromptIcon::Warning, PromptButtons::Ok);
        return;
    }
    if (!result.Succeeded())
        return;
    const std::string version = CQuazelApp::GetProductVersion();
    if (result.value.typeId() == QMetaType::QString && result.value.toString().toStdString() == version)
        return;
    PromptService::Current().Ask(
        "qzlib.jsのバージョンとアプリケーションのバージョンが異なります。\n一部の処理が正しく動作しない可能性があります。\n"
        "もう一度最新のバージョンをインストールしてみてください。\n"
        "インストールの際、skinフォルダ内にあるqzlib.jsファイルが正しく上書きされているかどうかをお確かめください。\n\n"
            + version + " - " + ScriptValueString(result.value),
        "バージョン不正", PromptIcon::Warning, PromptButtons::Ok);
}

void CMainView::StartWithAccess(unsigned generation)
{
    // The program's two elements and three styles, in one script.
    RunPageScript(HostCall("insertAdjacent", "\"body\",\"beforeend\"," + JsonQuote("<div id=\"exchange\"></div>"))
                  + HostCall("insertAdjacent", "\"body\",\"beforeend\"," + JsonQuote("<div id=\"taglet\"></div>"))
                  + HostCall("setStyle", "\"config\",[[\"display\",\"none\"]]")
                  + HostCall("setStyle", "\"taglet\",[[\"display\",\"none\"]]")
                  + HostCall("setStyle", "\"body\",[[\"height\",\"100%\"]]"));
    Rebuild(false, [this, generation] { FinishStart(generation); });
}

void CMainView::FinishStart(unsigned generation)
{
    if (generation != Generation())
        return;
    ExecScript(EventSkinEnter());
    if (m_doc.m_bScriptAccess && m_doc.m_bAutoThum && m_doc.m_thumbRows >= 1 && m_doc.m_thumbColumns >= 1)
        m_doc.RequestThumbnails(false);
    setFocus();
    if (const auto startup = ReadWholeFile(theApp().m_strAppDir + "taglet/startup.js"))
        ExecSideScript(*startup);
    if (!m_strPendingTagletHtml.empty() || !m_strPendingTagletScript.empty()) {
        if (m_doc.m_bScriptAccess)
            ExecSideScript(m_strPendingTagletScript, &m_strPendingTagletHtml);
        m_strPendingTagletHtml.clear();
        m_strPendingTagletScript.clear();
    }
    m_finishedPage = m_pageSerial;
}
