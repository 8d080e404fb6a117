// Every item of the main menu in the started program, as a user meets it with a
// library open, its one movie focused and nothing running (a skin with a
// thumbnail grid and multi-select, so no rule of an item greys it): the item is
// offered, and choosing it reaches its handler: its dialog or box shows (and is closed as its close button would),
// a page opens, a player starts, a bar or pane toggles, rows change. The walk
// goes through the menu table itself, so an item added without an expectation
// here fails the test.
#include "app/findbar/FindBox.h"
#include "app/frame/MainFrame.h"
#include "app/frame/MainMenu.h"
#include "app/keys/KeyMap.h"
#include "app/shell/QuazelShell.h"
#include "library/document/QuazelDoc.h"
#include "platform/Clipboard.h"
#include "skinhost/mainview/MainView.h"
#include "tests/app/AppDialogsInstalled.h"
#include "tests/app/ShellTeardown.h"
#include "tests/library/LibraryFixture.h"
#include "tests/library/UrlCatcher.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/PageScript.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/WaitWithEvents.h"

#include <QAction>
#include <QPointer>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDockWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Records every dialog and box that shows ("type|title|text") and closes it as
// its close button would, once its own loop runs.
class ShownWindows : public QObject {
public:
    ShownWindows() { QCoreApplication::instance()->installEventFilter(this); }
    ~ShownWindows() override { QCoreApplication::instance()->removeEventFilter(this); }
    ShownWindows(const ShownWindows&) = delete;
    ShownWindows& operator=(const ShownWindows&) = delete;

    std::vector<std::string> shown;

    bool Contains(const std::string& part) const
    {
        for (const std::string& record : shown) {
            if (record.find(part) != std::string::npos)
                return true;
        }
        return false;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* dialog = qobject_cast<QDialog*>(watched);
        if (event->type() == QEvent::Show && dialog != nullptr && dialog->isWindow()) {
            std::string record = std::string(typeid(*dialog).name()) + "|" + dialog->windowTitle().toStdString();
            if (auto* box = qobject_cast<QMessageBox*>(dialog))
                record += "|" + box->text().toStdString();
            shown.push_back(record);
            QPointer<QDialog> guarded(dialog);
            QTimer::singleShot(0, dialog, [guarded] {
                if (guarded && guarded->isVisible())
                    guarded->reject();
            });
        }
        return false;
    }
};

// What choosing an item must lead to; `prepare` sets up what it acts on,
// `reached` tells that its handler ran, `after` puts back what it changed.
struct Expectation {
    std::function<void()> prepare;
    std::function<bool()> reached;
    std::function<void()> after;
};

