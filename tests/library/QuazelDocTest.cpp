/*
 * Exercises the document that represents the open library: opening, creating, switching, closing
 * and deleting it, and applying the settings, folders and programs its file names. Tests usually
 * build a SQLite file with MakeLibrary, create the document with MakeDoc and call it directly.
 * Effects are then read from its fields, the shell calls recorded in m_host, the hints sent to
 * views and SQL run on the file. Expected questions must be scripted in m_prompt before the call
 * that raises them. The registration queue is shared with worker threads, so QueuedPaths copies it
 * under m_queueLock.
 */
#include "library/document/PagePaths.h"
#include "library/document/QuazelDoc.h"
#include "library/jobs/JobTempFolder.h"
#include "library/jobs/LeftoverCheck.h"

#include "platform/IniProfile.h"
#include "tests/library/ConsentQuestion.h"
#include "tests/library/LibraryFixture.h"
#include "library/document/DialogService.h"
#include "library/play/PlayerProcesses.h"
#include "shared/StreamOut.h"
#include "tests/library/LogCapture.h"
#include "tests/library/ScriptedDocDialogs.h"
#include "tests/support/WaitWithEvents.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <pwd.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Records what the document asks of its watcher.
class RecordingWatcher : public CDirectoryChangeWatcher {
public:
    struct Watch {
        std::string folder;
        bool subtree;
        // Compares folder and subtree member by member, which lets a test compare the whole list
        // of watches in one expectation.
        bool operator==(const Watch&) const = default;
    };
    std::vector<Watch> watches;
    int unwatchAllCalls = 0;

    // The handler is dropped, so a test sees which folders would be watched while no change
    // notices reach the document.
    unsigned long WatchDirectory(const std::string& folder, CDirectoryChangeHandler*, bool subtree) override
    {
        watches.push_back({folder, subtree});
        return 0;
    }
    bool UnwatchAllDirectories() override
    {
        ++unwatchAllCalls;
        // Whether anything was being watched has to be noted before the list is cleared. Clearing
        // it means that watches holds only what was requested since the last stop.
        const bool any = !watches.empty();
        watches.clear();
        return any;
    }
};

class RecordingView : public IDocumentView {
public:
    std::vector<int> hints;
    // An optional hook that runs inside the notification, so a test can look at the program's
    // state at that very moment. It is tested before use because calling an empty std::function
    // throws.
    std::function<void(int)> onUpdate;
    void OnUpdate(int hint, const HintObject&) override
    {
        hints.push_back(hint);
        if (onUpdate)
            onUpdate(hint);
    }
};

std::string UserName()
{
    // getpwuid returns null when the user id has no entry. The empty string then lets the
    // first-run test stop at its own assertion instead of reading through a null pointer.
    const passwd* entry = ::getpwuid(::getuid());
    return entry != nullptr ? entry->pw_name : "";
}

std::vector<std::string> QueuedPaths(CQuazelDoc& doc)
{
    // The paths are copied under the lock, so callers can compare them after it is released. The
    // suffix makes the subfolder flag part of the text, for example "/v/a +sub". A caller must not
    // hold m_queueLock already.
    std::lock_guard lock(doc.m_queueLock);
    std::vector<std::string> paths;
    for (const RegisterJob& job : doc.m_registerQueue)
        paths.push_back(job.m_strPath + (job.m_bSubfolders ? " +sub" : ""));
    return paths;
}

class QuazelDocTest : public LibraryFixture {
protected:
    // The index of the first recorded shell call that begins with `text`.
    long CallIndex(const std::string& text) const
    {
        // rfind with position 0 can match only at the start, which makes it a prefix test. The
        // result is -1 when nothing matches, and that is smaller than any real index, so a test of
        // order must first check that the earlier call exists.
        for (size_t i = 0; i < m_host.calls.size(); ++i) {
            if (m_host.calls[i].rfind(text, 0) == 0)
                return static_cast<long>(i);
        }
        return -1;
    }
    // Marks the first run as done, so OnNewDocument neither proposes the user's name nor asks
    // about the file association. Without it the unscripted question would fail the test.
    void NotFirstRun() { m_app->WriteProfileInt("System", "Initialized", 1); }
};

