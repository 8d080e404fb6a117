// The download-URL lookup against local stand-ins of the two lookup services and
// of site V: what is queued, what the services were sent, and the box when
// nothing is found.
#include "skinhost/panes/GetUrlThread.h"
#include "tests/skinhost/MainViewFixture.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/HttpStub.h"
#include "tests/support/ScriptedPrompt.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

const char* const kNotFound = "ダウンロードURLが見つかりませんでした";

// What python3 sends for a form value, with "~" encoded as well.
std::string PythonQuotePlus(const std::string& text)
{
    // The text goes in through standard input and is decoded as UTF-8, so no shell or argument
    // handling can alter it. The replace is needed because quote_plus leaves "~" alone in newer
    // Python 3 releases.
    const ChildResult r = RunChild({"/usr/bin/python3", "-c",
                                    "import sys, urllib.parse\n"
                                    "s = sys.stdin.buffer.read().decode('utf-8')\n"
                                    "sys.stdout.write(urllib.parse.quote_plus(s, safe='.-*_').replace('~', '%7E'))\n"},
                                   {}, text);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
}

// Points both lookup services and the video feed at one stub, so that its request list shows the
// order in which they were asked. A page address is treated as site V or site Z when it contains
// "vsite" or "zsite". Tests clear formService to leave service A out.
class GetUrlThreadTest : public MainViewFixture {
protected:
    void SetUp() override
    {
        MainViewFixture::SetUp();
        ASSERT_TRUE(m_stub.Running());
        m_endpoints.formService = m_stub.Url("/a/index.php");
        m_endpoints.jsonService = m_stub.Url("/b");
        m_endpoints.videoFeed = m_stub.Url("/feed");
        m_endpoints.videoSiteWord = "vsite";
        m_endpoints.secondSiteWord = "zsite";
    }

    // Runs one lookup of `page` on this thread; its result.
    int Lookup(const std::string& page)
    {
        // Run() is called directly instead of Start(), so the queue and the prompts are final when
        // it returns. The result is 0 when a job was queued and 1 when nothing was found.
        CGetUrlThread thread(m_doc.get(), page, m_endpoints);
        return thread.Run();
    }
    std::vector<DownloadJob> Jobs()
    {
        std::vector<DownloadJob> jobs;
        m_doc->GetDownloadQueue(jobs);
        return jobs;
    }
    std::vector<std::string> Paths()
    {
        std::vector<std::string> paths;
        for (const auto& request : m_stub.Requests())
            paths.push_back(request.method + " " + request.path);
        return paths;
    }
    // Service A's page with the given parts.
    static std::string FormPage(const std::string& name, const std::string& mp4, const std::string& dlink,
                                const std::string& thumb)
    {
        // An empty argument leaves its part out of the page altogether, which is how the tests
        // make a page without a name or without an mp4 link.
        std::string page = "<html><body>\n";
        if (!name.empty())
            page += "<p>FILE NAME <input readonly=\"readonly\" value=\"" + name + "\" /></p>\n";
        if (!mp4.empty())
            page += "<p><a href=\"" + mp4 + "\">【mp4形式】</a></p>\n";
        if (!dlink.empty())
            page += "<div class=\"dlink\"><a href=\"" + dlink + "\">download</a></div>\n";
        if (!thumb.empty())
            page += "<div class=\"dsm\"><img src=\"" + thumb + "\"></div>\n";
        return page + "</body></html>\n";
    }
    static std::string Json(const std::string& fields)
    {
        // The function name around the object is the one the lookup sends as its callback
        // parameter.
        return "_oqacu_9005676336582_6({" + fields + "});";
    }

    HttpStub m_stub;
    ScriptedPrompt m_prompt;
    LookupEndpoints m_endpoints;
};

TEST(LookupTexts, EncodeAndDecodeAsTheServicesExpect)
{
    const CURLEncode encode;
    // The samples cover a blank, "~", characters that stay as they are, and multi-byte text; the
    // result must match Python's byte for byte.
    for (const std::string text : {"http://v.example/watch?v=a b~c&d=1*2(3)", "日本語 ñ!'\"<>", "safe.-*_AZaz09"})
        EXPECT_EQ(encode.Encode(text), PythonQuotePlus(text)) << text;
    // Incomplete or non-hex escapes stay: "%zz" and the trailing "%4" come out unchanged.
    EXPECT_EQ(UrlDecodeText("a+b%2Fc%2fd%zz%4"), "a b/c/d%zz%4");
    EXPECT_EQ(UrlDecodeText("%E6%97%A5"), "日");
    // Entities are decoded in one pass: "&amp;lt;" becomes "&lt;" and is not decoded again to "<".
    EXPECT_EQ(DecodeHtmlEntities("A&nbsp;&amp;lt;&lt;b&gt;&quot;"), "A &lt;<b>\"");
}

