// The application's menu commands in the started program: the recent files in
// the File menu, new and open, the help pages and the about box.
#include "app/settings/AboutDlg.h"
#include "app/controls/HyperlinkStatic.h"
#include "tests/app/ShellFixture.h"
#include "tests/library/UrlCatcher.h"

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The command of the newest entry; the entry at index n of the recent list has this number plus n.
constexpr unsigned kCmdFirstRecent = 57616;

// Makes three libraries before the program starts, so each test can open or list them by name
// through Library().
class AppCommandsTest : public ShellFixture {
protected:
    AppCommandsTest()
    {
        fs::create_directories(m_tmp.file("libs"));
        for (const char* name : {"a.qz", "b.qz", "c.qz"})
            MakeLibrary(Library(name));
    }
    std::string Library(const std::string& name) const { return m_tmp.file("libs/" + name); }

    // The File menu as it shows: the text of every item, "-" for a separator, and
    // the enabled state of the recent-file items.
    std::vector<std::string> FileMenu()
    {
        // Emitting aboutToShow brings the menu up to date as opening it would, without a popup
        // that would have to be closed again.
        QMenu* menu = Frame().menuBar()->actions().at(0)->menu();
        emit menu->aboutToShow();
        std::vector<std::string> items;
        for (QAction* action : menu->actions()) {
            std::string text = action->isSeparator() ? "-" : action->text().toStdString();
            // A name that is not a number converts to 0, which lies outside the recent-file range,
            // so such an item keeps its plain text.
            const unsigned command = action->objectName().toUInt();
            // Covers 30 commands, 57616 to 57645. An enabled entry reads "57616 &1 path"; a
            // disabled one has "(disabled)" after the number.
            if (command >= kCmdFirstRecent && command < kCmdFirstRecent + 30)
                text = std::to_string(command) + (action->isEnabled() ? " " : " (disabled) ") + text;
            items.push_back(text);
        }
        return items;
    }
    std::string Title() { return Frame().windowTitle().toStdString(); }
};

TEST_F(AppCommandsTest, TheRecentFilesShowBeforeExitAndOpen)
{
    ASSERT_TRUE(Start(Library("a.qz")));
    // Each addition goes to the front: a.qz came with the start, so the list ends up as c.qz,
    // b.qz, a.qz.
    m_app->AddToRecentFileList(Library("b.qz"));
    m_app->AddToRecentFileList(Library("c.qz"));

    const std::vector<std::string> menu = FileMenu();
    // The last five items are the three entries, a separator and the exit item, whatever stands
    // above them.
    const std::vector<std::string> tail(menu.end() - 5, menu.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"57616 &1 " + Library("c.qz"), "57617 &2 " + Library("b.qz"),
                                              "57618 &3 " + Library("a.qz"), "-", "終了(&X)\tEsc"}));
    // Opening the menu again lists the entries once.
    EXPECT_EQ(FileMenu().size(), menu.size());

    // The second opens here.
    EXPECT_TRUE(Run(kCmdFirstRecent + 1));
    EXPECT_EQ(Title(), "b.qz - Quazel");
    // Opening b.qz moved it to the front, so the order is now b.qz, c.qz, a.qz, and index 2 below
    // is still a.qz.
    EXPECT_EQ(m_app->GetRecentFiles().front(), Library("b.qz"));

    // With Shift held, a new instance gets the entry and nothing opens here.
    std::vector<std::vector<std::string>> started;
    m_shell->SetShiftQuery([] { return true; });
    // Records the arguments in place of starting a process and reports success.
    m_shell->SetDetachedStarter([&](const std::vector<std::string>& argv) {
        started.push_back(argv);
        return true;
    });
    EXPECT_TRUE(Run(kCmdFirstRecent + 2));   // a.qz
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0],
              (std::vector<std::string>{QCoreApplication::applicationFilePath().toStdString(), Library("a.qz")}));
    EXPECT_EQ(Title(), "b.qz - Quazel");
}

TEST_F(AppCommandsTest, AGoneFileLeavesTheListButTheOpenLibraryStays)
{
    ASSERT_TRUE(Start(Library("a.qz")));
    m_app->AddToRecentFileList(Library("b.qz"));
    m_app->AddToRecentFileList(Library("c.qz"));
    // A fixed answer keeps the real keyboard's state out of the test.
    m_shell->SetShiftQuery([] { return false; });

    // The open library: the open "fails" as this window shows it, and the entry stays.
    EXPECT_TRUE(Run(kCmdFirstRecent + 2));   // a.qz
    EXPECT_EQ(Title(), "a.qz - Quazel");
    // The order must not change either, since the next step relies on c.qz still being at index 0.
    EXPECT_EQ(m_app->GetRecentFiles().size(), 3u);

    // A file that is gone: the open's message, then the entry goes.
    fs::remove(Library("c.qz"));
    // Expected before the command runs, because the message comes up during it.
    m_prompt.Expect("管理ファイルを開けませんでした。\n" + AppDir() + "c.qz\n" + std::strerror(ENOENT), IDOK);
    EXPECT_TRUE(Run(kCmdFirstRecent));
    EXPECT_EQ(m_app->GetRecentFiles(), (std::vector<std::string>{Library("b.qz"), Library("a.qz")}));
    EXPECT_EQ(Title(), "a.qz - Quazel");
    // Two entries remain, at indexes 0 and 1, so the command for index 2 is disabled and running
    // it reports false.
    EXPECT_FALSE(Enabled(kCmdFirstRecent + 2));
    EXPECT_FALSE(Run(kCmdFirstRecent + 2));
}

