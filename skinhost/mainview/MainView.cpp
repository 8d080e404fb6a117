/*
 * Connects the skin page with the frame and the document: keys, menu commands, alerts, script
 * errors, printing, find history and play requests pass through here. Calls into the page are
 * gated by m_bScriptAccess of the document, which a starting or failed page load and a refused
 * script error switch off. Keys arrive through an event filter on the engine's render widget and
 * end in OnKeyDown; menu commands end in OnCommand. A play request goes to the page first and
 * reaches the document's players only after the page has answered with the integer 0.
 */
#include "skinhost/mainview/MainView.h"

#include "library/db/CppSQLite3Exception.h"
#include "library/document/QuazelApp.h"
#include "library/document/QuazelDoc.h"
#include "platform/CommandIds.h"
#include "platform/DatabaseLock.h"
#include "platform/FileChooser.h"
#include "platform/PromptService.h"
#include "platform/VirtualKeys.h"
#include "shared/TextConvert.h"
#include "skinhost/bridge/BridgeSchemeHandler.h"
#include "skinhost/mainview/IViewFrame.h"

#include <QKeyEvent>
#include <QPrintDialog>
#include <QPrinter>

#include <cstdio>
#include <vector>

namespace {

// The flags lie above the 16 bits of a virtual-key code, so code and modifiers combine into one
// value without overlapping.
constexpr std::uint32_t KEY_SHIFT = 0x10000;
constexpr std::uint32_t KEY_CTRL = 0x20000;
constexpr std::uint32_t KEY_ALT = 0x40000;

// Only the integer 0 lets the program play: "0", 0.5, false and null do not.
bool IsIntegerZero(const ScriptCallResult& result)
{
    if (!result.Succeeded())
        return false;
    const QVariant& v = result.value;
    // The type is checked before the value because toLongLong would also turn false, "0" and an
    // invalid variant into 0.
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return v.toLongLong() == 0;
    default:
        return false;
    }
}

}  // namespace

CMainView::CMainView(CQuazelDoc& doc, QWidget* parent) : CHtmlCmdView("main", parent), m_doc(doc)
{
    // Checked again after each load, since the widget that takes the keys exists only once a page
    // is shown and may be another one later.
    connect(page(), &QWebEnginePage::loadFinished, this, &CMainView::WatchKeys);
    m_timer.setInterval(kTickIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { OnTimer(IDT_VIEW_TICK); });
    m_leaveTimer.setSingleShot(true);
    connect(&m_leaveTimer, &QTimer::timeout, this, &CMainView::FinishLeave);
    connect(this, &QWebEngineView::printFinished, this, [this](bool printed) {
        // Dropping the printer is also what lets OnFilePrint accept the next print.
        m_printer.reset();
        if (!printed)
            ShowErrorMessage("%s", "印刷できませんでした。");
    });
    m_doc.m_pSelection = this;
}

CMainView::~CMainView()
{
    // The stop flag must be set before the join, or closing the view would wait for the whole
    // transfer. The join cannot be left out: destroying a std::thread that is still joinable ends
    // the program.
    m_packageStop->store(true);
    if (m_packageThread.joinable())
        m_packageThread.join();
    // Engine callbacks hold this pointer weakly, so from here on they find it expired and can
    // leave the view alone.
    m_alive.reset();
    // Another view may have registered itself with the document since; its entry must stay.
    if (m_doc.m_pSelection == this)
        m_doc.m_pSelection = nullptr;
}

void CMainView::WatchKeys()
{
    // The engine makes the widget that takes the keys once a page is shown.
    QObject* target = focusProxy();
    // Installing the filter once per widget is enough; m_keyTarget remembers which one has it.
    if (target == nullptr || target == m_keyTarget)
        return;
    target->installEventFilter(this);
    m_keyTarget = target;
}

bool CMainView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_keyTarget && OnRenderMouseEvent(event))
        return true;
    if (watched == m_keyTarget && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers mods = key->modifiers();
        const std::uint16_t code = VirtualKeyFromQtKey(key->key(), mods.testFlag(Qt::KeypadModifier));
        // A code of 0 means the Qt key has no virtual-key counterpart. Returning true keeps the
        // key from the page; anything else goes on to the base class.
        if (code != 0 && OnKeyDown(code, mods.testFlag(Qt::ShiftModifier), mods.testFlag(Qt::ControlModifier),
                                   mods.testFlag(Qt::AltModifier)))
            return true;
    }
    return CHtmlCmdView::eventFilter(watched, event);
}

