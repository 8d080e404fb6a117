/*
 * Keeps one extension page in step with the program. OnInitialUpdate picks the page and loads it;
 * once it has loaded, OnDocumentComplete asks for its configuration and StartPage decides from the
 * answer whether m_bScriptEnabled goes on. Events for the page pass through ExecScript, which
 * drops them while that flag is off. In the other direction, OnScriptCommand picks out three
 * commands for handling of their own and hands the rest to the main view. Results and notices from
 * elsewhere arrive as posted messages in event().
 */
#include "skinhost/panes/SubView.h"

#include "library/document/PagePaths.h"
#include "library/document/QuazelApp.h"
#include "library/document/QuazelDoc.h"
#include "library/jobs/ThumbJob.h"
#include "library/search/FileUrl.h"
#include "platform/Messages.h"
#include "platform/PostMessage.h"
#include "platform/PostedMessage.h"
#include "platform/PromptService.h"
#include "shared/StreamOut.h"
#include "shared/TextConvert.h"
#include "skinhost/bridge/JsonText.h"
#include "skinhost/bridge/ScriptCommandTable.h"
#include "skinhost/bridge/SharedProfileMark.h"
#include "skinhost/html/SkinConfig.h"
#include "skinhost/mainview/MainView.h"

#include <QTimer>

#include <filesystem>
#include <system_error>

namespace {

constexpr int kUpdateDelayMs = 250;
constexpr int kHintLeavePage = 10;
constexpr const char* kDefaultExtension = "DefaultDetail";

bool PageExists(const std::string& page)
{
    // With an error code the check does not throw on a path it cannot examine; such a path counts
    // as missing.
    std::error_code ec;
    return !page.empty() && std::filesystem::is_regular_file(page, ec);
}

}  // namespace

CSubView::CSubView(CQuazelDoc& doc, CMainView* mainView, QWidget* parent)
    : CHtmlCmdView("pane", parent), m_doc(doc), m_pMainView(mainView), m_pUpdateTimer(new QTimer(this))
{
    m_pUpdateTimer->setSingleShot(true);
    m_pUpdateTimer->setInterval(kUpdateDelayMs);
    connect(m_pUpdateTimer, &QTimer::timeout, this, [this] { OnTimer(); });
    m_doc.AddView(this);
}

CSubView::~CSubView()
{
    m_pUpdateTimer->stop();
    m_doc.RemoveView(this);
}

void CSubView::OnInitialUpdate()
{
    const std::string name = theApp().GetProfileString("System", "ExtensionName", kDefaultExtension);
    // The default name is passed on without a check, which is why OnExtensionReload tests the
    // document's page path again before it navigates.
    m_doc.ChangeExtension(PageExists(MakeExtensionPagePath(name)) ? name : std::string(kDefaultExtension));
    OnExtensionReload();
}

void CSubView::OnExtensionReload()
{
    if (!PageExists(m_doc.m_strExtensionPage)) {
        g_streamOut.Warning("エクステンションのページがありません。%s", m_doc.m_strExtensionPage.c_str());
        // Blanks the view, so the previous extension does not stay on show under a page path that
        // no longer exists.
        setHtml(QString());
        return;
    }
    Navigate(m_doc.m_strExtensionPage);
}

void CSubView::OnUpdate(int hint, const HintObject& object)
{
    if (hint == kHintLeavePage && std::holds_alternative<std::monostate>(object))
        ExecScript(CMainView::EventSkinLeave());
}

bool CSubView::ExecScript(const std::string& script)
{
    if (!m_bScriptEnabled)
        return true;
    return CHtmlCmdView::ExecScript(script);
}

void CSubView::OnPageLoadStarted()
{
    // The notice of the page being left goes with it; the next page's start
    // makes its own.
    m_bScriptEnabled = false;
    m_pUpdateTimer->stop();
}

void CSubView::OnDocumentComplete(const QUrl& url)
{
    // Only a local page under the skin folder starts; nothing is pushed into
    // any other page.
    if (url.isEmpty() || !IsBridgePageLoaded()) {
        m_bScriptEnabled = false;
        CHtmlCmdView::OnDocumentComplete(url);
        return;
    }
    // The configuration comes back through a callback, and another page may have loaded by then.
    // The number taken here lets a late answer for the old page be dropped.
    const unsigned generation = Generation();
    GetConfigText([this, generation](bool found, const std::string& text) {
        if (generation == Generation())
            StartPage(generation, found, text);
    });
}

void CSubView::StartPage(unsigned generation, bool hasConfig, const std::string& configText)
{
    const SkinConfig config = hasConfig ? ParseSkinConfig(configText) : SkinConfig{};
    // Each value keeps what the last page set when this one does not name it.
    m_thumbWidth = config.thumbWidth.value_or(m_thumbWidth);
    m_thumbHeight = config.thumbHeight.value_or(m_thumbHeight);
    m_thumbColumns = config.thumbColumns.value_or(m_thumbColumns);
    m_thumbRows = config.thumbRows.value_or(m_thumbRows);
    // A version of 1 or more turns scripting on and 0 leaves it off without a word. Another value
    // below 1 also leaves it off, but shows the message that the extension is too old.
    if (config.version >= 1) {
        m_bScriptEnabled = true;
        // The two elements are inserted before the styles are set, because hiding "taglet" needs
        // it to be in the page already.
        RunPageScript(HostCall("insertAdjacent", "\"body\",\"beforeend\"," + JsonQuote("<div id=\"exchange\"></div>")) +
                      HostCall("insertAdjacent", "\"body\",\"beforeend\"," + JsonQuote("<div id=\"taglet\"></div>")) +
                      HostCall("setStyle", "\"config\",[[\"display\",\"none\"]]") +
                      HostCall("setStyle", "\"taglet\",[[\"display\",\"none\"]]") +
                      HostCall("setStyle", "\"body\",[[\"height\",\"100%\"]]"));
    } else {
        m_bScriptEnabled = false;
        if (config.version != 0)
            ShowErrorMessage("%s", "エクステンションのバージョンが古いです。\n最新バージョンのエクステンションを入手してください。");
    }
    // Tested again after the message, so that a page which changed in the meantime does not get
    // the enter event from this older start.
    if (generation != Generation())
        return;
    CHtmlCmdView::OnDocumentComplete(url());
    // The order matters: the enter event goes out before the first update notice is posted. For a
    // page without scripting, ExecScript drops both this event and the later update.
    ExecScript(CMainView::EventSkinEnter());
    PostMessage(this, WM_QZ_EXTENSION_NOTIFY, 0, 0);
}

