/*
 * Finds the file behind a video page's address by asking two web services in turn, and queues it
 * as a download. Start runs Run on a thread of its own; Run tries LookupFormService first and
 * LookupJsonService only if that fails. Both fill their three results at the very end, so a failed
 * first lookup leaves nothing behind for the second. Replies are searched with regular
 * expressions, not parsed. Stop may come from another thread at any moment: the atomic m_stop is
 * handed to each HTTP client and checked again between the steps.
 */
#include "skinhost/panes/GetUrlThread.h"

#include "library/document/QuazelApp.h"
#include "library/document/QuazelDoc.h"
#include "library/jobs/WorkerMessages.h"
#include "library/search/RegexMatch.h"
#include "platform/HttpClient.h"
#include "platform/Messages.h"
#include "platform/PromptService.h"
#include "shared/PathParts.h"
#include "shared/StreamOut.h"
#include "shared/TextConvert.h"

#include <optional>

namespace {

// The callback parameter service B's address ends with.
constexpr const char* kJsonCallback = "&callback=_oqacu_9005676336582_6";
// The formats site V is asked for, best first, and the extension each gives.
constexpr struct {
    const char* code;
    const char* extension;
} kVideoFormats[] = {{"22", ".mp4"}, {"18", ".mp4"}, {"34", ".flv"}};

// The first group of the pattern's first match in the whole text.
bool MatchFirst(const std::string& text, std::string_view pattern, std::string& group)
{
    RegexContext context(text);
    return RegexMatch(context, pattern, group);
}

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to)
{
    // The search goes on behind the inserted text, so a replacement is not replaced again. An
    // empty `from` would match at every position and never end.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// A reply read as UTF-8: bytes that are no UTF-8 become U+FFFD.
std::string AsUtf8(const std::string& text)
{
    return IsValidUtf8(text) ? text : WideToUtf8(Utf8ToWide(text));
}

// An address as the JSON replies write it: percent escapes and "\/" undone.
std::string JsonAddress(const std::string& text)
{
    // Percent escapes are undone first, so a slash whose backslash was itself escaped is caught
    // too: "a%5C/b" becomes "a\/b" and then "a/b".
    return ReplaceAll(UrlDecodeText(text), "\\/", "/");
}

// Whether `word` occurs in the address after its first character (its first
// occurrence counts).
bool NamesSite(const std::string& address, const std::string& word)
{
    if (word.empty())
        return false;
    const std::size_t at = address.find(word);
    return at != std::string::npos && at > 0;
}

}  // namespace

LookupEndpoints LookupEndpoints::FromSettings()
{
    // Without an application all addresses stay empty, which makes both lookups return at once.
    LookupEndpoints endpoints;
    if (!HasApp())
        return endpoints;
    const CQuazelApp& app = theApp();
    endpoints.formService = app.GetProfileString("Download", "FormLookupUrl", "");
    endpoints.jsonService = app.GetProfileString("Download", "JsonLookupUrl", "");
    endpoints.videoFeed = app.GetProfileString("Download", "VideoFeedUrl", "");
    endpoints.videoSiteWord = app.GetProfileString("Download", "VideoSiteWord", "");
    endpoints.secondSiteWord = app.GetProfileString("Download", "SecondSiteWord", "");
    return endpoints;
}

std::string CURLEncode::Encode(std::string_view text) const
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (const char c : text) {
        // Where char is signed, a byte such as 0xE3 would be negative and its shift would index
        // outside kHex. As unsigned it gives 14 and 3, hence "%E3".
        const auto b = static_cast<unsigned char>(c);
        if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || c == '.' || c == '-' ||
            c == '*' || c == '_') {
            out += c;
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 0x0F];
        }
    }
    return out;
}

std::string DecodeHtmlEntities(std::string text)
{
    text = ReplaceAll(std::move(text), "&nbsp;", " ");
    text = ReplaceAll(std::move(text), "&lt;", "<");
    text = ReplaceAll(std::move(text), "&gt;", ">");
    text = ReplaceAll(std::move(text), "&quot;", "\"");
    // "&amp;" must come last: "&amp;lt;" stands for the text "&lt;", and decoding it earlier would
    // turn that into "<".
    return ReplaceAll(std::move(text), "&amp;", "&");
}

