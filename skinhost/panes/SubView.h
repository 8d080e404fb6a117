// The view of the extension pane (115): it shows the current extension's page
// (skin/#<name>/<name>.htm), lets the page drive the program like a skin with
// execCmd (its requests are side requests), and pushes a few events into it:
// its start and end, a debounced notice that the main view's focus or
// selection changed, copies of the main view's change events and the sheets
// it asked for. Pages whose configuration gives no skin version of 1 or more
// get no events.
#pragma once

#include "library/document/DocumentView.h"
#include "skinhost/html/HtmlCmdView.h"

#include <memory>
#include <string>

class CMainView;
class CQuazelDoc;
class QTimer;
struct ThumbJob;

class CSubView : public CHtmlCmdView, public IDocumentView {
    Q_OBJECT
public:
    // `mainView` runs the commands the pane does not answer itself; it may be null.
    CSubView(CQuazelDoc& doc, CMainView* mainView, QWidget* parent = nullptr);
    ~CSubView() override;

    // Chooses the extension ([System] ExtensionName, else "DefaultDetail") and
    // loads its page.
    void OnInitialUpdate();
    // Hint 10 without an object (the page is left) raises qz.onSkinLeave().
    void OnUpdate(int hint, const HintObject& object) override;
    // Nothing runs while the page may not be scripted; the answer is then true.
    bool ExecScript(const std::string& script) override;
    void OnDocumentComplete(const QUrl& url) override;
    void OnScriptCommand(const std::string& name, const CmdParams& params, ScriptReply& reply) override;
    // Script errors of extension pages go to the run log.
    bool IsScriptErrorHandled() const override { return true; }
    bool OnScriptError(int line, int column, int code, const std::string& message, const std::string& url) override;

    // WM_QZ_EXTENSION_NOTIFY: (re)starts the 250 ms wait for qz.onExtensionUpdated();
    // with wParam 0 nothing while the pane is not shown.
    void OnExtensionNotify(std::uintptr_t wParam);
    // WM_QZ_EXTENSION_RELOAD: shows the document's extension page again.
    void OnExtensionReload();
    // WM_QZ_EXTENSION_SCRIPT: a copy of a main-view event.
    void OnRunScript(const std::string& script);
    // WM_QZ_THUMB_DONE: a sheet the page asked for.
    void OnThumbDone(std::unique_ptr<ThumbJob> job);

    // The wait for the update event; tests end it at once.
    bool IsUpdatePending() const;
    void FireUpdateTimer();

    bool IsScriptEnabled() const { return m_bScriptEnabled; }
    int m_thumbWidth = 0;
    int m_thumbHeight = 0;
    int m_thumbColumns = 0;
    int m_thumbRows = 0;

protected:
    bool event(QEvent* event) override;
    // A new page is unscripted until its start says otherwise.
    void OnPageLoadStarted() override;

private:
    void OnTimer();
    void StartPage(unsigned generation, bool hasConfig, const std::string& configText);

    CQuazelDoc& m_doc;
    CMainView* m_pMainView;
    QTimer* m_pUpdateTimer;
    bool m_bScriptEnabled = false;
};
