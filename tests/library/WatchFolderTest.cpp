// The document's side of the watched folders: adding a folder, the watcher's
// notices (also through real inotify and the user-interface thread), the
// update check, lost changes, and a library switch with notices still queued.
#include "library/watch/DelayedNotificationWindow.h"
#include "library/document/DocumentView.h"
#include "library/document/QuazelDoc.h"
#include "shared/TextConvert.h"

#include "tests/library/HintRecorder.h"
#include "tests/library/LibraryFixture.h"
#include "tests/library/LogCapture.h"
#include "tests/library/ScriptedDocDialogs.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Returns the status as std::system gives it, not a plain exit code; the callers compare it with
// 0, which means that the command succeeded.
int Shell(const std::string& command)
{
    return std::system(command.c_str());
}

// Runs the user-interface thread's events until `done` holds; the bound only
// keeps a broken watcher from hanging the test.
bool PumpUntil(const std::function<bool()>& done)
{
    // On a timeout the result is false and nothing is reported here, so the caller has to check
    // it.
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > bound)
            return false;
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Opens the library through the application and not through the document, then attaches a view
// that records the hints. Rows that a test later inserts with Sql are therefore in the table
// without their folder being watched, until a call under test starts that.
class WatchDocTest : public LibraryFixture {
protected:
    void SetUp() override
    {
        m_db = m_tmp.file("lib.qz");
        MakeLibrary(m_db);
        ASSERT_TRUE(m_app->OpenDatabase(m_db));
        MakeDoc();
        m_doc->AddView(&m_view);
    }
    // m_view belongs to this class and is destroyed before the members of the base class, the
    // document among them. The document must have let go of it by then.
    void TearDown() override { m_doc->RemoveView(&m_view); }

    // The queued registrations as "path sub", in order.
    std::vector<std::string> Queued()
    {
        std::vector<std::string> out;
        // Copied under the lock that guards the queue, so the test compares a fixed state. A job
        // for "/t/Videos" with its subfolders reads "/t/Videos 1".
        std::lock_guard lock(m_doc->m_queueLock);
        for (const RegisterJob& job : m_doc->m_registerQueue)
            out.push_back(job.m_strPath + (job.m_bSubfolders ? " 1" : " 0"));
        return out;
    }
    std::string Folder(const std::string& name)
    {
        const std::string path = m_tmp.file(name);
        std::filesystem::create_directories(path);
        return path;
    }
    void AddMovie(int id, const std::string& path, const std::string& hash)
    {
        // The score of 5 and the old dates are fixed values that a new registration would hardly
        // give; the renaming tests read the score back to see that the row was kept.
        Sql(m_db, "INSERT INTO movie (movie_id, movie_name, movie_path, hash, score, last_date, file_date, "
                  "regist_date) VALUES (" + std::to_string(id) + ", 'x', '" + EscapeSqlQuotes(path) + "', '" +
                      hash + "', 5, '2000-01-01', '2000-01-01', '2000-01-01');");
    }

    std::string m_db;
    HintRecorder m_view;
    ScriptedDocDialogs m_dialogs;
};

// ---- Adding a folder ----

struct AddCase {
    // Also becomes the last part of the test's name, so it may hold letters and digits but no
    // spaces or hyphens.
    const char* name;
    std::string before;                          // sql run first; "@" is the folder
    bool noAsk;
    std::optional<MovieAddChoice> answer;        // nothing: Cancel
    std::string passed;                          // the path passed; "@" is the folder
    // In the order dir and three flags, as sqlite3 prints them. The second flag says whether the
    // folder is watched, the last one whether its subfolders count.
    std::string rows;                            // watch rows afterwards
    bool watching;
    std::vector<std::string> queued;
    std::vector<std::string> runs;               // dialogs shown
};

class AddWatchFolderTable : public WatchDocTest, public ::testing::WithParamInterface<AddCase> {};

// Puts the real folder in for each "@", since the temporary path is not known when the table of
// cases is built. The search starts from the front again after each replacement, so the folder
// itself must not contain an "@".
std::string Fill(std::string text, const std::string& folder)
{
    for (std::size_t at; (at = text.find('@')) != std::string::npos;)
        text.replace(at, 1, folder);
    return text;
}

