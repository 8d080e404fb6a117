/*
 * Runs one HTTP request at a time on the caller's thread. Start sets up the curl handle and pumps
 * it until the final headers are in; ReadChunk then pumps further and hands out the body, and the
 * whole-body readers loop over it. Curl's callbacks run inside that pumping and fill the shared
 * state: header block, waiting bytes and flags. Close resets this state before each request, so
 * results must be read before the next one starts.
 */
#include "platform/HttpClient.h"

#include "shared/FileUtil.h"
#include "shared/FileWrite.h"
#include "shared/TextConvert.h"
#include "shared/UniqueFd.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace {

// How long one wait for the network lasts before the stop predicate is asked again.
constexpr int kPollMs = 50;
constexpr long kConnectTimeoutMs = 30'000;
constexpr long kLowSpeedLimit = 1;     // bytes per second ...
constexpr long kLowSpeedTime = 60;     // ... for this many seconds ends a transfer
constexpr long kMaxRedirects = 10;

// curl_global_init is process-wide and must come before other curl calls. The once flag keeps
// clients made on different threads from running it twice.
void InitCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Only `text` is lowered, so `prefix` must be given in lower case.
bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && AsciiLower(text.substr(0, prefix.size())) == prefix;
}

// The status code of a status line "HTTP/1.1 404 Not Found"; 0 when unreadable.
long StatusOf(std::string_view statusLine)
{
    const std::size_t blank = statusLine.find(' ');
    if (blank == std::string_view::npos)
        return 0;
    long code = 0;
    const char* first = statusLine.data() + blank + 1;
    const char* last = statusLine.data() + statusLine.size();
    const auto [end, error] = std::from_chars(first, last, code);
    // Exactly three characters must have been read: "HTTP/1.1 404 Not Found" gives 404, while
    // "HTTP/1.1 40" gives 0.
    return error == std::errc() && end - first == 3 ? code : 0;
}

// The Content-Length of a header block: one header with only digits (blanks
// around them allowed) that fit in 63 bits; anything else counts as none.
std::optional<std::uint64_t> ContentLengthOf(std::string_view block)
{
    std::optional<std::uint64_t> found;
    std::size_t start = 0;
    while (start < block.size()) {
        std::size_t end = block.find('\n', start);
        if (end == std::string_view::npos)
            end = block.size();
        const std::string_view line = block.substr(start, end - start);
        start = end + 1;
        if (!StartsWithNoCase(line, "content-length:"))
            continue;
        // 15 is the length of "content-length:". Trimming also removes the "\r" left before the
        // line's "\n".
        const std::string_view value = TrimChars(line.substr(15), " \t\r");
        std::uint64_t length = 0;
        const auto [stop, error] = std::from_chars(value.data(), value.data() + value.size(), length);
        // The number must fill the whole value, so "12, 12" counts as none. A repeated header is
        // accepted only with the same number; two different ones make the length unknown.
        if (value.empty() || error != std::errc() || stop != value.data() + value.size() ||
            length > static_cast<std::uint64_t>(INT64_MAX) || (found && *found != length))
            return std::nullopt;
        found = length;
    }
    return found;
}

}  // namespace

CHttpClient::CHttpClient(StopPredicate stop, std::string caBundle)
    : m_stop(std::move(stop)), m_caBundle(std::move(caBundle))
{
    InitCurlOnce();
    // May be null when curl has no memory; Start checks for that.
    m_multi.reset(curl_multi_init());
}

CHttpClient::~CHttpClient()
{
    Close();
}

// The easy handle leaves the multi handle before it is freed, and the header list goes last
// because curl uses it without copying. m_lastError, m_delayMs and m_progress stay as they are, so
// settings made before a request survive the Close in Start.
void CHttpClient::Close()
{
    if (m_attached)
        curl_multi_remove_handle(m_multi.get(), m_easy.get());
    m_attached = false;
    m_easy.reset();
    m_requestHeaders.reset();
    m_url.clear();
    m_done = m_stopped = m_paused = m_headersDone = m_tooLarge = false;
    m_limit = 0;
    m_result = CURLE_OK;
    m_status = 0;
    m_block.clear();
    m_blockHasLocation = false;
    m_headers.clear();
    m_contentLength.reset();
    m_pending.clear();
    m_pendingStart = 0;
    m_chunk.clear();
    m_received = 0;
}

std::string CHttpClient::ErrorText(std::uint32_t error)
{
    if (error == kMissingUrl)
        return "URL がありません";
    // Statuses and curl codes share one number: 404 becomes "HTTP 404", while 28 is looked up as a
    // curl code.
    if (error >= 100 && error <= 999)
        return "HTTP " + std::to_string(error);
    return curl_easy_strerror(static_cast<CURLcode>(error));
}