TEST_F(GetUrlThreadTest, ServiceAWithAnMp4LinkAnswersAlone)
{
    const std::string page = "http://v.example/watch?v=a b~c&d=日本";
    m_stub.Text("POST /a/index.php", FormPage("My clip.flv", "http://dl.example/clip.mp4?x=1",
                                              "http://dl.example/clip.flv", "http://img.example/t.jpg"));
    EXPECT_EQ(Lookup(page), 0);
    const auto jobs = Jobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].m_strPageUrl, page);
    EXPECT_EQ(jobs[0].m_strDownloadUrl, "http://dl.example/clip.mp4?x=1");
    // The page names "My clip.flv", but the mp4 link is preferred to the plain one, so the title's
    // extension changes to match.
    EXPECT_EQ(jobs[0].m_strTitle, "My clip.mp4");
    EXPECT_EQ(jobs[0].m_strThumbUrl, "http://img.example/t.jpg");
    const auto requests = m_stub.Requests();
    // A single request means that service B is not asked once A has answered.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].body, "id=urlform&sdurl=" + PythonQuotePlus(page));
    EXPECT_EQ(requests[0].headers.at("content-type"), "application/x-www-form-urlencoded");

    // Without the mp4 link the plain link and the name as it is.
    m_stub.Text("POST /a/index.php", FormPage("other.flv", "", "http://dl.example/other.flv", ""));
    EXPECT_EQ(Lookup(page), 0);
    // The first lookup's job is still queued, so the new one is at index 1.
    ASSERT_EQ(Jobs().size(), 2u);
    EXPECT_EQ(Jobs()[1].m_strDownloadUrl, "http://dl.example/other.flv");
    EXPECT_EQ(Jobs()[1].m_strTitle, "other.flv");
    EXPECT_EQ(Jobs()[1].m_strThumbUrl, "");
}

TEST_F(GetUrlThreadTest, ServiceBAnswersWhenAFindsNoName)
{
    const std::string page = "http://other.example/v/123";
    // The page has a download link but no file name, which is not enough: the lookup goes on to
    // service B and this link is never queued.
    m_stub.Text("POST /a/index.php", FormPage("", "", "http://dl.example/never.flv", ""));
    // The values are encoded twice: JSON escapes first, then percent escapes. "a=1%262" therefore
    // ends as "a=1&2", and "ext" is appended to the title. The route has no query, yet it also
    // answers requests that carry one.
    m_stub.Text("/b/getUnknownVideo.php",
                Json(R"js("title":"\u30c6\u30b9\u30c8 \u00e9","url":"http:\/\/dl.example%2Fpath\/v.mp4?a=1%262",)js"
                     R"js("ext":"mp4","image":"http:\/\/img.example\/p%2Fq.jpg")js"));
    EXPECT_EQ(Lookup(page), 0);
    const auto jobs = Jobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].m_strDownloadUrl, "http://dl.example/path/v.mp4?a=1&2");
    EXPECT_EQ(jobs[0].m_strTitle, "テスト é.mp4");
    EXPECT_EQ(jobs[0].m_strThumbUrl, "http://img.example/p/q.jpg");
    const auto paths = Paths();
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(paths[0], "POST /a/index.php");
    EXPECT_EQ(paths[1], "GET /b/getUnknownVideo.php?url=http%3A%2F%2Fother.example%2Fv%2F123"
                        "&callback=_oqacu_9005676336582_6");
}

TEST_F(GetUrlThreadTest, NothingFoundShowsTheBoxOnceAndQueuesNothing)
{
    m_stub.Text("POST /a/index.php", "<html>busy</html>");
    // The reply has a title and an address but no "ext", and without it the answer counts as
    // nothing found.
    m_stub.Text("/b/getUnknownVideo.php", Json(R"js("title":"t","url":"http:\/\/dl.example\/v")js"));
    m_prompt.Expect(kNotFound, IDOK);
    EXPECT_EQ(Lookup("http://other.example/v/1"), 1);
    EXPECT_TRUE(Jobs().empty());
    EXPECT_EQ(m_prompt.Asked().size(), 1u);

    // Services that fail or are not set: the same.
    m_stub.Text("/b/getUnknownVideo.php", "", 500);
    m_endpoints.formService.clear();
    m_prompt.Expect(kNotFound, IDOK);
    EXPECT_EQ(Lookup("http://other.example/v/1"), 1);
    EXPECT_TRUE(Jobs().empty());
}