TEST_P(AddWatchFolderTable, StoresWatchesAndQueues)
{
    const AddCase& c = GetParam();
    const std::string folder = Folder("Videos");
    if (!c.before.empty())
        Sql(m_db, Fill(c.before, folder));
    // Must be set before the call, because AddWatchFolder asks the dialog while it runs. An empty
    // answer stands for Cancel.
    m_dialogs.movieAdd = c.answer;
    m_doc->AddWatchFolder(Fill(c.passed, folder), c.noAsk);
    // One case drops the table, and its rows cannot be read back afterwards.
    if (c.before.find("drop table") == std::string::npos) {
        EXPECT_EQ(Sql(m_db, "select * from watch;"), Fill(c.rows, folder));
    }
    // Asked with the plain folder, also when the path was passed with a slash at the end: the
    // watcher has to know it by the name without it.
    EXPECT_EQ(m_doc->m_dirWatcher->IsWatching(folder), c.watching);
    std::vector<std::string> queued;
    for (const std::string& line : c.queued)
        queued.push_back(Fill(line, folder));
    EXPECT_EQ(Queued(), queued);
    std::vector<std::string> runs;
    for (const std::string& line : c.runs)
        runs.push_back(Fill(line, folder));
    EXPECT_EQ(m_dialogs.runs, runs);
}

// A stored folder is not asked about again: its own last flag of 0 gives the job "@ 0", and no
// watch is started for it. A slash at the end is cut from the row but stays in the job, "@/ 1".
// "@-x" merely begins like "@" and counts as another folder. When the table cannot be read there
// is no dialog and no watch, yet the folder is queued with its subfolders. Cancel and a missing
// folder leave no trace in the table or the queue.
INSTANTIATE_TEST_SUITE_P(
    Cases, AddWatchFolderTable,
    ::testing::Values(
        AddCase{"NewNotAsked", "", true, std::nullopt, "@", "@|1|1|1\n", true, {"@ 1"}, {}},
        AddCase{"NewAskedOk", "", false, MovieAddChoice{"", false, true, false}, "@", "@|0|1|0\n", true, {"@ 0"},
                {"MovieAdd @"}},
        AddCase{"NewAskedNoWatch", "", false, MovieAddChoice{"", true, false, true}, "@", "@|1|0|1\n", false,
                {"@ 1"}, {"MovieAdd @"}},
        AddCase{"Cancel", "", false, std::nullopt, "@", "", false, {}, {"MovieAdd @"}},
        AddCase{"StoredNotAskedKeepsItsSub", "insert into watch values('@', 0, 1, 0);", false, std::nullopt, "@",
                "@|0|1|0\n", false, {"@ 0"}, {}},
        AddCase{"TrailingSlashStoredWithout", "", true, std::nullopt, "@/", "@|1|1|1\n", true, {"@/ 1"}, {}},
        AddCase{"AnotherStoredFolderStays", "insert into watch values('@-x', 0, 0, 0);", true, std::nullopt, "@",
                "@-x|0|0|0\n@|1|1|1\n", true, {"@ 1"}, {}},
        AddCase{"DatabaseErrorStillQueues", "drop table watch;", false, std::nullopt, "@", "", false, {"@ 1"}, {}},
        AddCase{"MissingFolderNothing", "", true, std::nullopt, "@/missing", "", false, {}, {}}),
    [](const ::testing::TestParamInfo<AddCase>& info) { return std::string(info.param.name); });

TEST_F(WatchDocTest, VideosAndVideosAreTwoFolders)
{
    const std::string upper = Folder("Videos");
    const std::string lower = Folder("videos");
    m_doc->AddWatchFolder(upper, true);
    m_doc->AddWatchFolder(lower, true);
    // SQLite orders text by its bytes unless told otherwise, so the capital "V" comes before the
    // small one.
    EXPECT_EQ(Sql(m_db, "select dir from watch order by dir;"), upper + "\n" + lower + "\n");
    EXPECT_TRUE(m_doc->m_dirWatcher->IsWatching(upper));
    EXPECT_TRUE(m_doc->m_dirWatcher->IsWatching(lower));
}

// ---- Notices ----

