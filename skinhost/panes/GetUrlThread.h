// The download-URL lookup: a video page's address is sent to lookup service A
// (an HTML form) and, when that finds nothing, to lookup service B (JSON, with a
// path of its own for one large video site, V); the video file's address, its
// file name and a preview picture they give become a download job of the
// document. Each page address gets a thread of its own, which the main frame
// starts through its one lookup entry and owns: its close stops the threads,
// answers their questions and joins them before the document closes.
#pragma once

#include <atomic>
#include <string>
#include <string_view>
#include <thread>

class CQuazelDoc;

// The services and recognition words, from [Download] of "Quazel.ini"; an empty
// address skips its service, an empty word recognises nothing.
struct LookupEndpoints {
    std::string formService;     // FormLookupUrl: service A
    std::string jsonService;     // JsonLookupUrl: service B
    std::string videoFeed;       // VideoFeedUrl: the feed of site V
    std::string videoSiteWord;   // VideoSiteWord: page addresses of site V hold it
    std::string secondSiteWord;  // SecondSiteWord: page addresses of site Z hold it

    // Read on the user-interface thread.
    static LookupEndpoints FromSettings();
};

// Encodes a form value: ASCII letters, digits and ".-*_" stay, a blank becomes
// "+", every other byte "%" and two upper-case hexadecimal digits.
class CURLEncode {
public:
    virtual ~CURLEncode() = default;
    std::string Encode(std::string_view text) const;
};

// "&nbsp;" to a blank, then "&lt;", "&gt;", "&quot;" and "&amp;", each over the
// whole text, in this order.
std::string DecodeHtmlEntities(std::string text);
// "+" to a blank and "%" with two hexadecimal digits to that byte; everything
// else, a "%" without two digits too, is copied.
std::string UrlDecodeText(std::string_view text);

class CGetUrlThread {
public:
    // `caBundle` (tests only) replaces the system's certificate authorities.
    CGetUrlThread(CQuazelDoc* document, std::string url, LookupEndpoints endpoints, std::string caBundle = {});
    // Stops the thread and waits for it.
    ~CGetUrlThread();
    CGetUrlThread(const CGetUrlThread&) = delete;
    CGetUrlThread& operator=(const CGetUrlThread&) = delete;

    // Runs Run on a thread of its own.
    void Start();
    // Asks the thread to end: its transfer ends, no box shows, no job is queued.
    // Any thread.
    void Stop() { m_stop = true; }
    // Whether Run has returned (or never started).
    bool IsDone() const { return m_done; }
    void Join();

    // The whole lookup: 0 when a job was queued (and the main frame told), 1
    // when no download address was found (after the box "ダウンロードURLが見つか
    // りませんでした", unless stopped).
    int Run();
    // Lookup service A, then B; each true when it found a download address.
    bool LookupFormService(std::string& downloadUrl, std::string& fileName, std::string& thumbUrl);
    bool LookupJsonService(std::string& downloadUrl, std::string& fileName, std::string& thumbUrl);

    CQuazelDoc* m_pDocument;
    std::string m_strUrl;   // the video page

private:
    // A GET (or a POST of `form`) as text; none on failure, which is logged.
    bool Fetch(const std::string& url, std::string& reply, const std::string* form = nullptr);
    // Site V's path of service B: the first reply is `reply`.
    void LookupVideoSite(const std::string& reply, std::string& downloadUrl, std::string& fileName);

    LookupEndpoints m_endpoints;
    std::string m_caBundle;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_done{true};
    std::thread m_thread;
};
