// The web client against a local server (tests/support/httpstub.py) over HTTP
// and TLS: what each request reads, what the server saw, and the same request
// made by the curl program for comparison.
#include "platform/HttpClient.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/HttpStub.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's allocator counts what is in use (its interface header comes with clang only).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Heap bytes in use now.
std::size_t HeapInUse()
{
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    // Large blocks are mapped outside the heap arena and counted only in hblkhd, so both figures
    // are needed to notice a huge buffer.
    return info.uordblks + info.hblkhd;
#endif
}

// The curl program with the client's rules; its exit code and output.
ChildResult Curl(std::vector<std::string> args)
{
    // The redirect and protocol limits make curl stop where the client is expected to stop. The
    // caller's own options and URL follow these.
    std::vector<std::string> argv = {"/usr/bin/curl", "-s", "-L", "--max-redirs", "10", "--proto", "=http,https",
                                     "--proto-redir", "=http,https", "--http1.1", "--noproxy", "*"};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunChild(argv);
}

// GoogleTest builds a new fixture for each test, so every test has its own server, request log and
// temporary folder. A failed assertion in SetUp keeps the test body from running against a server
// that is not there.
class HttpClientTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_stub.Running()); }

    // Fills in only the key and the body. Tests that need a false length, no length or a stall set
    // those fields on the result before they add it.
    HttpStub::Route Route(const std::string& key, std::string body)
    {
        HttpStub::Route r;
        r.key = key;
        r.body = std::move(body);
        return r;
    }

    HttpStub m_stub{true};
    TempDir m_tmp;
};

TEST_F(HttpClientTest, ReadsABodyOfSeveralMegabytesAsCurlDoesWithItsUserAgent)
{
    const std::string data = PatternBytes(3u << 20);
    const std::string file = m_tmp.write("big.bin", data);
    HttpStub::Route r;
    r.key = "/big.bin";
    r.file = file;
    m_stub.Add(r);

    CHttpClient client;
    std::uint64_t length = 0;
    const std::optional<std::string> body = client.ReadBody(m_stub.Url("/big.bin"), &length);
    ASSERT_TRUE(body);
    EXPECT_EQ(length, data.size());
    // EXPECT_TRUE on the comparison keeps a failure from printing two strings of 3145728 bytes
    // each, as EXPECT_EQ would try to.
    EXPECT_TRUE(*body == data);
    // The log is read before curl runs, so a size of 1 also shows that the client fetched the body
    // with a single request.
    const auto requests = m_stub.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].headers.at("user-agent"), "Garvel Software HTTP Retriever 1.0");
    EXPECT_EQ(requests[0].version, "HTTP/1.1");

    const ChildResult curl = Curl({"-o", m_tmp.file("curl.bin"), m_stub.Url("/big.bin")});
    EXPECT_EQ(curl.exitCode, 0);
    EXPECT_TRUE(ReadFileForTest(m_tmp.file("curl.bin")) == *body);
}

TEST_F(HttpClientTest, PostsAFormOverPlainHttpOnAnyPort)
{
    m_stub.Text("POST /form", "answer");
    CHttpClient client;
    // The form is already percent-encoded. The server must see exactly this text, so the client
    // may not encode it a second time.
    const std::string form = "id=urlform&sdurl=http%3A%2F%2Fexample.com%2Fa";
    const std::optional<std::string> reply = client.ReadAll(m_stub.Url("/form"), true, form);
    ASSERT_TRUE(reply);
    EXPECT_EQ(*reply, "answer");

    const ChildResult curl = Curl({"-d", form, m_stub.Url("/form")});
    EXPECT_EQ(curl.exitCode, 0);
    EXPECT_EQ(curl.out, *reply);

    const auto requests = m_stub.Requests();
    ASSERT_EQ(requests.size(), 2u);
    // The log now holds the client's request and curl's, and both must look the same to the
    // server.
    for (const auto& request : requests) {
        EXPECT_EQ(request.scheme, "http");
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.body, form);
        EXPECT_EQ(request.headers.at("content-type"), "application/x-www-form-urlencoded");
    }
}

