/*
 * Keeps a web engine view in step with the page it shows and carries calls between the program and
 * that page. A load start raises the generation, makes a new key and clears what was noted of the
 * old page; a load finish decides whether the page may be called. Writes become host calls that
 * RunPageScript hands to the bridge, while reads flush the bridge's queued scripts first and
 * answer later through a callback tied to the generation.
 */
#include "skinhost/html/HtmlViewEx.h"

#include "skinhost/bridge/BridgeAccess.h"
#include "skinhost/bridge/BridgeSchemeHandler.h"
#include "skinhost/bridge/BridgeShim.h"
#include "skinhost/bridge/JsonText.h"
#include "skinhost/html/OleControlSiteEx.h"
#include "skinhost/html/StyleText.h"

#include <QContextMenuEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

#include <algorithm>
#include <utility>

// The page must be set before InstallShim, which writes into that page's script collection; the
// initialisers have by then filled the host, roots and key the shim's source is built from.
CHtmlViewEx::CHtmlViewEx(std::string bridgeHost, QWidget* parent)
    : QWebEngineView(parent),
      m_bridgeHost(std::move(bridgeHost)),
      m_bridge(CBridgeSchemeHandler::ForProfile(QWebEngineProfile::defaultProfile())),
      m_external(*this),
      m_roots(BridgeRoots()),
      m_key(NewBridgeKey())
{
    auto* site = new COleControlSiteEx(*this, QWebEngineProfile::defaultProfile());
    setPage(site);
    InstallShim();
    connect(site, &QWebEnginePage::loadStarted, this, &CHtmlViewEx::OnEngineLoadStarted);
    connect(site, &QWebEnginePage::loadFinished, this, &CHtmlViewEx::OnEngineLoadFinished);
    m_bridge.AddView(m_bridgeHost, this);
}

CHtmlViewEx::~CHtmlViewEx()
{
    // Expires the weak pointers held by pending reads first, so an answer arriving during the rest
    // of the teardown returns without touching the view.
    m_lifetime.reset();
    m_bridge.RemoveView(this);
}

void CHtmlViewEx::Navigate(const std::string& pathOrUrl)
{
    const QString text = QString::fromStdString(pathOrUrl);
    // What was asked of the page being left is dropped from now on, not only
    // once the engine reports the new load.
    OnLoadStarted();
    load(!pathOrUrl.empty() && pathOrUrl.front() == '/' ? QUrl::fromLocalFile(text) : QUrl(text));
}

void CHtmlViewEx::InstallShim()
{
    QWebEngineScriptCollection& scripts = page()->scripts();
    for (const QWebEngineScript& old : scripts.find(QStringLiteral("qzbridge")))
        scripts.remove(old);
    QWebEngineScript shim;
    shim.setName(QStringLiteral("qzbridge"));
    shim.setSourceCode(QString::fromStdString(MakeBridgeShim(m_key, m_bridgeHost, m_roots)));
    // Injected at document creation so the bridge is there before the page's own scripts run, and
    // in their world so they can see it.
    shim.setInjectionPoint(QWebEngineScript::DocumentCreation);
    shim.setWorldId(QWebEngineScript::MainWorld);
    shim.setRunsOnSubFrames(false);
    scripts.insert(shim);
}

void CHtmlViewEx::NoteMainFrameNavigation(bool accepted)
{
    m_refusedNavigation = !accepted;
}

void CHtmlViewEx::OnEngineLoadStarted()
{
    // The engine reports a load even for a navigation the view refused; the
    // page stays as it was and keeps its key.
    if (!m_refusedNavigation)
        OnLoadStarted();
}

void CHtmlViewEx::OnEngineLoadFinished(bool ok)
{
    // Reads and resets the flag in one step, so a refusal covers one load finish. The failed
    // finish of a refused navigation is dropped; otherwise OnLoadFinished would clear m_loaded for
    // a page that is still shown.
    const bool refused = std::exchange(m_refusedNavigation, false);
    if (refused && !ok)
        return;
    OnLoadFinished(ok);
}

