// The program's small web retriever on libcurl: a GET or form POST whose whole
// reply becomes a text, the reply headers of a URL, the whole body of a URL as
// bytes or into a file, and a block-by-block read for callers that report
// progress themselves. The download job, the download-URL lookups and the skin
// package downloads each make one for one task, on their own thread; transfers
// run on the caller's thread through curl's multi interface, checking the stop
// predicate as they go.
//
// Rules for every request: http and https only (redirects too, at most 10),
// HTTP/1.1, the fixed user agent, proxies from the environment, TLS peers
// verified, 30 s to connect, and a transfer slower than 1 byte/s for 60 s ends.
// A body runs to the end of the connection (the request asks the server to
// close it), so a server that sends more than it announced is read whole; the
// callers compare what came with what was announced. Success is a final status
// of 200 to 299; otherwise m_lastError holds the status, or curl's code for a
// transport error.
#pragma once

#include "platform/CurlHandles.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

class CHttpClient {
public:
    // True asks a running transfer to end (the worker's stop flag, a closing window).
    using StopPredicate = std::function<bool()>;
    // After each block of ReadBody and DownloadToFile: the URL, the bytes so far
    // and the announced length (0 when none was announced).
    using ProgressCallback = std::function<void(const std::string& url, std::uint64_t received, std::uint64_t total)>;

    static constexpr const char* kUserAgent = "Garvel Software HTTP Retriever 1.0";
    // The most one ReadChunk hands out.
    static constexpr std::size_t kChunkSize = 131072;
    // Text replies (ReadAll, GetHeaders) end after this long and this many bytes.
    static constexpr long kTextTimeoutMs = 60'000;
    static constexpr std::uint64_t kTextLimit = 16u << 20;
    // m_lastError for a call without a URL.
    static constexpr std::uint32_t kMissingUrl = 0xFFFFFFFF;

    // `caBundle` (tests only) replaces the system's certificate authorities.
    explicit CHttpClient(StopPredicate stop = {}, std::string caBundle = {});
    ~CHttpClient();
    CHttpClient(const CHttpClient&) = delete;
    CHttpClient& operator=(const CHttpClient&) = delete;

    // A short text for a value of m_lastError, for the run log: "HTTP 404", curl's
    // text of a transport error, or that the URL was missing.
    static std::string ErrorText(std::uint32_t error);

    // Ends the current request and frees what the last read kept.
    void Close();

    // Starts a GET and waits for the final reply's headers. False on a transport
    // error or a status outside 200-299 (the headers stay readable).
    bool OpenUrl(const std::string& url);
    // The same for a POST of `formData` as application/x-www-form-urlencoded; the
    // URL's scheme decides whether it goes over TLS.
    bool PostForm(const std::string& url, const std::string& formData);

    // The whole body (NUL bytes included) of a GET, or of a POST with `post`;
    // none on any failure, a reply over kTextLimit or one shorter than announced.
    std::optional<std::string> ReadAll(const std::string& url, bool post = false, const std::string& formData = {});
    // The final reply's header lines as they came ("HTTP/1.1 404 Not Found\r\n...").
    // Also after a failing status; none when no reply came.
    std::optional<std::string> GetHeaders(const std::string& url);
    // The whole body as bytes and its length; none on failure or a body shorter
    // than announced. Sleeps m_delayMs after each block; tells m_progress.
    std::optional<std::string> ReadBody(const std::string& url, std::uint64_t* length = nullptr);
    // The body written beside `path` and renamed over it once it came whole;
    // false (and no file left) on any failure; a file that cannot be written
    // gives CURLE_WRITE_ERROR. With `maxBytes`, a body announced larger is not
    // fetched and one that grows past it while it comes is cut off there, both
    // with CURLE_FILESIZE_EXCEEDED.
    bool DownloadToFile(const std::string& url, const std::string& path, std::uint64_t maxBytes = 0);

    // Opens the URL for a block-by-block read; false when it fails or announces
    // no Content-Length.
    bool GetContentLength(const std::string& url);
    // Waits for the next block (up to kChunkSize bytes) of the open request. True
    // when the body has ended (nothing more comes; `block` is empty). The outs:
    // the announced length (or what came, when that is more), the bytes so far,
    // and the block, valid until the next call.
    bool ReadChunk(std::uint64_t* capacity, std::uint64_t* received, std::string_view* block);

    // After ReadChunk reported the end: whether the transfer ended cleanly
    // (no transport error, not stopped). m_lastError says why not.
    bool EndedCleanly() const { return m_done && m_result == CURLE_OK; }
    // The announced length of the current reply, when it had one.
    std::optional<std::uint64_t> ContentLength() const { return m_contentLength; }
    long Status() const { return m_status; }
    // Whether the stop predicate ended the last transfer.
    bool WasStopped() const { return m_stopped; }

    std::uint32_t m_lastError = 0;
    int m_delayMs = 0;
    ProgressCallback m_progress;

private:
    enum class Method { Get, Post };
    bool Start(const std::string& url, Method method, const std::string& formData, bool text);
    // Runs the transfer until `done` holds or it ends; false when it ended first.
    template <class Done>
    bool PumpUntil(Done done);
    void Abort(CURLcode why);
    bool Stopped() const;
    std::size_t Pending() const { return m_pending.size() - m_pendingStart; }
    // Reads the rest of the body into `out` (appending); false on failure.
    bool ReadRest(std::string* out, int delayMs);
    void NoteFailure();

    static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t OnWrite(char* data, std::size_t size, std::size_t count, void* self);
    static int OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
    void OnHeaderLine(std::string_view line);

    StopPredicate m_stop;
    std::string m_caBundle;
    CurlMulti m_multi;
    CurlEasy m_easy;
    CurlSlist m_requestHeaders;
    std::string m_url;
    bool m_attached = false;       // m_easy is in m_multi
    bool m_done = false;
    bool m_stopped = false;
    bool m_paused = false;
    bool m_headersDone = false;
    bool m_tooLarge = false;
    std::uint64_t m_limit = 0;     // 0: none
    CURLcode m_result = CURLE_OK;
    long m_status = 0;
    std::string m_block;           // the current reply's header lines
    bool m_blockHasLocation = false;
    std::string m_headers;         // the final reply's
    std::optional<std::uint64_t> m_contentLength;
    std::string m_pending;         // body bytes not yet handed out
    std::size_t m_pendingStart = 0;
    std::string m_chunk;           // the block ReadChunk handed out last
    std::uint64_t m_received = 0;  // body bytes handed out
};
