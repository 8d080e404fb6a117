// The download and run-log panes on their real pages: the list read back by
// python3's HTML parser, the bars, the hint, drops, links, and log lines that
// come before the page.
#include "library/document/QuazelOut.h"
#include "platform/Messages.h"
#include "platform/PostMessage.h"
#include "skinhost/panes/DownloadView.h"
#include "skinhost/panes/OutputView.h"
#include "tests/library/UrlCatcher.h"
#include "tests/skinhost/MainViewFixture.h"
#include "tests/support/ChildProcess.h"

#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The ids and the texts of the links of the list, as an HTML parser reads them:
// "id|href|text" per table.
std::string ParseList(const std::string& html)
{
    // Prints a fourth field as well, the address of the row's image, left empty when there is
    // none. The parser decodes character references in attributes and texts, so the result can be
    // compared with the strings as they were queued. Text outside a link is ignored. A table
    // without an id makes the join fail, which shows up as a non-zero exit code.
    const char* program = R"PY(
import sys
from html.parser import HTMLParser
class P(HTMLParser):
    def __init__(self):
        super().__init__()
        self.rows, self.link = [], None
    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == 'table':
            self.rows.append([a.get('id'), '', '', ''])
        elif tag == 'a':
            self.rows[-1][1] = a.get('href')
            self.link = True
        elif tag == 'img':
            self.rows[-1][3] = a.get('src')
    def handle_endtag(self, tag):
        if tag == 'a':
            self.link = None
    def handle_data(self, data):
        if self.link:
            self.rows[-1][2] += data
p = P()
p.feed(sys.stdin.read())
for r in p.rows:
    sys.stdout.write('|'.join(r) + '\n')
)PY";
    const ChildResult r = RunChild({"/usr/bin/python3", "-c", program}, {}, html);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
}

// Opens a real download pane on the document of the base fixture and collects the dropped links in
// m_dropped, in the order they come.
class PaneViewTest : public MainViewFixture {
protected:
    std::unique_ptr<CDownloadView> MakeDownloadView()
    {
        // The pane gets a function that looks the document up, not the document itself, and hands
        // over each dropped link as text.
        auto view = std::make_unique<CDownloadView>([this] { return m_doc.get(); },
                                                     [this](const std::string& text) { m_dropped.push_back(text); });
        view->resize(500, 300);
        view->show();
        view->OnInitialUpdate();
        // An EXPECT, because an ASSERT returns without a value and can't be used in a function
        // that returns one. A page that never gets ready is reported, and the test goes on.
        EXPECT_TRUE(WaitFor([&] { return view->IsPageReady(); }));
        return view;
    }
    std::string Text(CHtmlViewEx& view, const std::string& expression)
    {
        return Eval(view, expression).toString().toStdString();
    }

    std::vector<std::string> m_dropped;
};

TEST_F(PaneViewTest, TheListShowsEachDownloadSafelyWithItsUrlAsId)
{
    auto view = MakeDownloadView();
    // With nothing queued, the help text takes the place of the list.
    view->UpdateList();
    EXPECT_EQ(Text(*view, "document.getElementById('help').style.visibility"), "visible");
    EXPECT_EQ(Text(*view, "document.getElementById('zone').innerHTML"), "");

    // Each field carries characters that mean something in HTML. Reading them back unchanged
    // through a parser proves that they were escaped once, neither left raw nor escaped twice.
    m_doc->QueueDownload("http://v.example/watch?a=1&b=\"2\"", "http://dl.example/f?x=<1>&y=\"2\"",
                         "Tom & Jerry <\"best\">.mp4", "http://img.example/t.jpg?a&b");
    m_doc->QueueDownload("https://v.example/p", "https://dl.example/second", "二本目.flv", "");
    view->UpdateList();
    EXPECT_EQ(Text(*view, "document.getElementById('help').style.visibility"), "hidden");
    // The row's id is the file's address and its link the page's address, in the reverse order of
    // the QueueDownload arguments. The second row has no image, so its line ends with an empty
    // field.
    EXPECT_EQ(ParseList(Text(*view, "document.getElementById('zone').innerHTML")),
              "http://dl.example/f?x=<1>&y=\"2\"|http://v.example/watch?a=1&b=\"2\"|Tom & Jerry <\"best\">.mp4|"
              "http://img.example/t.jpg?a&b\n"
              "https://dl.example/second|https://v.example/p|二本目.flv|\n");
    // The page's own lookup by id finds the rows.
    EXPECT_EQ(Text(*view, "String(!!document.getElementById('http://dl.example/f?x=<1>&y=\"2\"_#bar'))"), "true");
}

