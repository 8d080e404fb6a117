/*
 * Drives the application object through the shared fixture and checks both what it holds in memory
 * and what it leaves in Quazel.ini. Tests that need settings write the file first and then call
 * MakeApp, because the new object has to start from that text. A second MakeApp plays the part of
 * a restart: a recent list that survives it must have come from disk. The mount table, the folder
 * dialog and the message prompt are replaced by doubles, so results depend only on what a test
 * sets up.
 */
#include "library/document/QuazelApp.h"

#include "platform/FileChooser.h"
#include "platform/IniProfile.h"
#include "tests/library/LibraryFixture.h"
#include "tests/support/FakeMountSystem.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class QuazelAppTest : public LibraryFixture {
protected:
    // The stream opens in truncating mode, so each call replaces the whole settings file. It is a
    // temporary that closes at the end of the statement, so the text is on disk before the next
    // line runs.
    void WriteIni(const std::string& text) { std::ofstream(AppDir() + "Quazel.ini") << text; }
    std::string Ini(const std::string& key)
    {
        // A new IniProfile is opened for each lookup, so the answer is what the file holds and not
        // what the app remembers. "(none)" tells an absent key from one stored with an empty
        // value, a difference the tests on gaps and removal depend on.
        return IniProfile(AppDir() + "Quazel.ini").GetProfileString("Recent File List", key, "(none)");
    }
};

TEST_F(QuazelAppTest, StartsWithItsDefaults)
{
    // The fixture has already built m_app when the body starts, and the global accessor must hand
    // out that same object.
    EXPECT_EQ(&theApp(), m_app.get());
    EXPECT_EQ(m_app->m_strAppDir, AppDir());
    EXPECT_EQ(m_app->m_db.BusyTimeout(), 60000);
    EXPECT_FALSE(m_app->m_db.IsOpen());
    EXPECT_EQ(m_app->m_ignoreDriveRoots, (std::vector<std::string>{"A", "B"}));
    EXPECT_TRUE(m_app->m_forceDriveRoots.empty());
    for (const std::string& arg : m_app->m_strArgs)
        EXPECT_EQ(arg, "");
    EXPECT_EQ(m_app->m_nDeleteMode, 0);
    EXPECT_EQ(m_app->m_strDeleteFile, "");
    EXPECT_TRUE(m_app->GetRecentFiles().empty());
    EXPECT_NE(m_app->GetMountTable(), nullptr);
}

TEST_F(QuazelAppTest, TheRecentFilesAreNewestFirstAndWrittenAtOnce)
{
    // With room for three, adding a, b, c, d leaves d, c, b. Adding b again moves it to the front,
    // giving b, d, c. B differs only in letter case and counts as a new entry, which pushes c out:
    // B, b, d.
    WriteIni("[Option]\nMRU=3\n");
    MakeApp();
    for (const char* path : {"/l/a.qz", "/l/b.qz", "/l/c.qz", "/l/d.qz"})
        m_app->AddToRecentFileList(path);
    m_app->AddToRecentFileList("/l/b.qz");
    m_app->AddToRecentFileList("/l/B.qz");
    const std::vector<std::string> expected = {"/l/B.qz", "/l/b.qz", "/l/d.qz"};
    EXPECT_EQ(m_app->GetRecentFiles(), expected);
    EXPECT_EQ(Ini("File1") + " " + Ini("File2") + " " + Ini("File3") + " " + Ini("File4"),
              "/l/B.qz /l/b.qz /l/d.qz (none)");
    MakeApp();
    EXPECT_EQ(m_app->GetRecentFiles(), expected);
}

TEST_F(QuazelAppTest, TheListSizeIsClamped)
{
    struct Case {
        std::string ini;
        int size;
    };
    // Without a setting the list holds 10. A negative or non-numeric value ends up as 0, and 50 is
    // cut to 30.
    for (const Case& c : {Case{"", 10}, Case{"[Option]\nMRU=0\n", 0}, Case{"[Option]\nMRU=50\n", 30},
                          Case{"[Option]\nMRU=-4\n", 0}, Case{"[Option]\nMRU=x\n", 0}}) {
        WriteIni(c.ini);
        MakeApp();
        // Forty different paths are more than the largest size allowed, so the final length shows
        // the limit and not the number of additions.
        for (int i = 0; i < 40; ++i)
            m_app->AddToRecentFileList("/l/" + std::to_string(i) + ".qz");
        EXPECT_EQ(m_app->GetRecentFiles().size(), static_cast<size_t>(c.size)) << c.ini;
        // The last path added, number 39, must be first. With a size of 0 nothing is written, so
        // even File1 is absent.
        EXPECT_EQ(Ini("File1"), c.size > 0 ? "/l/39.qz" : "(none)") << c.ini;
    }
}