void CHtmlViewEx::OnLoadStarted()
{
    // Moving the generation on makes Read drop answers still under way. After Navigate this method
    // runs again when the engine reports an unrefused start, so a generation of 4 becomes 5 and
    // then 6: compare generations for equality only.
    ++m_generation;
    // Nothing reaches the page until its load has finished as a skin page, and
    // the next document's shim holds a key that no earlier page has seen.
    m_loaded = false;
    m_refusalWarned = false;
    m_key = NewBridgeKey();
    InstallShim();
    m_bridge.ForgetPage(this);
    m_activeTagName.clear();
    m_eventConnections.clear();
    OnPageLoadStarted();
}

void CHtmlViewEx::OnLoadFinished(bool ok)
{
    // Settled before the hooks below, so that an override can already call into the page. A
    // successful load that IsBridgePageUrl rejects leaves this false but still reaches
    // OnDocumentComplete.
    m_loaded = ok && IsBridgePageUrl(url(), m_roots);
    m_loadedUrl = m_loaded ? url().adjusted(QUrl::RemoveFragment) : QUrl();
    OnPageLoadFinished(ok);
    if (ok)
        OnDocumentComplete(url());
}

void CHtmlViewEx::OnElementEvent(const ElementEvent&, ScriptReply&) {}

bool CHtmlViewEx::OnScriptMessage(const std::string&)
{
    return true;
}

bool CHtmlViewEx::OnScriptError(int, int, int, const std::string&, const std::string&)
{
    return true;
}

void CHtmlViewEx::ExecCmd(const std::string&, ScriptReply&) {}

void CHtmlViewEx::OnShowContextMenu(const QPoint&) {}

bool CHtmlViewEx::OnBeforeNavigate2(const QUrl&)
{
    return true;
}

void CHtmlViewEx::OnDocumentComplete(const QUrl&) {}

void CHtmlViewEx::contextMenuEvent(QContextMenuEvent* event)
{
    OnShowContextMenu(event->pos());
    event->accept();
}

bool CHtmlViewEx::ExecScript(const std::string& script)
{
    return RunPageScript(script);
}

bool CHtmlViewEx::ExecProgramScript(const std::string& script)
{
    return RunPageScript(script, true);
}

bool CHtmlViewEx::ExecSideScript(const std::string& script, const std::string* taglet)
{
    // A null pointer becomes the JSON word null, which keeps no taglet apart from an empty one,
    // sent as a quoted text. Calling the virtual ExecScript lets a subclass's override see side
    // scripts too.
    return ExecScript(HostCall("runSide", (taglet != nullptr ? JsonQuote(*taglet) : "null") + "," + JsonQuote(script)));
}

bool CHtmlViewEx::IsBridgePageLoaded() const
{
    if (!m_loaded)
        return false;
    // The page may have changed its address by itself since its load finished;
    // the folder test (which reads the disk) runs only then.
    const QUrl current = page()->url();
    // A move from index.html#a to index.html#b compares equal here, so the folder test is skipped;
    // another path or query goes on to it.
    return current.adjusted(QUrl::RemoveFragment) == m_loadedUrl || IsBridgePageUrl(current, m_roots);
}

bool CHtmlViewEx::TakeRefusalWarning()
{
    if (m_refusalWarned)
        return false;
    m_refusalWarned = true;
    return true;
}

bool CHtmlViewEx::RunPageScript(const std::string& script, bool asCode)
{
    // A script for the page whose request is running travels in the reply to
    // that request, which only the shim holding this load's key has sent.
    if (!m_bridge.IsRequestRunning(this) && !IsBridgePageLoaded())
        return false;
    m_bridge.RunScript(this, script, asCode);
    return true;
}

void CHtmlViewEx::RunJavaScriptNow(const std::string& script)
{
    if (IsBridgePageLoaded())
        page()->runJavaScript(QString::fromStdString(script));
}