TEST_F(HttpClientTest, AFailingStatusGivesNoBodyButItsHeaders)
{
    m_stub.Text("/missing", "<html>not here</html>", 404);
    CHttpClient client;
    EXPECT_FALSE(client.ReadAll(m_stub.Url("/missing")));
    // One field carries different kinds of error: an HTTP status here, a curl result code when the
    // transfer itself fails, and kMissingUrl for an empty address.
    EXPECT_EQ(client.m_lastError, 404u);
    const std::optional<std::string> headers = client.GetHeaders(m_stub.Url("/missing"));
    ASSERT_TRUE(headers);
    // Searching backwards from position 0 can only match at the very start, so this is a "starts
    // with" test.
    EXPECT_EQ(headers->rfind("HTTP/1.1 404", 0), 0u) << *headers;
    EXPECT_EQ(client.m_lastError, 404u);
    // The -f option is what makes curl exit with 22 on a status of 400 or more. Without it the
    // error page would count as a success.
    EXPECT_EQ(Curl({"-f", m_stub.Url("/missing")}).exitCode, 22);

    EXPECT_FALSE(client.ReadAll(""));
    EXPECT_EQ(client.m_lastError, CHttpClient::kMissingUrl);
}

TEST_F(HttpClientTest, FollowsUpToTenRedirectsOnlyToTheWeb)
{
    // The number in the path is the number of redirects to the end: /r3 goes to /r2, /r1 and then
    // /end, which makes three. So /r10 is just within the limit and /r11 is one over it.
    for (int i = 1; i <= 11; ++i) {
        HttpStub::Route r;
        r.key = "/r" + std::to_string(i);
        r.redirect = i == 1 ? "/end" : "/r" + std::to_string(i - 1);
        m_stub.Add(r);
    }
    m_stub.Text("/end", "arrived");
    HttpStub::Route toFile;
    toFile.key = "/tofile";
    toFile.redirect = "file:///etc/hostname";
    m_stub.Add(toFile);

    struct Case {
        std::string path;
        bool follows;
        int curlExit;
    };
    // Curl exits with 47 for too many redirects and with 1 for a protocol it may not use.
    for (const Case& c : {Case{"/r3", true, 0}, Case{"/r10", true, 0}, Case{"/r11", false, 47},
                          Case{"/tofile", false, 1}}) {
        CHttpClient client;
        const std::optional<std::string> body = client.ReadAll(m_stub.Url(c.path));
        EXPECT_EQ(body.has_value(), c.follows) << c.path;
        if (body)
            EXPECT_EQ(*body, "arrived");
        else
            EXPECT_NE(client.m_lastError, 0u) << c.path;
        EXPECT_EQ(Curl({m_stub.Url(c.path)}).exitCode, c.curlExit) << c.path;
    }
    CHttpClient client;
    EXPECT_FALSE(client.ReadAll("file:///etc/hostname"));
    // A file address is refused when it is asked for directly as well, not just as the target of a
    // redirect.
    EXPECT_EQ(client.m_lastError, static_cast<std::uint32_t>(CURLE_UNSUPPORTED_PROTOCOL));
}

TEST_F(HttpClientTest, ReadsWhatALyingServerSendsAndReportsWhatIsMissing)
{
    const std::string data = PatternBytes(5000);
    // With 5000 bytes announced, /more sends 5300 and /less sends 4700, while /none sends all 5000
    // without saying how many there are.
    HttpStub::Route more = Route("/more", data + std::string(300, 'x'));
    more.length = data.size();
    HttpStub::Route less = Route("/less", data.substr(0, data.size() - 300));
    less.length = data.size();
    HttpStub::Route none = Route("/none", data);
    none.noLength = true;
    m_stub.Add(more).Add(less).Add(none);

    CHttpClient client;
    // More than announced: every byte that came (curl stops at the length).
    std::optional<std::string> body = client.ReadBody(m_stub.Url("/more"));
    ASSERT_TRUE(body);
    EXPECT_TRUE(*body == data + std::string(300, 'x'));
    ChildResult curl = Curl({m_stub.Url("/more")});
    EXPECT_EQ(curl.exitCode, 0);
    EXPECT_TRUE(curl.out == data);

    // Less than announced: a failure, as for curl.
    EXPECT_FALSE(client.ReadBody(m_stub.Url("/less")));
    EXPECT_EQ(client.m_lastError, static_cast<std::uint32_t>(CURLE_PARTIAL_FILE));
    EXPECT_EQ(Curl({m_stub.Url("/less")}).exitCode, 18);

    // No length: read whole, but not for a block-by-block read.
    body = client.ReadBody(m_stub.Url("/none"));
    ASSERT_TRUE(body);
    EXPECT_TRUE(*body == data);
    // The same address that ReadBody has just read whole is refused here, because a block-by-block
    // read needs the length up front.
    EXPECT_FALSE(client.GetContentLength(m_stub.Url("/none")));
    curl = Curl({m_stub.Url("/none")});
    EXPECT_EQ(curl.exitCode, 0);
    EXPECT_TRUE(curl.out == data);
}