TEST_F(PaneViewTest, BarsFollowTheirItemKeyWithinZeroToAHundred)
{
    auto view = MakeDownloadView();
    m_doc->QueueDownload("http://v.example/1", "http://dl.example/1", "one.mp4", "");
    m_doc->QueueDownload("http://v.example/2", "http://dl.example/2", "two.mp4", "");
    std::vector<DownloadJob> jobs;
    m_doc->GetDownloadQueue(jobs);
    ASSERT_EQ(jobs.size(), 2u);
    view->UpdateList();
    // Progress is reported by the serial of the job, while the bar is found in the page by the
    // file's address, so the pane has to map one to the other.
    const auto key = [&](int i) { return static_cast<std::uint32_t>(jobs[static_cast<std::size_t>(i)].m_serial); };
    const auto width = [&](const char* url) {
        return Text(*view, std::string("document.getElementById('") + url + "_#bar').style.width");
    };
    // Values outside the range are cut to its ends: 150 becomes 100% and -5 becomes 0%.
    view->SetProgress(150, key(0));
    view->SetProgress(-5, key(1));
    EXPECT_EQ(width("http://dl.example/1"), "100%");
    EXPECT_EQ(width("http://dl.example/2"), "0%");
    view->SetProgress(42, key(1));
    view->SetProgress(70, 999999);   // no such row
    EXPECT_EQ(width("http://dl.example/2"), "42%");
    EXPECT_EQ(width("http://dl.example/1"), "100%");
}

// A file queued again while it downloads: one row, and the running transfer's
// progress still moves its bar.
TEST_F(PaneViewTest, AFileQueuedAgainKeepsItsOneBar)
{
    auto view = MakeDownloadView();
    m_doc->QueueDownload("http://v.example/1", "http://dl.example/1", "one.mp4", "");
    m_doc->QueueDownload("http://v.example/2", "http://dl.example/2", "two.mp4", "");
    std::vector<DownloadJob> jobs;
    m_doc->GetDownloadQueue(jobs);
    // The serial the running transfer goes on using, taken before the file is queued a second
    // time.
    const auto running = static_cast<std::uint32_t>(jobs.front().m_serial);
    view->UpdateList();
    view->SetProgress(30, running);

    // Same file address, new title. The old row gives way to a new one at the end of the list, yet
    // progress sent under the old serial must reach that row's bar.
    m_doc->QueueDownload("http://v.example/1", "http://dl.example/1", "one again.mp4", "");
    view->UpdateList();
    view->SetProgress(60, running);
    EXPECT_EQ(ParseList(Text(*view, "document.getElementById('zone').innerHTML")),
              "http://dl.example/2|http://v.example/2|two.mp4|\n"
              "http://dl.example/1|http://v.example/1|one again.mp4|\n");
    EXPECT_EQ(Text(*view, "document.getElementById('http://dl.example/1_#bar').style.width"), "60%");
}

TEST_F(PaneViewTest, TheHintLinksTheLookupSitesByHostName)
{
    auto view = MakeDownloadView();
    // The text shows the bare host name, while the link keeps the port and drops the path:
    // "/lookup.php" becomes "/".
    view->SetLookupAddresses("http://form.example:8080/lookup.php", "");
    EXPECT_EQ(Text(*view, "document.getElementById('services').textContent"), "ダウンロードURLの検索: form.example");
    EXPECT_EQ(Text(*view, "document.querySelector('#services a').href"), "http://form.example:8080/");
    // An address that is neither http nor https is left out, so only the second site is named
    // here.
    view->SetLookupAddresses("ftp://x.example/", "https://json.example/api");
    EXPECT_EQ(Text(*view, "document.getElementById('services').textContent"), "ダウンロードURLの検索: json.example");
    view->SetLookupAddresses("", "");
    EXPECT_EQ(Text(*view, "document.getElementById('services').textContent"), "");
}

