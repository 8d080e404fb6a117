// The start-up's open loop with scripted dialogs, and the exit's removal of a
// library marked for deletion.
#include "app/keys/KeyMap.h"
#include "app/frame/MainFrame.h"
#include "app/shell/QuazelShell.h"
#include "app/shell/ShellDialogs.h"
#include "platform/FileChooser.h"
#include "platform/InstanceLock.h"
#include "shared/ConsoleOut.h"
#include "shared/StreamOut.h"
#include "tests/app/RecordingPeer.h"
#include "tests/app/ShellTeardown.h"
#include "tests/library/LibraryFixture.h"
#include "tests/support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sys/stat.h>
#include <deque>
#include <filesystem>

namespace {

// Answers the choice dialog (0 open another, 1 create, -1 Cancel) and the name
// dialog from a script.
class ScriptedDialogs : public CShellDialogs {
public:
    // Install hands back the dialogs that were in place, and the destructor puts them back, so
    // nested replacements must end in reverse order.
    ScriptedDialogs() { m_previous = Install(this); }
    ~ScriptedDialogs() override { Install(m_previous); }
    bool RunOpenSelect(bool& createNew) override
    {
        ++choices;
        // A used-up script answers as Cancel, so a loop that asks more often than the test planned
        // still ends, and the count in choices shows the extra question.
        if (choiceAnswers.empty())
            return false;
        const int answer = choiceAnswers.front();
        choiceAnswers.pop_front();
        // 1 gives createNew true and a true result, 0 gives createNew false and a true result, and
        // -1 gives false for both.
        createNew = answer == 1;
        return answer >= 0;
    }
    bool AskLibraryName(std::string& name) override
    {
        ++names;
        name = nameToType;
        // With no name to type the dialog counts as cancelled; name has been overwritten by then.
        return !nameToType.empty();
    }
    std::deque<int> choiceAnswers;
    std::string nameToType;
    int choices = 0;
    int names = 0;

private:
    CShellDialogs* m_previous;
};

// Answers the file dialog from a queue and keeps the count and the last filter for the test to
// check. A used-up queue and an empty answer both count as Cancel, but only the empty answer
// overwrites path.
class StartUpChooser : public FileChooser {
public:
    StartUpChooser() { m_previous = Install(this); }
    ~StartUpChooser() override { Install(m_previous); }
    bool ChooseOpenFile(const std::vector<FileFilter>& filters, std::string& path) override
    {
        ++asked;
        lastPattern = filters.empty() ? std::string() : filters[0].pattern;
        if (answers.empty())
            return false;
        path = answers.front();
        answers.pop_front();
        return !path.empty();
    }
    bool ChooseFolder(const std::string& /*title*/, std::string& /*folder*/) override
    {
        // Records the failure and carries on as a Cancel; a fatal assertion could not be used in a
        // function that returns a value.
        ADD_FAILURE() << "the start-up asked for a folder";
        return false;
    }
    std::deque<std::string> answers;   // "" for Cancel
    int asked = 0;
    std::string lastPattern;

private:
    FileChooser* m_previous;
};

// Gives each test a real library, private runtime and data folders and scripted dialogs. Answers
// must be queued before Start, because the dialogs are asked for while InitInstance runs.
class StartUpTest : public LibraryFixture {
protected:
    // The base class has already made m_tmp here, so its paths can be used for the environment
    // before anything is started.
    StartUpTest() : m_runtime("XDG_RUNTIME_DIR", m_tmp.file("run")), m_data("XDG_DATA_HOME", m_tmp.file("data"))
    {
        std::filesystem::create_directories(m_tmp.file("run"));
        std::filesystem::create_directories(m_tmp.file("data"));
        m_library = m_tmp.file("lib.qz");
        MakeLibrary(m_library);
        g_keyMap = std::make_unique<CKeyMap>();
    }
    ~StartUpTest() override
    {
        // Runs before the members are destroyed, so the shell ends while the scripted dialogs and
        // the private environment are still in place.
        EndStartedShell(m_shell, *m_app, m_host);
    }

    bool Start(const std::vector<std::string>& args = {})
    {
        // The new shell is built before the assignment destroys an old one, so a test that starts
        // more than once resets m_shell in between.
        m_shell = std::make_unique<CQuazelShell>();
        m_shell->SetViewFactory({});
        // False covers a cancelled start as well as a command line handed to another instance; the
        // tests look at the frame and the counters to tell what happened.
        return m_shell->InitInstance(args);
    }

