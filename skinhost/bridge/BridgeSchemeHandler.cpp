/*
 * Takes the requests that page scripts make over a custom URL scheme and runs them one at a time.
 * requestStarted checks a request and puts it in m_queue without running it; RunNext takes one job
 * per turn of the event loop, RunJob lets Dispatch fill a ScriptReply, and Answer sends that as
 * JSON. While a request is dispatched, m_reply and m_requester point at its reply and view, which
 * is how RunScript, FlushScripts and DeferIfRunning know to hand work to the reply. A view's load
 * generation ties a job to the page that made it, so a reload makes waiting requests stale.
 */
#include "skinhost/bridge/BridgeSchemeHandler.h"

#include "platform/FreedMemory.h"

#include "shared/StreamOut.h"
#include "shared/TextConvert.h"
#include "skinhost/bridge/BridgeAccess.h"
#include "skinhost/bridge/HtmlExternalFunc.h"
#include "skinhost/bridge/JsonText.h"
#include "skinhost/html/HtmlViewEx.h"
#include "skinhost/mainview/MainView.h"

#include <QBuffer>
#include <QMetaObject>
#include <QTimer>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

#include <cstdint>
#include <exception>
#include <utility>

namespace {

// A batch of this many bytes or more gives its memory back once it is sent.
constexpr std::size_t kLargeBatch = 1024 * 1024;

// The query of a request URL as name -> value, values left encoded.
std::map<std::string, std::string> SplitQuery(const QUrl& url)
{
    // Splitting comes before decoding, so a "%26" or "%3D" inside a value is not taken for a
    // separator. emplace keeps the first of two equal names: "r=1&r=2" gives r = "1".
    std::map<std::string, std::string> out;
    const std::string query = url.query(QUrl::FullyEncoded).toStdString();
    std::size_t pos = 0;
    // For "a=1&b" the pieces are "a=1" (pos 0) and "b" (pos 4); with no further '&', amp becomes
    // the size, 5, and pos 6 ends the loop. A name without '=' gets an empty value.
    while (pos <= query.size()) {
        std::size_t amp = query.find('&', pos);
        if (amp == std::string::npos)
            amp = query.size();
        const std::string piece = query.substr(pos, amp - pos);
        const std::size_t eq = piece.find('=');
        if (!piece.empty())
            out.emplace(piece.substr(0, eq), eq == std::string::npos ? std::string() : piece.substr(eq + 1));
        pos = amp + 1;
    }
    return out;
}

// Every "%XX" decoded into bytes; false when the bytes are not UTF-8.
bool DecodeValue(const std::string& raw, std::string& out)
{
    const QByteArray bytes = QByteArray::fromPercentEncoding(QByteArray::fromStdString(raw));
    // The length is passed along because "%00" decodes to a zero byte, which would otherwise cut
    // the text short.
    out.assign(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    return IsValidUtf8(out);
}

// Transfers are kept per view: two pages may number theirs alike.
std::string TransferKey(const CHtmlViewEx* view, const std::string& id)
{
    return std::to_string(reinterpret_cast<std::uintptr_t>(view)) + ":" + id;
}

std::string Value(const std::map<std::string, std::string>& raw, const std::string& key)
{
    // A missing name and an empty value look alike here; where the difference counts, as for "p"
    // in Dispatch, the map is asked directly.
    const auto it = raw.find(key);
    return it == raw.end() ? std::string() : it->second;
}

}  // namespace

void CBridgeSchemeHandler::RegisterScheme()
{
    QWebEngineUrlScheme scheme(kScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    // The only set that lets file: pages reach the scheme with a synchronous request.
    scheme.setFlags(QWebEngineUrlScheme::LocalScheme | QWebEngineUrlScheme::LocalAccessAllowed
                    | QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
}

CBridgeSchemeHandler& CBridgeSchemeHandler::ForProfile(QWebEngineProfile* profile)
{
    if (auto* installed = qobject_cast<CBridgeSchemeHandler*>(
            const_cast<QWebEngineUrlSchemeHandler*>(profile->urlSchemeHandler(kScheme))))
        return *installed;
    // The profile is the parent, so the handler is deleted with it.
    auto* handler = new CBridgeSchemeHandler(profile);
    profile->installUrlSchemeHandler(kScheme, handler);
    return *handler;
}

CBridgeSchemeHandler::CBridgeSchemeHandler(QObject* parent)
    : QWebEngineUrlSchemeHandler(parent)
{
}

void CBridgeSchemeHandler::AddView(const std::string& host, CHtmlViewEx* view)
{
    m_views[host] = view;
}

void CBridgeSchemeHandler::RemoveView(CHtmlViewEx* view)
{
    // Matched by view, not by host: if a later view has taken the host over, removing the earlier
    // one leaves the new entry in place.
    for (auto it = m_views.begin(); it != m_views.end();)
        it = it->second == view ? m_views.erase(it) : std::next(it);
    // m_queuedScripts is keyed by plain pointers that FlushAll calls through, so a view has to be
    // removed here before it is destroyed.
    ForgetPage(view);
}

void CBridgeSchemeHandler::Refuse(QWebEngineUrlRequestJob* job, CHtmlViewEx* view, const char* why,
                                  const QUrl& url)
{
    // One warning per load of the view asked: a page that keeps trying cannot
    // flood the run log. Requests that name no view count against every load.
    const bool warn = view != nullptr ? view->TakeRefusalWarning() : !std::exchange(m_unattributedWarned, true);
    // The query is cut from the logged URL: it carries the load's key and the text of the request.
    if (warn)
        g_streamOut.Warning("スクリプトからの要求を拒否しました（%s）: %s", why,
                            url.toString(QUrl::RemoveQuery).toStdString().c_str());
    job->fail(QWebEngineUrlRequestJob::RequestDenied);
}

void CBridgeSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job)
{
    const QUrl url = job->requestUrl();
    const auto view = m_views.find(url.host().toStdString());
    // A view destroyed without RemoveView leaves a cleared QPointer under its host, which counts
    // as no view.
    if (view == m_views.end() || !view->second)
        return Refuse(job, nullptr, "ビューがない", url);
    CHtmlViewEx* target = view->second;
    if (job->requestMethod() != "GET")
        return Refuse(job, target, "GET 以外", url);
    if (job->initiator().scheme() != "file")
        return Refuse(job, target, "ローカルのページ以外から", url);
    if (!IsBridgePageUrl(target->page()->url(), BridgeRoots()))
        return Refuse(job, target, "スキンの外のページから", url);
    Job queued;
    queued.raw = SplitQuery(url);
    // Only the shim of the view's top frame holds the key of the view's current
    // load: other frames, other views' pages and earlier pages do not.
    if (Value(queued.raw, "t") != target->BridgeKey())
        return Refuse(job, target, "鍵が違う", url);
    std::string name = url.path().toStdString();
    if (!name.empty() && name.front() == '/')
        name.erase(0, 1);
    // An unknown name that begins with "__" passes here and fails later in Dispatch, when its turn
    // comes.
    if (name != "exec" && name.compare(0, 2, "__") != 0)
        return Refuse(job, target, "不正な要求", url);
    queued.job = job;
    queued.view = view->second;
    // The generation is noted on arrival; RunJob compares it again when the job's turn comes,
    // since the view may have loaded another page by then.
    queued.generation = view->second->Generation();
    queued.name = std::move(name);
    queued.side = view->first == "pane" || Value(queued.raw, "s") == "1";
    m_queue.push_back(std::move(queued));
    Schedule();
}

void CBridgeSchemeHandler::Post(std::function<void()> action)
{
    // A job with an action has no request and no view; RunNext tells the two kinds apart by the
    // action alone.
    Job job;
    job.action = std::move(action);
    m_queue.push_back(std::move(job));
    Schedule();
}

void CBridgeSchemeHandler::Schedule()
{
    // At most one RunNext is on its way. Nothing is scheduled while a job runs, because RunNext
    // calls this again when it ends.
    if (m_scheduled || m_running || m_queue.empty())
        return;
    m_scheduled = true;
    QMetaObject::invokeMethod(this, &CBridgeSchemeHandler::RunNext, Qt::QueuedConnection);
}

void CBridgeSchemeHandler::RunNext()
{
    m_scheduled = false;
    // A command waiting on a question box runs a nested event loop: whatever
    // arrives meanwhile waits for it to end.
    if (m_running || m_queue.empty())
        return;
    // The job leaves the queue before it runs: new requests may be appended meanwhile, and RunJob
    // puts deferred actions at the front.
    Job job = std::move(m_queue.front());
    m_queue.pop_front();
    m_running = true;
    try {
        if (job.action)
            job.action();
        else
            RunJob(job);
    } catch (const std::exception& e) {
        g_streamOut.Error("スクリプトの要求を処理できませんでした: %s", e.what());
    }
    // RunJob resets these itself, but an exception skips that part, and m_reply would then point
    // at a ScriptReply that no longer exists.
    m_requester = nullptr;
    m_reply = nullptr;
    m_running = false;
    Schedule();
}

void CBridgeSchemeHandler::RunJob(Job& job)
{
    if (!job.job)
        return;   // the page went away while the request waited
    if (!job.view || job.view->Generation() != job.generation) {
        job.job->fail(QWebEngineUrlRequestJob::RequestAborted);
        return;
    }
    ScriptRequest request;
    request.view = job.view;
    request.name = job.name;
    request.side = job.side;
    ScriptReply reply(request);
    m_requester = job.view;
    m_reply = &reply;
    const bool ok = Dispatch(job, request, reply);
    m_reply = nullptr;
    m_requester = nullptr;
    // Dispatch gives false only on paths where no command handler has run, so there are no effects
    // or deferred actions to lose.
    if (!ok) {
        if (job.job)
            job.job->fail(QWebEngineUrlRequestJob::RequestFailed);
        return;
    }
    if (job.job && job.view && job.view->Generation() == job.generation)
        Answer(job.job, reply, job.view, job.generation);
    // Deferred actions run next, before what arrived while the command ran.
    std::vector<std::function<void()>> deferred = reply.TakeDeferred();
    // Walking backwards while pushing to the front keeps the order: with X waiting and A, B
    // deferred, the queue becomes B, X and then A, B, X. No Schedule is needed here, as RunNext
    // calls it after this returns.
    for (auto it = deferred.rbegin(); it != deferred.rend(); ++it) {
        Job action;
        action.action = std::move(*it);
        m_queue.push_front(std::move(action));
    }
}

bool CBridgeSchemeHandler::Dispatch(Job& job, ScriptRequest& request, ScriptReply& reply)
{
    CHtmlViewEx* view = job.view;
    const std::string& name = job.name;
    if (name == "exec") {
        std::string encoded = Value(job.raw, "r");
        if (job.raw.count("p") != 0) {
            const auto transfer = m_transfers.find(TransferKey(view, Value(job.raw, "p")));
            // The stored data never exceeds kMaxTransfer, since "__piece" checks each addition, so
            // the subtraction cannot wrap. The limit counts the encoded text: a character sent as
            // "%E3%81%82" uses nine bytes of it.
            if (transfer == m_transfers.end() || transfer->second.view != view
                || encoded.size() > kMaxTransfer - transfer->second.data.size()) {
                g_streamOut.Warning("分割されたスクリプトの要求が不正です");
                if (transfer != m_transfers.end())
                    m_transfers.erase(transfer);
                return false;
            }
            // The parts are joined before decoding because a cut may fall between the bytes of one
            // character, "%E3" in one piece and "%81%82" in the next, and each half alone would
            // fail the UTF-8 check.
            encoded = std::move(transfer->second.data) + encoded;
            m_transfers.erase(transfer);
        }
        if (!DecodeValue(encoded, request.text)) {
            g_streamOut.Warning("スクリプトの要求が UTF-8 ではありません");
            return false;
        }
        view->External().Invoke(request, reply);
        return true;
    }
    if (name == "__piece") {
        const std::string id = TransferKey(view, Value(job.raw, "p"));
        // The first piece creates the entry, with pieces at 0. The index sent must equal the count
        // so far, "0" and then "1", so a lost, repeated or reordered piece drops the whole
        // transfer.
        Transfer& transfer = m_transfers[id];
        const std::string data = Value(job.raw, "d");
        if ((transfer.pieces != 0 && (transfer.view != view || transfer.generation != job.generation))
            || Value(job.raw, "i") != std::to_string(transfer.pieces)
            || data.size() > kMaxTransfer - transfer.data.size()) {
            g_streamOut.Warning("分割されたスクリプトの要求が不正です");
            m_transfers.erase(id);
            return false;
        }
        transfer.view = view;
        transfer.generation = job.generation;
        ++transfer.pieces;
        transfer.data += data;
        reply.Result() = "1";
        return true;
    }
    // "t" and "s" were used by requestStarted, and "n" is just the shim's running number, so none
    // of them reaches the command.
    for (const auto& [key, raw] : job.raw) {
        if (key == "t" || key == "n" || key == "s")
            continue;
        std::string value;
        if (!DecodeValue(raw, value)) {
            g_streamOut.Warning("スクリプトの要求が UTF-8 ではありません");
            return false;
        }
        request.params.emplace(key, std::move(value));
    }
    if (name == "__continue") {
        const auto it = m_continuations.find(request.params["k"]);
        if (it == m_continuations.end() || it->second.view != view || it->second.generation != job.generation) {
            g_streamOut.Warning("古い継続要求を無視しました");
            if (it != m_continuations.end())
                m_continuations.erase(it);
            return true;   // answered with the empty text
        }
        // The handler is moved out and its entry erased before the call, so a key works once, and
        // whatever the handler does to m_continuations cannot destroy it while it runs. It may ask
        // for a further continuation through the same reply.
        const ScriptReply::ContinueHandler handler = std::move(it->second.handler);
        m_continuations.erase(it);
        handler(request.params["v"], reply);
        return true;
    }
    if (name == "__event" || name == "__error" || name == "__focus") {
        view->External().Invoke(request, reply);
        return true;
    }
    if (name == "__rows" || name == "__loaded") {
        // The row loader of the main view's page; other pages have none.
        if (auto* main = dynamic_cast<CMainView*>(view))
            main->OnLoaderRequest(name, request.params, reply);
        return true;
    }
    if (name == "__nav" || name == "__pick") {
        // Navigation and item removal of the main view's page.
        if (auto* main = dynamic_cast<CMainView*>(view))
            main->OnNavRequest(name, request.params, reply);
        return true;
    }
    g_streamOut.Warning("不明なスクリプトの要求です: %s", name.c_str());
    return false;
}

void CBridgeSchemeHandler::Answer(QWebEngineUrlRequestJob* job, ScriptReply& reply, CHtmlViewEx* view,
                                  unsigned generation)
{
    // Scripts queued for this page before the request ran keep their place in front.
    const auto queued = m_queuedScripts.find(view);
    // A page waiting on a synchronous request cannot run a batch until it is answered, so its
    // older scripts go ahead of the reply's own effects. They travel as quoted text here, even
    // those queued as code.
    if (queued != m_queuedScripts.end()) {
        std::vector<std::string> scripts;
        scripts.reserve(queued->second.size());
        for (QueuedScript& script : queued->second)
            scripts.push_back(std::move(script.text));
        reply.PrependEffects(std::move(scripts));
        m_queuedScripts.erase(queued);
    }
    // The text has the form {"r":"1","e":["f()","g()"],"k":null}; the shim's finish runs "e" in
    // order, then follows "k" or returns "r".
    std::string json = "{\"r\":" + JsonQuote(reply.Result()) + ",\"e\":[";
    for (const std::string& script : reply.Effects())
        json += JsonQuote(script) + ",";
    if (!reply.Effects().empty())
        json.pop_back();
    json += "],\"k\":";
    if (auto& next = reply.GetContinuation()) {
        // The counter only rises, so a late "__continue" with a used key cannot hit a newer
        // continuation.
        const std::string key = "c" + std::to_string(++m_nextKey);
        m_continuations[key] = PendingContinuation{view, generation, std::move(next->handler)};
        json += "{\"t\":" + JsonQuote(key) + ",\"read\":"
                + (next->read == ScriptReply::Read::Src ? "\"src\"" : "\"rect\"") + ",\"id\":"
                + JsonQuote(next->elementId) + "}";
    } else {
        json += "null";
    }
    json += "}";
    // The buffer belongs to the job and so lives as long as the job may read from it. The data is
    // set before opening, because QBuffer ignores setData once open.
    auto* buffer = new QBuffer(job);
    buffer->setData(QByteArray::fromStdString(json));
    buffer->open(QIODevice::ReadOnly);
    job->reply("application/json", buffer);
}

void CBridgeSchemeHandler::RunScript(CHtmlViewEx* view, std::string script, bool asCode)
{
    // Just the view being served gets its scripts through the reply; a script for another view
    // made by the same command is queued.
    if (m_reply != nullptr && view == m_requester) {
        m_reply->AddEffect(std::move(script));
        return;
    }
    m_queuedScripts[view].push_back(QueuedScript{std::move(script), asCode});
    if (!m_flushScheduled) {
        m_flushScheduled = true;
        QTimer::singleShot(0, this, &CBridgeSchemeHandler::FlushAll);
    }
}

void CBridgeSchemeHandler::FlushScripts(CHtmlViewEx* view)
{
    if (view == m_requester)
        return;   // they travel in the reply
    const auto it = m_queuedScripts.find(view);
    if (it == m_queuedScripts.end())
        return;
    std::size_t size = 0;
    for (const QueuedScript& script : it->second)
        size += script.text.size();
    std::string batch;
    batch.reserve(size + size / 8 + 64 * it->second.size() + 64);
    // A batch looks like __qzhost.run("key",["a()",function(){b() }]); and the shim ignores it if
    // the key is not that of its own load. The line break written before each closing brace keeps
    // a trailing // comment in the code from swallowing the brace.
    batch = "__qzhost.run(" + JsonQuote(view->BridgeKey()) + ",[";
    for (const QueuedScript& script : it->second) {
        if (script.asCode)
            batch.append("function(){").append(script.text).append("\n},");
        else
            batch.append(JsonQuote(script.text)).append(",");
    }
    // An entry in m_queuedScripts holds at least one script, so the last character is the comma
    // after it.
    batch.back() = ']';
    batch += ");";
    m_queuedScripts.erase(it);
    view->RunJavaScriptNow(batch);
    // The copies of a large batch are gone now; without this the program would
    // keep their memory as long as it runs.
    if (batch.size() >= kLargeBatch) {
        // Swapping with an empty string frees the buffer, which clear() need not do, so that it is
        // already free when ReturnFreedMemory runs.
        std::string().swap(batch);
        ReturnFreedMemory();
    }
}

void CBridgeSchemeHandler::FlushAll()
{
    m_flushScheduled = false;
    // FlushScripts erases entries from the map, so the views are copied first. It looks each one
    // up again and skips a view whose entry has gone meanwhile.
    std::vector<CHtmlViewEx*> views;
    for (const auto& entry : m_queuedScripts)
        views.push_back(entry.first);
    for (CHtmlViewEx* view : views)
        FlushScripts(view);
}

void CBridgeSchemeHandler::ForgetPage(CHtmlViewEx* view)
{
    m_unattributedWarned = false;
    m_queuedScripts.erase(view);
    // Entries whose view was destroyed are swept out too. Waiting jobs stay in m_queue; RunJob
    // aborts them when the generation differs.
    for (auto it = m_continuations.begin(); it != m_continuations.end();)
        it = it->second.view == view || !it->second.view ? m_continuations.erase(it) : std::next(it);
    for (auto it = m_transfers.begin(); it != m_transfers.end();)
        it = it->second.view == view || !it->second.view ? m_transfers.erase(it) : std::next(it);
}

bool CBridgeSchemeHandler::IsRequestRunning(const CHtmlViewEx* view) const
{
    return m_reply != nullptr && m_requester == view;
}

bool CBridgeSchemeHandler::DeferIfRunning(std::function<void()> action)
{
    // An action run from the queue has no reply, so inside one this gives false and the caller
    // must do the work itself.
    if (m_reply == nullptr)
        return false;
    m_reply->Defer(std::move(action));
    return true;
}