TEST_F(GetUrlThreadTest, SiteVTakesTheFirstFormatThatIsThere)
{
    // With no form service set, the lookup starts at service B.
    m_endpoints.formService.clear();
    const std::string page = "http://www.vsite.example/watch?v=ID1";
    const std::string watch = m_stub.Url("/watch?v=ID1");
    std::string escaped;   // as the JSON reply writes it: "\/" for "/", "?" encoded
    for (const char c : watch) {
        if (c == '/')
            escaped += "\\/";
        else if (c == '?')
            escaped += "%3F";
        else
            escaped += c;
    }
    // The reply has no title or direct address, only a watch link inside "html" and the video id.
    // The link is unescaped to reach the watch pages, and the id selects the feed entry that
    // supplies the title.
    m_stub.Text("/b/getUnknownVideo.php",
                Json(R"js("html":"<a href=\")js" + escaped + R"js(&fmt=18\">watch<\/a>","video_id":"ID1")js"));
    // Each format's watch page links to its own file. A link alone does not settle the format: the
    // files for 22 and 18 answer 404 below, so the lookup has to reach 34.
    for (const char* code : {"22", "18", "34"})
        m_stub.Text(std::string("/watch?v=ID1&fmt=") + code,
                    "<a href=\"" + m_stub.Url(std::string("/v") + code) + "\">file</a>");
    m_stub.Text("/v22", "gone", 404);
    m_stub.Text("/v18", "gone", 404);
    m_stub.Text("/v34", "video");
    m_stub.Text("/feed/feeds/api/videos/ID1", "<feed><title type='text'>Tom &amp; Jerry&nbsp;&lt;1&gt;</title></feed>");
    EXPECT_EQ(Lookup(page), 0);
    const auto jobs = Jobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].m_strDownloadUrl, m_stub.Url("/v34"));
    // The title is the feed's with its entities decoded, and format 34 gives it the ending ".flv".
    EXPECT_EQ(jobs[0].m_strTitle, "Tom & Jerry <1>.flv");

    // Every format gone: nothing is queued, and the box says so.
    m_stub.Text("/v34", "gone", 404);
    m_prompt.Expect(kNotFound, IDOK);
    EXPECT_EQ(Lookup(page), 1);
    // The one job is left from the first lookup; the failed one added none.
    EXPECT_EQ(Jobs().size(), 1u);

    // No watch link at all: no download address, the box again.
    m_stub.Text("/b/getUnknownVideo.php", Json(R"js("video_id":"ID1")js"));
    m_prompt.Expect(kNotFound, IDOK);
    EXPECT_EQ(Lookup(page), 1);
    EXPECT_EQ(Jobs().size(), 1u);
}

TEST_F(GetUrlThreadTest, SiteZGetsTheRefererPartUnlessItsWordStartsTheAddress)
{
    m_endpoints.formService.clear();
    m_stub.Text("/b/getUnknownVideo.php",
                Json(R"js("title":"z","url":"http:\/\/dl.example\/z.mp4","ext":"mp4")js"));
    EXPECT_EQ(Lookup("http://www.zsite.example/v/1"), 0);
    EXPECT_EQ(Lookup("zsite.example/v/1"), 0);
    const auto paths = Paths();
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_NE(paths[0].find("&referer=quazel&callback="), std::string::npos) << paths[0];
    EXPECT_EQ(paths[1].find("referer"), std::string::npos) << paths[1];
}

TEST_F(GetUrlThreadTest, AStoppedLookupAsksNothingAndQueuesNothing)
{
    HttpStub::Route stalled;
    stalled.key = "POST /a/index.php";
    // This page would be enough to queue a job if it arrived whole, so an empty queue shows that
    // the stop took effect.
    stalled.body = FormPage("x.flv", "", "http://dl.example/x.flv", "");
    stalled.stallAfter = 10;
    m_stub.Add(stalled);
    CGetUrlThread thread(m_doc.get(), "http://other.example/1", m_endpoints);
    thread.Start();
    // Stopping only after the request has arrived makes sure that the lookup is interrupted while
    // it waits for the answer, not before it began.
    ASSERT_TRUE(WaitFor([&] { return m_stub.RequestCount() == 1; }));
    thread.Stop();
    // Waiting with a limit before Join() turns a stop that has no effect into a failed test
    // instead of an endless wait.
    ASSERT_TRUE(WaitFor([&] { return thread.IsDone(); }, 10));
    thread.Join();
    EXPECT_TRUE(Jobs().empty());
    EXPECT_TRUE(m_prompt.Asked().empty());
}

}  // namespace