TEST_F(AppCommandsTest, NewAndOpenWorkWhileRunning)
{
    m_app->WriteProfileInt("System", "Initialized", 1);
    ASSERT_TRUE(Start(Library("a.qz")));

    // The answers are taken in turn: the first open gets b.qz, and the empty one cancels the
    // second, which must leave b.qz open.
    m_chooser.answers = {Library("b.qz"), ""};
    EXPECT_TRUE(Run(57601));
    ASSERT_EQ(m_chooser.fileFilters.size(), 1u);
    EXPECT_EQ(m_chooser.fileFilters[0].label, "Quazel管理ファイル");
    EXPECT_EQ(m_chooser.fileFilters[0].pattern, "*.qz");
    EXPECT_EQ(Title(), "b.qz - Quazel");
    EXPECT_TRUE(Run(57601));   // Cancel
    EXPECT_EQ(Title(), "b.qz - Quazel");

    // The name is typed without an extension; the new document's path ends in "c.qz" all the same.
    m_names.nameToType = "c";
    EXPECT_TRUE(Run(57600));
    EXPECT_TRUE(fs::exists(AppDir() + "c.qz"));
    EXPECT_EQ(Title(), "c.qz - Quazel");
    EXPECT_EQ(Doc().GetPathName(), AppDir() + "c.qz");
}

TEST_F(AppCommandsTest, HelpCommandsOpenTheirPagesOrSayWhereTheAddressGoes)
{
    ASSERT_TRUE(Start(Library("a.qz")));
    UrlCatcher urls;
    const unsigned commands[] = {32818, 32817, 32937, 32835};
    // Runs parallel to the commands above: the key at an index is the one whose absence that
    // command reports.
    const char* const keys[] = {"Online", "SkinManual", "CommandLine", "Trouble"};
    for (std::size_t i = 0; i < std::size(commands); ++i) {
        EXPECT_TRUE(Enabled(commands[i])) << commands[i];
        m_prompt.Expect(std::string("ヘルプページのアドレスが設定されていません。\nQuazel.ini の [Help] ") + keys[i]
                            + " にアドレスを設定してください。",
                        IDOK);
        EXPECT_TRUE(Run(commands[i])) << commands[i];
    }
    EXPECT_TRUE(urls.Opened().empty());
    // Written while the program runs, so the commands must look the address up each time and not
    // keep what they found at the start.
    m_app->WriteProfileString("Help", "Online", "https://help.example.org/");
    m_app->WriteProfileString("Help", "SkinManual", "https://help.example.org/skin");
    m_app->WriteProfileString("Help", "CommandLine", "https://help.example.org/cmd");
    m_app->WriteProfileString("Help", "Trouble", "https://help.example.org/trouble");
    for (unsigned command : commands) {
        EXPECT_TRUE(Enabled(command)) << command;
        EXPECT_TRUE(Run(command)) << command;
    }
    // Also checks the order, which shows that each command opened the address of its own key.
    EXPECT_EQ(urls.Opened(), (std::vector<std::string>{"https://help.example.org/", "https://help.example.org/skin",
                                                       "https://help.example.org/cmd",
                                                       "https://help.example.org/trouble"}));
    // The platform's help key is not the application's.
    EXPECT_FALSE(Enabled(57670));
}

TEST_F(AppCommandsTest, TheAboutBoxShowsTheVersionAndLinksToTheHelpSite)
{
    ASSERT_TRUE(Start(Library("a.qz")));
    UrlCatcher urls;
    const std::string version = "Quazel Version 0.7.4.0 β";

    // Set up before the command, since the modal box holds up Run until it is closed. The watch
    // finds the box from inside that loop and the action has to close it.
    WhenShown<CAboutDlg>([&](CAboutDlg& dialog) {
        EXPECT_EQ(dialog.windowTitle().toStdString(), "バージョン情報");
        EXPECT_EQ(dialog.findChild<QLabel*>("1015")->text().toStdString(), version);
        // No [Help] Top address has been written yet, so the link stays hidden; the second showing
        // has one.
        EXPECT_FALSE(dialog.Link()->isVisible());
        dialog.accept();
    });
    EXPECT_TRUE(Run(57664));

    m_app->WriteProfileString("Help", "Top", "https://help.example.org/top");
    WhenShown<CAboutDlg>([&](CAboutDlg& dialog) {
        CHyperlinkStatic* link = dialog.Link();
        // A failed assertion here leaves only this action, with the box still open; WhenShown then
        // rejects it, so the test fails without hanging.
        ASSERT_TRUE(link->isVisible());
        EXPECT_EQ(link->GetCaption(), "ヘルプサイト");
        link->grab();
        const int textWidth = link->fontMetrics().horizontalAdvance("ヘルプサイト");
        // Makes sure that the first click, 5 pixels past the text, still lands inside the control.
        // Otherwise the check that nothing opened would prove nothing about the blank area.
        ASSERT_GT(link->width(), textWidth + 10);
        QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(textWidth + 5, 3));
        EXPECT_TRUE(urls.Opened().empty());
        // This point lies on the text, so this click is the one that opens the address.
        QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(3, 3));
        dialog.accept();
    });
    EXPECT_TRUE(Run(57664));
    EXPECT_EQ(urls.Opened(), (std::vector<std::string>{"https://help.example.org/top"}));
}

}  // namespace