TEST_F(PaneViewTest, DropsOfLinksAreTakenAndFileListsRefused)
{
    auto view = MakeDownloadView();
    // Drops are delivered to the inner widget that takes the input, if there is one, and otherwise
    // to the view.
    QWidget* target = view->focusProxy() != nullptr ? view->focusProxy() : view.get();
    const auto drop = [&](QMimeData& data) {
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        QDropEvent event(QPointF(10, 10), Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &event);
        // Both stages have to be accepted, as a drop follows only where the drag was let in.
        return enter.isAccepted() && event.isAccepted();
    };

    QMimeData files;
    files.setUrls({QUrl::fromLocalFile("/videos/a.mp4"), QUrl::fromLocalFile("/videos/b.mp4")});
    // The list also carries a text, which must not get it in by another way: the local files
    // decide.
    files.setText("/videos/a.mp4");
    EXPECT_FALSE(drop(files));
    QMimeData nothing;
    nothing.setData("application/octet-stream", "x");
    EXPECT_FALSE(drop(nothing));
    EXPECT_TRUE(m_dropped.empty());

    QMimeData link;
    link.setUrls({QUrl("http://video.example/watch?v=1")});
    EXPECT_TRUE(drop(link));
    QMimeData mozUrl;
    const QString moz = "http://video.example/watch?v=2\nA title";
    // This format is UTF-16 text with the address on the first line and the title on the second.
    // The size is counted in bytes: 38 units make 76. Only the address may arrive.
    mozUrl.setData("text/x-moz-url",
                   QByteArray(reinterpret_cast<const char*>(moz.utf16()), static_cast<qsizetype>(moz.size() * 2)));
    EXPECT_TRUE(drop(mozUrl));
    QMimeData text;
    // The blanks and the line end around the address must be gone when it is handed on.
    text.setText("  http://video.example/watch?v=3\n");
    EXPECT_TRUE(drop(text));
    EXPECT_EQ(m_dropped, (std::vector<std::string>{"http://video.example/watch?v=1", "http://video.example/watch?v=2",
                                                   "http://video.example/watch?v=3"}));
}

TEST_F(PaneViewTest, ATitleLinkOpensInTheBrowserAndThePaneStays)
{
    // Has to exist before the click, as it takes the address that would otherwise be opened
    // outside the program.
    UrlCatcher catcher;
    auto view = MakeDownloadView();
    m_doc->QueueDownload("http://video.example/watch?v=9", "http://dl.example/9", "nine.mp4", "");
    view->UpdateList();
    Eval(*view, "document.querySelector('#zone a').click(); 0");
    EXPECT_TRUE(WaitFor([&] { return !catcher.Opened().empty(); }));
    EXPECT_EQ(catcher.Opened(), std::vector<std::string>{"http://video.example/watch?v=9"});
    // The link must not navigate the pane itself, or the list would be replaced by the linked
    // page.
    EXPECT_EQ(view->url().toString().toStdString(), "qrc:/panes/206.html");
}

TEST_F(PaneViewTest, LogLinesBeforeThePageLoadedArriveInOrder)
{
    CQuazelOut sink;
    // The view is tied to the sink from its construction on, so lines written before
    // OnInitialUpdate are already its own.
    auto view = std::make_unique<COutputView>(&sink);
    view->resize(500, 200);
    view->show();
    for (int i = 1; i <= 30; ++i)
        sink.Write(i % 3 == 0 ? LOG_WARNING : LOG_NORMAL, ("line " + std::to_string(i) + " <&>").c_str());
    // Delivers the posted lines now, while the page hasn't been asked to load. The view has to
    // hold all thirty and add them once the page is ready, ahead of any later line.
    QCoreApplication::sendPostedEvents();
    view->OnInitialUpdate();
    ASSERT_TRUE(WaitFor([&] { return view->IsPageReady(); }));
    sink.Write(LOG_ERROR, "after the load");
    // "class:text" of each paragraph, blanks shown as "_".
    const auto paragraphs = [&] {
        return Text(*view, "Array.from(document.querySelectorAll('#zone p')).map(function(p){return p.className + "
                           "':' + p.textContent.replace(/^[0-9:]*\\u00a0:\\u00a0/, '').replace(/\\u00a0/g, '_');})"
                           ".join('\\n')");
    };
    // The error line was written last, so once it is there the earlier ones must be too.
    ASSERT_TRUE(WaitFor([&] { return paragraphs().find("after_the_load") != std::string::npos; }));
    std::string expected;
    for (int i = 1; i <= 30; ++i)
        expected += std::string(i % 3 == 0 ? "war" : "nor") + ":line_" + std::to_string(i) + "_<&>\n";
    EXPECT_EQ(paragraphs(), expected + "err:after_the_load");
    // The newest line is in view.
    EXPECT_EQ(Text(*view, "String(window.scrollY + window.innerHeight >= document.documentElement.scrollHeight - 1)"),
              "true");
    // Gone, the view is no receiver any more: a line now is dropped, not posted to it.
    view.reset();
    sink.Write(LOG_NORMAL, "nobody");
    // Delivers whatever is still queued; a message left for the destroyed view would be handled
    // here.
    QCoreApplication::sendPostedEvents();
}

}  // namespace