void CMainView::OnPageLoadStarted()
{
    // A new page: loads handed to the old one never finish, and script access
    // stays off until the skin start of the new page turns it on.
    ++m_pageSerial;
    ++m_loadSerial;
    // The new page holds no rows yet: the label keeps the old count until the
    // page's own first rows are there.
    ++m_resultSerial;
    // The old page can no longer report its loads or its move as finished, so what waits for such
    // reports is reset here.
    m_clearingLoad = 0;
    m_loadsRunning = 0;
    m_bRebuilding = false;
    m_pendingMove.reset();
    m_doc.m_bScriptAccess = false;
}

void CMainView::OnPageLoadFinished(bool ok)
{
    if (!ok)
        m_doc.m_bScriptAccess = false;
}

bool CMainView::ExecScript(const std::string& script)
{
    if (!m_doc.m_bScriptAccess)
        return true;
    return CHtmlCmdView::ExecScript(script);
}

bool CMainView::ExecProgramScript(const std::string& script)
{
    if (!m_doc.m_bScriptAccess)
        return true;
    return CHtmlCmdView::ExecProgramScript(script);
}

void CMainView::CallScriptFunction(const std::string& name, const std::vector<QVariant>& args,
                                   ScriptCallback callback)
{
    if (!m_doc.m_bScriptAccess) {
        // The callback is still run, with a default result, so that a caller waiting for an answer
        // gets one.
        if (callback)
            callback(ScriptCallResult{});
        return;
    }
    CHtmlCmdView::CallScriptFunction(name, args, std::move(callback));
}

bool CMainView::OnScriptMessage(const std::string& text)
{
    PromptService::Current().Ask(text, "Quazel", PromptIcon::None, PromptButtons::Ok);
    return true;
}

bool CMainView::OnScriptError(int line, int column, int code, const std::string& message, const std::string& url)
{
    // Errors that arrive after the user has stopped the scripts raise no further box.
    if (!m_doc.m_bScriptAccess)
        return true;
    // The first call only measures the text and the second writes it, with one byte more for the
    // terminator. Both must keep the same format and arguments, or the length no longer fits.
    const int length = std::snprintf(nullptr, 0,
        "スクリプトエラーが発生しました。\n\n\nコード：%d\n\n%s\n\n%s(%d, %d)\n\n\nこのスクリプトを実行し続けますか？",
        code, message.c_str(), url.c_str(), line, column);
    std::vector<char> text(static_cast<std::size_t>(length) + 1);
    std::snprintf(text.data(), text.size(),
        "スクリプトエラーが発生しました。\n\n\nコード：%d\n\n%s\n\n%s(%d, %d)\n\n\nこのスクリプトを実行し続けますか？",
        code, message.c_str(), url.c_str(), line, column);
    if (PromptService::Current().Ask(text.data(), "スクリプトエラー", PromptIcon::Warning, PromptButtons::YesNo)
        == IDYES)
        return true;
    // Answering no stops all gated calls into this page, not just the failing script; access
    // returns with the next skin start.
    m_doc.m_bScriptAccess = false;
    return false;
}

// The order decides who gets a key: a text field of the page, then the document's three navigation
// keys, then the key map, and last the list of blocked browser keys. A key none of them takes
// returns false.
bool CMainView::OnKeyDown(std::uint16_t virtualKey, bool shift, bool ctrl, bool alt)
{
    std::string tag;
    if (GetActiveTagName(tag)) {
        tag = AsciiLower(tag);
        if (tag == "input" || tag == "textarea")
            return false;   // the page edits text: the key is its own
    }
    if (m_pFrame != nullptr) {
        // These three compare the bare code, so they also act with modifiers held; Shift or Ctrl
        // with the next-item key still moves the focus.
        if (virtualKey == m_doc.m_keyNextItem) {
            m_pFrame->SendCommand(ID_NEXT_ITEM);
            return true;
        }
        if (virtualKey == m_doc.m_keyPrevItem) {
            m_pFrame->SendCommand(ID_PREV_ITEM);
            return true;
        }
        if (virtualKey == m_doc.m_keyInvertSelection) {
            m_pFrame->SendCommand(ID_INVERT_SELECTION);
            return true;
        }
    }
    // Ctrl+Shift+A, for example, gives 0x41 + 0x10000 + 0x20000 = 0x30041.
    const std::uint32_t key = virtualKey | (shift ? KEY_SHIFT : 0) | (ctrl ? KEY_CTRL : 0) | (alt ? KEY_ALT : 0);
    std::string script;
    unsigned command = 0;
    // A bound key counts as used even when there is no frame to send its command to or its script
    // is empty.
    if (m_keyLookup && m_keyLookup(key, script, command)) {
        if (command != 0) {
            if (m_pFrame != nullptr)
                m_pFrame->SendCommand(command);
        } else if (!script.empty()) {
            ExecSideScript(script);
        }
        return true;
    }
    // The browser's own refresh, history, open, print, new-window and find keys never act.
    if (virtualKey == VK_F5 || virtualKey == VK_BACK || virtualKey == VK_ESCAPE)
        return true;
    if (ctrl && (virtualKey == 'O' || virtualKey == 'P' || virtualKey == 'N' || virtualKey == 'F'))
        return true;
    if (alt && (virtualKey == VK_LEFT || virtualKey == VK_RIGHT))
        return true;
    return false;
}