class RenameNoticeTest : public WatchDocTest {
protected:
    void SetUp() override
    {
        WatchDocTest::SetUp();
        m_w = Folder("w");
        m_thumbs = m_tmp.file("thum");
        m_doc->m_strThumbFolder = m_thumbs;
        // The hash in the sheet's name is the one given to the row below. The two have to agree,
        // or the renaming would not find the sheets.
        for (const char* size : {"160x120x4x3", "80x60x2x2"})
            m_tmp.write("thum/" + std::string(size) + "/a.#0000a1a1.jpg", "sheet");
        m_tmp.write("w/a.mp4", "movie");
        AddMovie(4, m_w + "/a.mp4", "0000a1a1");
    }
    void ExpectRenamed()
    {
        // The id 4 and the score 5 are those from SetUp, so the row was changed in place; path and
        // name have both moved on to "b".
        EXPECT_EQ(Sql(m_db, "select movie_id, movie_path, movie_name, score from movie;"),
                  "4|" + m_w + "/b.mp4|b|5\n");
        for (const char* size : {"160x120x4x3", "80x60x2x2"}) {
            EXPECT_TRUE(std::filesystem::exists(m_thumbs + "/" + size + "/b.#0000a1a1.jpg")) << size;
            EXPECT_FALSE(std::filesystem::exists(m_thumbs + "/" + size + "/a.#0000a1a1.jpg")) << size;
        }
        // Exactly one hint, which carries the movie's id. The assertion also guards the two
        // accesses to the first element.
        ASSERT_EQ(m_view.hints.size(), 1u);
        EXPECT_EQ(m_view.hints[0].first, 6);
        EXPECT_EQ(m_view.hints[0].second, HintObject(4));
        // A renamed movie must not be queued as well, or it would go through registration although
        // its row is already right.
        EXPECT_TRUE(Queued().empty());
    }

    std::string m_w;
    std::string m_thumbs;
};

TEST_F(RenameNoticeTest, ARegisteredFileKeepsItsRowAndSheets)
{
    // The file is moved first and the notice given after it, in the order in which a watcher
    // learns of a change.
    std::filesystem::rename(m_w + "/a.mp4", m_w + "/b.mp4");
    m_doc->OnFileRenamed(m_w + "/a.mp4", m_w + "/b.mp4");
    ExpectRenamed();
}

TEST_F(RenameNoticeTest, ARenameInTheFileManagerReachesTheRowThroughTheWatcher)
{
    m_doc->AddWatchFolder(m_w, true);
    // Adding the folder queued the folder itself. That job is removed because ExpectRenamed wants
    // an empty queue.
    m_doc->ClearQueues();
    ASSERT_EQ(Shell("mv '" + m_w + "/a.mp4' '" + m_w + "/b.mp4'"), 0);
    EXPECT_TRUE(PumpUntil([&] { return !m_view.hints.empty(); }));
    ExpectRenamed();
}

TEST_F(RenameNoticeTest, AFileMovedToAnotherFolderOfTheTreeIsLeftToTheRegistration)
{
    std::filesystem::create_directory(m_w + "/sub");
    // The name stays and the folder changes. Here the notice does not touch the row: the old path
    // remains in it, and the new path is queued for registration.
    std::filesystem::rename(m_w + "/a.mp4", m_w + "/sub/a.mp4");
    m_doc->OnFileRenamed(m_w + "/a.mp4", m_w + "/sub/a.mp4");
    EXPECT_EQ(Sql(m_db, "select movie_path from movie;"), m_w + "/a.mp4\n");
    EXPECT_EQ(Queued(), std::vector<std::string>{m_w + "/sub/a.mp4 1"});
    EXPECT_TRUE(m_view.hints.empty());
}

TEST_F(RenameNoticeTest, AnUnregisteredFileOrAFolderIsQueuedUnderItsNewName)
{
    m_tmp.write("w/x.tmp", "x");
    std::filesystem::rename(m_w + "/x.tmp", m_w + "/x.avi");
    m_doc->OnFileRenamed(m_w + "/x.tmp", m_w + "/x.avi");
    // No "d" exists on the disk: OnFileAdded queues the path it is told without requiring it to be
    // there.
    m_doc->OnFileAdded(m_w + "/d");
    EXPECT_EQ(Queued(), (std::vector<std::string>{m_w + "/x.avi 1", m_w + "/d 1"}));
    EXPECT_TRUE(m_view.hints.empty());
}

TEST_F(WatchDocTest, NewFilesAndFoldersInAWatchedFolderAreQueuedOnTheUserInterfaceThread)
{
    const std::string w = Folder("w");
    m_doc->AddWatchFolder(w, true);
    m_doc->ClearQueues();
    ASSERT_EQ(Shell("cd '" + w + "' && touch a.avi && mkdir sub && touch sub/b.mp4"), 0);
    // Waits for two jobs and not for three, because sub/b.mp4 may be made before the new folder is
    // watched and then gives no notice of its own.
    EXPECT_TRUE(PumpUntil([&] { return Queued().size() >= 2; }));
    // The new folder is queued whole; a file made in it may be reported too.
    const std::vector<std::string> queued = Queued();
    ASSERT_GE(queued.size(), 2u);
    EXPECT_EQ(queued[0], w + "/a.avi 1");
    EXPECT_EQ(queued[1], w + "/sub 1");
}