TEST_F(QuazelDocTest, StartsWithoutLibraryAndWithTheInitialValues)
{
    MakeDoc();
    CQuazelDoc& d = *m_doc;
    EXPECT_EQ(m_app->GetDocument(), &d);
    EXPECT_TRUE(d.m_registerQueue.empty() && d.m_thumbQueue.empty() && d.m_downloadQueue.empty() &&
                d.m_copyMoveQueue.empty());
    EXPECT_FALSE(d.m_bCheckThumbnails || d.m_bCheckBookmarks || d.m_bHoldJobs || d.m_bSharedProfile);
    EXPECT_FALSE(d.m_bStopWorker || d.m_bWorkerIdle);
    EXPECT_EQ(d.m_pWorker, nullptr);
    EXPECT_EQ(d.m_hHelperProcess.Get(), 0);
    // One comparison covers all these strings, since the joined text is empty only when each part
    // is.
    EXPECT_EQ(d.m_strLibraryName + d.m_strLibraryPath + d.m_strThumbFolder + d.m_strDownloadFolder +
                  d.m_strBookmarkFolder + d.m_strSkin + d.m_strSkinPage + d.m_strStyle + d.m_strExtension +
                  d.m_strExtensionPage + d.m_strDefaultAvs + d.m_strPlayerProgram + d.m_strPlayerParam +
                  d.m_strScriptWhere + d.m_strScriptOrder + d.GetTitle(),
              "");
    EXPECT_EQ(d.m_thumbWidth, 0);
    EXPECT_EQ(d.m_thumbHeight, 150);
    EXPECT_EQ(d.m_thumbColumns, 0);
    EXPECT_EQ(d.m_thumbRows, 0);
    EXPECT_EQ(d.m_thumbQuality, 90);
    EXPECT_TRUE(d.m_bCheckConflict && d.m_bAutoScore && d.m_bAutoThum && d.m_bCheckExist &&
                d.m_bIncrementalSearch);
    EXPECT_FALSE(d.m_bRandomThum || d.m_bUseAvs || d.m_bScriptAccess);
    EXPECT_EQ(d.m_totalCount + d.m_hitCount, 0);
    EXPECT_EQ(d.m_keyNextItem + d.m_keyPrevItem + d.m_keyInvertSelection, 0);
    EXPECT_EQ(d.m_timeoutSeconds, 60);
    EXPECT_TRUE(std::regex_match(d.m_strSessionTime, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")))
        << d.m_strSessionTime;
    EXPECT_TRUE(d.m_ime.IsOpen());
    // The reference d dangles from here on. The app must have dropped its own pointer as well, or
    // GetDocument would return a destroyed document.
    m_doc.reset();
    EXPECT_EQ(m_app->GetDocument(), nullptr);
}

TEST_F(QuazelDocTest, OpenMakesTheFileTheOpenLibrary)
{
    MakeDoc();
    const std::string path = m_tmp.file("Movies.qz");
    MakeLibrary(path);
    RecordingView view;
    m_doc->AddView(&view);

    ASSERT_TRUE(m_doc->OnOpenDocument(path));

    EXPECT_EQ(view.hints, std::vector<int>{10});
    EXPECT_EQ(m_doc->m_strLibraryName, "Movies");
    EXPECT_EQ(m_doc->m_strLibraryPath, path);
    EXPECT_EQ(m_doc->GetTitle(), "Movies.qz");
    EXPECT_EQ(m_doc->GetPathName(), path);
    EXPECT_TRUE(m_app->m_db.IsOpen());
    {
        // The inner block releases the mutex before QueuedPaths is called further down. That
        // helper takes the same std::mutex, which is not recursive, so holding it longer would
        // deadlock.
        std::lock_guard lock(m_doc->m_queueLock);
        EXPECT_TRUE(m_doc->m_bCheckBookmarks);
        EXPECT_TRUE(m_doc->m_bHoldJobs);
    }
    // The folders keep the library's letter case.
    const std::string download = AppDir() + "download/Movies";
    const std::string bookmark = AppDir() + "bookmark/Movies";
    EXPECT_EQ(m_doc->m_strDownloadFolder, download);
    EXPECT_EQ(m_doc->m_strBookmarkFolder, bookmark);
    EXPECT_TRUE(fs::is_directory(download));
    EXPECT_TRUE(fs::is_directory(bookmark));
    // Both folders receive a watch row with all three flags set, download before bookmark. The
    // registration queue below has the same order, each entry with subfolders.
    EXPECT_EQ(Sql(path, "SELECT dir, auto, watch, sub FROM watch ORDER BY rowid;"),
              download + "|1|1|1\n" + bookmark + "|1|1|1\n");
    EXPECT_EQ(QueuedPaths(*m_doc), (std::vector<std::string>{download + " +sub", bookmark + " +sub"}));

    // Comparing the whole list checks order and absence together: the search for another window
    // comes before the rest, and no SaveLayout appears because no library was open before.
    EXPECT_EQ(m_host.calls, (std::vector<std::string>{"FindInstanceWindow Movies.qz activate", "LoadLayout",
                                                      "ReloadCommandBars", "LoadKeyMap " + AppDir() + "keymap.qzk"}));
    EXPECT_EQ(m_doc->m_keyNextItem, 0x28);
    EXPECT_EQ(IniProfile(AppDir() + "Quazel.ini").GetProfileString("Recent File List", "File1", ""), path);
    EXPECT_EQ(m_app->GetRecentFiles(), std::vector<std::string>{path});
}

// The job folders of programs that have ended (killed runs leave them, with
// what their programs wrote) go once after a library opens, on the worker; the
// folder of this program's own jobs, and anything else in the temporary
// folder, stays.
TEST_F(QuazelDocTest, OpeningALibraryRemovesTheJobFoldersOfEndedProgramsOnce)
{
    const std::string temp = m_app->GetTempFolder();
    fs::create_directories(temp + "/jobs-Ab12Cd");
    std::ofstream(temp + "/jobs-Ab12Cd/cover.jpg") << "picture";
    fs::create_directories(temp + "/jobs-Ef34Gh");
    fs::create_directories(temp + "/other");
    // This object stays in scope until the last listing, so its folder belongs to a program that
    // is still running when the leftovers are removed.
    JobTempFolder running;
    const std::string own = running.Get(temp);
    ASSERT_FALSE(own.empty());
    EXPECT_EQ(fs::path(own).filename().string().rfind("jobs-", 0), 0u) << own;

    MakeDoc();
    // Without an opened library there is nothing to do yet, so the two stale folders survive this
    // call.
    EXPECT_FALSE(RemoveLeftovers(*m_doc));
    const std::string path = m_tmp.file("lib.qz");
    MakeLibrary(path);
    ASSERT_TRUE(m_doc->OnOpenDocument(path));
    // Held until the worker's first idle pass, as every job is.
    EXPECT_FALSE(RemoveLeftovers(*m_doc));
    {
        std::lock_guard lock(m_doc->m_queueLock);
        // Clearing the flag by hand takes the place of the worker's first idle pass. The next call
        // does the removal, and the one after it returns false because the work is due once per
        // opening.
        m_doc->m_bHoldJobs = false;
    }
    EXPECT_TRUE(RemoveLeftovers(*m_doc));
    EXPECT_FALSE(RemoveLeftovers(*m_doc));
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(temp))
        left.push_back(entry.path().string());
    // directory_iterator gives no particular order, so the names are sorted. "jobs-" sorts before
    // "other", which is why the program's own folder comes first in the expected list.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{own, temp + "/other"}));
}

TEST_F(QuazelDocTest, OpenLoadsTheKeyMapBesideTheFileAndTheStyleWhenAsked)
{
    // The style row is applied through the shell only with this option on.
    m_app->WriteProfileInt("Option", "AutoStyle", 1);
    MakeDoc();
    const std::string path = m_tmp.file("lib.qz");
    MakeLibrary(path, "INSERT INTO system VALUES('style', 'Dark.qss');");
    // An empty file is enough: its presence beside the library, under the same base name, makes it
    // win over keymap.qzk in the program folder.
    m_tmp.write("lib.qzk", "");
    ASSERT_TRUE(m_doc->OnOpenDocument(path));
    EXPECT_TRUE(m_host.Called("ApplyStyle Dark.qss"));
    EXPECT_TRUE(m_host.Called("LoadKeyMap " + m_tmp.file("lib.qzk")));
}

TEST_F(QuazelDocTest, ViewsHearOfTheSwitchWhileTheOldLibraryIsStillOpen)
{
    MakeDoc();
    const std::string a = m_tmp.file("a.qz");
    const std::string b = m_tmp.file("b.qz");
    MakeLibrary(a, "INSERT INTO system VALUES('marker', 'A');");
    MakeLibrary(b, "INSERT INTO system VALUES('marker', 'B');");
    ASSERT_TRUE(m_doc->OnOpenDocument(a));

    std::vector<std::string> seen;
    RecordingView view;
    // Each library carries a different marker row, so the value read through the app's database
    // tells which of the two is open while the view is being told.
    view.onUpdate = [&](int) {
        DatabaseLockGuard lock(m_app->m_dbLock);
        seen.push_back(m_app->m_db.ExecQuery("SELECT value FROM system WHERE attr='marker'").GetStringField("value"));
    };
    // The view is added after the first opening, so the only notice it can record is the one for
    // the switch. "A" shows that the old database is still usable at that time.
    m_doc->AddView(&view);
    ASSERT_TRUE(m_doc->OnOpenDocument(b));
    EXPECT_EQ(seen, std::vector<std::string>{"A"});
}

TEST_F(QuazelDocTest, SwitchingSavesTheOldLayoutAndTrimsTheOldHistoryFirst)
{
    MakeDoc();
    // Both libraries get the same rows: keep nothing, and one old search. After the switch only a
    // has lost its search, which shows that trimming happens on leaving a library and not on
    // opening one.
    const std::string history =
        "INSERT INTO system VALUES('keepHistory', '0');"
        "INSERT INTO history VALUES(1, 'x', '2020-01-01 00:00:00');";
    const std::string a = m_tmp.file("a.qz");
    const std::string b = m_tmp.file("b.qz");
    MakeLibrary(a, history);
    MakeLibrary(b, history);
    ASSERT_TRUE(m_doc->OnOpenDocument(a));
    EXPECT_FALSE(m_host.Called("SaveLayout"));
    m_host.calls.clear();

    ASSERT_TRUE(m_doc->OnOpenDocument(b));
    // CallIndex returns -1 for a call that was not made, and -1 would satisfy the comparison
    // below. This check rules that out.
    ASSERT_GE(CallIndex("SaveLayout"), 0);
    EXPECT_LT(CallIndex("SaveLayout"), CallIndex("LoadLayout"));
    EXPECT_EQ(Sql(a, "SELECT count(*) FROM history;"), "0\n");
    EXPECT_EQ(Sql(b, "SELECT count(*) FROM history;"), "1\n");
    EXPECT_EQ(m_app->GetRecentFiles(), (std::vector<std::string>{b, a}));
}

TEST_F(QuazelDocTest, CloseSavesTrimsTellsTheViewsAndLeavesNoLibrary)
{
    MakeDoc();
    const std::string path = m_tmp.file("a.qz");
    MakeLibrary(path, "INSERT INTO system VALUES('keepHistory', '0');"
                      "INSERT INTO history VALUES(1, 'x', '2020-01-01 00:00:00');");
    ASSERT_TRUE(m_doc->OnOpenDocument(path));
    RecordingView view;
    m_doc->AddView(&view);
    // Forgets the calls made while opening, so that the list checked below holds only what closing
    // does.
    m_host.calls.clear();

    m_doc->OnCloseDocument();
    EXPECT_EQ(m_host.calls, std::vector<std::string>{"SaveLayout"});
    EXPECT_EQ(view.hints, std::vector<int>{10});
    EXPECT_EQ(Sql(path, "SELECT count(*) FROM history;"), "0\n");
    EXPECT_EQ(m_doc->m_strLibraryPath, "");
    EXPECT_EQ(m_doc->GetTitle(), "");
    // Opening had queued the download and bookmark folders. They must be dropped on close, or they
    // would be registered with no library, or with the next one.
    EXPECT_TRUE(QueuedPaths(*m_doc).empty());
}

TEST_F(QuazelDocTest, AFileShownByAnotherWindowIsNotOpened)
{
    MakeDoc();
    const std::string path = m_tmp.file("Shown.qz");
    MakeLibrary(path);
    // Another window is pretended to show a file of this name. The search uses the file name
    // alone, without its folder.
    m_host.shownFiles = {"Shown.qz"};
    RecordingView view;
    m_doc->AddView(&view);
    EXPECT_FALSE(m_doc->OnOpenDocument(path));
    // The search must end the opening before anything else happens: no layout is loaded, no view
    // is told, no database is opened and no message is shown, because the other window has been
    // activated instead.
    EXPECT_EQ(m_host.calls, std::vector<std::string>{"FindInstanceWindow Shown.qz activate"});
    EXPECT_TRUE(view.hints.empty());
    EXPECT_FALSE(m_app->m_db.IsOpen());
    EXPECT_TRUE(m_prompt.Asked().empty());
}

TEST_F(QuazelDocTest, AMissingPathOpensTheFileOfThatNameInTheProgramFolder)
{
    MakeDoc();
    // Only the file name of the missing path is kept: gone/lib.qz is looked up as lib.qz in the
    // program folder, and that becomes the library's path.
    MakeLibrary(AppDir() + "lib.qz");
    ASSERT_TRUE(m_doc->OnOpenDocument(m_tmp.file("gone/lib.qz")));
    EXPECT_EQ(m_doc->m_strLibraryPath, AppDir() + "lib.qz");
}

TEST_F(QuazelDocTest, AMissingFileNowhereIsAnUnreadableFile)
{
    MakeDoc();
    const std::string fallback = AppDir() + "nowhere.qz";
    // The message names the place tried last, in the program folder, not the path that was asked
    // for.
    m_prompt.Expect("管理ファイルを開けませんでした。\n" + fallback + "\nNo such file or directory", IDOK);
    EXPECT_FALSE(m_doc->OnOpenDocument(m_tmp.file("nowhere.qz")));
    // OpenDatabase on its own would create a missing file, so the document has to notice the
    // absence first. Otherwise a mistyped name would leave an empty library behind.
    EXPECT_FALSE(fs::exists(fallback));
    EXPECT_FALSE(m_app->m_db.IsOpen());
}

TEST_F(QuazelDocTest, NewCreatesTheTrimmedNameInTheProgramFolder)
{
    NotFirstRun();
    MakeDoc();
    // Blanks and tabs at both ends are removed while the one inside stays, so the file becomes
    // "Lib One.qz".
    m_host.nameToType = "  Lib One \t";
    RecordingView view;
    m_doc->AddView(&view);
    ASSERT_TRUE(m_doc->OnNewDocument());

    const std::string path = AppDir() + "Lib One.qz";
    EXPECT_EQ(m_host.proposedName, "");
    EXPECT_EQ(view.hints, std::vector<int>{10});
    EXPECT_EQ(m_doc->m_strLibraryName, "Lib One");
    EXPECT_EQ(m_doc->m_strLibraryPath, path);
    EXPECT_EQ(m_doc->GetTitle(), "Lib One.qz");
    EXPECT_EQ(Sql(path, "SELECT value FROM system WHERE attr='version';"), "10\n");
    // The schema is dumped with the sqlite3 program and compared as text with a stored copy. A
    // deliberate change to the tables needs that copy updated too, even if only the spacing
    // differs.
    EXPECT_EQ(RunChild({"/usr/bin/sqlite3", path, ".schema"}).out,
              ReadFileForTest(SourceFolder() + "tests/library/golden/schema-v10.sql"));
    EXPECT_TRUE(fs::is_directory(AppDir() + "download/Lib One"));
    EXPECT_EQ(Sql(path, "SELECT count(*) FROM watch;"), "2\n");
    {
        std::lock_guard lock(m_doc->m_queueLock);
        // Unlike opening an existing file, creating one requests no bookmark check. Jobs are held
        // in both cases.
        EXPECT_FALSE(m_doc->m_bCheckBookmarks);
        EXPECT_TRUE(m_doc->m_bHoldJobs);
    }
    EXPECT_TRUE(m_host.Called("LoadKeyMap " + AppDir() + "keymap.qzk"));
    EXPECT_EQ(m_app->GetRecentFiles(), std::vector<std::string>{path});
}

TEST_F(QuazelDocTest, NewRefusesAnExistingName)
{
    NotFirstRun();
    MakeDoc();
    // Creates an empty file. Its size is checked again at the end, since a refused name must not
    // write a schema into a file that is already there.
    std::ofstream(AppDir() + "dup.qz").flush();
    m_host.nameToType = "dup";
    RecordingView view;
    m_doc->AddView(&view);
    m_prompt.Expect("同じ名前の管理ファイルがすでに存在します", IDOK);
    EXPECT_FALSE(m_doc->OnNewDocument());
    EXPECT_TRUE(view.hints.empty());
    EXPECT_EQ(fs::file_size(AppDir() + "dup.qz"), 0u);
    EXPECT_FALSE(m_app->m_db.IsOpen());
}

TEST_F(QuazelDocTest, NewRefusesANameThatWouldLeaveTheProgramFolder)
{
    NotFirstRun();
    MakeDoc();
    // The slash would put the file outside the program folder, so the name is refused with a
    // message about its characters. The second attempt is blank, becomes empty once trimmed and
    // gets a different message.
    m_host.nameToType = "../outside";
    m_prompt.Expect("ファイル名に使用できない文字が含まれています", IDOK);
    EXPECT_FALSE(m_doc->OnNewDocument());
    m_host.nameToType = "   ";
    m_prompt.Expect("管理ファイルの名前を入れてください", IDOK);
    EXPECT_FALSE(m_doc->OnNewDocument());
    EXPECT_FALSE(fs::exists(AppDir() + "../outside.qz"));
}

TEST_F(QuazelDocTest, CancellingTheNameChangesNothing)
{
    MakeDoc();
    const std::string path = m_tmp.file("a.qz");
    MakeLibrary(path);
    ASSERT_TRUE(m_doc->OnOpenDocument(path));
    // Clears the calls made by opening. After the cancelled dialog the list must hold just the
    // question for the name, which shows that the open library was neither saved nor closed.
    m_host.calls.clear();
    m_host.nameAnswer = false;
    RecordingView view;
    m_doc->AddView(&view);

    EXPECT_FALSE(m_doc->OnNewDocument());
    EXPECT_EQ(m_host.calls, std::vector<std::string>{"AskLibraryName"});
    EXPECT_TRUE(view.hints.empty());
    EXPECT_EQ(m_doc->m_strLibraryPath, path);
    EXPECT_TRUE(m_app->m_db.IsOpen());
    // A cancelled dialog does not use up the first run, so the next attempt still proposes the
    // user's name and asks about the association.
    EXPECT_EQ(IniProfile(AppDir() + "Quazel.ini").GetProfileInt("System", "Initialized", 0), 0);
}

TEST_F(QuazelDocTest, TheFirstRunProposesTheUserAndAsksAboutTheAssociationOnce)
{
    const std::string user = UserName();
    ASSERT_FALSE(user.empty());
    MakeDoc();
    m_host.nameToType = "first";
    m_prompt.Expect("拡張子が.qzのファイルをダブルクリックした時、そのファイルをQuazelで開きますか？\n"
                    "この設定はツールメニューからいつでも変更できます。",
                    IDYES);
    ASSERT_TRUE(m_doc->OnNewDocument());
    EXPECT_EQ(m_host.proposedName, user);
    EXPECT_TRUE(m_host.Called("RegisterFileAssociation"));
    EXPECT_EQ(m_prompt.Asked().at(0).icon, PromptIcon::Question);
    EXPECT_EQ(m_prompt.Asked().at(0).buttons, PromptButtons::YesNo);
    EXPECT_EQ(IniProfile(AppDir() + "Quazel.ini").GetProfileInt("System", "Initialized", 0), 1);

    // The flag has been stored by now, so the second library gets no proposed name. No question is
    // scripted for it either, and the count of prompts stays at one.
    m_host.nameToType = "second";
    ASSERT_TRUE(m_doc->OnNewDocument());
    EXPECT_EQ(m_host.proposedName, "");
    EXPECT_EQ(m_prompt.Asked().size(), 1u);
}

TEST_F(QuazelDocTest, TheFirstRunProposesNoNameWhoseLibraryExists)
{
    const std::string user = UserName();
    // The user's name is already taken by a library in the program folder. Proposing it would lead
    // straight to the refusal for duplicate names, so the field starts empty.
    MakeLibrary(AppDir() + user + ".qz");
    MakeDoc();
    m_host.nameToType = "other";
    m_prompt.Expect("拡張子が.qzのファイルをダブルクリックした時、そのファイルをQuazelで開きますか？\n"
                    "この設定はツールメニューからいつでも変更できます。",
                    IDNO);
    ASSERT_TRUE(m_doc->OnNewDocument());
    EXPECT_EQ(m_host.proposedName, "");
    EXPECT_FALSE(m_host.Called("RegisterFileAssociation"));
    // Declining the association counts as an answer: the first run is over although nothing was
    // registered.
    EXPECT_EQ(IniProfile(AppDir() + "Quazel.ini").GetProfileInt("System", "Initialized", 0), 1);
}

TEST_F(QuazelDocTest, WithoutAShellNewRefusesAndOpenStillWorks)
{
    m_app->SetShellHost(nullptr);
    MakeDoc();
    // The new name can only be asked for through the shell, so there is no way to go on without
    // one. Opening needs no answer from it and simply leaves out the window search, layout and key
    // map.
    EXPECT_FALSE(m_doc->OnNewDocument());
    const std::string path = m_tmp.file("a.qz");
    MakeLibrary(path);
    EXPECT_TRUE(m_doc->OnOpenDocument(path));
    // With no shell to supply key assignments, the fallback value for this key is cached.
    EXPECT_EQ(m_doc->m_keyInvertSelection, 0x20);
    EXPECT_EQ(GetAppActiveDocument(), nullptr);
    EXPECT_TRUE(m_host.calls.empty());
}

struct TrimCase {
    // Becomes the last part of the test's name, where googletest accepts only letters, digits and
    // underscores.
    const char* name;
    std::string keepRow;   // statement for the keepHistory row, empty for none
    std::string remaining; // count and oldest id kept
};

class TrimHistoryCases : public QuazelDocTest, public ::testing::WithParamInterface<TrimCase> {};

TEST_P(TrimHistoryCases, KeepsTheNewestSearches)
{
    MakeDoc();
    // The 35 searches made below are more than the 30 kept by default, so the case without a
    // setting also shows a cut.
    std::string rows = GetParam().keepRow;
    // Ids in the opposite order of the dates, so only the dates can decide.
    for (int i = 1; i <= 35; ++i)
        rows += "INSERT INTO history VALUES(" + std::to_string(i) + ", 't', datetime('2020-01-01', '-" +
                std::to_string(i) + " minutes'));";
    const std::string path = m_tmp.file("h.qz");
    MakeLibrary(path, rows);
    // The database is opened directly through the app, so TrimHistory is the only document code
    // that touches the rows.
    ASSERT_TRUE(m_app->OpenDatabase(path));
    m_doc->TrimHistory();
    // Id 1 is dated one minute before 2020-01-01 and id 35 is 35 minutes before it, so smaller ids
    // are newer. Keeping three leaves ids 1 to 3, printed as "3|3". On an empty table max() is
    // NULL, which prints as nothing: "0|".
    EXPECT_EQ(Sql(path, "SELECT count(*), max(find_id) FROM history;"), GetParam().remaining);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, TrimHistoryCases,
    ::testing::Values(TrimCase{"MinusOneKeepsAll", "INSERT INTO system VALUES('keepHistory','-1');", "35|35\n"},
                      TrimCase{"ZeroEmpties", "INSERT INTO system VALUES('keepHistory','0');", "0|\n"},
                      TrimCase{"ThreeKeepsThree", "INSERT INTO system VALUES('keepHistory','3');", "3|3\n"},
                      TrimCase{"NoRowKeepsThirty", "", "30|30\n"}),
    [](const ::testing::TestParamInfo<TrimCase>& info) { return std::string(info.param.name); });

// A folder outside every test library's folder and outside the program folder.
const std::string& OutsideFolder()
{
    // Created on first use and kept until the program ends, so the cases share one folder. A case
    // that creates something in it has to remove it again.
    static const TempDir outside;
    return outside.path();
}

struct SettingsCase {
    using Check = std::function<void(const CQuazelDoc&, const std::string& appDir)>;
    // The constructor gives the last two parameters defaults, so cases that raise no question can
    // leave them out.
    SettingsCase(const char* n, std::string r, std::string i, Check c, std::vector<std::string> a = {}, int ans = 0)
        : name(n), rows(std::move(r)), ini(std::move(i)), check(std::move(c)), asked(std::move(a)), answer(ans)
    {
    }
    const char* name;
    std::string rows;  // "<out>" stands for OutsideFolder()
    std::string ini;   // content of Quazel.ini before the open
    Check check;
    std::vector<std::string> asked;  // the consent question's lines ("<out>" as above); none: not asked
    // Read only when asked has lines; otherwise no question is scripted and the value has no
    // effect.
    int answer;
};

std::string WithOutside(std::string text)
{
    // The search starts from the beginning after each replacement and ends when no marker is left.
    // This relies on the folder's own path not containing "<out>". The 5 is the length of the
    // marker.
    for (std::size_t at; (at = text.find("<out>")) != std::string::npos;)
        text.replace(at, 5, OutsideFolder());
    return text;
}

class LoadSettingsCases : public QuazelDocTest, public ::testing::WithParamInterface<SettingsCase> {};

TEST_P(LoadSettingsCases, FillTheDocument)
{
    const SettingsCase& c = GetParam();
    // The app already exists at this point, so these values take effect only because the document
    // reads its options when a library is opened.
    if (!c.ini.empty())
        std::ofstream(AppDir() + "Quazel.ini") << c.ini;
    // The skin Mine has a page in every case, so a case that still ends with DefaultBig does so
    // because of its own row and not because all skins are missing.
    fs::create_directories(AppDir() + "skin/Mine");
    std::ofstream(AppDir() + "skin/Mine/Mine.htm") << "<html></html>";
    MakeDoc();
    const std::string path = m_tmp.file("Lib.qz");
    MakeLibrary(path, WithOutside(c.rows));
    // When the case lists no lines, nothing is scripted, and a question about consent would fail
    // the test. This is how the cases with folders inside the program folder show that they need
    // no answer.
    if (!c.asked.empty()) {
        std::vector<std::string> lines;
        for (const std::string& line : c.asked)
            lines.push_back(WithOutside(line));
        m_prompt.Expect(ConsentQuestion(lines), c.answer);
    }
    ASSERT_TRUE(m_doc->OnOpenDocument(path));
    c.check(*m_doc, AppDir());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, LoadSettingsCases,
    ::testing::Values(
        SettingsCase{"NewLibraryGetsTheDefaults", "", "",
                     [](const CQuazelDoc& d, const std::string& app) {
                         EXPECT_EQ(d.m_strThumbFolder, app + "thum/Lib");
                         EXPECT_EQ(d.m_strDownloadFolder, app + "download/Lib");
                         EXPECT_EQ(d.m_strBookmarkFolder, app + "bookmark/Lib");
                         EXPECT_EQ(d.m_strSkin, "DefaultBig");
                         EXPECT_EQ(d.m_strSkinPage, app + "skin/DefaultBig/DefaultBig.htm");
                         EXPECT_EQ(d.m_strStyle, "Revoriru.msstyles");
                         EXPECT_EQ(d.m_thumbQuality, 90);
                         EXPECT_TRUE(d.m_bAutoThum && d.m_bCheckExist && d.m_bIncrementalSearch);
                         EXPECT_FALSE(d.m_bRandomThum || d.m_bUseAvs);
                         EXPECT_EQ(d.m_strPlayerProgram + d.m_strPlayerParam + d.m_strDefaultAvs, "");
                         EXPECT_TRUE(d.m_bCheckConflict && d.m_bAutoScore);
                         EXPECT_EQ(d.m_timeoutSeconds, 60);
                         EXPECT_EQ(d.m_acceptedExtensions.size(), 18u);  // the video files
                     }},
        SettingsCase{"FlagsAndNumbers",
                     "INSERT INTO system VALUES('randomThum','1'); INSERT INTO system VALUES('autoThum','0');"
                     "INSERT INTO system VALUES('thumQuality','75'); INSERT INTO system VALUES('useAvs','2');"
                     "INSERT INTO system VALUES('checkExist','0'); INSERT INTO system VALUES('incrementalSearch','0');"
                     "INSERT INTO system VALUES('defaultAvs','DirectShowSource(\"<file>\")');",
                     "",
                     [](const CQuazelDoc& d, const std::string&) {
                         // useAvs is stored as 2 and still reads as true, so the flag does not
                         // have to be exactly 1.
                         EXPECT_TRUE(d.m_bRandomThum && d.m_bUseAvs);
                         EXPECT_FALSE(d.m_bAutoThum || d.m_bCheckExist || d.m_bIncrementalSearch);
                         EXPECT_EQ(d.m_thumbQuality, 75);
                         EXPECT_EQ(d.m_strDefaultAvs, "DirectShowSource(\"<file>\")");
                     }},
        SettingsCase{"NonNumericReadsAsZero", "INSERT INTO system VALUES('thumQuality','abc');", "",
                     [](const CQuazelDoc& d, const std::string&) { EXPECT_EQ(d.m_thumbQuality, 0); }},
        SettingsCase{"RelativeFoldersLieInTheProgramFolder",
                     "INSERT INTO system VALUES('thum','./x/y'); INSERT INTO system VALUES('download','dl');"
                     "INSERT INTO system VALUES('bookmark','Marks/Kept');",
                     "",
                     [](const CQuazelDoc& d, const std::string& app) {
                         // A relative folder is joined to the program folder, and a leading "./"
                         // is dropped on the way: "./x/y" becomes x/y below it.
                         EXPECT_EQ(d.m_strThumbFolder, app + "x/y");
                         EXPECT_EQ(d.m_strDownloadFolder, app + "dl");
                         EXPECT_EQ(d.m_strBookmarkFolder, app + "Marks/Kept");
                     }},
        SettingsCase{"AbsoluteFoldersOutsideAreUsedOnceTheUserAgrees",
                     "INSERT INTO system VALUES('thum','<out>/Thum'); INSERT INTO system VALUES('bookmark','<out>/BM');",
                     "",
                     [](const CQuazelDoc& d, const std::string&) {
                         EXPECT_EQ(d.m_strThumbFolder, OutsideFolder() + "/Thum");
                         EXPECT_EQ(d.m_strBookmarkFolder, OutsideFolder() + "/BM");
                         EXPECT_TRUE(d.m_bLibraryTrusted);
                         EXPECT_TRUE(fs::is_directory(OutsideFolder() + "/BM"));
                         // The folder is shared with the refusal case, which expects that BM does
                         // not exist. Leaving it here would make the result depend on the order of
                         // the cases.
                         fs::remove_all(OutsideFolder() + "/BM");
                     },
                     {"フォルダ: <out>/Thum", "フォルダ: <out>/BM"}, IDYES},
        SettingsCase{"AbsoluteFoldersOutsideRefusedGiveWayToTheLibrarysOwn",
                     "INSERT INTO system VALUES('thum','<out>/Thum'); INSERT INTO system VALUES('bookmark','<out>/BM');",
                     "",
                     [](const CQuazelDoc& d, const std::string& app) {
                         EXPECT_EQ(d.m_strThumbFolder, app + "thum/Lib");
                         EXPECT_EQ(d.m_strBookmarkFolder, app + "bookmark/Lib");
                         EXPECT_FALSE(d.m_bLibraryTrusted);
                         EXPECT_FALSE(fs::exists(OutsideFolder() + "/BM"));
                     },
                     {"フォルダ: <out>/Thum", "フォルダ: <out>/BM"}, IDNO},
        SettingsCase{"PlayerWithoutParameter", "INSERT INTO system VALUES('playerPrg','/usr/bin/mpv');", "",
                     [](const CQuazelDoc& d, const std::string&) {
                         EXPECT_EQ(d.m_strPlayerProgram, "/usr/bin/mpv");
                         EXPECT_EQ(d.m_strPlayerParam, "");
                     },
                     {"プログラム: /usr/bin/mpv"}, IDYES},
        SettingsCase{"PlayerRefusedIsNotUsed",
                     "INSERT INTO system VALUES('playerPrg','/usr/bin/mpv'); "
                     "INSERT INTO system VALUES('playerParam','--fs');",
                     "",
                     [](const CQuazelDoc& d, const std::string&) {
                         // The answer covers the program together with its parameter, so a refusal
                         // empties both.
                         EXPECT_EQ(d.m_strPlayerProgram + d.m_strPlayerParam, "");
                     },
                     {"プログラム: /usr/bin/mpv --fs"}, IDNO},
        SettingsCase{"ParameterWithoutPlayerIsNotRead", "INSERT INTO system VALUES('playerParam','--fs');", "",
                     [](const CQuazelDoc& d, const std::string&) { EXPECT_EQ(d.m_strPlayerParam, ""); }},
        SettingsCase{"SkinWithItsPage", "INSERT INTO system VALUES('skin','Mine');", "",
                     [](const CQuazelDoc& d, const std::string& app) {
                         EXPECT_EQ(d.m_strSkin, "Mine");
                         EXPECT_EQ(d.m_strSkinPage, app + "skin/Mine/Mine.htm");
                     }},
        SettingsCase{"SkinWithoutPage", "INSERT INTO system VALUES('skin','Gone');", "",
                     [](const CQuazelDoc& d, const std::string&) { EXPECT_EQ(d.m_strSkin, "DefaultBig"); }},
        SettingsCase{"SkinOutsideTheSkinFolder", "INSERT INTO system VALUES('skin','../x');", "",
                     [](const CQuazelDoc& d, const std::string& app) {
                         // "../x" would lead out of the skin folder. It is treated like a skin
                         // without a page and replaced by the default.
                         EXPECT_EQ(d.m_strSkin, "DefaultBig");
                         EXPECT_EQ(d.m_strSkinPage, app + "skin/DefaultBig/DefaultBig.htm");
                     }},
        SettingsCase{"EmptyStyleRowStaysEmpty", "INSERT INTO system VALUES('style','');",
                     "[System]\nStyleName=Profile.qss\n",
                     [](const CQuazelDoc& d, const std::string&) { EXPECT_EQ(d.m_strStyle, ""); }},
        SettingsCase{"NoStyleRowTakesTheProfile", "", "[System]\nStyleName=Profile.qss\n",
                     [](const CQuazelDoc& d, const std::string&) { EXPECT_EQ(d.m_strStyle, "Profile.qss"); }},
        SettingsCase{"ProgramWideOptions", "", "[Option]\nCheckConflict=0\nAutoScore=0\nTimeout=5\n",
                     [](const CQuazelDoc& d, const std::string&) {
                         EXPECT_FALSE(d.m_bCheckConflict || d.m_bAutoScore);
                         EXPECT_EQ(d.m_timeoutSeconds, 5);
                     }}),
    [](const ::testing::TestParamInfo<SettingsCase>& info) { return std::string(info.param.name); });

TEST_F(QuazelDocTest, WatchRowsAreScannedAndWatchedAsMarkedWhenTheFolderExists)
{
    auto owned = std::make_unique<RecordingWatcher>();
    // The reference is taken before ownership moves into the document, and it is valid for as long
    // as the document keeps the watcher.
    RecordingWatcher& watcher = *owned;
    MakeDoc(std::move(owned));
    const std::string here = m_tmp.file("here");
    fs::create_directory(here);
    const std::string there = m_tmp.file("there");
    fs::create_directory(there);
    const std::string gone = m_tmp.file("gone");
    const std::string path = m_tmp.file("w.qz");
    // The columns are folder, scan, watch and subfolders. The rows cover scanning alone, watching
    // alone, a missing folder with all flags set, and an existing one with neither scan nor watch.
    MakeLibrary(path,
                "INSERT INTO watch VALUES('" + here + "', 1, 0, 1);"     // scanned with subfolders
                "INSERT INTO watch VALUES('" + there + "', 0, 1, 0);"    // watched without
                "INSERT INTO watch VALUES('" + gone + "', 1, 1, 1);"     // missing: skipped
                "INSERT INTO watch VALUES('" + there + "/x', 0, 0, 1);"); // neither
    // Made on purpose: this row must be passed over because of its flags, not because its folder
    // is missing.
    fs::create_directory(there + "/x");
    ASSERT_TRUE(m_app->OpenDatabase(path));
    // LoadSettings is called without OnOpenDocument, so the library name has to be set by hand.
    m_doc->m_strLibraryName = "w";
    // A watch left from an earlier library. It is absent from the result, so LoadSettings must
    // drop the old watches before it adds those of the new rows.
    watcher.watches.push_back({"/left/over", true});
    m_doc->LoadSettings();

    EXPECT_EQ(QueuedPaths(*m_doc), std::vector<std::string>{here + " +sub"});
    EXPECT_EQ(watcher.watches, (std::vector<RecordingWatcher::Watch>{{there, false}}));
}

// ---- Consent for the library's player and folder rows ----

TEST_F(QuazelDocTest, ALibraryMadeHereOpensUnaskedAndOneChangedToNameOutsideThingsAsksOnce)
{
    NotFirstRun();
    auto owned = std::make_unique<RecordingWatcher>();
    RecordingWatcher& watcher = *owned;
    MakeDoc(std::move(owned));
    m_host.nameToType = "Mine";
    ASSERT_TRUE(m_doc->OnNewDocument());
    const std::string path = AppDir() + "Mine.qz";
    // Creating a library stores a 64-character value under its path. That record is what allows
    // the reopening below to pass without a question.
    EXPECT_EQ(IniProfile(AppDir() + "Quazel.ini").GetProfileString("Trusted", path, "").size(), 64u);
    m_doc->OnCloseDocument();
    ASSERT_TRUE(m_doc->OnOpenDocument(path));  // the scripted prompt refuses any question
    m_doc->OnCloseDocument();

    // Someone changes the rows: an outside download folder and a player script.
    TempDir outside;
    const std::string downloads = outside.file("dl");
    const std::string played = outside.file("played");
    // The script writes each argument on a line of its own, so the file shows whether it ran and
    // exactly what it was given.
    const std::string player = outside.write("rec.sh", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + played + "'\n");
    ASSERT_EQ(::chmod(player.c_str(), 0755), 0);
    const std::string movie = outside.write("m.avi", "movie");
    // The rows are written past the document, after the library's record was stored. The next
    // opening must notice that they now name things outside the program folder.
    Sql(path, "INSERT INTO system VALUES('download','" + downloads + "');"
              "INSERT INTO system VALUES('playerPrg','" + player + "');"
              "INSERT INTO system VALUES('playerParam','<file>');"
              "INSERT INTO movie (movie_id, movie_path, last_date, file_date, regist_date) VALUES (1, '" + movie +
              "', 0, 0, 0);");
    const std::string question = ConsentQuestion({"プログラム: " + player + " <file>", "フォルダ: " + downloads});
    auto watched = [&watcher](const std::string& folder) {
        return std::any_of(watcher.watches.begin(), watcher.watches.end(),
                           [&](const RecordingWatcher::Watch& w) { return w.folder == folder; });
    };
    auto queued = [this](const std::string& folder) {
        const std::vector<std::string> paths = QueuedPaths(*m_doc);
        // A prefix is compared here, unlike in the lambda above, because QueuedPaths may add "
        // +sub" to the folder.
        return std::any_of(paths.begin(), paths.end(),
                           [&](const std::string& p) { return p.rfind(folder, 0) == 0; });
    };

    // No: the folder is neither made, watched nor registered; the script never runs.
    {
        m_prompt.Expect(question, IDNO);
        LogCapture log;
        ASSERT_TRUE(m_doc->OnOpenDocument(path));
        EXPECT_EQ(log.Texts(LOG_WARNING),
                  std::vector<std::string>{
                      "管理ファイルに書かれたプログラム、フォルダとスクリプトは、使用が許可されなかったため使いません。" + path});
        EXPECT_FALSE(fs::exists(downloads));
        EXPECT_FALSE(watched(downloads));
        EXPECT_FALSE(queued(downloads));
        // After a refusal the download folder is the library's own in the program folder, just as
        // if the row were absent.
        EXPECT_EQ(m_doc->m_strDownloadFolder, AppDir() + "download/Mine");
        // The desktop's opener (one of the program folder's here) gets the file instead.
        const std::string opened = outside.file("opened");
        const std::string opener = AppDir() + "xdg-open";
        // The output goes to a side file that is then renamed. The test waits for the final name
        // to appear, so it cannot read a half-written file.
        std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << opened << ".part'\nmv '" << opened
                              << ".part' '" << opened << "'\n";
        ASSERT_EQ(::chmod(opener.c_str(), 0755), 0);
        EXPECT_TRUE(m_doc->PlayWithProgram(0, 1, 0));
        // The opener runs as a separate process and may finish after PlayWithProgram has returned,
        // hence the wait. Only then does the missing output of the player script mean that it was
        // not used.
        EXPECT_TRUE(WaitWithEvents([&] { return fs::exists(opened); }));
        EXPECT_EQ(ReadFileForTest(opened), movie + "\n");
        EXPECT_FALSE(fs::exists(played));
        m_doc->OnCloseDocument();
    }

    // Asked again at the next open. Yes: both work, and the answer is kept.
    m_prompt.Expect(question, IDYES);
    ASSERT_TRUE(m_doc->OnOpenDocument(path));
    EXPECT_TRUE(fs::is_directory(downloads));
    EXPECT_TRUE(watched(downloads));
    EXPECT_TRUE(queued(downloads));
    ASSERT_TRUE(m_doc->PlayWithProgram(0, 1, 0));
    ASSERT_EQ(g_playerPids.size(), 1u);
    // Waits for the script to end before its output is read. The list is emptied afterwards so
    // that nothing later acts on a process id that has already been collected.
    WaitChild(static_cast<pid_t>(g_playerPids.front()));
    g_playerPids.clear();
    EXPECT_EQ(ReadFileForTest(played), movie + "\n");
    m_doc->OnCloseDocument();
    // No question is scripted for this opening, so it passes only if the Yes from the previous one
    // was remembered.
    ASSERT_TRUE(m_doc->OnOpenDocument(path));
}

TEST_F(QuazelDocTest, RowsNamingTheRootTheHomeOrTheProgramFolderStayUnusedOnNoAndAreNeverDeleted)
{
    const std::string home = m_tmp.file("home");
    fs::create_directories(home + "/Videos");
    // Points the home folder into the test's own directory, so the deletion at the end cannot
    // reach the real one.
    ScopedEnv homeEnv("HOME", home);
    auto owned = std::make_unique<RecordingWatcher>();
    RecordingWatcher& watcher = *owned;
    MakeDoc(std::move(owned));
    const std::string path = m_tmp.file("lib/Lib.qz");
    fs::create_directories(m_tmp.file("lib"));
    const std::string gone = OutsideFolder() + "/gone";
    MakeLibrary(path, "INSERT INTO system VALUES('thum','/'); INSERT INTO system VALUES('download','" + home + "');"
                      "INSERT INTO system VALUES('bookmark','" + AppDir() + "');"
                      "INSERT INTO watch VALUES('/', 1, 1, 1); INSERT INTO watch VALUES('" + home + "', 1, 1, 1);"
                      "INSERT INTO watch VALUES('" + gone + "', 1, 1, 1);");
    // The watch list in the order of its folders.
    std::vector<std::string> watched = {home, gone};
    // The question lists the watch folders in sorted order. Both paths begin with temporary names
    // that change from run to run, so their order must be worked out here. The root comes first as
    // the prefix of both.
    std::sort(watched.begin(), watched.end());
    m_prompt.Expect(ConsentQuestion({"フォルダ: /", "フォルダ: " + home, "フォルダ: " + AppDir(), "監視フォルダ: /",
                                     "監視フォルダ: " + watched[0], "監視フォルダ: " + watched[1]}),
                    IDNO);
    ASSERT_TRUE(m_doc->OnOpenDocument(path));
    EXPECT_EQ(m_doc->m_strThumbFolder, AppDir() + "thum/Lib");
    EXPECT_EQ(m_doc->m_strDownloadFolder, AppDir() + "download/Lib");
    EXPECT_EQ(m_doc->m_strBookmarkFolder, AppDir() + "bookmark/Lib");
    // No exact list is expected: what matters is that every folder watched, and every one queued
    // below, lies in the program folder.
    for (const RecordingWatcher::Watch& w : watcher.watches)
        EXPECT_EQ(w.folder.rfind(AppDir(), 0), 0u) << w.folder;
    for (const std::string& queued : QueuedPaths(*m_doc))
        EXPECT_EQ(queued.rfind(AppDir(), 0), 0u) << queued;
    EXPECT_FALSE(fs::exists(gone));
    // The watch-list command leaves them alone too.
    {
        std::lock_guard lock(m_doc->m_queueLock);
        // Drops what opening had queued, so that the check below sees only what
        // OnCheckWatchFolders adds.
        m_doc->m_registerQueue.clear();
    }
    m_doc->OnCheckWatchFolders();
    for (const std::string& queued : QueuedPaths(*m_doc))
        EXPECT_EQ(queued.rfind(AppDir(), 0), 0u) << queued;

    // Deleting the library takes its own folders only.
    ScriptedDocDialogs dialogs;
    // All three choices are set, the widest deletion the dialog can return. Even so, only the
    // library's own folders may go.
    dialogs.libraryDelete = LibraryDeleteChoice{true, true, true};
    m_prompt.Expect("管理ファイルを削除しました。\nQuazelは終了されます。", IDOK);
    m_doc->OnDeleteManagementFile();
    EXPECT_FALSE(fs::exists(AppDir() + "download/Lib"));
    EXPECT_TRUE(fs::is_directory(home + "/Videos"));
    EXPECT_TRUE(fs::exists(AppDir() + "Quazel.ini"));
}

struct DeletionCase {
    const char* name;
    std::string thumbs;     // "<home>", "<app>" and "<out>" stand for those folders
    std::string downloads;
    std::vector<std::string> kept;     // folders named in a message and kept
    std::vector<std::string> removed;
};

class ConfirmedLibraryDeletion : public QuazelDocTest, public ::testing::WithParamInterface<DeletionCase> {};

TEST_P(ConfirmedLibraryDeletion, RemovesOnlyWhatMayGo)
{
    const DeletionCase& c = GetParam();
    // A folder whose only role is to hold the home folder, so that a case can name a parent of the
    // home as its download folder.
    const std::string root = m_tmp.file("root");
    const std::string home = root + "/home";
    fs::create_directories(home + "/Videos");
    ScopedEnv homeEnv("HOME", home);
    TempDir outside;
    auto expand = [&](std::string text) {
        for (const auto& [name, value] :
             {std::pair<std::string, std::string>{"<home>", home}, {"<app>", AppDir()}, {"<out>", outside.path()},
              {"<root>", root}}) {
            // Each marker is replaced until none is left before the next one is tried. The
            // inserted paths must not contain a marker themselves, or the loop would not end.
            for (std::size_t at; (at = text.find(name)) != std::string::npos;)
                text.replace(at, name.size(), value);
        }
        return text;
    };
    const std::string thumbs = expand(c.thumbs), downloads = expand(c.downloads);
    fs::create_directories(thumbs);
    // In this case the download folder is a link to the home folder. Its path looks like an
    // ordinary outside folder, so it can be recognised only by following the link.
    if (downloads.ends_with("/to-home"))
        fs::create_directory_symlink(home, downloads);
    else
        fs::create_directories(downloads);
    MakeDoc();
    const std::string path = m_tmp.file("lib/Lib.qz");
    fs::create_directories(m_tmp.file("lib"));
    MakeLibrary(path, "INSERT INTO system VALUES('thum','" + thumbs + "');"
                      "INSERT INTO system VALUES('download','" + downloads + "');");
    // The user agrees to both folders, so a folder that is kept later is kept by the rules for
    // deletion and not for lack of consent.
    m_prompt.Expect(ConsentQuestion({"フォルダ: " + thumbs, "フォルダ: " + downloads}), IDYES);
    ASSERT_TRUE(m_doc->OnOpenDocument(path));
    // Written after opening, so the download folder is not empty when the deletion reaches it.
    std::ofstream(downloads + "/clip.mp4") << "clip";

    ScriptedDocDialogs dialogs;
    dialogs.libraryDelete = LibraryDeleteChoice{true, true, true};
    // Each folder that is kept gets its own message, and these come before the one that reports
    // the deletion.
    for (const std::string& kept : c.kept)
        m_prompt.Expect("次のフォルダは削除できないため、削除せずに残しました。\n" + expand(kept), IDOK);
    m_prompt.Expect("管理ファイルを削除しました。\nQuazelは終了されます。", IDOK);
    m_doc->OnDeleteManagementFile();
    // is_directory follows links, so for the linked download folder this holds only while both the
    // link and the home folder behind it exist.
    for (const std::string& kept : c.kept)
        EXPECT_TRUE(fs::is_directory(expand(kept))) << kept;
    for (const std::string& removed : c.removed)
        EXPECT_FALSE(fs::exists(expand(removed))) << removed;
    EXPECT_TRUE(fs::is_directory(home + "/Videos"));
    EXPECT_TRUE(fs::exists(AppDir() + "Quazel.ini"));
}

INSTANTIATE_TEST_SUITE_P(
    Folders, ConfirmedLibraryDeletion,
    ::testing::Values(DeletionCase{"HomeKeptConfirmedOutsideRemoved", "<home>", "<out>/dl", {"<home>"}, {"<out>/dl"}},
                      DeletionCase{"ProgramFolderAndAFolderHoldingTheHomeKept", "<app>", "<root>",
                                   {"<app>", "<root>"}, {}},
                      DeletionCase{"ALinkToTheHomeKept", "<out>/thum", "<out>/to-home", {"<out>/to-home"},
                                   {"<out>/thum"}}),
    [](const ::testing::TestParamInfo<DeletionCase>& info) { return std::string(info.param.name); });

TEST_F(QuazelDocTest, ResetStopsTheWatchesWithoutHoldingTheQueueLock)
{
    // Stopping waits for the watcher thread; this double waits for another thread
    // that must take the queue lock, as a worker holding the database lock may.
    class WaitingWatcher : public CDirectoryChangeWatcher {
    public:
        CQuazelDoc* doc = nullptr;
        bool otherThreadGotTheLock = false;
        bool UnwatchAllDirectories() override
        {
            // Until the test sets doc, and again after it is cleared, a stop request returns at
            // once. Calls made while the document is set up or torn down therefore start no
            // thread.
            if (doc == nullptr)
                return false;
            // The promise is shared with the thread because that thread is detached: if the wait
            // runs out, it may still be blocked after this function has returned. Joining it
            // instead would hang the test in just the case it is meant to report.
            auto done = std::make_shared<std::promise<void>>();
            std::future<void> finished = done->get_future();
            std::mutex& lock = doc->m_queueLock;
            std::thread([done, &lock] {
                std::lock_guard guard(lock);
                done->set_value();
            }).detach();
            // A bound only so that a deadlock fails the test instead of hanging it.
            otherThreadGotTheLock = finished.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
            return true;
        }
    };
    auto owned = std::make_unique<WaitingWatcher>();
    WaitingWatcher& watcher = *owned;
    MakeDoc(std::move(owned));
    // Set only after MakeDoc, because the watcher has to exist before the document that owns it.
    watcher.doc = m_doc.get();
    m_doc->ResetState();
    EXPECT_TRUE(watcher.otherThreadGotTheLock);
    watcher.doc = nullptr;
}

TEST_F(QuazelDocTest, NavigationKeysFallBackToArrowsAndSpace)
{
    MakeDoc();
    // Only one command has a key in the first round, so the other two must fall back by
    // themselves.
    m_host.keys[32925] = 0x49;
    m_doc->CacheNavigationKeys();
    EXPECT_EQ(m_doc->m_keyNextItem, 0x28);
    EXPECT_EQ(m_doc->m_keyPrevItem, 0x26);
    EXPECT_EQ(m_doc->m_keyInvertSelection, 0x49);
    // The whole map is replaced, which removes the earlier key. The last value must go back to
    // 0x20, so a key cached before may not survive when its assignment is gone.
    m_host.keys = {{32772, 0x4A}, {32771, 0x4B}};
    m_doc->CacheNavigationKeys();
    EXPECT_EQ(m_doc->m_keyNextItem, 0x4A);
    EXPECT_EQ(m_doc->m_keyPrevItem, 0x4B);
    EXPECT_EQ(m_doc->m_keyInvertSelection, 0x20);
}

TEST_F(QuazelDocTest, PagePathsRefuseNamesThatLeaveTheirFolder)
{
    struct Case {
        std::string name;
        std::string skin;
        std::string extension;
    };
    // "..x" is accepted because it is an ordinary name that merely begins with dots. The last name
    // is built with its length of 3; without it the string would end at the NUL and become the
    // valid name "a".
    const std::vector<Case> cases = {
        {"Mine", AppDir() + "skin/Mine/Mine.htm", AppDir() + "skin/#Mine/Mine.htm"},
        {"動画 skin", AppDir() + "skin/動画 skin/動画 skin.htm", AppDir() + "skin/#動画 skin/動画 skin.htm"},
        {"..x", AppDir() + "skin/..x/..x.htm", AppDir() + "skin/#..x/..x.htm"},
        {"", "", ""},
        {".", "", ""},
        {"..", "", ""},
        {"../x", "", ""},
        {"a/b", "", ""},
        {"/etc", "", ""},
        {std::string("a\0b", 3), "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MakeSkinPagePath(c.name), c.skin) << c.name;
        EXPECT_EQ(MakeExtensionPagePath(c.name), c.extension) << c.name;
    }
    MakeDoc();
    m_doc->m_strBookmarkFolder = "/b/Marks";
    EXPECT_EQ(m_doc->MakeBookmarkPath("a.jpg"), "/b/Marks/a.jpg");
}

TEST_F(QuazelDocTest, QueuedRegistrationReplacesOnlyAnExactlyEqualPath)
{
    MakeDoc();
    m_doc->QueueRegistration("/v/A", true);
    m_doc->QueueRegistration("/v/a", true);
    m_doc->QueueRegistration("/v/A", false);
    // The third call removes the first entry and appends a new one, so /v/A moves behind /v/a and
    // takes the latest subfolder flag. /v/a differs in letter case and is left alone.
    EXPECT_EQ(QueuedPaths(*m_doc), (std::vector<std::string>{"/v/a +sub", "/v/A"}));
    m_doc->ClearQueues();
    EXPECT_TRUE(QueuedPaths(*m_doc).empty());
}

TEST_F(QuazelDocTest, AddingAFolderWithoutAskingNeedsTheDialog)
{
    auto owned = std::make_unique<RecordingWatcher>();
    RecordingWatcher& watcher = *owned;
    MakeDoc(std::move(owned));
    const std::string path = m_tmp.file("w.qz");
    const std::string known = m_tmp.file("Known");
    const std::string fresh = m_tmp.file("fresh");
    fs::create_directory(known);
    fs::create_directory(fresh);
    MakeLibrary(path, "INSERT INTO watch VALUES('" + known + "', 0, 0, 0);");
    ASSERT_TRUE(m_app->OpenDatabase(path));

    // Three folders are tried: one that exists but is not listed, one already listed, and one that
    // does not exist. Only the listed one may be queued, and its row has the subfolder flag off,
    // so it appears without the suffix.
    m_doc->AddWatchFolder(fresh, false);
    m_doc->AddWatchFolder(known, false);
    m_doc->AddWatchFolder(m_tmp.file("missing"), true);
    EXPECT_EQ(QueuedPaths(*m_doc), std::vector<std::string>{known});
    EXPECT_TRUE(watcher.watches.empty());
    m_app->CloseDatabase();
    // The table still has its single row with unchanged flags: the unlisted folder was not added,
    // and queuing the listed one did not alter its settings.
    EXPECT_EQ(Sql(path, "SELECT dir, auto, watch, sub FROM watch;"), known + "|0|0|0\n");
}

} // namespace