TEST_F(QuazelAppTest, GapsInTheStoredListAreClosed)
{
    // The empty File1 is skipped on reading, so x and y move up. Adding y, which is already
    // listed, puts it before x instead of storing it twice.
    WriteIni("[Recent File List]\nFile1=\nFile2=/x.qz\nFile3=/y.qz\n");
    MakeApp();
    EXPECT_EQ(m_app->GetRecentFiles(), (std::vector<std::string>{"/x.qz", "/y.qz"}));
    m_app->AddToRecentFileList("/y.qz");
    // The expected text ends in a blank because File3 is now present but empty. Had the key been
    // left alone it would still hold /y.qz; had it been removed, "(none)" would appear here.
    EXPECT_EQ(Ini("File1") + " " + Ini("File2") + " " + Ini("File3"), "/y.qz /x.qz ");
    MakeApp();
    EXPECT_EQ(m_app->GetRecentFiles(), (std::vector<std::string>{"/y.qz", "/x.qz"}));
}

TEST_F(QuazelAppTest, AnEntryLeavesTheRecentFilesAndTheFile)
{
    for (const char* path : {"/l/a.qz", "/l/b.qz", "/l/c.qz"})
        m_app->AddToRecentFileList(path);
    // Removal compares letter case exactly, so B does not match the stored b. The return value
    // tells whether an entry was found.
    EXPECT_FALSE(m_app->RemoveFromRecentFileList("/l/B.qz"));
    EXPECT_TRUE(m_app->RemoveFromRecentFileList("/l/b.qz"));
    EXPECT_EQ(m_app->GetRecentFiles(), (std::vector<std::string>{"/l/c.qz", "/l/a.qz"}));
    EXPECT_EQ(Ini("File1") + " " + Ini("File2") + " " + Ini("File3"), "/l/c.qz /l/a.qz ");
    MakeApp();
    EXPECT_EQ(m_app->GetRecentFiles(), (std::vector<std::string>{"/l/c.qz", "/l/a.qz"}));
}

TEST_F(QuazelAppTest, ATimeOutOrPreloadBelowOneReadsAsItsDefault)
{
    struct Case {
        const char* ini;
        int timeout;
        int preLoad;
    };
    // Zero and negative values give way to the default passed by the caller. The last row writes
    // section and keys in lower case and still yields 30 and 3, so the lookup ignores letter case.
    for (const Case& c : {Case{"", 60, 1}, Case{"[Option]\nTimeout=0\nPreLoad=0\n", 60, 1},
                          Case{"[Option]\nTimeout=-5\nPreLoad=-1\n", 60, 1},
                          Case{"[option]\ntimeout=30\npreload=3\n", 30, 3}}) {
        WriteIni(c.ini);
        MakeApp();
        EXPECT_EQ(m_app->GetPositiveProfileInt("Option", "Timeout", 60), c.timeout) << c.ini;
        EXPECT_EQ(m_app->GetPositiveProfileInt("Option", "PreLoad", 1), c.preLoad) << c.ini;
    }

    // A library opened under a hand-written "Timeout=0" gives its programs the default.
    WriteIni("[Option]\nTimeout=0\n");
    MakeApp();
    const std::string library = m_tmp.file("lib.qz");
    MakeLibrary(library);
    MakeDoc();
    ASSERT_TRUE(m_doc->OnOpenDocument(library));
    EXPECT_EQ(m_doc->m_timeoutSeconds.load(), 60);
}