class MenuCommandsTest : public LibraryFixture {
protected:
    MenuCommandsTest()
        : m_runtime("XDG_RUNTIME_DIR", m_tmp.file("run")), m_data("XDG_DATA_HOME", m_tmp.file("data")),
          m_config("XDG_CONFIG_HOME", m_tmp.file("config")), m_home("HOME", m_tmp.file("home")),
          m_bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + m_tmp.file("no-bus"))
    {
        for (const char* folder : {"run", "data", "config", "home", "lib/watched"})
            fs::create_directories(m_tmp.file(folder));
        ::chmod(m_tmp.file("run").c_str(), 0700);
        g_keyMap = std::make_unique<CKeyMap>();
    }
    ~MenuCommandsTest() override
    {
        EndStartedShell(m_shell, *m_app, m_host);
        PromptService::Install(m_previousPrompt);
    }

    // A clip made by ffmpeg; false when it could not be made.
    bool MakeClip(const std::string& path, const char* source)
    {
        const ChildResult made = RunChild({"/usr/bin/ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                           std::string(source) + "=duration=1:size=160x120:rate=10", "-c:v",
                                           "mpeg4", path});
        EXPECT_EQ(made.exitCode, 0) << made.err;
        return made.exitCode == 0;
    }

    CMainFrame& Frame() { return *m_shell->GetFrame(); }
    CQuazelDoc& Doc() { return *m_shell->GetDoc(); }
    std::string Read(const std::string& sql) { return Sql(m_library, ".timeout 10000\n" + sql); }
    bool Hidden(int barId) { return Frame().GetCommandBar(barId)->isHidden(); }
    // The window in front with the page holding the keys, as after a click on it.
    void Activate()
    {
        QApplication::setActiveWindow(&Frame());
        m_view->setFocus(Qt::MouseFocusReason);
        QApplication::processEvents();
    }
    bool PaneShown(int paneId)
    {
        const QDockWidget* pane = Frame().GetPane(paneId);
        return pane != nullptr && !pane->isHidden();
    }
    // The search cleared and run again, its rows in the page, the movie focused.
    void ShowEveryMovie()
    {
        Frame().SendCommand(32884);
        const int movies = std::stoi(Read("select count(*) from movie;"));
        EXPECT_TRUE(WaitWithEvents([&] {
            return !m_view->m_bResearch && Doc().m_hitCount == movies
                   && EvalInPage(*m_view->page(), "document.querySelectorAll('#view .thum').length").toInt() == movies;
        }));
        m_view->SetFocusItem(m_movieId, false, false, false, true);
    }
    // The sheets of the thumbnail folder.
    int Sheets()
    {
        int count = 0;
        std::error_code error;
        for (const auto& entry : fs::recursive_directory_iterator(Doc().m_strThumbFolder, error))
            count += entry.path().extension() == ".jpg" ? 1 : 0;
        return count;
    }
    void RemoveSheets()
    {
        std::error_code error;
        for (const auto& entry : fs::recursive_directory_iterator(Doc().m_strThumbFolder, error)) {
            if (entry.path().extension() == ".jpg")
                fs::remove(entry.path(), error);
        }
    }
    std::size_t Played() { return ReadFileForTest(m_played).size(); }

    // A toggle: shown after one choice, back as it was after a second.
    Expectation Toggles(std::function<bool()> state)
    {
        auto before = std::make_shared<bool>(false);
        return {[state, before] { *before = state(); }, [state, before] { return state() != *before; }, {}};
    }
    Expectation ShowsWindow(const std::string& part)
    {
        return {{}, [this, part] { return m_windows.Contains(part); }, {}};
    }
    Expectation OpensUrl(const std::string& address)
    {
        return {{}, [this, address] {
                    for (const std::string& opened : m_urls.Opened()) {
                        if (opened == address)
                            return true;
                    }
                    return false;
                }, {}};
    }

    std::map<unsigned, Expectation> Expectations();

    ScopedEnv m_runtime;
    ScopedEnv m_data;
    ScopedEnv m_config;
    ScopedEnv m_home;
    ScopedEnv m_bus;
    std::string m_library;
    std::string m_played;
    int m_movieId = 0;
    std::unique_ptr<CQuazelShell> m_shell;
    CMainView* m_view = nullptr;
    ShownWindows m_windows;
    UrlCatcher m_urls;
    PromptService* m_previousPrompt = nullptr;
};

