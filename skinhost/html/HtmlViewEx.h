// The base of every view that shows a page in the embedded browser: it owns the
// page's external object, runs the program's scripts in the page through the
// bridge, writes and reads the page's elements, and routes element events,
// alerts and script errors to virtual handlers its subclasses override.
// Calls into the page reach only a local skin page that has finished loading in
// the current load; every load start gives the page's shim a new key.
// CHtmlCmdView (and through it the main view and the extension pane) derive from it.
#pragma once

#include "skinhost/bridge/HtmlExternalFunc.h"
#include "skinhost/bridge/ScriptReply.h"
#include "skinhost/html/ElementEvent.h"
#include "skinhost/html/ScriptCallResult.h"

#include <QUrl>
#include <QVariant>
#include <QWebEngineView>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CBridgeSchemeHandler;

class CHtmlViewEx : public QWebEngineView {
    Q_OBJECT
public:
    using ScriptCallback = std::function<void(const ScriptCallResult&)>;
    using TextCallback = std::function<void(bool found, const std::string& text)>;
    struct Rect {
        int left = 0, top = 0, right = 0, bottom = 0;
    };
    using RectCallback = std::function<void(bool found, const Rect& rect)>;
    // Positions of InsertAdjacentHtml.
    enum { BeforeBegin = 0, AfterBegin = 1, BeforeEnd = 2, AfterEnd = 3 };

    // `bridgeHost` is the host its page's requests name ("main", "pane").
    explicit CHtmlViewEx(std::string bridgeHost = "main", QWidget* parent = nullptr);
    ~CHtmlViewEx() override;

    // Shows a page: an absolute path becomes a file: URL, anything else is a URL.
    void Navigate(const std::string& pathOrUrl);
    // Raised by every main-frame load; callbacks of older pages are dropped.
    unsigned Generation() const { return m_generation; }
    const std::string& BridgeHost() const { return m_bridgeHost; }
    // The key of the current load, which every request of its shim carries.
    const std::string& BridgeKey() const { return m_key; }
    // True while the page shown is a local skin page whose load of this
    // generation has finished: only then do the program's calls reach it.
    bool IsBridgePageLoaded() const;
    // True the first time in a load that a request to this view is refused:
    // one warning per load reaches the run log.
    bool TakeRefusalWarning();
    // The page's answer to a main-frame navigation request: a refused one
    // leaves the page, its key and what the view keeps of it as they were.
    void NoteMainFrameNavigation(bool accepted);
    CHtmlExternalFunc& External() { return m_external; }
    CBridgeSchemeHandler& Bridge() const { return m_bridge; }

    // --- The script bridge, overridden by the views.
    // An element registered with AdviseElement got a mouse event; the result
    // "0" in the reply cancels the page's default action.
    virtual void OnElementEvent(const ElementEvent& event, ScriptReply& reply);
    // Whether alerts and script errors come to the two next handlers.
    virtual bool IsScriptErrorHandled() const { return false; }
    virtual bool OnScriptMessage(const std::string& text);
    // True lets the page's scripts go on; false stops them until it navigates.
    virtual bool OnScriptError(int line, int column, int code, const std::string& message, const std::string& url);
    // Calls the page's global function `name` with the arguments; the callback
    // gets its value, or hears that it is missing or threw. It never runs for a
    // page that has been left meanwhile.
    virtual void CallScriptFunction(const std::string& name, const std::vector<QVariant>& args,
                                    ScriptCallback callback);
    // Runs a script in the page, in order with every other script the program
    // runs there; false (and nothing run) before any page has loaded.
    virtual bool ExecScript(const std::string& script);
    // Runs a script the program made itself and knows to be valid JavaScript (the
    // result list's rows) like ExecScript, but sent as code: the page neither
    // reads it from a quoted text nor evaluates that text again.
    virtual bool ExecProgramScript(const std::string& script);
    // Runs a script of the program's own (taglet, "startup.js", key-map script) so
    // that the requests it sends are side requests; with `taglet` the element
    // "taglet" holds that HTML while it runs. Goes through ExecScript.
    bool ExecSideScript(const std::string& script, const std::string* taglet = nullptr);
    // window.external.execCmd(request) of the page.
    virtual void ExecCmd(const std::string& request, ScriptReply& reply);
    // A right click in the page; the engine's own menu never shows.
    virtual void OnShowContextMenu(const QPoint& position);
    // A main-frame navigation is about to start; false cancels it.
    virtual bool OnBeforeNavigate2(const QUrl& url);
    // A main-frame page finished loading.
    virtual void OnDocumentComplete(const QUrl& url);
    // Whether links that open a new window reach OnNewWindow (else they do nothing).
    virtual bool TakesNewWindows() const { return false; }
    virtual void OnNewWindow(const QUrl& url) { (void)url; }