void CMainView::OnInitialUpdate()
{
    // Starts the least interval between two rebuilds from now.
    m_lastSearchTick = Now();
    NavigateAfterLeave(m_doc.m_strSkinPage);
    m_timer.start();
    if (m_pFrame != nullptr)
        m_pFrame->SetFindText("");
    m_preLoad = theApp().GetPositiveProfileInt("Option", "PreLoad", 1);
}

void CMainView::ShowNoLibrary()
{
    // The list state is emptied before the page goes, so no command can act on a movie of the
    // closed library in the meantime.
    m_bResearch = false;
    m_strUpdateParam.clear();
    m_focusId = 0;
    m_anchorId = 0;
    MoveWindow(0);
    m_selection.Reset(0);
    NavigateAfterLeave("about:blank");
    // The label is set now, whether the page goes now or after its leave event.
    m_shownResult = m_resultSerial;
    // With the two serials equal, ShowResultCount no longer takes the result for one whose rows
    // are still on their way, which would leave the old label standing.
    ShowResultCount();
}

bool CMainView::OnCommand(unsigned commandId)
{
    switch (commandId) {
    case ID_HISTORY_BACK: OnHistoryBack(); return true;
    case ID_HISTORY_FORWARD: OnHistoryForward(); return true;
    case ID_PLAY_WITH_CHOSEN_PROGRAM: OnPlayWithChosenProgram(); return true;
    case ID_FILE_PRINT: OnFilePrint(); return true;
    case ID_SEARCH: OnResearch(); return true;
    case ID_SELECT_ALL: OnSelectAll(); return true;
    case ID_NEXT_ITEM: OnNextItem(); return true;
    case ID_PREV_ITEM: OnPrevItem(); return true;
    case ID_INVERT_SELECTION: OnInvertSelection(); return true;
    case ID_PLAY: OnPlay(); return true;
    case ID_PLAY_FROM_THUMBNAIL: OnPlayFromThumbnail(); return true;
    case ID_OPEN_FOLDER: OnOpenFolder(); return true;
    case ID_REMOVE_FROM_LIBRARY: OnRemoveFromLibrary(); return true;
    case ID_COPY_FILES: OnCopyOrMoveFiles(false); return true;
    case ID_MOVE_FILES: OnCopyOrMoveFiles(true); return true;
    case ID_DELETE_FILES: OnDeleteFiles(); return true;
    case ID_RANDOM_THUMBNAILS: RemakeThumbnails(true); return true;
    case ID_EVEN_THUMBNAILS: RemakeThumbnails(false); return true;
    case ID_MANUAL_THUMBNAIL: OnManualThumbnail(); return true;
    case ID_THUMBNAIL_FROM_IMAGE: OnThumbnailFromImage(); return true;
    case ID_PROPERTIES: OnProperties(); return true;
    case ID_EDIT_TAGS: OnEditTags(); return true;
    case ID_ADD_TAGS: OnAddTags(); return true;
    case ID_REMOVE_TAGS: OnRemoveTags(); return true;
    case ID_COPY_TAGS: OnCopyTags(); return true;
    case ID_PASTE_TAGS: OnPasteTags(); return true;
    case ID_RENAME: OnRename(); return true;
    case ID_SCORE_UP: OnScoreUp(); return true;
    case ID_SCORE_DOWN: OnScoreDown(); return true;
    case ID_FIND_SKINS: OnFindSkins(); return true;
    case ID_FIND_EXTENSIONS: OnFindExtensions(); return true;
    case ID_FIND_TAGLETS: OnFindTaglets(); return true;
    default:
        // The position commands form one block of ids; OnPositionCommand works out the share of
        // the hits from the id itself.
        if (commandId >= ID_POSITION_FIRST && commandId <= ID_POSITION_LAST) {
            OnPositionCommand(commandId);
            return true;
        }
        return false;
    }
}