bool CHttpClient::Stopped() const
{
    return m_stop && m_stop();
}

bool CHttpClient::OpenUrl(const std::string& url)
{
    return Start(url, Method::Get, {}, false);
}

bool CHttpClient::PostForm(const std::string& url, const std::string& formData)
{
    return Start(url, Method::Post, formData, false);
}

// Returns as soon as the final headers are known; by then some of the body may already wait in
// m_pending. With `text`, a total time limit and a size limit also apply.
bool CHttpClient::Start(const std::string& url, Method method, const std::string& formData, bool text)
{
    Close();
    if (url.empty()) {
        m_lastError = kMissingUrl;
        return false;
    }
    if (!m_multi) {
        m_lastError = CURLE_OUT_OF_MEMORY;
        return false;
    }
    m_easy.reset(curl_easy_init());
    if (!m_easy) {
        m_lastError = CURLE_OUT_OF_MEMORY;
        return false;
    }
    m_url = url;
    CURL* easy = m_easy.get();
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, kLowSpeedLimit);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, kLowSpeedTime);
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(easy, CURLOPT_USERAGENT, kUserAgent);
    // Keeps curl from using signals for its timeouts, which would not suit transfers on worker
    // threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!m_caBundle.empty())
        curl_easy_setopt(easy, CURLOPT_CAINFO, m_caBundle.c_str());
    // Otherwise a proxy's own "200" answer to CONNECT would reach OnHeaderLine and be taken for
    // the final reply.
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    // The body is what comes until the server closes the connection.
    curl_easy_setopt(easy, CURLOPT_IGNORE_CONTENT_LENGTH, 1L);
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, static_cast<long>(kChunkSize));
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &CHttpClient::OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &CHttpClient::OnWrite);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &CHttpClient::OnProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
    // Curl calls the progress function only when this is off; OnProgress needs it to see a stop
    // request.
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    if (text) {
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, kTextTimeoutMs);
        m_limit = kTextLimit;
    }

    curl_slist* headers = curl_slist_append(nullptr, "Connection: close");
    if (method == Method::Post) {
        headers = curl_slist_append(headers, "Content-Type: application/x-www-form-urlencoded");
        // A header name without a value removes curl's own "Expect: 100-continue", so the body is
        // sent without waiting for an interim reply.
        headers = curl_slist_append(headers, "Expect:");
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        // The size must be set before COPYPOSTFIELDS, which copies that many bytes; without it the
        // copy would end at the first NUL.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(formData.size()));
        curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, formData.c_str());
    }
    // Curl keeps only the pointer, so the list has to live as long as the request.
    m_requestHeaders.reset(headers);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);

    if (curl_multi_add_handle(m_multi.get(), easy) != CURLM_OK) {
        m_lastError = CURLE_FAILED_INIT;
        m_easy.reset();
        return false;
    }
    m_attached = true;
    if (!PumpUntil([this] { return m_headersDone; })) {
        NoteFailure();
        return false;
    }
    // The transfer is left attached here, so that the status and headers can still be read; the
    // next Close ends it.
    if (m_status < 200 || m_status > 299) {
        m_lastError = static_cast<std::uint32_t>(m_status);
        return false;
    }
    return true;
}

// Each round tests `done` before m_done: a small reply that arrives and ends in one step still
// counts as success. Then it asks for a stop, lifts a pause, lets curl work and waits at most
// kPollMs for the network.
template <class Done>
bool CHttpClient::PumpUntil(Done done)
{
    for (;;) {
        if (done())
            return true;
        if (m_done || !m_attached)
            return false;
        if (Stopped()) {
            m_stopped = true;
            Abort(CURLE_ABORTED_BY_CALLBACK);
            return done();
        }
        // The flag is cleared first because unpausing may call OnWrite at once, which can set it
        // again.
        if (m_paused) {
            m_paused = false;
            curl_easy_pause(m_easy.get(), CURLPAUSE_CONT);
        }
        int running = 0;
        curl_multi_perform(m_multi.get(), &running);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(m_multi.get(), &left)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == m_easy.get()) {
                // Copied before Abort, since removing the handle from the multi handle makes the
                // message invalid.
                const CURLcode result = message->data.result;
                Abort(result);
            }
        }
        if (m_done || done())
            continue;
        // A paused transfer has no network event to wait for; the next round resumes it.
        if (!m_paused)
            curl_multi_poll(m_multi.get(), nullptr, 0, kPollMs, nullptr);
    }
}

