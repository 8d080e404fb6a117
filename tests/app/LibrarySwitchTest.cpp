// Opening another library while the window is up, as a user does it: library A
// shown in a skin of its own, then library B through the File menu, a recent
// file or a skin page's switchDB. The window then shows B's skin page with an
// empty find box, B's rows under B's count, and B's sheets made at the
// geometry B's page declares. A file that is no library, or a damaged one,
// leaves no rows of A behind and offers the choice of another library. The
// real program pieces run: the shell, the frame, the view with its WebEngine
// page, SQLite files in temporary folders, the worker making sheets of clips
// that ffmpeg made.
#include "app/findbar/ResultText.h"
#include "app/frame/MainFrame.h"
#include "app/keys/KeyMap.h"
#include "app/shell/QuazelShell.h"
#include "app/shell/ShellDialogs.h"
#include "platform/CommandIds.h"
#include "platform/FileChooser.h"
#include "skinhost/mainview/MainView.h"
#include "tests/app/DialogDriver.h"
#include "tests/app/FrameTap.h"
#include "tests/app/ShellTeardown.h"
#include "tests/library/LibraryFixture.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/PageScript.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/WaitWithEvents.h"

#include <QApplication>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The open-or-create choice, answered from the test: what it saw when it was
// asked, then "open another" (the chooser answers) or Cancel.
class SwitchChoice : public CShellDialogs {
public:
    SwitchChoice() : m_previous(Install(this)) {}
    ~SwitchChoice() override { Install(m_previous); }
    SwitchChoice(const SwitchChoice&) = delete;
    SwitchChoice& operator=(const SwitchChoice&) = delete;

    bool RunOpenSelect(bool& createNew) override
    {
        ++asked;
        if (onAsk)
            onAsk();
        createNew = false;
        return openAnother;
    }
    bool AskLibraryName(std::string&) override
    {
        ADD_FAILURE() << "the name of a new library was asked";
        return false;
    }

    std::function<void()> onAsk;   // runs while the choice shows
    bool openAnother = true;
    int asked = 0;

private:
    CShellDialogs* m_previous;
};

enum class OpenPath { FileMenu, RecentFile, SwitchDB };

// The File menu's "開く(&O)...".
constexpr unsigned kSwitchFileOpen = 57601;

constexpr const char* kDates = "'2021-01-01 00:00:00', '2021-01-01 00:00:00', '2021-01-01 00:00:00'";

class LibrarySwitchTest : public LibraryFixture {
protected:
    LibrarySwitchTest()
        : m_runtime("XDG_RUNTIME_DIR", m_tmp.file("run")), m_data("XDG_DATA_HOME", m_tmp.file("data"))
    {
        for (const char* folder : {"run", "data", "a", "b", "c"})
            fs::create_directories(m_tmp.file(folder));
        g_keyMap = std::make_unique<CKeyMap>();
    }
    ~LibrarySwitchTest() override { EndStartedShell(m_shell, *m_app, m_host); }

    // A: four movies shown in the skin "Small", a copy of the default skin with
    // a smaller sheet grid; it makes no sheets. Movie ids 1 to 4.
    void MakeLibraryA()
    {
        const std::string skin = AppDir() + "skin/Small/";
        fs::create_directories(skin);
        std::string page = ReadFileForTest(AppDir() + "skin/DefaultBig/DefaultBig.htm");
        const std::string config = "thum-width:320;thum-height:240;thum-column:3;thum-row:3";
        const auto at = page.find(config);
        ASSERT_NE(at, std::string::npos);
        page.replace(at, config.size(), "thum-width:160;thum-height:120;thum-column:2;thum-row:2");
        std::ofstream(skin + "Small.htm") << page;

        m_libraryA = m_tmp.file("a/A.qz");
        std::string sql = "insert or replace into system values('skin', 'Small');"
                          "insert or replace into system values('autoThum', '0');";
        for (int id = 1; id <= 4; ++id)
            sql += MovieRow(id, "ao" + std::to_string(id), WriteFile("a/ao" + std::to_string(id) + ".mp4"));
        MakeLibrary(m_libraryA, sql);
    }