void CMainView::OnFilePrint()
{
    // The engine prints after this returns, into the printer it was given: one
    // print at a time, and the printer kept until it has finished.
    if (m_printer)
        return;
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    QPrintDialog dialog(printer.get(), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Handed over only after the dialog was accepted: a cancelled dialog leaves m_printer empty,
    // and the next print is not turned away.
    m_printer = std::move(printer);
    print(m_printer.get());
}

void CMainView::OnHistoryBack()
{
    HistoryStep(true);
}

void CMainView::OnHistoryForward()
{
    HistoryStep(false);
}

void CMainView::HistoryStep(bool back)
{
    if (!m_doc.m_bScriptAccess)
        return;
    // The session time marks the current place in the history. With entries at times 1, 2 and 3
    // and the mark at 2, back takes the latest earlier one (1) and forward the earliest later one
    // (3).
    const std::string when = EscapeSqlQuotes(m_doc.m_strSessionTime);
    const std::string sql = back ? "SELECT find_text, find_date FROM history WHERE find_date < '" + when
                                       + "' ORDER BY find_date DESC LIMIT 1"
                                 : "SELECT find_text, find_date FROM history WHERE find_date > '" + when
                                       + "' ORDER BY find_date LIMIT 1";
    std::string text, date;
    {
        CQuazelApp& app = theApp();
        // The lock lives only in this inner block, so it is released before the frame is called
        // below.
        DatabaseLockGuard lock(app.m_dbLock);
        try {
            CppSQLite3Query q = app.m_db.ExecQuery(sql);
            if (!q.Eof()) {
                text = q.GetStringField("find_text");
                date = q.GetStringField("find_date");
            }
        } catch (const CppSQLite3Exception& e) {
            std::printf("%s\n", e.ErrorMessage().c_str());
        }
    }
    // Also the way out at either end of the history and after a failed statement; find box and
    // session time then stay as they were.
    if (text.empty())
        return;
    if (m_pFrame != nullptr) {
        m_pFrame->SetFindText(text);
        m_pFrame->PostCommand(32781);
    }
    // The posted search runs only after this function has returned, so the mark has already moved
    // by then.
    m_doc.m_strSessionTime = date;
}

void CMainView::AskPageToPlay(int movieId, int programIndex, int startSeconds, std::function<void()> play)
{
    // The lambda owns copies of its values and of `play`, because it may run after this function
    // has returned, and the page's answer comes later still.
    auto ask = [this, movieId, programIndex, startSeconds, play = std::move(play)] {
        CallScriptFunction("__qzexec", {movieId, programIndex, startSeconds}, [play](const ScriptCallResult& r) {
            if (IsIntegerZero(r))
                play();
        });
    };
    // Inside a request the page waits for its reply: the call goes after it.
    if (!Bridge().DeferIfRunning(ask))
        ask();
}

void CMainView::ExecMovie(int movieId, int programIndex, int startSeconds)
{
    AskPageToPlay(movieId, programIndex, startSeconds, [this, movieId, programIndex, startSeconds] {
        PlayWithProgram(programIndex, movieId, startSeconds);
    });
}

void CMainView::OnPlayWithChosenProgram()
{
    // Programs here have no extension: both entries take every file.
    std::string program;
    if (!FileChooser::Current().ChooseOpenFile({{"実行ファイル", "*"}, {"すべてのファイル", "*"}}, program))
        return;
    // The id is read once the chooser has closed and then kept, so a focus change while the page
    // is being asked does not switch the movie.
    const int movieId = m_focusId;
    // The program is given by path here, so the page is told -1 in place of a program index.
    AskPageToPlay(movieId, -1, 0, [this, movieId, program] { PlayMovie(movieId, program); });
}

// ExecMovie comes here only after the page has let the play through; a direct call skips that
// question.
void CMainView::PlayWithProgram(int programIndex, int movieId, int startSeconds)
{
    m_doc.PlayWithProgram(programIndex, movieId, startSeconds);
}

void CMainView::PlayMovie(int movieId, const std::string& program)
{
    m_doc.PlayMovie(movieId, program, "", 0);
}
