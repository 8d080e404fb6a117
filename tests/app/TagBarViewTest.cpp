// The tag bar with the real main view and the default skin, as the program
// starts: a middle click on a tag button tags the selected files in the
// library, and a script button tags nothing. A script button runs in the page
// only when the user agreed to the library's scripts.
#include "app/frame/MainFrame.h"
#include "app/findbar/ResultText.h"
#include "app/keys/KeyMap.h"
#include "app/shell/QuazelShell.h"
#include "app/tagbar/TagBarBtn.h"
#include "app/tagbar/TagBarCaption.h"
#include "shared/ConsoleOut.h"
#include "shared/StreamOut.h"
#include "skinhost/mainview/MainView.h"
#include "skinhost/panes/OutputView.h"
#include "tests/app/ShellTeardown.h"
#include "tests/library/ConsentQuestion.h"
#include "tests/library/LibraryFixture.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/WaitWithEvents.h"

#include <QApplication>
#include <QTest>
#include <QToolBar>
#include <QWebEnginePage>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

namespace {

class TagBarViewTest : public LibraryFixture {
protected:
    TagBarViewTest()
        : m_runtime("XDG_RUNTIME_DIR", m_tmp.file("run")), m_data("XDG_DATA_HOME", m_tmp.file("data"))
    {
        std::filesystem::create_directories(m_tmp.file("run"));
        std::filesystem::create_directories(m_tmp.file("data"));
        m_library = m_tmp.file("tags.qz");
        std::string sql = "insert into tagbar values(6, 0, 5, 0, 'run', 'qz://void(0)');"
                          "insert into tagbar values(7, 0, 6, 0, 'copy', '" + CopyScript() + "');";
        int id = 1;
        for (const char* name : {"one", "two", "three"}) {
            const std::string path = m_tmp.file(std::string(name) + ".mp4");
            std::ofstream(path) << name;
            sql += "insert into movie(movie_id, movie_name, movie_path, last_date, file_date, regist_date, tag) values(" +
                   std::to_string(id++) + ", '" + name + ".mp4', '" + path +
                   "', '2021-01-01 00:00:00', '2021-01-01 00:00:00', '2021-01-01 00:00:00', '');";
        }
        MakeLibrary(m_library, sql);
        g_keyMap = std::make_unique<CKeyMap>();
    }
    ~TagBarViewTest() override
    {
        EndStartedShell(m_shell, *m_app, m_host);
    }

    // Copies the selected files into a folder outside the library's, unasked.
    std::string CopyScript() const
    {
        return "qz://window.external.execCmd(\"copy?mv=0&dir=" + m_outside.path() + "&msg=0\")";
    }

    // Starts the program on the library; the question about its two scripts
    // gets `consent`.
    void Start(int consent = IDYES)
    {
        m_prompt.Expect(ConsentQuestion({"スクリプト: run: qz://void(0)", "スクリプト: copy: " + CopyScript()}),
                        consent);
        m_shell = std::make_unique<CQuazelShell>();
        ASSERT_TRUE(m_shell->InitInstance({m_library}));
        m_frame = m_shell->GetFrame();
        ASSERT_NE(m_frame, nullptr);
        m_frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_frame));
        m_view = m_frame->GetActiveView();
        ASSERT_NE(m_view, nullptr);
        ASSERT_TRUE(WaitWithEvents([&] { return m_frame->GetResultText()->GetText() == "  3 / 3  "; }));
    }

    void Click(const std::string& caption, Qt::MouseButton button)
    {
        QToolBar* bar = m_frame->GetCommandBar(6000);
        for (QAction* action : bar->actions()) {
            if (qobject_cast<CTagBarBtn*>(action) != nullptr && TagBarCaption(*action) == caption) {
                QTest::mouseClick(bar->widgetForAction(action), button);
                DeliverPosted();
                return;
            }
        }
        ADD_FAILURE() << "no button " << caption;
    }
    void MiddleClick(const std::string& caption) { Click(caption, Qt::MiddleButton); }

    // The outside folder's entries.
    std::vector<std::string> Outside() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_outside.path()))
            names.push_back(entry.path().filename().string());
        return names;
    }

    // Whether the run-log pane shows a line holding `text`.
    bool LogShows(const std::string& text)
    {
        auto* log = qobject_cast<COutputView*>(m_frame->m_pLogView);
        if (log == nullptr || !log->IsPageReady())
            return false;
        std::string shown;
        bool read = false;
        log->page()->runJavaScript("document.getElementById('zone').textContent", [&](const QVariant& value) {
            shown = value.toString().toStdString();
            read = true;
        });
        return WaitWithEvents([&] { return read; }) && shown.find(text) != std::string::npos;
    }

    std::string Tags() const { return Sql(m_library, "select movie_id, replace(tag, char(13, 10), '/') from movie;"); }

    TempDir m_outside;
    ScopedEnv m_runtime;
    ScopedEnv m_data;
    std::string m_library;
    std::unique_ptr<CQuazelShell> m_shell;
    CMainFrame* m_frame = nullptr;
    CMainView* m_view = nullptr;
};

TEST_F(TagBarViewTest, AMiddleClickTagsTheSelectedFilesAndAScriptNothing)
{
    Start();
    m_view->m_bMultiSelect = true;
    m_view->SetSelected(1, true);
    m_view->SetSelected(3, true);
    MiddleClick("★");
    EXPECT_EQ(Tags(), "1|/★/\n2|\n3|/★/\n");
    MiddleClick("run");
    EXPECT_EQ(Tags(), "1|/★/\n2|\n3|/★/\n");
}

// Refused, the copy button runs nothing: a script the page runs afterwards has
// its effect, and by then no copy is queued or made; the run log says why.
TEST_F(TagBarViewTest, AScriptButtonOfALibraryTheUserRefusedRunsNothing)
{
    Start(IDNO);
    m_view->m_bMultiSelect = true;
    m_view->SetSelected(1, true);
    Click("copy", Qt::LeftButton);
    ASSERT_TRUE(WaitWithEvents([&] { return LogShows("管理ファイルのスクリプトは、使用が許可されなかったため実行しません。copy"); }));

    // The page runs scripts in the order they come.
    m_view->ExecSideScript("window.external.execCmd('addTag?mv=2&tag=after')");
    ASSERT_TRUE(WaitWithEvents([&] { return Tags().find("2|/after/") != std::string::npos; }));
    {
        std::lock_guard lock(m_shell->GetDoc()->m_queueLock);
        EXPECT_TRUE(m_shell->GetDoc()->m_copyMoveQueue.empty());
    }
    EXPECT_TRUE(Outside().empty());
}

// Agreed to, the same button copies the selected file into the outside folder.
TEST_F(TagBarViewTest, AScriptButtonOfALibraryTheUserAgreedToRuns)
{
    Start(IDYES);
    m_view->m_bMultiSelect = true;
    m_view->SetSelected(1, true);
    Click("copy", Qt::LeftButton);
    ASSERT_TRUE(WaitWithEvents([&] { return Outside() == std::vector<std::string>{"one.mp4"}; }));
    EXPECT_TRUE(SameBytes(m_tmp.file("one.mp4"), m_outside.file("one.mp4")));
}

}  // namespace