// Ends the transfer for good or bad, with `why` as its result; CURLE_OK makes EndedCleanly true.
// It leaves m_lastError alone, so a reason stored earlier survives, and the bytes in m_pending
// stay readable.
void CHttpClient::Abort(CURLcode why)
{
    if (m_attached)
        curl_multi_remove_handle(m_multi.get(), m_easy.get());
    m_attached = false;
    m_done = true;
    m_result = why;
    if (why == CURLE_ABORTED_BY_CALLBACK && Stopped())
        m_stopped = true;
    // A reply curl did not follow further is the final one, whatever its status.
    if (why == CURLE_OK && !m_headersDone && !m_block.empty()) {
        m_headers = m_block;
        m_status = StatusOf(m_block);
        m_contentLength = ContentLengthOf(m_block);
        m_headersDone = true;
    }
}

// The order matters: a body over the limit ends in curl as a write error, because OnWrite refused
// it, so m_tooLarge is asked before m_result. The last case is a transfer that ended well for curl
// but brought no usable reply.
void CHttpClient::NoteFailure()
{
    if (m_stopped)
        m_lastError = CURLE_ABORTED_BY_CALLBACK;
    else if (m_tooLarge)
        m_lastError = CURLE_FILESIZE_EXCEEDED;
    else if (m_result != CURLE_OK)
        m_lastError = static_cast<std::uint32_t>(m_result);
    else
        m_lastError = CURLE_RECV_ERROR;
}

std::size_t CHttpClient::OnHeader(char* data, std::size_t size, std::size_t count, void* self)
{
    static_cast<CHttpClient*>(self)->OnHeaderLine(std::string_view(data, size * count));
    // Any other count would make curl end the transfer.
    return size * count;
}

void CHttpClient::OnHeaderLine(std::string_view line)
{
    // A status line begins a new reply, so after a redirect or an interim reply the earlier lines
    // are dropped.
    if (line.substr(0, 5) == "HTTP/") {
        m_block.assign(line);
        m_blockHasLocation = false;
        return;
    }
    if (line == "\r\n" || line == "\n") {
        const long status = StatusOf(m_block);
        // An interim reply, or a redirect curl follows: another reply comes.
        if ((status >= 100 && status < 200) || (status >= 300 && status < 400 && m_blockHasLocation))
            return;
        // A copy, so that lines arriving later change only m_block.
        m_headers = m_block;
        m_status = status;
        m_contentLength = ContentLengthOf(m_block);
        m_headersDone = true;
        return;
    }
    m_block.append(line);
    if (StartsWithNoCase(line, "location:"))
        m_blockHasLocation = true;
}

// Bytes wait in m_pending until ReadChunk takes them. The pause is tested before appending, so the
// buffer can pass kChunkSize by one delivery but does not grow with the body. Curl delivers
// refused bytes again after the pause.
std::size_t CHttpClient::OnWrite(char* data, std::size_t size, std::size_t count, void* self)
{
    auto& client = *static_cast<CHttpClient*>(self);
    const std::size_t bytes = size * count;
    // Enough is waiting to be handed out: curl keeps the rest until asked again.
    if (client.Pending() >= kChunkSize) {
        client.m_paused = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    // Counts bytes handed out, waiting and new. With a limit of 1000, 600 handed out and 300
    // waiting, a delivery of 100 passes and one of 101 ends the transfer.
    if (client.m_limit != 0 && client.m_received + client.Pending() + bytes > client.m_limit) {
        client.m_tooLarge = true;
        return 0;
    }
    if (client.m_pendingStart == client.m_pending.size()) {
        client.m_pending.clear();
        client.m_pendingStart = 0;
    }
    client.m_pending.append(data, bytes);
    return bytes;
}

int CHttpClient::OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto& client = *static_cast<CHttpClient*>(self);
    if (!client.Stopped())
        return 0;
    client.m_stopped = true;
    // A value other than 0 makes curl end with CURLE_ABORTED_BY_CALLBACK, so a stop also works
    // while curl is busy inside one call.
    return 1;
}

bool CHttpClient::GetContentLength(const std::string& url)
{
    if (!OpenUrl(url))
        return false;
    if (!m_contentLength) {
        // No length to read the body against.
        Abort(CURLE_OK);
        return false;
    }
    return true;
}

bool CHttpClient::ReadChunk(std::uint64_t* capacity, std::uint64_t* received, std::string_view* block)
{
    m_chunk.clear();
    // The result is not needed: when the transfer ends first, the bytes still waiting form a last,
    // shorter block. A body of 300000 bytes comes as 131072, 131072 and 37856, and the call after
    // that returns true.
    if (m_easy)
        PumpUntil([this] { return Pending() >= kChunkSize; });
    const std::size_t take = std::min(Pending(), kChunkSize);
    if (take > 0) {
        // A copy of its own, because m_pending may be shifted or grow while the caller still holds
        // the view.
        m_chunk.assign(m_pending, m_pendingStart, take);
        m_pendingStart += take;
        if (m_pendingStart == m_pending.size()) {
            m_pending.clear();
            m_pendingStart = 0;
        } else if (m_pendingStart >= kChunkSize) {
            // Moves the rest to the front so that used bytes do not pile up: of 140000 waiting
            // bytes, 131072 go out and 8928 are kept.
            m_pending.erase(0, m_pendingStart);
            m_pendingStart = 0;
        }
        m_received += take;
    } else if (m_easy && !EndedCleanly()) {
        // Reached only once the waiting bytes are used up, so a broken transfer first yields what
        // had arrived and then its error.
        NoteFailure();
    }
    // Never less than what came: 1000 announced and 1500 received give 1500.
    if (capacity != nullptr)
        *capacity = std::max(m_contentLength.value_or(0), m_received);
    if (received != nullptr)
        *received = m_received;
    if (block != nullptr)
        *block = m_chunk;
    return take == 0;
}

