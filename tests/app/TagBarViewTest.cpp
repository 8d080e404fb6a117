// The tag bar with the real main view and the default skin, as the program
// starts: a middle click on a tag button tags the selected files in the
// library, and a script button tags nothing.
#include "app/frame/MainFrame.h"
#include "app/findbar/ResultText.h"
#include "app/keys/KeyMap.h"
#include "app/shell/QuazelShell.h"
#include "app/tagbar/TagBarBtn.h"
#include "app/tagbar/TagBarCaption.h"
#include "shared/ConsoleOut.h"
#include "shared/StreamOut.h"
#include "skinhost/mainview/MainView.h"
#include "tests/app/ShellTeardown.h"
#include "tests/library/LibraryFixture.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/WaitWithEvents.h"

#include <QApplication>
#include <QTest>
#include <QToolBar>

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
        std::string sql = "insert into tagbar values(6, 0, 5, 0, 'run', 'qz://void(0)');";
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

    void Start()
    {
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

    void MiddleClick(const std::string& caption)
    {
        QToolBar* bar = m_frame->GetCommandBar(6000);
        for (QAction* action : bar->actions()) {
            if (qobject_cast<CTagBarBtn*>(action) != nullptr && TagBarCaption(*action) == caption) {
                QTest::mouseClick(bar->widgetForAction(action), Qt::MiddleButton);
                DeliverPosted();
                return;
            }
        }
        ADD_FAILURE() << "no button " << caption;
    }

    std::string Tags() const { return Sql(m_library, "select movie_id, replace(tag, char(13, 10), '/') from movie;"); }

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

}  // namespace