    // B: three clips in the default skin, whose sheets are made as it shows
    // them. Movie ids 11 to 13.
    void MakeLibraryB()
    {
        const std::string clip = m_tmp.file("b/clip.mp4");
        const ChildResult made = RunChild({"/usr/bin/ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                           "testsrc=s=64x48:r=10", "-t", "6", "-c:v", "mpeg4", clip});
        ASSERT_EQ(made.exitCode, 0) << made.err;
        m_libraryB = m_tmp.file("b/B.qz");
        std::string sql;
        for (int id = 11; id <= 13; ++id) {
            const std::string path = m_tmp.file("b/bo" + std::to_string(id) + ".mp4");
            fs::copy_file(clip, path);
            sql += MovieRow(id, "bo" + std::to_string(id), path, SheetKey(id));
        }
        MakeLibrary(m_libraryB, sql);
    }

    // A sheet key of its own for each of B's movies: eight hexadecimal digits.
    static std::string SheetKey(int id)
    {
        char key[9];
        std::snprintf(key, sizeof key, "%08x", id);
        return key;
    }
    std::string MovieRow(int id, const std::string& name, const std::string& path, const std::string& hash = "")
    {
        return "insert into movie(movie_id, movie_name, movie_path, hash, last_date, file_date, regist_date) values("
               + std::to_string(id) + ", '" + name + "', '" + path + "', '" + hash + "', " + kDates + ");";
    }
    std::string WriteFile(const std::string& name)
    {
        std::ofstream(m_tmp.file(name)) << name;
        return m_tmp.file(name);
    }

    void Start(const std::string& library)
    {
        m_shell = std::make_unique<CQuazelShell>();
        m_shell->SetShiftQuery([] { return false; });
        ASSERT_TRUE(m_shell->InitInstance({library}));
        m_frame = m_shell->GetFrame();
        ASSERT_NE(m_frame, nullptr);
        m_frame->show();
        QApplication::setActiveWindow(m_frame);
        m_view = m_frame->GetActiveView();
        ASSERT_NE(m_view, nullptr);
        m_tap = std::make_unique<FrameTap>(*m_frame);
        m_view->SetFrame(m_tap.get());
    }

    // A shown in its skin, narrowed by a search to one row.
    void ShowA()
    {
        MakeLibraryA();
        Start(m_libraryA);
        ASSERT_TRUE(WaitWithEvents([&] { return Shows("skin/Small/Small.htm", Label(4, 4), {1, 2, 3, 4}); }))
            << Result() << " " << Ids().size();
        m_frame->RequestSearch("ao2", true, false);
        ASSERT_TRUE(WaitWithEvents([&] { return Shows("skin/Small/Small.htm", Label(1, 4), {2}); }))
            << Result() << " " << Ids().size();
        m_tap->labels.clear();
    }

    void OpenBy(OpenPath path, const std::string& library)
    {
        switch (path) {
        case OpenPath::FileMenu:
            // The menu's file dialog is the first to ask.
            m_chooser.answers.push_front(library);
            m_frame->SendCommand(kSwitchFileOpen);
            break;
        case OpenPath::RecentFile: {
            const auto& recent = theApp().GetRecentFiles();
            const auto at = std::find(recent.begin(), recent.end(), library);
            ASSERT_NE(at, recent.end());
            m_frame->SendCommand(ID_FILE_MRU_FIRST + static_cast<unsigned>(at - recent.begin()));
            break;
        }
        case OpenPath::SwitchDB:
            Eval("window.external.execCmd('switchDB?name=" + library + "&new=0')");
            break;
        }
    }

    // The page is the skin page `page` of the program folder, started, with
    // exactly these rows under this label.
    bool Shows(const std::string& page, const std::string& label, const std::vector<int>& ids)
    {
        if (m_view->url() != QUrl::fromLocalFile(QString::fromStdString(AppDir() + page)))
            return false;
        if (!m_view->HasFinishedStart() || Result() != label)
            return false;
        std::vector<int> shown = Ids();
        std::sort(shown.begin(), shown.end());
        return shown == ids;
    }

    static std::string Label(int hits, int total)
    {
        return "  " + std::to_string(hits) + " / " + std::to_string(total) + "  ";
    }
    std::string Result() const { return m_frame->GetResultText()->GetText(); }
    QVariant Eval(const std::string& script) { return EvalInPage(*m_view->page(), script); }
    std::vector<int> Ids()
    {
        const QString joined = Eval("Array.from(document.querySelectorAll('#view .thum'))"
                                    ".map(function (e) { return e.id.slice(4); }).join(',')")
                                   .toString();
        std::vector<int> ids;
        if (!joined.isEmpty())
            for (const QString& id : joined.split(','))
                ids.push_back(id.toInt());
        return ids;
    }
    // The elements of the page, whatever page it is.
    int PageElements() { return Eval("document.querySelectorAll('*').length").toInt(); }

    ScopedEnv m_runtime;
    ScopedEnv m_data;
    ScriptedChooser m_chooser;
    std::string m_libraryA;
    std::string m_libraryB;
    std::unique_ptr<CQuazelShell> m_shell;
    CMainFrame* m_frame = nullptr;
    CMainView* m_view = nullptr;
    std::unique_ptr<FrameTap> m_tap;
};

// --- Another library: its page, its rows, its count, its sheets.

struct SwitchCase {
    const char* name;
    OpenPath path;
};

class LibrarySwitchPaths : public LibrarySwitchTest, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(LibrarySwitchPaths, ShowsTheNewLibrarysPageRowsCountAndSheets)
{
    const SwitchCase& c = GetParam();
    if (!fs::exists("/usr/bin/ffmpeg"))
        GTEST_SKIP() << "ffmpeg is not installed";
    MakeLibraryB();
    // B was opened once before: the recent files know it.
    m_app->AddToRecentFileList(m_libraryB);
    ShowA();

    OpenBy(c.path, m_libraryB);
    ASSERT_TRUE(WaitWithEvents([&] { return Shows("skin/DefaultBig/DefaultBig.htm", Label(3, 3), {11, 12, 13}); }))
        << m_view->url().toString().toStdString() << " " << Result() << " " << Ids().size();
    EXPECT_EQ(m_frame->windowTitle(), "B.qz - Quazel");
    EXPECT_EQ(m_frame->GetFindText(), "");
    // The count went from A's straight to B's.
    EXPECT_EQ(m_tap->labels, std::vector<std::string>{Label(3, 3)});

    // B's page declared its grid, and B's sheets are made at it.
    CQuazelDoc& doc = *m_shell->GetDoc();
    EXPECT_EQ(doc.m_thumbWidth, 320);
    EXPECT_EQ(doc.m_thumbHeight, 240);
    EXPECT_EQ(doc.m_thumbColumns, 3);
    EXPECT_EQ(doc.m_thumbRows, 3);
    const std::string sheets = doc.m_strThumbFolder + "/320x240x3x3/";
    EXPECT_TRUE(WaitWithEvents(
        [&] {
            return fs::exists(sheets + "bo11.#" + SheetKey(11) + ".jpg")
                   && fs::exists(sheets + "bo12.#" + SheetKey(12) + ".jpg")
                   && fs::exists(sheets + "bo13.#" + SheetKey(13) + ".jpg");
        },
        90))
        << sheets;
    EXPECT_FALSE(fs::exists(doc.m_strThumbFolder + "/0x150x0x0"));
    // And the page shows them.
    EXPECT_TRUE(WaitWithEvents([&] {
        return Eval("Array.from(document.querySelectorAll('#view img')).every(function (i) {"
                    " return i.complete && i.naturalWidth > 0 && !i.classList.contains('nosheet'); })")
            .toBool();
    })) << Eval("document.getElementById('img11').src").toString().toStdString();

    // A later search of B's works on B's rows.
    m_frame->RequestSearch("bo12", true, false);
    EXPECT_TRUE(WaitWithEvents([&] { return Shows("skin/DefaultBig/DefaultBig.htm", Label(1, 3), {12}); }))
        << Result();
}

INSTANTIATE_TEST_SUITE_P(Paths, LibrarySwitchPaths, ::testing::Values(
    SwitchCase{"FileMenu", OpenPath::FileMenu},
    SwitchCase{"RecentFile", OpenPath::RecentFile},
    SwitchCase{"SwitchDB", OpenPath::SwitchDB}),
    [](const auto& info) { return std::string(info.param.name); });

// --- A file that cannot be opened over an open library.

enum class BadFile { NotALibrary, Damaged };

struct BadFileCase {
    const char* name;
    BadFile kind;
    OpenPath path;
    bool openAnother;   // at the choice: open A again, else Cancel
};

class LibrarySwitchBadFile : public LibrarySwitchTest, public ::testing::WithParamInterface<BadFileCase> {};

TEST_P(LibrarySwitchBadFile, LeavesNoRowsAndOffersTheChoice)
{
    const BadFileCase& c = GetParam();
    const std::string bad = m_tmp.file("c/broken.qz");
    std::string reason;
    if (c.kind == BadFile::NotALibrary) {
        std::ofstream(bad) << "これは管理ファイルではありません\n";
        reason = "管理ファイル (SQLite のデータベース) ではありません。";
    } else {
        // A library whose first page, where its tables are described, is overwritten.
        MakeLibrary(bad);
        std::fstream file(bad, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(100);
        file << std::string(200, '\xAB');
        reason = "ファイルが壊れています。";
    }
    m_app->AddToRecentFileList(bad);
    ShowA();

    SwitchChoice choice;
    choice.openAnother = c.openAnother;
    bool empty = false;
    std::string title, label;
    int focus = -1;
    choice.onAsk = [&] {
        // The choice is modal: the window goes on while it shows.
        empty = WaitWithEvents([&] { return m_view->url() == QUrl("about:blank") && PageElements() <= 3; });
        title = m_frame->windowTitle().toStdString();
        label = Result();
        focus = m_view->m_focusId;
        // What a key would have run acts on no movie and asks nothing.
        for (const unsigned command : {ID_PLAY, ID_SCORE_UP, ID_PROPERTIES})
            m_frame->SendCommand(command);
    };
    m_prompt.Expect("管理ファイルを開けませんでした。\n" + bad + "\n" + reason, IDOK);
    if (c.openAnother)
        m_chooser.answers.push_back(m_libraryA);
    OpenBy(c.path, bad);
    ASSERT_TRUE(WaitWithEvents([&] { return choice.asked == 1; }));
    EXPECT_TRUE(empty) << m_view->url().toString().toStdString();
    EXPECT_EQ(title, "Quazel");
    EXPECT_EQ(label, Label(0, 0));
    EXPECT_EQ(focus, 0);
    EXPECT_EQ(m_prompt.Asked().size(), 1u);

    if (c.openAnother) {
        // A again, from its own page on: the search typed before is gone.
        EXPECT_TRUE(WaitWithEvents([&] { return Shows("skin/Small/Small.htm", Label(4, 4), {1, 2, 3, 4}); }))
            << Result() << " " << Ids().size();
        EXPECT_EQ(m_frame->windowTitle(), "A.qz - Quazel");
        EXPECT_TRUE(m_frame->isVisible());
    } else {
        // Cancelled: the program ends as the start-up does.
        EXPECT_TRUE(WaitWithEvents([&] { return !m_frame->isVisible(); }));
        EXPECT_EQ(m_shell->GetDoc()->GetPathName(), "");
    }
    EXPECT_EQ(choice.asked, 1);
}

INSTANTIATE_TEST_SUITE_P(Files, LibrarySwitchBadFile, ::testing::Values(
    BadFileCase{"NotALibraryFromTheMenu", BadFile::NotALibrary, OpenPath::FileMenu, true},
    BadFileCase{"DamagedFromARecentFile", BadFile::Damaged, OpenPath::RecentFile, true},
    BadFileCase{"DamagedFromAPage", BadFile::Damaged, OpenPath::SwitchDB, true},
    BadFileCase{"CancelledChoiceEnds", BadFile::NotALibrary, OpenPath::FileMenu, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
