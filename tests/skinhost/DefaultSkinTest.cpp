// The skin the program ships, in a real page of the main view: each change
// event rewrites only its own part of an item's lines, a file without a sheet
// shows a picture that takes the clicks a sheet takes, and the page's own find
// field shows the program's find text.
#include "tests/skinhost/MainViewFixture.h"

#include "tests/support/TempProgramFolder.h"

#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

namespace {

namespace fs = std::filesystem;

// The skin asks the program for what it shows: its commands run.
class CommandView : public RecordingMainView {
public:
    using RecordingMainView::RecordingMainView;
    void OnScriptCommand(const std::string& name, const CmdParams& params, ScriptReply& reply) override
    {
        CMainView::OnScriptCommand(name, params, reply);
    }
};

class DefaultSkinTest : public MainViewFixture {
protected:
    void SetUp() override
    {
        MainViewFixture::SetUp();
        m_view = std::make_unique<CommandView>(*m_doc);
        m_view->SetFrame(&m_frame);
        m_view->SetTickClock([this] { return m_now; });
        m_view->resize(800, 600);
        m_view->show();
    }
    // The shipped skin in this run's program folder, on a library of `count` movies.
    void Start(int count)
    {
        const std::string folder = ProgramFolder() + "skin/DefaultBig/";
        fs::create_directories(folder);
        fs::copy_file(BuiltProgramFolder() + "skin/DefaultBig/DefaultBig.htm", folder + "DefaultBig.htm",
                      fs::copy_options::overwrite_existing);
        AddMovies(count, 1, "'" + m_data.path() + "/movie' || i || '.mp4'");
        Sql("UPDATE movie SET score = 3, tag = char(13, 10) || 'a' || char(13, 10) || 'b' || char(13, 10);");
        ASSERT_TRUE(StartPage(folder + "DefaultBig.htm"));
        ASSERT_TRUE(WaitFor([&] { return Count("#view .thum") == count; }));
    }
    int Count(const std::string& selector)
    {
        return Eval(*m_view, "document.querySelectorAll('" + selector + "').length").toInt();
    }
    std::string Text(const std::string& script) { return Eval(*m_view, script).toString().toStdString(); }
    // The two lines of a movie's item, joined by "|".
    std::string Lines(int movieId)
    {
        const std::string item = "document.getElementById('thum" + std::to_string(movieId) + "')";
        return Text(item + ".querySelector('.name').textContent + '|' + " + item
                    + ".querySelector('.score').textContent");
    }
};

struct LineCase {
    const char* name;
    const char* sql;                               // the change in the library
    std::function<void(CMainView&)> raise;         // the event the program raises for it
    const char* nameLine;                          // "*" where the line keeps what it had
    const char* statusLine;
};

class DefaultSkinLines : public DefaultSkinTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(DefaultSkinLines, AnEventChangesOnlyItsOwnPart)
{
    const LineCase& c = GetParam();
    Start(1);
    const std::string before = Lines(1);
    const std::string nameBefore = before.substr(0, before.find('|'));
    ASSERT_EQ(before.substr(before.find('|')), "|score 3  a b");
    ASSERT_EQ(nameBefore.rfind("movie1.mp4  [", 0), 0u) << nameBefore;
    const std::string info = nameBefore.substr(std::string("movie1.mp4  ").size());
    Sql(c.sql);
    c.raise(*m_view);
    Settle();
    const std::string nameLine = std::string(c.nameLine) == "*" ? nameBefore : c.nameLine + info;
    EXPECT_EQ(Lines(1), nameLine + "|" + c.statusLine);
}

INSTANTIATE_TEST_SUITE_P(Events, DefaultSkinLines, ::testing::Values(
    LineCase{"Score", "UPDATE movie SET score = 7;",
             [](CMainView& v) { v.RaiseChangeEvent(CMainView::EventModifyScore(1, 7)); }, "*", "score 7  a b"},
    LineCase{"Tags", "UPDATE movie SET tag = char(13, 10) || 'x & y' || char(13, 10) || 'z' || char(13, 10);",
             [](CMainView& v) { v.NotifyTagsChanged(1); }, "*", "score 3  x & y z"},
    LineCase{"Path", "UPDATE movie SET movie_path = '/elsewhere/new name.mkv';",
             [](CMainView& v) { v.NotifyRenamed(1); }, "new name.mkv  ", "score 3  a b"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DefaultSkinTest, AFileWithoutASheetShowsAPictureThatTakesClicks)
{
    Start(2);
    // Neither movie has a sheet: both show the picture in its place.
    ASSERT_TRUE(WaitFor([&] { return Count("#view img.nosheet") == 2; })) << Count("#view img.nosheet");
    const std::string box = Text("(function () { var r = document.getElementById('img2').getBoundingClientRect();"
                                 " return [r.left, r.top, r.width, r.height].map(Math.round).join(','); })()");
    int left = 0, top = 0, width = 0, height = 0;
    ASSERT_EQ(std::sscanf(box.c_str(), "%d,%d,%d,%d", &left, &top, &width, &height), 4) << box;
    EXPECT_GT(width, 100);
    EXPECT_EQ(height, width * 3 / 4);
    QWidget* render = m_view->focusProxy();
    ASSERT_NE(render, nullptr);
    const QPoint center(left + width / 2, top + height / 2);
    QTest::mouseClick(render, Qt::LeftButton, Qt::NoModifier, center);
    ASSERT_TRUE(WaitFor([&] { return m_view->m_focusId == 2; })) << m_view->m_focusId;
    ASSERT_TRUE(WaitFor([&] { return Count("#thum2.focus") == 1; }));
    QTest::mouseClick(render, Qt::RightButton, Qt::NoModifier, center);
    EXPECT_TRUE(WaitFor([&] { return m_frame.movieMenus.size() == 1; }));
}

TEST_F(DefaultSkinTest, TheFindFieldShowsTheProgramsFindText)
{
    Start(1);
    EXPECT_EQ(Text("document.getElementById('findText').value"), "");
    m_frame.findText = "movie OR clip";
    m_view->OnResearch();
    TickAt(m_now + 10000);
    EXPECT_TRUE(WaitFor([&] { return Text("document.getElementById('findText').value") == "movie OR clip"; }));
    // A field the user is typing in keeps what is typed.
    Eval(*m_view, "var f = document.getElementById('findText'); f.focus(); f.value = 'mov'; 0");
    m_frame.findText = "other";
    m_view->OnResearch();
    TickAt(m_now + 10000);
    Settle();
    EXPECT_EQ(Text("document.getElementById('findText').value"), "mov");
}

}  // namespace