bool CSubView::OnScriptError(int line, int column, int code, const std::string& message, const std::string& url)
{
    g_streamOut.Warning("エクステンションのスクリプトエラー: %s (%s %d:%d, %d)", message.c_str(), url.c_str(), line,
                        column, code);
    return true;
}

void CSubView::OnScriptCommand(const std::string& name, const CmdParams& params, ScriptReply& reply)
{
    // The three names are compared in lower case, so a page may write them in any case.
    const std::string command = AsciiLower(name);
    const ScriptCommandRow* row = FindScriptCommand(name);
    if (command == "thumsetting" || command == "makethum" || command == "gettimecode") {
        ScriptArgs args;
        // An unknown command or arguments that do not fit its row end here, with the reply left as
        // it was.
        if (row == nullptr || !args.Read(*row, params))
            return;
        if (command == "thumsetting") {
            // Only the geometry the pane hands to its later requests.
            m_thumbWidth = args.Int("w");
            m_thumbHeight = args.Int("h");
            m_thumbColumns = args.Int("c");
            m_thumbRows = args.Int("r");
        } else if (m_pMainView == nullptr) {
            // Only "thumsetting" works without a main view; the other two need it for the sheet or
            // the focused movie.
            return;
        } else if (command == "makethum") {
            // The finished sheet comes back to this pane.
            m_pMainView->MakeThum(*this, args.Text("elem"), args.Int("mv"), args.Int("w"), args.Int("h"),
                                  args.Int("c"), args.Int("r"), args.Flag("random"), args.Flag("exist"), reply);
        } else {
            const std::string& img = args.Text("img");
            // Without an image name the focused movie's element is used: a focus id of 42 gives
            // "img42".
            CMainView::GetTimecode(img.empty() ? "img" + std::to_string(m_pMainView->m_focusId) : img, args.Int("x"),
                                   args.Int("y"), reply);
        }
        return;
    }
    if (m_pMainView == nullptr)
        return;
    // The mark is a local object, so it lasts until this function returns and covers the command's
    // whole run.
    const SharedProfileMark mark(m_doc.m_bSharedProfile, true);
    m_pMainView->RunScriptCommand(name, params, reply, m_thumbWidth, m_thumbHeight, m_thumbColumns, m_thumbRows);
}

void CSubView::OnExtensionNotify(std::uintptr_t wParam)
{
    // A notice for a pane nobody sees is dropped; the pane catches up when shown.
    if (wParam == 0 && !isVisible())
        return;
    // Starting a running timer begins its wait anew, so a burst gives one event: notices at 0, 100
    // and 200 ms raise it once, at about 450 ms.
    m_pUpdateTimer->start();
}

void CSubView::OnTimer()
{
    ExecScript("qz.onExtensionUpdated()");
}

bool CSubView::IsUpdatePending() const
{
    return m_pUpdateTimer->isActive();
}

void CSubView::FireUpdateTimer()
{
    if (!m_pUpdateTimer->isActive())
        return;
    // Stopped before the call, so the same notice does not raise the event again when the wait
    // would have ended.
    m_pUpdateTimer->stop();
    OnTimer();
}

void CSubView::OnRunScript(const std::string& script)
{
    ExecScript(script);
}

// The job belongs to this method and is freed on return, whether or not its sheet was used.
void CSubView::OnThumbDone(std::unique_ptr<ThumbJob> job)
{
    // Only for the library and skin still open, and not while minimised.
    if (!job || job->m_strPageKey != m_doc.GetTitle() + m_doc.m_strSkin || window()->isMinimized())
        return;
    // A job that names no element goes to the movie's own image: movie 7 updates "img7".
    const std::string elementId = job->m_strElementId.empty() ? "img" + std::to_string(job->m_movieId)
                                                                : job->m_strElementId;
    ExecScript(CMainView::EventUpdateThum(elementId, PathToFileUrl(job->m_strResultPath)));
}

bool CSubView::event(QEvent* event)
{
    if (event->type() == PostedMessage::Type()) {
        auto* posted = static_cast<PostedMessage*>(event);
        switch (posted->Message()) {
        case WM_QZ_THUMB_DONE:
            // A missing payload arrives as null, which OnThumbDone checks for.
            OnThumbDone(posted->TakePayload<ThumbJob>());
            return true;
        case WM_QZ_EXTENSION_NOTIFY:
            OnExtensionNotify(posted->WParam());
            return true;
        case WM_QZ_EXTENSION_RELOAD:
            OnExtensionReload();
            return true;
        case WM_QZ_EXTENSION_SCRIPT:
            if (std::unique_ptr<std::string> script = posted->TakePayload<std::string>())
                OnRunScript(*script);
            return true;
        // Other posted messages leave the switch and go on to the base class.
        default:
            break;
        }
    }
    return CHtmlCmdView::event(event);
}
