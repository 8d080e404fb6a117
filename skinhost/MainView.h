// The view of the main window: it shows the page of the current skin and is the
// host side of the skin page contract. Every call into the page is gated by the
// document's script access; alerts and script errors become the program's boxes;
// keys reach the page only where it edits text; a play request first asks the
// page's __qzexec. The frame routes its commands here (OnCommand).
#pragma once

#include "library/DocumentView.h"
#include "skinhost/HtmlCmdView.h"

#include <cstdint>
#include <functional>
#include <string>

class CQuazelDoc;
class IViewFrame;

class CMainView : public CHtmlCmdView, public IDocumentView {
    Q_OBJECT
public:
    // Looks a key value (virtual-key code, 0x10000 Shift, 0x20000 Ctrl, 0x40000
    // Alt) up in the key map: false when unbound, else the bound command id (not
    // 0) or the bound script.
    using KeyLookup = std::function<bool(std::uint32_t key, std::string& script, unsigned& commandId)>;

    explicit CMainView(CQuazelDoc& doc, QWidget* parent = nullptr);

    void SetFrame(IViewFrame* frame) { m_pFrame = frame; }
    void SetKeyLookup(KeyLookup lookup) { m_keyLookup = std::move(lookup); }
    CQuazelDoc& GetDocument() const { return m_doc; }

    bool IsScriptErrorHandled() const override { return true; }
    bool OnScriptMessage(const std::string& text) override;
    bool OnScriptError(int line, int column, int code, const std::string& message, const std::string& url) override;
    // With script access off nothing is called and the callback hears so.
    void CallScriptFunction(const std::string& name, const std::vector<QVariant>& args,
                            ScriptCallback callback) override;
    // With script access off nothing runs and the answer is true.
    bool ExecScript(const std::string& script) override;
    void OnScriptCommand(const std::string& name, const CmdParams& params, ScriptReply& reply) override;
    // The command interpreter: it answers the empty text to every name for now.
    void RunScriptCommand(const std::string& name, const CmdParams& params, ScriptReply& reply, int thumbWidth,
                          int thumbHeight, int thumbColumns, int thumbRows);

    // One key going down, with the modifiers held; true when the view used it.
    // The key filter and the find box both call it.
    bool OnKeyDown(std::uint16_t virtualKey, bool shift, bool ctrl, bool alt);
    // A menu command routed from the frame; false when the view has no handler.
    bool OnCommand(unsigned commandId);
    // The enabled state of a command the view handles; false when it has none.
    bool OnUpdateCommand(unsigned commandId, bool& enabled);
    // Called once by the frame after it has made the view: loads the skin page.
    void OnInitialUpdate();
    // A document hint, delivered synchronously.
    void OnUpdate(int hint, const HintObject& object) override;

    // Commands 409 and 410: one step through the find history.
    void OnHistoryBack();
    void OnHistoryForward();
    // Plays the movie unless the page's __qzexec takes the request over.
    void ExecMovie(int movieId, int programIndex, int startSeconds);
    // Command 104: plays the focused movie with a program the user picks.
    void OnPlayWithChosenProgram();

    int m_focusId = 0;   // the focused movie, 0 for none

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Where a play the page let through goes: the document's players.
    virtual void PlayWithProgram(int programIndex, int movieId, int startSeconds);
    virtual void PlayMovie(int movieId, const std::string& program);

private:
    void HistoryStep(bool back);
    // Calls __qzexec and runs `play` when it answers the integer 0; inside a
    // request the call waits until the reply has been sent.
    void AskPageToPlay(int movieId, int programIndex, int startSeconds, std::function<void()> play);
    void WatchKeys();

    CQuazelDoc& m_doc;
    IViewFrame* m_pFrame = nullptr;
    KeyLookup m_keyLookup;
    QObject* m_keyTarget = nullptr;
};