std::map<unsigned, Expectation> MenuCommandsTest::Expectations()
{
    const std::string id = std::to_string(m_movieId);
    auto score = [this, id] { return Read("select score from movie where movie_id = " + id + ";"); };
    auto scoreBefore = std::make_shared<std::string>();
    auto changesScore = [this, score, scoreBefore]() -> Expectation {
        return {[score, scoreBefore] { *scoreBefore = score(); },
                [score, scoreBefore] { return score() != *scoreBefore; }, {}};
    };
    auto remakesSheets = [this]() -> Expectation {
        return {[this] { RemoveSheets(); }, [this] { return Sheets() > 0; }, {}};
    };
    auto played = std::make_shared<std::size_t>(0);
    auto plays = [this, played]() -> Expectation {
        return {[this, played] { *played = Played(); }, [this, played] { return Played() > *played; }, {}};
    };
    const std::string uploader = "アップローダーのアドレスが設定されていません。";
    const std::string folder = fs::path(m_tmp.file("lib/watched/clip.mp4")).parent_path().string();

    std::map<unsigned, Expectation> table;
    // File: the library's own commands come last (see the walk).
    table[57600] = ShowsWindow("CDlgDBCreate");
    table[57601] = ShowsWindow("QFileDialog");
    table[32843] = ShowsWindow("CDlgDBDelete");
    table[57607] = ShowsWindow("QPrintDialog");
    table[57665] = {{}, [this] { return !m_shell->IsFrameOpen(); }, {}};
    // View.
    table[16] = Toggles([this] { return Frame().menuBar()->isHidden(); });
    table[32806] = Toggles([this] { return Hidden(405); });
    table[32805] = Toggles([this] { return Hidden(404); });
    table[32807] = Toggles([this] { return Hidden(6000); });
    table[59393] = Toggles([this] { return Frame().statusBar()->isHidden(); });
    table[32831] = Toggles([this] { return PaneShown(103); });
    table[32913] = Toggles([this] { return PaneShown(114); });
    table[32961] = Toggles([this] { return PaneShown(115); });
    table[32800] = {[this] { Activate(); },
                    [this] { return Frame().GetFindBox()->isAncestorOf(QApplication::focusWidget()); }, {}};
    table[32887] = {[this] { Activate(); },
                    [this] {
                        QWidget* focus = QApplication::focusWidget();
                        return focus != nullptr && qobject_cast<QComboBox*>(focus) != nullptr
                               && Frame().GetCommandBar(404)->isAncestorOf(focus);
                    },
                    {}};
    table[32884] = {[this] { Frame().SetFindText("clip"); }, [this] { return Frame().GetFindText().empty(); }, {}};
    table[32877] = {[this] { Doc().AddFilter("clip"); }, [this] { return Doc().m_filters.empty(); }, {}};
    table[32919] = {[this] { m_view->SelectAll(false); }, [this] { return m_view->IsSelected(m_movieId); }, {}};
    table[32911] = {{}, [this] { return Frame().GetFindText() == "{::duplication}"; },
                    [this] { ShowEveryMovie(); }};
    table[111] = {{}, [this] { return Frame().isMinimized(); }, [this] { Frame().showNormal(); }};
    table[112] = Toggles([this] { return Frame().isMaximized(); });
    // Media, on the focused movie.
    table[32780] = plays();
    table[32964] = plays();
    table[32778] = ShowsWindow("CDlgTagEdit");
    table[32827] = ShowsWindow("CDlgTagEdit");
    table[32922] = ShowsWindow("CDlgTagEdit");
    table[32947] = {[this] { CopyTextToClipboard(""); },
                    [] {
                        std::string text;
                        return GetClipboardText(text) && text.find("copied") != std::string::npos;
                    },
                    {}};
    table[32948] = {[] { CopyTextToClipboard("pasted"); },
                    [this, id] { return Read("select tag from movie where movie_id = " + id + ";").find("pasted")
                                        != std::string::npos; },
                    {}};
    table[32775] = changesScore();
    table[32776] = changesScore();
    table[32840] = remakesSheets();
    table[32773] = remakesSheets();
    // The preview player, or its word that it cannot play this file here.
    table[32837] = {{}, [this] {
                        return m_windows.Contains("CDlgPlayer")
                               || m_windows.Contains("マニュアルサムネイル作成をサポートしていません");
                    }, {}};
    table[32924] = ShowsWindow("CDlgThumAttach");
    table[32774] = ShowsWindow("CDlgRemoveSelect");
    table[32902] = ShowsWindow("QFileDialog");
    table[32904] = ShowsWindow("QFileDialog");
    table[32814] = ShowsWindow("CDlgDeleteSelect");
    table[32847] = ShowsWindow("CDlgRename");
    table[32779] = OpensUrl(QUrl::fromLocalFile(QString::fromStdString(folder)).toString().toStdString());
    table[32782] = ShowsWindow("CSheetProperty");
    // Style, skin, extension.
    table[110] = {[this] { m_app->WriteProfileString("System", "StyleName", "none"); },
                  [this] { return m_app->GetProfileString("System", "StyleName", "x").empty(); }, {}};
    table[32915] = ShowsWindow(uploader);
    table[32962] = ShowsWindow(uploader);
    // Tools.
    table[32803] = ShowsWindow("CDlgTagBarEdit");
    table[32917] = ShowsWindow(uploader);
    table[32812] = ShowsWindow("CDlgWatchEdit");
    table[32813] = {[this] {
                        // A clip that arrived while nobody watched the folder.
                        fs::copy_file(m_tmp.file("lib/late.mp4"), m_tmp.file("lib/watched/late.mp4"));
                    },
                    [this] { return Read("select count(*) from movie where movie_name = 'late';") == "1\n"; },
                    {}};
    table[32845] = ShowsWindow("CDlgFileDelete");
    table[32808] = ShowsWindow("すべてのファイルのサムネイルを再作成しますか？");
    table[32906] = ShowsWindow("すべてのファイルのローマ字読みをroma.txtの設定を元に更新しますか？");
    table[32815] = ShowsWindow("CDlgCsvExport");
    table[32816] = ShowsWindow("QFileDialog");
    table[32900] = ShowsWindow("CDlgKeyCustomize");
    table[32809] = ShowsWindow("CDlgDBSetting");
    table[32801] = ShowsWindow("CDlgOption");
    // Help.
    table[32818] = OpensUrl("https://help.example.org/online");
    table[32835] = OpensUrl("https://help.example.org/trouble");
    table[32817] = OpensUrl("https://help.example.org/skin");
    table[32937] = OpensUrl("https://help.example.org/cmd");
    table[57664] = ShowsWindow("CAboutDlg");
    return table;
}