TEST_F(HttpClientTest, AnAnnouncedLengthNearFourGigabytesAllocatesNothingForIt)
{
    // The server announces 4294967295 bytes, the largest 32-bit number, but has only 200000 to
    // send.
    HttpStub::Route huge = Route("/huge", PatternBytes(200000));
    huge.length = 4294967295u;
    m_stub.Add(huge);

    CHttpClient client;
    // Measured before the request starts, so whatever the client allocates to set up the transfer
    // counts towards the peak too.
    const std::size_t before = HeapInUse();
    std::size_t peak = before;
    // This call has to come first: it takes the address and opens the transfer, and ReadChunk,
    // which takes no address, reads on from there.
    ASSERT_TRUE(client.GetContentLength(m_stub.Url("/huge")));
    EXPECT_EQ(client.ContentLength(), std::optional<std::uint64_t>(4294967295u));
    std::uint64_t capacity = 0, received = 0;
    std::string_view block;
    std::string copy;
    // ReadChunk returns true once there is nothing more to read, so the loop runs while it gives
    // false. The block is only a view, and it is copied before the next call. The heap is measured
    // while the block is still held.
    while (!client.ReadChunk(&capacity, &received, &block)) {
        EXPECT_LE(block.size(), CHttpClient::kChunkSize);
        copy.append(block);
        peak = std::max(peak, HeapInUse());
    }
    EXPECT_EQ(capacity, 4294967295u);
    EXPECT_EQ(received, 200000u);
    EXPECT_TRUE(copy == PatternBytes(200000));
    // The peak starts at the first measurement and only grows, so the unsigned subtraction cannot
    // wrap. The bound is 64 MB, far below the announced 4 GB.
    EXPECT_LT(peak - before, std::size_t{64} << 20);
    // The server closed early: the body is short of its length.
    EXPECT_FALSE(client.ReadBody(m_stub.Url("/huge")));
    EXPECT_EQ(Curl({m_stub.Url("/huge")}).exitCode, 18);
}

TEST_F(HttpClientTest, ReadsATextWithNulBytesWhole)
{
    // The length must be given: from the pointer alone the string would end at the first NUL. It
    // is 6 + 1 + 6 + 1 + 5 = 19.
    const std::string text = std::string("before\0middle\0after", 19);
    m_stub.Add(Route("/nul", text));
    CHttpClient client;
    const std::optional<std::string> body = client.ReadAll(m_stub.Url("/nul"));
    ASSERT_TRUE(body);
    EXPECT_EQ(*body, text);
    EXPECT_EQ(Curl({m_stub.Url("/nul")}).out, text);
}

TEST_F(HttpClientTest, AStopEndsAStalledTransferAtOnce)
{
    HttpStub::Route stalled = Route("/stall", PatternBytes(100000));
    // Only 1000 of the 100000 bytes come before the server stalls, so the client is waiting for
    // data when the stop arrives.
    stalled.stallAfter = 1000;
    m_stub.Add(stalled);
    std::atomic<bool> stop{false};
    std::atomic<std::int64_t> stoppedAt{0};
    // The client asks this function whether to stop. The flag is atomic because another thread
    // sets it.
    CHttpClient client([&] { return stop.load(); });
    std::thread stopper([&] {
        std::this_thread::sleep_for(300ms);
        // The time is stored before the flag is set, so the measured delay cannot come out shorter
        // than the real one.
        stoppedAt = std::chrono::steady_clock::now().time_since_epoch().count();
        stop = true;
    });
    const std::optional<std::string> body = client.ReadBody(m_stub.Url("/stall"));
    // Taken before the join, so that waiting for the other thread is not counted as the client's
    // delay.
    const auto returnedAt = std::chrono::steady_clock::now().time_since_epoch().count();
    stopper.join();
    EXPECT_FALSE(body);
    EXPECT_TRUE(client.WasStopped());
    EXPECT_EQ(client.m_lastError, static_cast<std::uint32_t>(CURLE_ABORTED_BY_CALLBACK));
    // The stored values are bare clock ticks. Wrapping the difference in the clock's own duration
    // type gives it a unit to compare with 2 s.
    EXPECT_LT(std::chrono::steady_clock::duration(returnedAt - stoppedAt.load()), 2s);
}

