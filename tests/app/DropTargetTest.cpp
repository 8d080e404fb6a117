// Drops on the main window, as synthetic drag events: local files are queued
// or their folders watched, long paths refused, script files over a tag bar
// become buttons, other texts go to the download lookup, and nothing comes in
// while drops are off. Over the skin page the drop reaches the frame and the
// page stays.
#include "app/frame/MainFrame.h"
#include "app/findbar/ResultText.h"
#include "app/keys/KeyMap.h"
#include "app/shell/QuazelShell.h"
#include "library/document/DialogService.h"
#include "shared/ConsoleOut.h"
#include "shared/StreamOut.h"
#include "skinhost/mainview/MainView.h"
#include "tests/app/ShellTeardown.h"
#include "tests/library/LibraryFixture.h"
#include "tests/library/LogCapture.h"
#include "tests/support/HttpStub.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/WaitWithEvents.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QTest>
#include <QToolBar>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Answers the folder question with "no" and keeps the folders asked about.
class FolderDialogs : public DialogService {
public:
    FolderDialogs() : m_previous(DialogService::Install(this)) {}
    ~FolderDialogs() override { DialogService::Install(m_previous); }
    bool RunMovieAdd(MovieAddChoice& choice) override
    {
        asked.push_back(choice.folder);
        return false;
    }
    std::vector<std::string> asked;

private:
    DialogService* m_previous;
};

QMimeData* Files(const std::vector<std::string>& paths)
{
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (const std::string& path : paths)
        urls << QUrl::fromLocalFile(QString::fromStdString(path));
    data->setUrls(urls);
    return data;
}

QMimeData* Text(const std::string& text)
{
    auto* data = new QMimeData;
    data->setText(QString::fromStdString(text));
    return data;
}