TEST_F(MenuCommandsTest, EveryItemIsOfferedAndReachesItsHandler)
{
    // One clip registered by the program from a folder it scans at the start,
    // another that comes later; a player that notes each start.
    fs::create_directories(m_tmp.file("lib"));
    ASSERT_TRUE(MakeClip(m_tmp.file("lib/watched/clip.mp4"), "testsrc"));
    ASSERT_TRUE(MakeClip(m_tmp.file("lib/late.mp4"), "testsrc2"));
    m_played = m_tmp.file("played.txt");
    const std::string player = m_tmp.write("player.sh", "#!/bin/sh\necho \"$@\" >> '" + m_played + "'\n");
    ::chmod(player.c_str(), 0755);
    m_app->WriteProfileString("Option", "Program0", player);
    m_app->WriteProfileString("Option", "Param0", "<file> <sec>");
    m_app->WriteProfileString("Help", "Online", "https://help.example.org/online");
    m_app->WriteProfileString("Help", "Trouble", "https://help.example.org/trouble");
    m_app->WriteProfileString("Help", "SkinManual", "https://help.example.org/skin");
    m_app->WriteProfileString("Help", "CommandLine", "https://help.example.org/cmd");
    m_library = m_tmp.file("lib/menus.qz");
    MakeLibrary(m_library, "insert into watch (dir, auto, watch, sub) values ('" + m_tmp.file("lib/watched")
                               + "', 1, 0, 0);");

    // The program's own boxes and dialogs.
    m_previousPrompt = PromptService::Install(nullptr);
    AppDialogsInstalled dialogs;
    m_shell = std::make_unique<CQuazelShell>();
    ASSERT_TRUE(m_shell->InitInstance({m_library}));
    Frame().show();
    QApplication::setActiveWindow(&Frame());
    m_view = Frame().GetActiveView();
    ASSERT_NE(m_view, nullptr);
    ASSERT_TRUE(WaitWithEvents([&] {
        return m_view->HasFinishedStart() && Read("select count(*) from movie;") == "1\n" && Sheets() > 0
               && EvalInPage(*m_view->page(), "document.querySelectorAll('#view .thum').length").toInt() == 1;
    }, 120)) << Read("select movie_id, movie_path from movie;");
    m_movieId = std::stoi(Read("select movie_id from movie;"));
    Read("update movie set tag = char(13, 10) || 'copied' || char(13, 10) where movie_id = "
         + std::to_string(m_movieId) + ";");
    m_view->SetFocusItem(m_movieId, false, false, false, true);
    ASSERT_EQ(m_view->m_focusId, m_movieId);

    std::map<unsigned, Expectation> expectations = Expectations();
    std::vector<std::pair<QMenu*, QAction*>> items, last;
    const std::vector<unsigned> libraryCommands = {57601, 32843, 57600, 57665};
    for (QAction* popup : Frame().menuBar()->actions()) {
        std::vector<QMenu*> menus = {popup->menu()};
        for (std::size_t m = 0; m < menus.size(); ++m) {
            for (QAction* action : menus[m]->actions()) {
                if (action->menu() != nullptr) {
                    menus.push_back(action->menu());
                    continue;
                }
                bool numeric = false;
                const unsigned command = action->objectName().toUInt(&numeric);
                // Separators, the places of the dynamic menus and the recent files.
                if (!numeric || action->isSeparator() || !action->isVisible() || (command >= 57616 && command <= 57645))
                    continue;
                items.emplace_back(menus[m], action);
            }
        }
    }
    // Every item of the table is on the bar, each once.
    std::size_t tableItems = 0;
    std::function<void(const std::vector<MainMenuEntry>&)> count = [&](const std::vector<MainMenuEntry>& entries) {
        for (const MainMenuEntry& entry : entries) {
            tableItems += entry.kind == MainMenuEntry::Kind::Item ? 1 : 0;
            count(entry.entries);
        }
    };
    for (const MainMenuPopup& popup : MainMenuTable())
        count(popup.entries);
    EXPECT_EQ(items.size(), tableItems);
    // The library's own commands last, in this order, exit at the very end.
    for (const unsigned command : libraryCommands) {
        for (auto it = items.begin(); it != items.end(); ++it) {
            if (it->second->objectName().toUInt() == command) {
                last.push_back(*it);
                items.erase(it);
                break;
            }
        }
    }
    items.insert(items.end(), last.begin(), last.end());

    for (const auto& [menu, action] : items) {
        const unsigned command = action->objectName().toUInt();
        const std::string name = std::to_string(command) + " " + action->text().toStdString();
        SCOPED_TRACE(name);
        const auto found = expectations.find(command);
        ASSERT_NE(found, expectations.end()) << "no expectation for " << name;
        const Expectation& expected = found->second;
        if (expected.prepare)
            expected.prepare();
        // As the menu opens: its items take their states.
        emit menu->aboutToShow();
        ASSERT_TRUE(action->isEnabled());
        action->trigger();
        EXPECT_TRUE(WaitWithEvents(expected.reached, 60))
            << name << "\n" << Frame().GetStatusPaneText(0) << "\n" << ::testing::PrintToString(m_windows.shown);
        if (expected.after)
            expected.after();
        // A toggle goes back the same way.
        if (command == 16 || command == 32806 || command == 32805 || command == 32807 || command == 59393
            || command == 32831 || command == 32913 || command == 32961 || command == 112) {
            action->trigger();
            QApplication::processEvents();
            EXPECT_FALSE(expected.reached()) << name << " did not go back";
        }
        // Nothing is left open in front of the window.
        EXPECT_TRUE(WaitWithEvents([] { return QApplication::activeModalWidget() == nullptr; }));
    }
    // The library is whole after the walk: the boxes were closed without a choice.
    EXPECT_EQ(Sql(m_library, "pragma integrity_check;"), "ok\n");
    EXPECT_EQ(Sql(m_library, "select count(*) from movie;"), "2\n");
}

}  // namespace