TEST_F(HttpClientTest, VerifiesTheServerOverTls)
{
    m_stub.Text("/secure", "secret");
    CHttpClient plain;
    EXPECT_FALSE(plain.ReadAll(m_stub.HttpsUrl("/secure")));
    // The stub's certificate is not signed by an authority the system knows, so the connection
    // must fail. Curl reports the same reason as exit code 60.
    EXPECT_EQ(plain.m_lastError, static_cast<std::uint32_t>(CURLE_PEER_FAILED_VERIFICATION));
    EXPECT_EQ(Curl({m_stub.HttpsUrl("/secure")}).exitCode, 60);

    // The empty first argument means no stop function. The second names the authority file that
    // makes the same server acceptable.
    CHttpClient trusting({}, m_stub.CaPath());
    const std::optional<std::string> body = trusting.ReadAll(m_stub.HttpsUrl("/secure"));
    ASSERT_TRUE(body);
    EXPECT_EQ(*body, "secret");
    const ChildResult curl = Curl({"--cacert", m_stub.CaPath(), m_stub.HttpsUrl("/secure")});
    EXPECT_EQ(curl.exitCode, 0);
    EXPECT_EQ(curl.out, "secret");
    EXPECT_EQ(m_stub.Requests().back().scheme, "https");
}

TEST_F(HttpClientTest, DownloadsIntoAFileOnlyWhenTheBodyCameWhole)
{
    const std::string data = PatternBytes(300000);
    m_stub.Add(Route("/pkg.zip", data));
    // Announces 300000 bytes but sends 1000, so the download starts normally and fails part of the
    // way through.
    HttpStub::Route cut = Route("/cut.zip", data.substr(0, 1000));
    cut.length = data.size();
    m_stub.Add(cut);

    const std::string target = m_tmp.file("pkg.zip");
    CHttpClient client;
    std::vector<std::uint64_t> progress;
    client.m_progress = [&](const std::string&, std::uint64_t received, std::uint64_t) {
        progress.push_back(received);
    };
    ASSERT_TRUE(client.DownloadToFile(m_stub.Url("/pkg.zip"), target));
    EXPECT_TRUE(ReadFileForTest(target) == data);
    ASSERT_FALSE(progress.empty());
    // The final report must give the full 300000 bytes, so a progress display can end at the
    // total.
    EXPECT_EQ(progress.back(), data.size());

    // A cut body replaces nothing and leaves nothing beside the target.
    EXPECT_FALSE(client.DownloadToFile(m_stub.Url("/cut.zip"), target));
    EXPECT_TRUE(ReadFileForTest(target) == data);
    EXPECT_FALSE(client.DownloadToFile(m_stub.Url("/missing.zip"), target));
    EXPECT_EQ(client.m_lastError, 404u);
    // Only pkg.zip may be in the folder. A partial file left by either failed download would raise
    // the count.
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(m_tmp.path()))
        ++files;
    EXPECT_EQ(files, 1u);
    // A folder that cannot be written to.
    EXPECT_FALSE(client.DownloadToFile(m_stub.Url("/pkg.zip"), m_tmp.file("no/such/folder.zip")));
}

// A download with a limit: a body announced larger is not fetched, one that
// comes without a length is cut off as it passes the limit, and one of exactly
// the limit lands. Nothing is left of a refused one.
TEST_F(HttpClientTest, DownloadsStopAtTheirLimitWhileTheBodyComes)
{
    constexpr std::uint64_t kLimit = 400000;
    struct Case {
        const char* name;
        std::uint64_t size;
        bool announced;
        bool lands;
    };
    const Case cases[] = {
        {"announced larger", 3 * kLimit, true, false},
        {"larger without a length", 3 * kLimit, false, false},
        {"the limit without a length", kLimit, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpStub::Route route;
        route.key = "/big.zip";
        // No body is set, only a size. The case that lands expects the pattern bytes of that
        // length.
        route.size = c.size;
        route.noLength = !c.announced;
        // Each case adds the same key again, so the test relies on the newest route answering.
        m_stub.Add(route);
        const std::string target = m_tmp.file("big.zip");
        CHttpClient client;
        std::uint64_t most = 0;
        // Each report overwrites the one before, so this ends as the last count reported, or 0 if
        // there was none.
        client.m_progress = [&](const std::string&, std::uint64_t received, std::uint64_t) { most = received; };
        EXPECT_EQ(client.DownloadToFile(m_stub.Url("/big.zip"), target, kLimit), c.lands);
        EXPECT_LE(most, kLimit);
        if (c.lands) {
            EXPECT_TRUE(ReadFileForTest(target) == PatternBytes(kLimit));
            // Removing the landed file lets the check below demand an empty folder for every case.
            fs::remove(target);
        } else {
            // The code is the same whether the announced length or the running count gave the
            // excess away.
            EXPECT_EQ(client.m_lastError, static_cast<std::uint32_t>(CURLE_FILESIZE_EXCEEDED));
        }
        EXPECT_TRUE(fs::is_empty(m_tmp.path()));
    }
}

}  // namespace