std::string CHtmlViewEx::HostCall(const std::string& function, const std::string& jsonArguments) const
{
    // The function name goes in as it stands and the arguments must already be JSON. With none the
    // comma is left out: clearAdvise and a key K give __qzhost.clearAdvise("K");
    return "__qzhost." + function + "(" + JsonQuote(m_key) + (jsonArguments.empty() ? "" : ",") + jsonArguments
           + ");";
}

void CHtmlViewEx::CallScriptFunction(const std::string& name, const std::vector<QVariant>& args,
                                     ScriptCallback callback)
{
    // The callback hears NotCalled at once, inside this call, whereas Read would return without a
    // word. Callers must be ready for both an immediate and a later answer.
    if (!IsBridgePageLoaded()) {
        if (callback)
            callback(ScriptCallResult{});
        return;
    }
    const QJsonArray array = QJsonArray::fromVariantList(QVariantList(args.begin(), args.end()));
    const std::string json = QJsonDocument(array).toJson(QJsonDocument::Compact).toStdString();
    Read(HostCall("call", JsonQuote(name) + "," + json), [callback](const QVariant& value) {
        if (!callback)
            return;
        ScriptCallResult result;
        const QVariantMap map = value.toMap();
        // Tests for the key and not its content, so a function that returned null still counts as
        // Value.
        if (map.contains("value")) {
            result.status = ScriptCallResult::Status::Value;
            result.value = map.value("value");
        } else if (map.contains("missing")) {
            result.status = ScriptCallResult::Status::Missing;
        } else {
            result.status = ScriptCallResult::Status::Error;
            result.error = map.value("error").toString().toStdString();
        }
        callback(result);
    });
}

void CHtmlViewEx::Read(const std::string& call, std::function<void(const QVariant&)> done)
{
    // Returns without calling done, so no caller may rely on an answer to go on.
    if (!IsBridgePageLoaded())
        return;
    // What the program queued for the page runs before the read.
    m_bridge.FlushScripts(this);
    const unsigned generation = m_generation;
    std::weak_ptr<int> alive = m_lifetime;
    page()->runJavaScript(QString::fromStdString(call), [this, alive, generation, done](const QVariant& value) {
        // The lifetime test comes first because reading m_generation already needs a live view.
        if (alive.expired() || generation != m_generation)
            return;
        done(value);
    });
}

void CHtmlViewEx::SetInnerHtmlById(const std::string& id, const std::string& html)
{
    RunPageScript(HostCall("setInner", JsonQuote(id) + "," + JsonQuote(html)), true);
}

void CHtmlViewEx::SetElementContent(const std::string& id, const std::string& text, bool asHtml)
{
    RunPageScript(HostCall(asHtml ? "setInner" : "setText", JsonQuote(id) + "," + JsonQuote(text)), true);
}

bool CHtmlViewEx::InsertAdjacentHtml(const std::string& id, int position, const std::string& html)
{
    static const char* const kPositions[] = {"beforebegin", "afterbegin", "beforeend", "afterend"};
    // Must come before the table lookup; the table's order follows the enum, so position 2 gives
    // beforeend.
    if (position < BeforeBegin || position > AfterEnd)
        return false;
    return RunPageScript(HostCall("insertAdjacent", JsonQuote(id) + "," + JsonQuote(kPositions[position]) + ","
                                                        + JsonQuote(html)), true);
}

void CHtmlViewEx::RemoveElementById(const std::string& id)
{
    RunPageScript(HostCall("remove", JsonQuote(id)), true);
}

void CHtmlViewEx::ScrollToBottom(const std::string& id)
{
    RunPageScript(HostCall("scrollToBottom", JsonQuote(id)), true);
}

void CHtmlViewEx::SetStyle(const std::string& id, const std::string& style)
{
    std::string pairs = "[";
    for (const auto& [name, value] : ParseStyleText(style))
        pairs += "[" + JsonQuote(name) + "," + JsonQuote(value) + "],";
    // Drops the comma after the last pair: color/red and top/0 give [["color","red"],["top","0"]].
    // With no pair only the opening bracket is there and must stay, so the page gets [].
    if (pairs.size() > 1)
        pairs.pop_back();
    pairs += "]";
    RunPageScript(HostCall("setStyle", JsonQuote(id) + "," + pairs), true);
}

