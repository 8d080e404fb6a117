// The program's way from a video page's address to a file in the download
// folder: "-d URL", record 31 and a drop on the download pane each start one
// lookup, whose job the worker downloads; the panes the frame makes show the
// run log and the queue; closing the window ends a stalled lookup.
#include "app/frame/MainFrame.h"
#include "library/jobs/AmDownlaodNotify.h"
#include "platform/Messages.h"
#include "platform/PostMessage.h"
#include "skinhost/panes/DownloadView.h"
#include "skinhost/panes/OutputView.h"
#include "tests/app/ShellFixture.h"
#include "tests/support/HttpStub.h"

#include <QCoreApplication>
#include <QDockWidget>
#include <QDropEvent>
#include <QMimeData>
#include <QProgressBar>
#include <QWebEnginePage>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Pumps the event loop until `done`; the bound only keeps a broken build from hanging.
bool PumpUntil(const std::function<bool()>& done, std::chrono::seconds bound = 30s)
{
    const auto end = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

class DownloadLookupTest : public ShellFixture {
protected:
    DownloadLookupTest()
    {
        m_downloads = m_tmp.file("dl");
        m_library = m_tmp.file("lib.qz");
        MakeLibrary(m_library, "INSERT INTO system VALUES('autoThum', '0');"
                               "INSERT INTO system VALUES('download', '" + m_downloads + "');");
        m_video = PatternBytes(250000);
        HttpStub::Route video;
        video.key = "/video.mp4";
        video.body = m_video;
        m_stub.Add(video);
        m_stub.Text("POST /a", "<p>FILE NAME <input readonly=\"readonly\" value=\"found.flv\" /></p>"
                               "<div class=\"dlink\"><a href=\"" + m_stub.Url("/video.mp4") + "\">x</a></div>");
        m_app->WriteProfileString("Download", "FormLookupUrl", m_stub.Url("/a"));
    }
    std::vector<std::string> Files() const
    {
        std::vector<std::string> names;
        if (fs::exists(m_downloads)) {
            for (const auto& entry : fs::directory_iterator(m_downloads))
                names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    std::size_t Requests(const std::string& path)
    {
        std::size_t n = 0;
        for (const auto& request : m_stub.Requests())
            n += request.path == path ? 1 : 0;
        return n;
    }
    // The file is in place (no part of it is still being written) and the queue is empty.
    bool Downloaded(const std::string& name)
    {
        return PumpUntil([&] {
            std::vector<DownloadJob> jobs;
            Doc().GetDownloadQueue(jobs);
            return Files() == std::vector<std::string>{name} && jobs.empty() && Frame().RunningLookups() == 0;
        });
    }

    HttpStub m_stub;
    std::string m_downloads;
    std::string m_library;
    std::string m_video;
};

TEST_F(DownloadLookupTest, RecordThirtyOneLooksUpAndTheWorkerDownloads)
{
    ASSERT_TRUE(Start(m_library));
    Frame().OnCopyData(31, "http://video.example/watch?v=31");
    ASSERT_TRUE(Downloaded("found.flv")) << m_stub.RequestCount();
    EXPECT_EQ(Files(), std::vector<std::string>{"found.flv"});
    EXPECT_TRUE(ReadFileForTest(m_downloads + "/found.flv") == m_video);
    EXPECT_EQ(Requests("/a"), 1u);
    EXPECT_EQ(Requests("/video.mp4"), 1u);
    EXPECT_NE(m_stub.Requests()[0].body.find("sdurl=http%3A%2F%2Fvideo.example%2Fwatch%3Fv%3D31"), std::string::npos);
}

TEST_F(DownloadLookupTest, TheCommandLineAddressIsLookedUpOnce)
{
    m_shell = std::make_unique<CQuazelShell>();
    m_shell->SetViewFactory({});
    ASSERT_TRUE(m_shell->InitInstance({m_library, "-d", "http://video.example/watch?v=d"}));
    ASSERT_TRUE(Downloaded("found.flv"));
    EXPECT_EQ(Requests("/a"), 1u);
    EXPECT_EQ(Files(), std::vector<std::string>{"found.flv"});
}

TEST_F(DownloadLookupTest, ALinkDroppedOnTheDownloadPaneIsLookedUp)
{
    ASSERT_TRUE(Start(m_library));
    auto* pane = qobject_cast<CDownloadView*>(Frame().m_pDownloadView);
    ASSERT_NE(pane, nullptr);
    // The pane's tab in front, as where the user drops.
    Frame().show();
    Frame().GetPane(114)->raise();
    ASSERT_TRUE(PumpUntil([&] { return pane->IsPageReady() && pane->isVisible(); }));
    QMimeData data;
    data.setUrls({QUrl("http://video.example/watch?v=drop")});
    QWidget* target = pane->focusProxy() != nullptr ? pane->focusProxy() : pane;
    // Qt hands a drop to the widget that took the drag's entry.
    QDragEnterEvent enter(QPoint(5, 5), Qt::LinkAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::LinkAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    EXPECT_TRUE(drop.isAccepted());
    ASSERT_TRUE(Downloaded("found.flv"));
    EXPECT_EQ(Requests("/a"), 1u);
}

TEST_F(DownloadLookupTest, ThePanesShowTheRunLogAndTheQueue)
{
    ASSERT_TRUE(Start(m_library));
    auto* log = qobject_cast<COutputView*>(Frame().m_pLogView);
    auto* pane = qobject_cast<CDownloadView*>(Frame().m_pDownloadView);
    ASSERT_NE(log, nullptr);
    ASSERT_NE(pane, nullptr);
    g_streamOut.Warning("%s", "a line for the pane");
    const auto read = [](CHtmlViewEx& view, const char* script) {
        // The answer may come after a wait that gave up: the callback holds its state.
        const auto answer = std::make_shared<std::pair<bool, std::string>>(false, std::string());
        view.page()->runJavaScript(script, [answer](const QVariant& value) {
            answer->second = value.toString().toStdString();
            answer->first = true;
        });
        EXPECT_TRUE(PumpUntil([&] { return answer->first; }));
        return answer->second;
    };
    ASSERT_TRUE(PumpUntil([&] {
        return log->IsPageReady() &&
               read(*log, "document.getElementById('zone').textContent").find("a\u00a0line\u00a0for\u00a0the\u00a0pane") !=
                   std::string::npos;
    }));

    // A job queued and the list-changed notice: the pane lists it; a progress
    // notice with its key moves its bar and the progress bar.
    ASSERT_TRUE(PumpUntil([&] { return pane->IsPageReady(); }));
    Doc().m_bStopWorker = true;   // the job stays queued
    Doc().QueueDownload("http://v.example/1", "http://dl.example/1", "one.mp4", "");
    std::vector<DownloadJob> jobs;
    Doc().GetDownloadQueue(jobs);
    ASSERT_EQ(jobs.size(), 1u);
    PostMessage(&Frame(), WM_QZ_DOWNLOAD_PROGRESS, static_cast<std::uintptr_t>(-1), 0);
    ASSERT_TRUE(PumpUntil([&] { return read(*pane, "String(!!document.getElementById('http://dl.example/1'))") == "true"; }));
    Frame().OnDownloadProgress(static_cast<std::uint32_t>(jobs[0].m_serial), 3, 4);
    ASSERT_TRUE(PumpUntil(
        [&] { return read(*pane, "document.getElementById('http://dl.example/1_#bar').style.width") == "75%"; }));
    EXPECT_EQ(Frame().GetProgressBar()->value(), 75);
    Doc().m_bStopWorker = false;
}

TEST_F(DownloadLookupTest, ClosingTheWindowEndsAStalledLookup)
{
    HttpStub::Route stalled;
    stalled.key = "POST /a";
    stalled.body = "<p>FILE NAME";
    stalled.stallAfter = 5;
    m_stub.Add(stalled);
    ASSERT_TRUE(Start(m_library));
    Frame().OnTextDropped("http://video.example/watch?v=stall");
    ASSERT_TRUE(PumpUntil([&] { return Requests("/a") == 1; }));
    EXPECT_EQ(Frame().RunningLookups(), 1u);
    Frame().close();
    EXPECT_EQ(Frame().RunningLookups(), 0u);
    EXPECT_TRUE(Files().empty());
}

}  // namespace