std::string UrlDecodeText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            // The bound on i + 2 keeps both digits inside the text: "%41" gives 4 * 16 + 1 = 65,
            // "A", while a final "%4" is copied as it stands.
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && HexDigitValue(text[i + 1]) >= 0 &&
                   HexDigitValue(text[i + 2]) >= 0) {
            out += static_cast<char>(HexDigitValue(text[i + 1]) * 16 + HexDigitValue(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

CGetUrlThread::CGetUrlThread(CQuazelDoc* document, std::string url, LookupEndpoints endpoints, std::string caBundle)
    : m_pDocument(document), m_strUrl(std::move(url)), m_endpoints(std::move(endpoints)),
      m_caBundle(std::move(caBundle))
{
}

CGetUrlThread::~CGetUrlThread()
{
    // Stop has to come before Join, or the wait would last for the whole lookup. The join itself
    // is required, since destroying a joinable std::thread terminates the program.
    Stop();
    Join();
}

void CGetUrlThread::Start()
{
    // A finished thread stays joinable until Join, so a second Start does nothing before that.
    // Nothing resets m_stop either: a lookup once stopped stays stopped.
    if (m_thread.joinable())
        return;
    // Cleared before the thread exists; afterwards it could overwrite the true that a quick Run
    // has already set.
    m_done = false;
    m_thread = std::thread([this] {
        Run();
        m_done = true;
    });
}

void CGetUrlThread::Join()
{
    if (m_thread.joinable())
        m_thread.join();
}

int CGetUrlThread::Run()
{
    std::string downloadUrl, fileName, thumbUrl;
    const bool found = LookupFormService(downloadUrl, fileName, thumbUrl) ||
                       LookupJsonService(downloadUrl, fileName, thumbUrl);
    // Checked before the result, so a stop discards even an address already found, and a lookup
    // cut short does not claim that nothing was found.
    if (m_stop)
        return 1;
    if (!found) {
        PromptService::Current().Ask("ダウンロードURLが見つかりませんでした", "", PromptIcon::Warning,
                                     PromptButtons::Ok);
        return 1;
    }
    // The job is queued before the message is posted, because the frame may look at the queue as
    // soon as the message arrives.
    if (m_pDocument != nullptr)
        m_pDocument->QueueDownload(m_strUrl, downloadUrl, fileName, thumbUrl);
    // The list changed; the bar stays as it is.
    PostToMainFrame(WM_QZ_DOWNLOAD_PROGRESS, static_cast<std::uintptr_t>(-1), 0);
    return 0;
}

bool CGetUrlThread::Fetch(const std::string& url, std::string& reply, const std::string* form)
{
    // The client asks this callback whether to give up. A transfer that fails after a stop is not
    // logged, as the failure was wanted.
    CHttpClient client([this] { return m_stop.load(); }, m_caBundle);
    // The pointer, not the text, chooses the kind of request, so an empty form would still be
    // posted.
    const std::optional<std::string> text = form != nullptr ? client.ReadAll(url, true, *form) : client.ReadAll(url);
    if (!text) {
        if (!m_stop)
            g_streamOut.Warning("ダウンロードURLの検索で読めませんでした（%s）: %s",
                                CHttpClient::ErrorText(client.m_lastError).c_str(), url.c_str());
        return false;
    }
    reply = *text;
    return true;
}

bool CGetUrlThread::LookupFormService(std::string& downloadUrl, std::string& fileName, std::string& thumbUrl)
{
    if (m_endpoints.formService.empty() || m_stop)
        return false;
    // Encoding keeps a "&" or "=" inside the page address from being read as another form field.
    const std::string form = "id=urlform&sdurl=" + CURLEncode().Encode(m_strUrl);
    std::string reply;
    if (!Fetch(m_endpoints.formService, reply, &form))
        return false;
    reply = AsUtf8(reply);

    std::string name, link, thumb;
    // The file name is required: a reply without it counts as nothing found, and service B gets
    // its turn.
    if (!MatchFirst(reply, R"re(/FILE NAME <input readonly="readonly" value="(.*?)"/km)re", name))
        return false;
    // The mp4 link is preferred, and the name then takes that extension; otherwise the first link
    // of the "dlink" block is used with the name unchanged.
    if (MatchFirst(reply, R"re(/><a href="(.*?)">【mp4形式】</a>/km)re", link)) {
        PathParts parts;
        parts.SetFileName(name);
        parts.SetExtension("mp4");
        name = parts.GetFileName();
    } else if (!MatchFirst(reply, R"re(/<div class="dlink"><a href="(.*?)">/km)re", link)) {
        return false;
    }
    if (link.empty())
        return false;
    // The preview is optional, so a missing picture does not fail the lookup.
    MatchFirst(reply, R"re(/<div class="dsm"><img src="(.*?)"></div>/km)re", thumb);
    downloadUrl = link;
    fileName = name;
    thumbUrl = thumb;
    return true;
}

bool CGetUrlThread::LookupJsonService(std::string& downloadUrl, std::string& fileName, std::string& thumbUrl)
{
    if (m_endpoints.jsonService.empty() || m_stop)
        return false;
    const std::string referer = NamesSite(m_strUrl, m_endpoints.secondSiteWord) ? "&referer=quazel" : "";
    std::string reply;
    if (!Fetch(m_endpoints.jsonService + "/getUnknownVideo.php?url=" + UrlEncode(m_strUrl) + referer +
                   kJsonCallback,
               reply))
        return false;

    std::string link, name;
    // For site V the reply only leads to further pages, so the "title", "url" and "ext" fields
    // that other sites need are not asked for.
    if (NamesSite(m_strUrl, m_endpoints.videoSiteWord)) {
        LookupVideoSite(reply, link, name);
    } else {
        std::string title, address, extension;
        if (!MatchFirst(reply, R"re(/"title":"(.*?)"/km)re", title) ||
            !MatchFirst(reply, R"re(/"url":"(.*?)"/km)re", address) ||
            !MatchFirst(reply, R"re(/"ext":"(.*?)"/km)re", extension))
            return false;
        link = JsonAddress(address);
        name = UnescapeUnicodeEscapes(title) + "." + extension;
    }
    // Without a file to download the lookup found nothing.
    if (link.empty())
        return false;
    std::string image;
    if (MatchFirst(reply, R"re(/"image":"(.*?)"/km)re", image))
        image = JsonAddress(image);
    downloadUrl = link;
    fileName = AsUtf8(name);
    thumbUrl = image;
    return true;
}

void CGetUrlThread::LookupVideoSite(const std::string& reply, std::string& downloadUrl, std::string& fileName)
{
    std::string extension;
    std::string watch;
    // The HTML lies inside a JSON string, so its quote is preceded by a backslash, which the
    // pattern matches as well. The group ends before "&fmt=", letting the loop append each format
    // code itself.
    if (MatchFirst(reply, R"re(/<a href=\\"(.*?)&fmt=/km)re", watch)) {
        watch = JsonAddress(watch);
        for (const auto& format : kVideoFormats) {
            std::string page, link;
            // After a stop the remaining rounds fall through here without a request.
            if (m_stop || !Fetch(watch + "&fmt=" + format.code, page) || page.empty())
                continue;
            if (!MatchFirst(page, R"re(/<a href="(.*?)">/km)re", link) || link.empty())
                continue;
            CHttpClient client([this] { return m_stop.load(); }, m_caBundle);
            const std::optional<std::string> headers = client.GetHeaders(link);
            // A link is tried by its headers alone. No reply or a 404 moves on to the next format,
            // so a missing "22" falls back to "18"; any other status is accepted.
            if (headers && headers->find("HTTP/1.1 404") == std::string::npos) {
                downloadUrl = link;
                extension = format.extension;
                break;
            }
        }
    }
    std::string videoId;
    // The title comes from a separate feed, and a failure there leaves the name empty without
    // losing the link. With ".mp4" found, the title "A &amp; B" gives "A & B.mp4".
    if (!m_stop && !m_endpoints.videoFeed.empty() && MatchFirst(reply, R"re(/"video_id":"(.*?)"/km)re", videoId)) {
        std::string feed, title;
        if (Fetch(m_endpoints.videoFeed + "/feeds/api/videos/" + UrlEncode(videoId), feed) &&
            MatchFirst(AsUtf8(feed), R"re(/<title type='text'>(.*?)</title>/km)re", title))
            fileName = DecodeHtmlEntities(title) + extension;
    }
}
