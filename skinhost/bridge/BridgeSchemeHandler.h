// The one handler of the "qzcmd" scheme on the browser profile: it checks each
// request of a page's shim (the view it names shows a skin page, and it carries
// the key of that view's current load), queues it, runs it as a command of the view that shows
// the page (through the view's CHtmlExternalFunc) and answers it with the result,
// the page's effects and an optional continuation. The views route their scripts
// through it, so that scripts for a page that waits on a request travel in the reply.
#pragma once

#include "skinhost/bridge/CmdRequest.h"
#include "skinhost/bridge/ScriptReply.h"

#include <QPointer>
#include <QWebEngineUrlSchemeHandler>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CHtmlViewEx;
class QWebEngineProfile;
class QWebEngineUrlRequestJob;

class CBridgeSchemeHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    static constexpr const char* kScheme = "qzcmd";
    // Largest request text a page may send in pieces.
    static constexpr std::size_t kMaxTransfer = 64u * 1024u * 1024u;

    // Declares the scheme; main() calls it before the application object exists.
    static void RegisterScheme();
    // The handler installed on `profile`, installed now when it has none yet.
    static CBridgeSchemeHandler& ForProfile(QWebEngineProfile* profile);

    // Views answer requests sent to their host; a later view takes the host over.
    void AddView(const std::string& host, CHtmlViewEx* view);
    void RemoveView(CHtmlViewEx* view);

    // A script for the view's page: into the reply of the request that view is
    // waiting on, else queued and sent with the others at the next turn of the
    // event loop. A script `asCode` is one the program made and knows to be valid
    // JavaScript: queued, it travels as code, not as a quoted text the page then
    // evaluates (a batch holding code that does not parse would run none of its
    // scripts, so nothing from a page or a skin may go this way).
    void RunScript(CHtmlViewEx* view, std::string script, bool asCode = false);
    // Sends what is queued for the view now, so that a call made next runs after it.
    void FlushScripts(CHtmlViewEx* view);
    // The view's page is gone: its queued scripts, pieces and continuations too.
    void ForgetPage(CHtmlViewEx* view);
    // True while a command runs for a request of this view's page.
    bool IsRequestRunning(const CHtmlViewEx* view) const;
    // While a command runs: `action` runs after its reply has been sent (true);
    // otherwise nothing happens (false).
    bool DeferIfRunning(std::function<void()> action);
    // Requests and actions waiting for the running command to end.
    std::size_t PendingCount() const { return m_queue.size(); }
    // Runs `action` in the queue of commands, after the commands queued before it.
    void Post(std::function<void()> action);

    void requestStarted(QWebEngineUrlRequestJob* job) override;

private:
    struct Job {
        QPointer<QWebEngineUrlRequestJob> job;
        QPointer<CHtmlViewEx> view;
        unsigned generation = 0;
        std::string name;
        std::map<std::string, std::string> raw;   // query values as sent, still encoded
        bool side = false;
        std::function<void()> action;              // a deferred action instead of a request
    };
    struct PendingContinuation {
        QPointer<CHtmlViewEx> view;
        unsigned generation = 0;
        ScriptReply::ContinueHandler handler;
    };
    struct Transfer {
        QPointer<CHtmlViewEx> view;
        unsigned generation = 0;
        std::size_t pieces = 0;
        std::string data;
    };

    explicit CBridgeSchemeHandler(QObject* parent);
    void Refuse(QWebEngineUrlRequestJob* job, CHtmlViewEx* view, const char* why, const QUrl& url);
    void Schedule();
    void RunNext();
    void RunJob(Job& job);
    // Fills `reply` for the request; false when the request is bad (the job fails).
    bool Dispatch(Job& job, ScriptRequest& request, ScriptReply& reply);
    void Answer(QWebEngineUrlRequestJob* job, ScriptReply& reply, CHtmlViewEx* view, unsigned generation);
    void FlushAll();

    std::map<std::string, QPointer<CHtmlViewEx>> m_views;
    std::deque<Job> m_queue;
    bool m_scheduled = false;
    bool m_running = false;
    CHtmlViewEx* m_requester = nullptr;     // whose request the running command serves
    ScriptReply* m_reply = nullptr;
    struct QueuedScript {
        std::string text;
        bool asCode = false;
    };
    std::map<CHtmlViewEx*, std::vector<QueuedScript>> m_queuedScripts;
    bool m_flushScheduled = false;
    std::map<std::string, PendingContinuation> m_continuations;
    std::map<std::string, Transfer> m_transfers;
    unsigned long long m_nextKey = 0;
    bool m_unattributedWarned = false;
};