// Enters, moves over and drops on the widget at `pos`; true when the widget
// took the drag.
bool DropOn(QWidget* widget, QMimeData* data, QPoint pos = QPoint(5, 5))
{
    std::unique_ptr<QMimeData> owned(data);
    QDragEnterEvent enter(pos, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &enter);
    QDragMoveEvent move(pos, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
    QDropEvent drop(QPointF(pos), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &drop);
    return enter.isAccepted() && drop.isAccepted();
}

class DropTargetTest : public LibraryFixture {
protected:
    DropTargetTest()
    {
        m_library = m_tmp.file("lib.qz");
        MakeLibrary(m_library);
        MakeDoc();
        EXPECT_TRUE(m_doc->OnOpenDocument(m_library));
        m_frame = std::make_unique<CMainFrame>();
        m_frame->SetDocument(m_doc.get());
        m_frame->ReloadCommandBars();
        m_frame->resize(800, 600);
        m_frame->show();
        QApplication::processEvents();
        for (const RegisterJob& job : m_doc->m_registerQueue)
            m_firstSerial = std::max(m_firstSerial, job.m_serial);
    }
    ~DropTargetTest() override
    {
        m_frame.reset();
        DeliverPosted();
    }

    std::vector<std::string> Queued() const
    {
        std::vector<std::string> paths;
        for (const RegisterJob& job : m_doc->m_registerQueue) {
            // The library's own folders, queued when it opened, are not dropped.
            if (job.m_serial > m_firstSerial)
                paths.push_back(job.m_strPath + (job.m_bSubfolders ? "" : " (no subfolders)"));
        }
        return paths;
    }
    std::string Touch(const std::string& name)
    {
        const std::string path = m_tmp.file(name);
        std::ofstream(path) << "x";
        return path;
    }

    std::string m_library;
    std::unique_ptr<CMainFrame> m_frame;
    std::uint64_t m_firstSerial = 0;
};

TEST_F(DropTargetTest, FilesQueueInDropOrderAndAFolderAsksHowToWatchIt)
{
    FolderDialogs dialogs;
    const std::string a = Touch("a.mp4"), b = Touch("b.mp4"), c = Touch("c.mp4");
    fs::create_directories(m_tmp.file("folder"));
    EXPECT_TRUE(DropOn(m_frame.get(), Files({c, a, m_tmp.file("folder"), b})));
    EXPECT_EQ(Queued(), (std::vector<std::string>{c, a, b}));
    EXPECT_EQ(dialogs.asked, (std::vector<std::string>{m_tmp.file("folder")}));
}

TEST_F(DropTargetTest, PathsOfTwoHundredFiftyFiveWidthsAreRefusedAndTheRestGoesOn)
{
    const std::string folder = m_tmp.file("");
    const std::string fits = folder + std::string(254 - folder.size() - 4, 'a') + ".mp4";
    // Kanji count two: one character short of the limit, then one over.
    const std::string wide = folder + "漢" + std::string(255 - folder.size() - 4 - 2, 'b') + ".mp4";
    ASSERT_EQ(fits.size(), 254u);
    m_prompt.Expect("パスが255文字以上のファイルは登録できません\n" + wide, 1);
    EXPECT_TRUE(DropOn(m_frame.get(), Files({wide, fits})));
    EXPECT_EQ(Queued(), (std::vector<std::string>{fits}));
}

TEST_F(DropTargetTest, TextsGoToTheLookupAndScriptsOverATagBarBecomeButtons)
{
    LogCapture log;
    // A local address offered as text as well is still a files drop.
    const std::string movie = Touch("m.mp4");
    QMimeData* both = Files({movie});
    both->setText(QString::fromStdString(movie));
    EXPECT_TRUE(DropOn(m_frame.get(), both));
    EXPECT_EQ(Queued(), (std::vector<std::string>{movie}));
    EXPECT_TRUE(log.Texts(LOG_WARNING).empty());

    // Any other text is a video page's address to look up, once.
    HttpStub stub;
    stub.Text("POST /a", "<p>nothing found</p>");
    m_app->WriteProfileString("Download", "FormLookupUrl", stub.Url("/a"));
    m_prompt.Expect("ダウンロードURLが見つかりませんでした", 1);
    EXPECT_TRUE(DropOn(m_frame.get(), Text("http://video.example/watch?v=1")));
    EXPECT_TRUE(WaitWithEvents([&] { return stub.RequestCount() >= 1 && m_frame->RunningLookups() == 0; }));
    EXPECT_EQ(stub.RequestCount(), 1u);

    // A script file over tag bar 6000 becomes its button; in capitals it is a
    // file like any other.
    const std::string script = m_tmp.file("hello.js");
    std::ofstream(script) << "alert(1)";
    const std::string capitals = Touch("LOUD.JS");
    QToolBar* bar = m_frame->GetCommandBar(6000);
    const QPoint overBar = bar->mapTo(m_frame.get(), QPoint(bar->width() - 5, bar->height() / 2));
    EXPECT_TRUE(DropOn(m_frame.get(), Files({script}), overBar));
    EXPECT_EQ(Sql(m_library, "select title, contents from tagbar where title = 'hello';"), "hello|qz://alert(1)\n");
    EXPECT_TRUE(DropOn(m_frame.get(), Files({capitals}), overBar));
    EXPECT_EQ(Queued(), (std::vector<std::string>{movie, capitals}));
    // Elsewhere a script file is registered too.
    EXPECT_TRUE(DropOn(m_frame.get(), Files({script})));
    EXPECT_EQ(Queued(), (std::vector<std::string>{movie, capitals, script}));
}

TEST_F(DropTargetTest, NothingComesInWhileDropsAreOff)
{
    m_frame->EnableDrops(false);
    EXPECT_FALSE(DropOn(m_frame.get(), Files({Touch("a.mp4")})));
    EXPECT_FALSE(DropOn(m_frame.get(), Text("https://video.example/")));
    EXPECT_TRUE(Queued().empty());
    EXPECT_EQ(m_frame->RunningLookups(), 0u);
    m_frame->EnableDrops(true);
    EXPECT_TRUE(DropOn(m_frame.get(), Files({Touch("b.mp4")})));
    EXPECT_EQ(Queued().size(), 1u);
}

// The program started on a library with the default skin.
class DropOnSkinTest : public LibraryFixture {
protected:
    DropOnSkinTest()
        : m_runtime("XDG_RUNTIME_DIR", m_tmp.file("run")), m_data("XDG_DATA_HOME", m_tmp.file("data"))
    {
        fs::create_directories(m_tmp.file("run"));
        fs::create_directories(m_tmp.file("data"));
        m_library = m_tmp.file("drop.qz");
        MakeLibrary(m_library);
        g_keyMap = std::make_unique<CKeyMap>();
    }
    ~DropOnSkinTest() override
    {
        EndStartedShell(m_shell, *m_app, m_host);
    }

    ScopedEnv m_runtime;
    ScopedEnv m_data;
    std::string m_library;
    std::unique_ptr<CQuazelShell> m_shell;
};

TEST_F(DropOnSkinTest, AFileDroppedOnThePageIsRegisteredAndThePageStays)
{
    m_shell = std::make_unique<CQuazelShell>();
    ASSERT_TRUE(m_shell->InitInstance({m_library}));
    CMainFrame* frame = m_shell->GetFrame();
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
    CMainView* view = frame->GetActiveView();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(WaitWithEvents([&] { return !frame->GetResultText()->GetText().empty() && view->focusProxy() != nullptr; }));
    const QUrl page = view->url();

    const std::string movie = m_tmp.file("dropped.mp4");
    std::ofstream(movie) << "x";
    EXPECT_TRUE(DropOn(view->focusProxy(), Files({movie}), QPoint(50, 50)));
    // The worker registers it and the page lists it.
    EXPECT_TRUE(WaitWithEvents([&] { return frame->GetResultText()->GetText() == "  1 / 1  "; }))
        << frame->GetResultText()->GetText();
    EXPECT_EQ(view->url(), page);
}

}  // namespace