void CHtmlViewEx::SetAttributeValue(const std::string& id, const std::string& name, const std::string& value)
{
    RunPageScript(HostCall("setAttr", JsonQuote(id) + "," + JsonQuote(name) + "," + JsonQuote(value)), true);
}

void CHtmlViewEx::SetSrcById(const std::string& id, const std::string& value)
{
    SetAttributeValue(id, "src", value);
}

void CHtmlViewEx::SetEventSink(bool on)
{
    // Runs for on as well as off, so switching the sink on again also starts with no
    // registrations.
    if (!m_eventConnections.empty())
        RunPageScript(HostCall("clearAdvise", ""), true);
    m_eventConnections.clear();
    m_sinkOn = on;
}

bool CHtmlViewEx::AdviseElement(const std::string& id)
{
    // The id is recorded only once the page call was accepted. Load starts clear the list but not
    // m_sinkOn, so a new page's elements can be advised without switching the sink on again.
    if (!m_sinkOn || !RunPageScript(HostCall("advise", JsonQuote(id)), true))
        return false;
    m_eventConnections.push_back(id);
    return true;
}

bool CHtmlViewEx::UnadviseElement(const std::string& id)
{
    const auto it = std::find(m_eventConnections.begin(), m_eventConnections.end(), id);
    if (it != m_eventConnections.end()) {
        // Erases one entry, so an id advised twice needs two calls; an id not in the list sends
        // nothing and still returns true.
        m_eventConnections.erase(it);
        RunPageScript(HostCall("unadvise", JsonQuote(id)), true);
    }
    return true;
}

void CHtmlViewEx::GetConfigText(TextCallback callback)
{
    GetInnerHtmlText("config", std::move(callback));
}

void CHtmlViewEx::GetInnerHtmlText(const std::string& id, TextCallback callback)
{
    Read(HostCall("read", "\"inner\"," + JsonQuote(id)), [callback](const QVariant& value) {
        // Only a string answer counts as found, so an empty text is found while a null is not.
        callback(value.typeId() == QMetaType::QString, value.toString().toStdString());
    });
}

void CHtmlViewEx::GetAttributeValue(const std::string& id, const std::string& name, TextCallback callback)
{
    Read(HostCall("read", "\"attr\"," + JsonQuote(id) + "," + JsonQuote(name)), [callback](const QVariant& value) {
        callback(value.typeId() == QMetaType::QString, value.toString().toStdString());
    });
}

void CHtmlViewEx::GetSrcById(const std::string& id, TextCallback callback)
{
    Read(HostCall("read", "\"src\"," + JsonQuote(id)), [callback](const QVariant& value) {
        callback(value.typeId() == QMetaType::QString, value.toString().toStdString());
    });
}

void CHtmlViewEx::GetElementRect(const std::string& id, RectCallback callback)
{
    Read(HostCall("read", "\"rect\"," + JsonQuote(id)), [callback](const QVariant& value) {
        Rect rect;
        // The page's text has to give four whole numbers: "10,20,110,70" fills left, top, right
        // and bottom. With fewer, rect may be partly filled, so go by found.
        const bool found = value.typeId() == QMetaType::QString
                           && std::sscanf(value.toString().toStdString().c_str(), "%d,%d,%d,%d", &rect.left,
                                          &rect.top, &rect.right, &rect.bottom) == 4;
        callback(found, rect);
    });
}

bool CHtmlViewEx::GetSelectedText(std::string& text) const
{
    text = page()->selectedText().toStdString();
    return !text.empty();
}

bool CHtmlViewEx::GetActiveTagName(std::string& tagName) const
{
    tagName = m_activeTagName;
    return !tagName.empty();
}