bool CHttpClient::ReadRest(std::string* out, int delayMs)
{
    std::string_view block;
    while (!ReadChunk(nullptr, nullptr, &block)) {
        if (out != nullptr)
            out->append(block);
        if (m_progress)
            m_progress(m_url, m_received, m_contentLength.value_or(0));
        if (delayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    }
    if (!EndedCleanly())
        return false;
    // Curl was told to ignore the length, so it reports a short body as a clean end. With 1000
    // announced, 900 bytes fail here, while 1100 are accepted.
    if (m_contentLength && m_received < *m_contentLength) {
        m_lastError = CURLE_PARTIAL_FILE;
        return false;
    }
    return true;
}

std::optional<std::string> CHttpClient::ReadAll(const std::string& url, bool post, const std::string& formData)
{
    if (!Start(url, post ? Method::Post : Method::Get, formData, true))
        return std::nullopt;
    std::string body;
    if (!ReadRest(&body, 0))
        return std::nullopt;
    return body;
}

std::optional<std::string> CHttpClient::GetHeaders(const std::string& url)
{
    // The result is ignored on purpose: a 404 makes Start return false, yet its headers are
    // wanted. m_headersDone tells whether a reply came.
    Start(url, Method::Get, {}, true);
    if (!m_headersDone)
        return std::nullopt;
    std::string headers = m_headers;
    // The body is not wanted.
    Abort(CURLE_OK);
    return headers;
}

std::optional<std::string> CHttpClient::ReadBody(const std::string& url, std::uint64_t* length)
{
    if (!OpenUrl(url))
        return std::nullopt;
    std::string body;
    if (!ReadRest(&body, m_delayMs))
        return std::nullopt;
    if (length != nullptr)
        *length = body.size();
    return body;
}

bool CHttpClient::DownloadToFile(const std::string& url, const std::string& path, std::uint64_t maxBytes)
{
    if (!OpenUrl(url))
        return false;
    // Set only now, because the Close inside OpenUrl clears m_limit. From here on OnWrite enforces
    // it.
    if (maxBytes != 0) {
        if (m_contentLength && *m_contentLength > maxBytes) {
            m_lastError = CURLE_FILESIZE_EXCEEDED;
            Abort(CURLE_FILESIZE_EXCEEDED);
            return false;
        }
        m_limit = maxBytes;
    }
    // Lies in the target's folder, so the final rename stays on one file system and replaces
    // `path` in one step. Until then an existing file there is untouched.
    std::string temp = path + ".XXXXXX";
    UniqueFd out(::mkostemp(temp.data(), O_CLOEXEC));
    if (!out) {
        m_lastError = CURLE_WRITE_ERROR;
        Abort(CURLE_WRITE_ERROR);
        return false;
    }
    bool ok = true;
    std::string_view block;
    while (ok && !ReadChunk(nullptr, nullptr, &block)) {
        if (!WriteAll(out.get(), block)) {
            m_lastError = CURLE_WRITE_ERROR;
            ok = false;
            break;
        }
        if (m_progress)
            m_progress(m_url, m_received, m_contentLength.value_or(0));
        if (m_delayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(m_delayMs));
    }
    if (ok && !EndedCleanly())
        ok = false;
    // The same check as in ReadRest, made before the rename so that a short body does not replace
    // the target.
    if (ok && m_contentLength && m_received < *m_contentLength) {
        m_lastError = CURLE_PARTIAL_FILE;
        ok = false;
    }
    // Closed by hand because some write errors show up only at close. release() gives up
    // ownership, so the descriptor is not closed a second time.
    if (ok && ::close(out.release()) != 0) {
        m_lastError = CURLE_WRITE_ERROR;
        ok = false;
    }
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
        m_lastError = CURLE_WRITE_ERROR;
        ok = false;
    }
    if (!ok) {
        // Stops whatever is still running; m_lastError keeps the reason noted above.
        Abort(CURLE_WRITE_ERROR);
        ::unlink(temp.c_str());
    }
    return ok;
}