    ScopedEnv m_runtime;
    ScopedEnv m_data;
    std::string m_library;
    ScriptedDialogs m_dialogs;
    StartUpChooser m_chooser;
    std::unique_ptr<CQuazelShell> m_shell;
};

TEST_F(StartUpTest, AFirstRunCreatesALibraryWithoutTheChoice)
{
    // The test sets no last library and gives no arguments, so the name dialog must come without
    // the choice dialog before it.
    m_dialogs.nameToType = "first";
    m_prompt.Expect("拡張子が.qzのファイルをダブルクリックした時、そのファイルをQuazelで開きますか？\n"
                    "この設定はツールメニューからいつでも変更できます。",
                    IDNO);
    ASSERT_TRUE(Start());
    EXPECT_EQ(m_dialogs.choices, 0);
    EXPECT_EQ(m_dialogs.names, 1);
    ASSERT_NE(m_shell->GetFrame(), nullptr);
    // The typed name "first" gets the extension .qz, and the file goes into the program folder.
    EXPECT_EQ(m_shell->GetFrame()->windowTitle(), "first.qz - Quazel");
    EXPECT_TRUE(std::filesystem::exists(AppDir() + "first.qz"));
    // Compared as whole text, so a change in the key map that a first run writes needs a new
    // golden file, and the count below if the number of bindings changes.
    EXPECT_EQ(ReadFileForTest(AppDir() + "keymap.qzk"), ReadFileForTest(SourceFolder() + "tests/app/golden/keymap.qzk"));
    EXPECT_EQ(g_keyMap->Bindings().size(), 39u);
    // The instance listens from now on.
    EXPECT_TRUE(std::filesystem::exists(m_tmp.file("run/quazel/" + std::to_string(::getpid()) + ".sock")));
}

TEST_F(StartUpTest, ACancelledFirstRunEndsWithoutAWindow)
{
    // No name is set, so the name dialog is cancelled; counts of 1 and 0 show that the start-up
    // neither asks again nor falls back to the choice.
    EXPECT_FALSE(Start());
    EXPECT_EQ(m_dialogs.names, 1);
    EXPECT_EQ(m_dialogs.choices, 0);
    EXPECT_EQ(m_shell->GetFrame(), nullptr);
}

TEST_F(StartUpTest, WithoutAutoOpenTheChoiceComesAtOnce)
{
    m_app->WriteProfileInt("Option", "AutoOpen", 0);
    // The last library exists and could be opened, so only the switched-off AutoOpen can bring up
    // the choice.
    m_app->WriteProfileString("System", "LastDoc", m_library);
    m_dialogs.choiceAnswers = {-1};
    EXPECT_FALSE(Start());
    EXPECT_EQ(m_dialogs.choices, 1);
    EXPECT_EQ(m_shell->GetFrame(), nullptr);
}

TEST_F(StartUpTest, AMissingLastLibraryLeadsToTheChoice)
{
    const std::string gone = m_tmp.file("gone.qz");
    m_app->WriteProfileString("System", "LastDoc", gone);
    // strerror supplies the reason at run time, so the expected text follows the language the test
    // runs in.
    m_prompt.Expect("管理ファイルを開けませんでした。\n" + AppDir() + "gone.qz\n" + std::strerror(ENOENT), IDOK);
    // The way back from the error is choice 0, open another, after which the chooser supplies the
    // library that exists.
    m_dialogs.choiceAnswers = {0};
    m_chooser.answers = {m_library};
    ASSERT_TRUE(Start());
    EXPECT_EQ(m_dialogs.choices, 1);
    EXPECT_EQ(m_chooser.lastPattern, "*.qz");
    EXPECT_EQ(m_shell->GetFrame()->windowTitle(), "lib.qz - Quazel");
}

TEST_F(StartUpTest, AnEmptyLastLibraryOpensTheFirstRecentFile)
{
    // The recent list is the only place that names the library here, so the open document's path
    // proves where it came from.
    m_app->AddToRecentFileList(m_library);
    m_app->WriteProfileString("System", "LastDoc", "");
    ASSERT_TRUE(Start());
    EXPECT_EQ(m_dialogs.choices, 0);
    EXPECT_EQ(m_shell->GetDoc()->GetPathName(), m_library);
}

TEST_F(StartUpTest, CancellingTheFileDialogReturnsToTheChoice)
{
    m_app->WriteProfileInt("Option", "AutoOpen", 0);
    // Choice 0 opens the file dialog, its Cancel leads back to the choice, and -1 ends the start:
    // two choices and one file dialog.
    m_dialogs.choiceAnswers = {0, -1};
    m_chooser.answers = {""};
    EXPECT_FALSE(Start());
    EXPECT_EQ(m_dialogs.choices, 2);
    EXPECT_EQ(m_chooser.asked, 1);
    EXPECT_EQ(m_shell->GetFrame(), nullptr);
}

TEST_F(StartUpTest, TheOwnCommandLineReachesTheNewWindow)
{
    ASSERT_TRUE(Start({m_library, "-f", "猫", "-3", "three", "-t", "none"}));
    EXPECT_EQ(m_shell->GetFrame()->GetFindText(), "猫");
    // The search text must also reach the library's history; Sql ends each row with a line break.
    EXPECT_EQ(Sql(m_library, "select find_text from history"), "猫\n");
    // The value after -3 lands at index 2, as the arguments are counted from zero in the array.
    EXPECT_EQ(m_app->m_strArgs[2], "three");
}

TEST_F(StartUpTest, ClosingTheWindowKeepsTheLastLibraryOnce)
{
    ASSERT_TRUE(Start({m_library}));
    m_shell->GetFrame()->close();
    EXPECT_EQ(m_app->GetProfileString("System", "LastDoc", ""), m_library);
    EXPECT_EQ(m_shell->GetDoc()->GetPathName(), "");   // the library is closed
    // The document has no path any more, so saving again on this second close would replace the
    // stored path with an empty one.
    m_shell->GetFrame()->close();
    EXPECT_EQ(m_app->GetProfileString("System", "LastDoc", ""), m_library);
    std::vector<std::uint8_t> panes;
    EXPECT_TRUE(m_app->Profile().GetProfileBinary("Panes", "State", panes));
}

TEST_F(StartUpTest, TheTitleFollowsALibraryOpenedLater)
{
    ASSERT_TRUE(Start({m_library}));
    const std::string other = m_tmp.file("other.qz");
    MakeLibrary(other);
    // Opens through the document, not the shell, so the title has to follow the document itself.
    ASSERT_TRUE(m_shell->GetDoc()->OnOpenDocument(other));
    EXPECT_EQ(m_shell->GetFrame()->windowTitle(), "other.qz - Quazel");
}

TEST_F(StartUpTest, AnInstanceThatShowsTheFileTakesTheCommandLineOver)
{
    // One command line and the record types the other instance must receive for it, in that order.
    struct Case {
        std::vector<std::string> args;
        std::vector<std::uint32_t> types;
    };
    // -f adds record 30 and -p leaves out kRecordComeToFront. The third path lies in a different
    // folder from the library, yet it matches, because the peer reports only the name lib.qz.
    const Case cases[] = {
        {{m_library, "-f", "x"}, {kRecordWhichFile, kRecordComeToFront, 30}},
        {{m_library, "-f", "x", "-p"}, {kRecordWhichFile, 30}},
        {{m_tmp.file("elsewhere/lib.qz")}, {kRecordWhichFile, kRecordComeToFront}},
    };
    // Another instance holds the mark and listens.
    const std::string folder = m_tmp.file("run/quazel/");
    // The mode of a new folder depends on the umask, so chmod then limits it to the owner.
    std::filesystem::create_directories(folder);
    ::chmod(folder.c_str(), 0700);
    // Lives through the whole loop, so every start finds the mark taken.
    CInstanceLock other;
    bool existed = false;
    ASSERT_TRUE(other.Acquire(folder, existed));
    for (const Case& c : cases) {
        // A fresh peer for each case keeps the records of one command line out of the next
        // comparison.
        RecordingPeer peer(folder + "1.sock", "lib.qz");
        EXPECT_FALSE(Start(c.args));
        EXPECT_EQ(m_shell->GetFrame(), nullptr);
        std::vector<std::uint32_t> types;
        for (const HandOverRecord& r : peer.Received())
            types.push_back(r.type);
        EXPECT_EQ(types, c.types);
        m_shell.reset();
        // A Unix socket cannot be bound to a path that already exists, so the file goes before the
        // next peer uses the same name.
        std::filesystem::remove(folder + "1.sock");
    }
}

// Tests the exit alone: the shell is made but InitInstance is not called, and the file to remove
// is set directly on the application.
class ExitDeleteTest : public StartUpTest {
protected:
    int Exit(int mode, const std::string& file)
    {
        m_shell = std::make_unique<CQuazelShell>();
        m_app->m_nDeleteMode = mode;
        m_app->m_strDeleteFile = file;
        return m_shell->ExitInstance();
    }
};

TEST_F(ExitDeleteTest, ModeOneSendsTheLibraryToTheTrash)
{
    const std::string file = m_tmp.write("old.qz", "x");
    Exit(1, file);
    EXPECT_FALSE(std::filesystem::exists(file));
    // The fixture points XDG_DATA_HOME at data, so the trash used is the test's own and not the
    // user's.
    EXPECT_TRUE(std::filesystem::exists(m_tmp.file("data/Trash/files/old.qz")));
}

TEST_F(ExitDeleteTest, ModeTwoDeletesIt)
{
    const std::string file = m_tmp.write("old.qz", "x");
    Exit(2, file);
    EXPECT_FALSE(std::filesystem::exists(file));
    // Without a trash folder, the file cannot have been moved there first.
    EXPECT_FALSE(std::filesystem::exists(m_tmp.file("data/Trash")));
}

TEST_F(ExitDeleteTest, AFileAlreadyGoneIsSilent)
{
    Exit(1, m_tmp.file("gone.qz"));
    Exit(2, m_tmp.file("gone.qz"));
    // Both ways of deleting treat a missing file as done and ask or report nothing.
    EXPECT_TRUE(m_prompt.Asked().empty());
}

TEST_F(ExitDeleteTest, AFileThatCannotBeTrashedStaysAndIsReported)
{
    // No file system lets this file be moved or deleted, whoever runs the test.
    const std::string file = "/proc/self/status";
    // Must be queued before Exit, as the message comes while ExitInstance runs.
    m_prompt.Expect("削除に失敗しました", IDOK);
    Exit(1, file);
    EXPECT_TRUE(std::filesystem::exists(file));
}

}  // namespace