    // --- Writes: they run in order with the page's scripts and report nothing.
    void SetInnerHtmlById(const std::string& id, const std::string& html);
    void SetElementContent(const std::string& id, const std::string& text, bool asHtml);
    // False, and nothing inserted, for a position other than the four above.
    bool InsertAdjacentHtml(const std::string& id, int position, const std::string& html);
    void RemoveElementById(const std::string& id);
    // Scrolls the element (the page for "body" or none) to its end.
    void ScrollToBottom(const std::string& id = "body");
    // "name:value;..." pieces set as style properties (see ParseStyleText).
    void SetStyle(const std::string& id, const std::string& style);
    // Changes an attribute the element already has.
    void SetAttributeValue(const std::string& id, const std::string& name, const std::string& value);
    void SetSrcById(const std::string& id, const std::string& value);

    // --- Element events: which elements report mouse events (counted per id).
    // Off drops every registration; on lets AdviseElement register again.
    void SetEventSink(bool on);
    bool AdviseElement(const std::string& id);
    bool UnadviseElement(const std::string& id);
    // The ids registered now, one entry per registration.
    const std::vector<std::string>& AdvisedElements() const { return m_eventConnections; }
    // The page has dropped every registration itself (with the items it clears).
    void ForgetAdvisedElements() { m_eventConnections.clear(); }

    // --- Reads: answered later, never for a page left meanwhile.
    void GetConfigText(TextCallback callback);
    void GetInnerHtmlText(const std::string& id, TextCallback callback);
    void GetAttributeValue(const std::string& id, const std::string& name, TextCallback callback);
    void GetSrcById(const std::string& id, TextCallback callback);
    void GetElementRect(const std::string& id, RectCallback callback);
    // The page's selected text; false when nothing is selected.
    bool GetSelectedText(std::string& text) const;
    // The tag name of the page's focused element, as the page last reported it.
    bool GetActiveTagName(std::string& tagName) const;
    void SetActiveTagName(std::string tagName) { m_activeTagName = std::move(tagName); }

    // Runs a script in the page at once (the bridge's batches); nothing while
    // IsBridgePageLoaded() is false.
    void RunJavaScriptNow(const std::string& script);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    // A write or read of the program's own: routed like ExecScript, gated only
    // by IsBridgePageLoaded() (or a running request of this page's shim).
    // `asCode` for a script the program formed as valid JavaScript (a host call
    // with quoted arguments): it then travels in a batch as code.
    bool RunPageScript(const std::string& script, bool asCode = false);
    // `__qzhost.<function>(key, <arguments>)`.
    std::string HostCall(const std::string& function, const std::string& jsonArguments) const;
    // Runs a script after what is queued for the page and gives its value; the
    // callback never runs for a page left meanwhile or one the program may not reach.
    void Read(const std::string& call, std::function<void(const QVariant&)> done);
    // A load of a new page starts (the page being left is forgotten), and ends;
    // never for a navigation the view refused.
    virtual void OnPageLoadStarted() {}
    virtual void OnPageLoadFinished(bool /*ok*/) {}

private:
    void OnEngineLoadStarted();
    void OnEngineLoadFinished(bool ok);
    void OnLoadStarted();
    void OnLoadFinished(bool ok);
    // Puts the shim with the current key in the page's scripts, in place of the last.
    void InstallShim();

    // Callbacks of the engine may outlive the view: they hold this only weakly.
    std::shared_ptr<int> m_lifetime = std::make_shared<int>(0);
    std::string m_bridgeHost;
    CBridgeSchemeHandler& m_bridge;
    CHtmlExternalFunc m_external;
    std::vector<std::string> m_roots;
    std::string m_key;
    unsigned m_generation = 0;
    bool m_loaded = false;
    QUrl m_loadedUrl;   // the skin page whose load finished, without its fragment
    bool m_refusalWarned = false;
    bool m_refusedNavigation = false;
    bool m_sinkOn = false;
    std::vector<std::string> m_eventConnections;
    std::string m_activeTagName;
};