TEST(SplitDriveListTest, SplitsAtBlanksAndTabsAndDecodesBlanksInside)
{
    struct Case {
        std::string value;
        std::vector<std::string> roots;
    };
    // In the source "\\040" is the four characters \040, the octal escape for a blank. Decoding
    // has to follow splitting, or "/media/My Stick" would break into two roots. "\\04" has only
    // two digits and therefore stays as written.
    const std::vector<Case> cases = {
        {"A B", {"A", "B"}},
        {"  A \t\t B  ", {"A", "B"}},
        {"", {}},
        {"/media/My\\040Stick\t/mnt/x", {"/media/My Stick", "/mnt/x"}},
        {"/a\\04", {"/a\\04"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitDriveList(c.value), c.roots) << c.value;
}

TEST_F(QuazelAppTest, VolumePathsFollowTheDriveListsAndTheMountTable)
{
    FakeMountSystem mounts;
    const std::string root = mounts.AddPartition("sda", "sda1", 8, 1, false, "system");
    const std::string data = mounts.AddPartition("sda", "sda2", 8, 2, false, "DATA");
    const std::string usb = mounts.AddPartition("sdb", "sdb1", 8, 17, true, "USB");
    const std::string cam = mounts.AddPartition("sdc", "sdc1", 8, 33, true, "CAM");
    mounts.AddMount("/", root, 8, 1);
    mounts.AddMount("/data", data, 8, 2);
    mounts.AddMount("/media/usb", usb, 8, 17, "vfat");
    mounts.AddMount("/media/cam", cam, 8, 33, "vfat");
    // The two lists override the flag given to AddPartition: the CAM volume has it set but is
    // ignored, the DATA volume has it unset but is forced. USB and the root volume are in neither
    // list and follow their flag.
    WriteIni("[Option]\nIgnoreDrive=/media/cam\nForceDrive=/data\n");
    MakeApp(mounts.Sources());

    EXPECT_EQ(m_app->EncodeVolumePath("/media/usb/v/a.mp4"), "::USB/v/a.mp4");
    EXPECT_EQ(m_app->EncodeVolumePath("/media/cam/a.mp4"), "/media/cam/a.mp4");
    EXPECT_EQ(m_app->EncodeVolumePath("/data/a.mp4"), "::DATA/a.mp4");
    EXPECT_EQ(m_app->EncodeVolumePath("/home/a.mp4"), "/home/a.mp4");
    EXPECT_EQ(m_app->DecodeVolumePath("::USB/v/a.mp4"), "/media/usb/v/a.mp4");
    // A label that no mounted volume carries leaves the path unchanged, so the stored text is not
    // lost while the volume is away.
    EXPECT_EQ(m_app->DecodeVolumePath("::GONE/a.mp4"), "::GONE/a.mp4");
    // The label is matched without regard to case and comes back in the spelling of the mounted
    // volume.
    EXPECT_EQ(m_app->GetRealCasePath("::usb/a.mp4"), "::USB/a.mp4");
}

// The folder dialog answered by the test: each call is recorded as "<title>|<start>"
// and answered with the next folder, or Cancel (nothing) when none is left.
class ScriptedFolderChooser : public FileChooser {
public:
    // Install returns the chooser that was active before. The destructor puts it back, so no
    // pointer to this stack object outlives the test.
    ScriptedFolderChooser() : m_previous(Install(this)) {}
    ~ScriptedFolderChooser() override { Install(m_previous); }
    // A copy would restore the previous chooser a second time, while the installed pointer would
    // still name the original.
    ScriptedFolderChooser(const ScriptedFolderChooser&) = delete;
    ScriptedFolderChooser& operator=(const ScriptedFolderChooser&) = delete;

    bool ChooseOpenFile(const std::vector<FileFilter>& /*filters*/, std::string& /*path*/) override
    {
        // ADD_FAILURE marks the test as failed but does not leave the function, so a return value
        // is still needed.
        ADD_FAILURE() << "a file was asked for";
        return false;
    }
    bool ChooseFolder(const std::string& title, std::string& folder) override
    {
        calls.push_back(title + "|" + folder);
        // Cancel comes about in two ways: the queue has run out, or its front is an empty
        // optional. Only the second has an entry to remove; pop_front on an empty deque is
        // undefined.
        if (answers.empty() || !answers.front()) {
            if (!answers.empty())
                answers.pop_front();
            return false;
        }
        // The parameter carries the start folder in and the choice out. It is assigned only here,
        // after the start has been recorded, so Cancel leaves the caller's string untouched.
        folder = *answers.front();
        answers.pop_front();
        return true;
    }

    std::deque<std::optional<std::string>> answers;
    std::vector<std::string> calls;

private:
    FileChooser* m_previous;
};

TEST_F(QuazelAppTest, BrowseForFolderRemembersTheFolderChosenWithOk)
{
    const std::string ini = AppDir() + "Quazel.ini";
    // The name holds Japanese text, a blank and double quotes, so it also checks that such a value
    // comes back from the settings file unaltered.
    const std::string chosen = m_tmp.file("コピー先 \"x\"");
    ScriptedFolderChooser chooser;
    chooser.answers = {chosen, std::nullopt, m_tmp.path()};

    std::string folder = "unchanged";
    ASSERT_TRUE(m_app->BrowseForFolder(folder, "コピー先のフォルダを選んで下さい"));
    EXPECT_EQ(folder, chosen);
    EXPECT_EQ(IniProfile(ini).GetProfileString("System", "LastFolder", "(none)"), chosen);

    // Cancel: the out folder and the settings file stay as they were.
    const std::string iniBefore = ReadFileForTest(ini);
    folder = "unchanged";
    EXPECT_FALSE(m_app->BrowseForFolder(folder, "移動先のフォルダを選んで下さい"));
    EXPECT_EQ(folder, "unchanged");
    EXPECT_EQ(ReadFileForTest(ini), iniBefore);

    // No title: the default one; the start is still the folder last chosen with OK.
    ASSERT_TRUE(m_app->BrowseForFolder(folder));
    EXPECT_EQ(folder, m_tmp.path());
    EXPECT_EQ(IniProfile(ini).GetProfileString("System", "LastFolder", "(none)"), m_tmp.path());

    // The first start is empty because no folder has been stored yet. The third still starts at
    // the folder from the first call, which shows that the cancelled second call stored nothing.
    EXPECT_EQ(chooser.calls, (std::vector<std::string>{
                                 "コピー先のフォルダを選んで下さい|",
                                 "移動先のフォルダを選んで下さい|" + chosen,
                                 "フォルダを選択してください|" + chosen,
                             }));
}

TEST_F(QuazelAppTest, TheTempFolderIsMadeOnEveryCall)
{
    const std::string folder = m_app->GetTempFolder();
    EXPECT_EQ(folder, AppDir() + "temp");
    EXPECT_TRUE(fs::is_directory(folder));
    // Removing the folder between the calls shows that the second call creates it again and does
    // not merely return a remembered path.
    fs::remove(folder);
    EXPECT_EQ(m_app->GetTempFolder(), folder);
    EXPECT_TRUE(fs::is_directory(folder));
}

TEST_F(QuazelAppTest, OpeningAFileThatIsNoDatabaseFailsThereAndSaysWhy)
{
    const std::string path = m_tmp.write("text.qz", "plain text, long enough to be read as a header....\n");
    // Which file, and why, in the program's words.
    m_prompt.Expect("管理ファイルを開けませんでした。\n" + path + "\n管理ファイル (SQLite のデータベース) ではありません。", IDOK);
    EXPECT_FALSE(m_app->OpenDatabase(path));
    EXPECT_FALSE(m_app->m_db.IsOpen());
    EXPECT_EQ(m_prompt.Asked().at(0).icon, PromptIcon::Error);
    // A refused file must keep its content; opening it may not turn it into a database.
    EXPECT_EQ(ReadFileForTest(path), "plain text, long enough to be read as a header....\n");

    // At this level a path without a file creates a new database. Refusing a missing file is left
    // to the document's OnOpenDocument.
    EXPECT_TRUE(m_app->OpenDatabase(m_tmp.file("fresh.qz")));
    EXPECT_TRUE(m_app->m_db.IsOpen());
    m_app->CloseDatabase();
    EXPECT_FALSE(m_app->m_db.IsOpen());
}

TEST_F(QuazelAppTest, TheActiveDocumentNeedsAMainWindow)
{
    EXPECT_EQ(GetAppActiveDocument(), nullptr);
    MakeDoc();
    EXPECT_EQ(GetAppActiveDocument(), m_doc.get());
    // Each condition is taken away in turn: first there is no document, then no main window, then
    // no shell host. Any one of them missing gives null.
    m_host.mainWindow = false;
    EXPECT_EQ(GetAppActiveDocument(), nullptr);
    m_host.mainWindow = true;
    m_app->SetShellHost(nullptr);
    EXPECT_EQ(GetAppActiveDocument(), nullptr);
}

TEST_F(QuazelAppTest, HashesFilesThroughTheSharedFunction)
{
    EXPECT_EQ(m_app->ComputeFileHash(m_tmp.write("abc", "abc"), false), "352441c2");
    EXPECT_EQ(m_app->ComputeFileHash(m_tmp.file("missing"), false), "");
}

} // namespace