TEST_F(WatchDocTest, TheUpdateCheckQueuesEveryFolderThatIsThereWithItsSubFlag)
{
    const std::string a = Folder("a");
    const std::string c = Folder("c");
    // "gone" is not created, so its row must be passed over. The row of "c" has the watch flag at
    // 0 and is queued all the same: the update check takes unwatched folders too.
    Sql(m_db, "insert into watch values('" + a + "', 1, 1, 1); insert into watch values('" + m_tmp.file("gone") +
                  "', 1, 1, 1); insert into watch values('" + c + "', 0, 0, 0);");
    EXPECT_TRUE(m_doc->OnCmdMsg(32813));
    EXPECT_EQ(Queued(), (std::vector<std::string>{a + " 1", c + " 0"}));
}

TEST_F(WatchDocTest, LostChangesQueueTheFolderWithItsStoredSubFlag)
{
    const std::string a = Folder("a");
    // Of the three flags just the last is 0, so the 0 in the expected job can come from no other
    // column.
    Sql(m_db, "insert into watch values('" + a + "', 1, 1, 0);");
    m_doc->OnChangesLost(a);
    EXPECT_EQ(Queued(), std::vector<std::string>{a + " 0"});
}

TEST_F(WatchDocTest, ADeletedWatchedFolderGivesAReadErrorLineAndKeepsItsRow)
{
    const std::string w = Folder("w");
    m_doc->AddWatchFolder(w, true);
    // Starts after the folder was added, so that lines logged by the adding are not taken for the
    // read error.
    LogCapture log;
    ASSERT_EQ(Shell("rmdir '" + w + "'"), 0);
    EXPECT_TRUE(PumpUntil([&] { return !m_doc->m_dirWatcher->IsWatching(w); }));
    // A wait of its own, since the watcher may have given up the folder before the line reaches
    // the log.
    EXPECT_TRUE(PumpUntil([&] { return !log.Lines().empty(); }));
    ASSERT_FALSE(log.Lines().empty());
    EXPECT_NE(log.Lines()[0].text.find(w), std::string::npos);
    EXPECT_EQ(Sql(m_db, "select count(*) from watch;"), "1\n");
}

TEST_F(WatchDocTest, NoticesOfTheLibraryLeftNeverReachTheLibraryOpened)
{
    const std::string a = m_tmp.file("A.qz");
    const std::string b = m_tmp.file("B.qz");
    const std::string wa = Folder("wa");
    // SetUp left another library open; it is closed before the document opens the first of the two
    // used here.
    m_app->CloseDatabase();
    MakeLibrary(a, "insert into watch values('" + wa + "', 0, 1, 1);");
    MakeLibrary(b);
    ASSERT_TRUE(m_doc->OnOpenDocument(a));
    ASSERT_TRUE(m_doc->m_dirWatcher->IsWatching(wa));
    // Delivers what the opening has posted and then empties the queue, so that the jobs counted
    // later stem from the ten files.
    QCoreApplication::sendPostedEvents();
    m_doc->ClearQueues();
    // Ten notices wait for the user-interface thread while the other library opens.
    const std::size_t before = CDelayedNotificationWindow::PendingNotices();
    ASSERT_EQ(Shell("cd '" + wa + "' && for i in 0 1 2 3 4 5 6 7 8 9; do touch f$i.avi; done"), 0);
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Sleeps without handling events. PumpUntil would deliver the notices here, and none would be
    // left waiting when the other library opens.
    while (CDelayedNotificationWindow::PendingNotices() < before + 10 && std::chrono::steady_clock::now() < bound)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_GE(CDelayedNotificationWindow::PendingNotices(), before + 10);
    ASSERT_TRUE(m_doc->OnOpenDocument(b));
    // Gives a notice that outlived the switch its chance to arrive. If one were still acted on, a
    // path below wa would show up in the queue.
    QCoreApplication::sendPostedEvents();
    for (const std::string& job : Queued())
        EXPECT_EQ(job.find(wa), std::string::npos) << job;
    EXPECT_EQ(Sql(b, "select count(*) from movie;"), "0\n");
}

} // namespace
