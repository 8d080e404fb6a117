// The copy-and-move job between two file systems (a folder in /dev/shm and one
// beside the build) and inside one, checked on disk with cmp and in the rows with
// sqlite3; and the bookmark check on a real bookmark folder.
#include "library/db/CppSQLite3DB.h"
#include "library/jobs/BookmarkCheck.h"
#include "library/jobs/CopyMoveJob.h"
#include "library/jobs/LeftoverCheck.h"
#include "platform/Messages.h"

#include "tests/library/LibraryFixture.h"
#include "tests/library/LogCapture.h"
#include "tests/library/WorkerNotices.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A fresh folder in /dev/shm, removed with everything in it.
class ShmDir {
public:
    // mkdtemp replaces the X characters inside the string's own buffer, so the pattern holds the
    // real name afterwards. On failure m_path stays empty, which CopyMoveTest::SetUp turns into a
    // skip.
    ShmDir()
    {
        std::string pattern = "/dev/shm/qzcopy-XXXXXX";
        if (::mkdtemp(pattern.data()) != nullptr)
            m_path = pattern;
    }
    ~ShmDir()
    {
        // The overload taking an error code reports a failed removal without throwing, which a
        // destructor must not do.
        std::error_code error;
        if (!m_path.empty())
            fs::remove_all(m_path, error);
    }
    // A copy would remove the same folder a second time, perhaps while the other object still uses
    // it.
    ShmDir(const ShmDir&) = delete;
    ShmDir& operator=(const ShmDir&) = delete;
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

// The same seed gives the same bytes. Only whole groups of 8 are filled: a size of 12 would get 8
// random bytes and end in 4 zeros. The sizes used here are multiples of 8.
std::string RandomBytes(std::size_t size, unsigned seed)
{
    std::mt19937_64 random(seed);
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i + 8 <= size; i += 8) {
        const std::uint64_t value = random();
        std::memcpy(bytes.data() + i, &value, 8);
    }
    return bytes;
}

// cmp exits with 0 only for identical files. A missing or unreadable file gives another code, so
// it counts as different and no separate existence check is needed.
bool Cmp(const std::string& a, const std::string& b)
{
    return RunChild({"/usr/bin/cmp", "-s", a, b}).exitCode == 0;
}

// Sorted, because a directory is walked in no fixed order and the tests compare whole lists. A
// folder that can't be opened gives an empty list, the same as an empty folder.
std::vector<std::string> Entries(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class CopyMoveTest : public LibraryFixture {
protected:
    void SetUp() override
    {
        m_app->SetShellHost(&m_shell);
        if (m_shm.path().empty())
            GTEST_SKIP() << "no /dev/shm";
        m_disk = m_tmp.file("disk");
        m_originals = m_tmp.file("originals");
        fs::create_directories(m_disk);
        fs::create_directories(m_originals);
        // stat prints one device number per line. For "25\n2049\n" the newline is at 2, so the
        // first number is "25" and the second is the 8 - 2 - 2 = 4 characters from position 3,
        // "2049", without the last newline.
        const ChildResult devices = RunChild({"/usr/bin/stat", "-c", "%d", m_shm.path(), m_disk});
        const std::size_t newline = devices.out.find('\n');
        ASSERT_NE(newline, std::string::npos);
        // On one file system a move would be a plain rename, and the tests that expect staging
        // files and progress would have nothing to observe. Skipping in SetUp also keeps the test
        // body from running.
        if (devices.out.substr(0, newline) == devices.out.substr(newline + 1, devices.out.size() - newline - 2))
            GTEST_SKIP() << "/dev/shm is on the build folder's file system";
        m_db = m_tmp.file("lib.qz");
    }

    // A file of random bytes at `path`, with its original kept for comparison.
    void MakeFile(const std::string& path, std::size_t size, unsigned seed)
    {
        const std::string bytes = RandomBytes(size, seed);
        WriteFileForTest(path, bytes);
        WriteFileForTest(Original(seed), bytes);
    }
    // The kept original is found by seed alone, so a test can compare a file wherever the job has
    // put it, even after the source is gone.
    std::string Original(unsigned seed) const { return m_originals + "/" + std::to_string(seed); }

    // The library with one movie per path (ids from 1), then `extra` SQL.
    void Library(const std::vector<std::string>& paths, const std::string& extra = {})
    {
        // One transaction around the inserts, so a library of 100 movies costs one commit instead
        // of 100. The extra SQL runs after the commit, once the rows are in place.
        std::string sql = "BEGIN;";
        for (std::size_t i = 0; i < paths.size(); ++i) {
            sql += "INSERT INTO movie (movie_id, movie_path, last_date, file_date, regist_date) VALUES (" +
                   std::to_string(i + 1) + ", '" + EscapeQuotes(paths[i]) + "', '1', '1', '1');";
        }
        MakeLibrary(m_db, sql + "COMMIT;" + extra);
        ASSERT_TRUE(m_app->OpenDatabase(m_db));
        MakeDoc();
    }
    static std::string EscapeQuotes(const std::string& text)
    {
        // Doubles single quotes for use inside an SQL literal: it's becomes it''s.
        std::string out;
        for (const char c : text)
            out += c == '\'' ? std::string("''") : std::string(1, c);
        return out;
    }

    void Run(int movieId, const std::string& folder, bool move)
    {
        // Calls the queue function until it reports nothing more handled, so a failing job has to
        // leave the queue or this loop would not end. The notices are delivered afterwards; the
        // checks on the recorded frame notices need that step.
        m_doc->QueueCopyMove(movieId, folder, move);
        while (ProcessCopyMoveQueue(*m_doc)) {
        }
        DeliverPosted();
    }
    // Opens `path` as a user opens it and lets the worker's leftover check run.
    void OpenAndRemoveLeftovers(const std::string& path)
    {
        // The document is dropped before its database is closed, and a new one is made only after
        // the next open. The tests also use this to run the check a second time on the same
        // library.
        m_doc.reset();
        m_app->CloseDatabase();
        ASSERT_TRUE(m_app->OpenDatabase(path));
        MakeDoc();
        ASSERT_TRUE(m_doc->OnOpenDocument(path));
        {
            // The hold flag is changed under the queue lock, as in the test that stops a running
            // copy by setting it. It is cleared here so that the check is not held back.
            std::lock_guard lock(m_doc->m_queueLock);
            m_doc->m_bHoldJobs = false;
        }
        EXPECT_TRUE(RemoveLeftovers(*m_doc));
    }
    // The result keeps the newline that ends a row, which is why the expected paths end in "\n".
    std::string Row(int movieId) { return Sql(m_db, "SELECT movie_path FROM movie WHERE movie_id=" + std::to_string(movieId) + ";"); }
    std::size_t Queued()
    {
        std::lock_guard lock(m_doc->m_queueLock);
        return m_doc->m_copyMoveQueue.size();
    }
    // The positions of the progress posted with range 100, and whether the bar was emptied last.
    std::vector<std::intptr_t> ProgressPositions() const
    {
        std::vector<std::intptr_t> positions;
        for (const auto& n : m_shell.frame.notices) {
            if (n.message == WM_QZ_PROGRESS && n.wParam == 100)
                positions.push_back(n.lParam);
        }
        return positions;
    }
    bool ProgressEmptiedLast() const
    {
        // Walks backwards, so that only the latest progress notice decides. With no progress
        // notice at all the answer is false: a job has to empty the bar explicitly, even if it
        // never showed a percentage.
        for (auto it = m_shell.frame.notices.rbegin(); it != m_shell.frame.notices.rend(); ++it) {
            if (it->message == WM_QZ_PROGRESS)
                return it->wParam == 0 && it->lParam == 0;
        }
        return false;
    }

    NoticeShellHost m_shell;
    ShmDir m_shm;
    std::string m_disk;
    std::string m_originals;
    std::string m_db;
};

TEST_F(CopyMoveTest, AMoveWithinOneFileSystemIsARenameKeepingTheNameAsOnDisk)
{
    fs::create_directories(m_disk + "/from");
    fs::create_directories(m_disk + "/to");
    MakeFile(m_disk + "/from/A.MP4", 100000, 1);
    Library({m_disk + "/from/A.MP4"});
    struct stat before {};
    ASSERT_EQ(::stat((m_disk + "/from/A.MP4").c_str(), &before), 0);
    // The folder is passed with a trailing slash, and the row is expected without a doubled one.
    Run(1, m_disk + "/to/", true);
    EXPECT_EQ(Row(1), m_disk + "/to/A.MP4\n");
    EXPECT_FALSE(fs::exists(m_disk + "/from/A.MP4"));
    struct stat after {};
    ASSERT_EQ(::stat((m_disk + "/to/A.MP4").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);  // renamed, not copied
    // A rename copies no bytes, so there is no percentage to report, but the bar is still emptied
    // at the end.
    EXPECT_TRUE(ProgressPositions().empty());
    EXPECT_TRUE(ProgressEmptiedLast());
    EXPECT_EQ(Queued(), 0u);
    EXPECT_EQ(Entries(m_disk + "/to"), std::vector<std::string>{"A.MP4"});
}

TEST_F(CopyMoveTest, AMoveAcrossFileSystemsCopiesWithProgressThenRemovesTheSource)
{
    MakeFile(m_shm.path() + "/big.MKV", 40u << 20, 2);
    Library({m_shm.path() + "/big.MKV"});
    Run(1, m_disk, true);
    EXPECT_EQ(Row(1), m_disk + "/big.MKV\n");
    EXPECT_TRUE(Cmp(m_disk + "/big.MKV", Original(2)));
    EXPECT_FALSE(fs::exists(m_shm.path() + "/big.MKV"));
    // The positions match reports after 16, 32 and 40 of the 40 MiB: 16/40 is 40, 32/40 is 80 and
    // the rest makes 100.
    EXPECT_EQ(ProgressPositions(), (std::vector<std::intptr_t>{40, 80, 100}));
    EXPECT_TRUE(ProgressEmptiedLast());
    // The whole list is compared, so a staging file left beside the result would fail the test as
    // well.
    EXPECT_EQ(Entries(m_disk), std::vector<std::string>{"big.MKV"});
    const std::vector<NoticeRecorder::Notice>& notices = m_shell.frame.notices;
    EXPECT_TRUE(std::any_of(notices.begin(), notices.end(), [&](const NoticeRecorder::Notice& n) {
        return n.message == WM_QZ_STATUS_TEXT && n.text == "moving(1) : " + m_shm.path() + "/big.MKV";
    }));
}

TEST_F(CopyMoveTest, ACopyReplacesAFileOfThatNameAndLeavesTheRow)
{
    for (const bool across : {true, false}) {
        SCOPED_TRACE(across ? "across" : "within");
        const std::string from = across ? m_shm.path() : m_disk + "/src";
        const std::string to = m_disk + "/dst";
        fs::create_directories(from);
        fs::create_directories(to);
        MakeFile(from + "/x.mp4", 3u << 20, 3);
        // A copy may replace a file that has the destination's name. A move in the same position
        // is refused, as RefusedMoves checks.
        WriteFileForTest(to + "/x.mp4", "an older file of that name");
        Library({from + "/x.mp4"});
        Run(1, to, false);
        EXPECT_TRUE(Cmp(to + "/x.mp4", Original(3)));
        EXPECT_TRUE(Cmp(from + "/x.mp4", Original(3)));
        EXPECT_EQ(Row(1), from + "/x.mp4\n");
        EXPECT_EQ(Entries(to), std::vector<std::string>{"x.mp4"});
        EXPECT_EQ(Queued(), 0u);
        // Each turn builds the library anew at the same path, so the document and the database are
        // closed before the file is removed. The destination is removed too, so the second turn
        // starts without the first one's result.
        m_doc.reset();
        m_app->CloseDatabase();
        fs::remove(m_db);
        fs::remove_all(to);
    }
}

// Moves that must not happen: the files stay as they were and the row too.
struct RefusedMove {
    const char* name;
    bool sourceOnShm;
    bool targetOnShm;
    bool targetTaken;   // a file of that name is there
    bool updateFails;   // a trigger refuses the row's UPDATE
};

class RefusedMoves : public CopyMoveTest, public ::testing::WithParamInterface<RefusedMove> {};

TEST_P(RefusedMoves, LeaveBothFilesAndTheRow)
{
    const RefusedMove& c = GetParam();
    const std::string from = (c.sourceOnShm ? m_shm.path() : m_disk) + "/src";
    const std::string to = (c.targetOnShm ? m_shm.path() : m_disk) + "/dst";
    fs::create_directories(from);
    fs::create_directories(to);
    MakeFile(from + "/x.mp4", 20u << 20, 4);
    if (c.targetTaken)
        WriteFileForTest(to + "/x.mp4", "someone else's file");
    // The trigger stops only updates, so the inserted row is unaffected and the job gets as far as
    // changing the path. By then the file has been moved or copied, and the job has to undo that.
    Library({from + "/x.mp4"}, c.updateFails ? "CREATE TRIGGER refuse BEFORE UPDATE ON movie "
                                               "BEGIN SELECT RAISE(ABORT, 'refused'); END;"
                                             : "");
    LogCapture log;
    Run(1, to, true);
    EXPECT_TRUE(Cmp(from + "/x.mp4", Original(4)));
    EXPECT_EQ(Row(1), from + "/x.mp4\n");
    EXPECT_EQ(Entries(from), std::vector<std::string>{"x.mp4"});
    if (c.targetTaken) {
        EXPECT_EQ(ReadFileForTest(to + "/x.mp4"), "someone else's file");
        EXPECT_EQ(Entries(to), std::vector<std::string>{"x.mp4"});
    } else {
        // An empty destination shows that the placed file was taken back and that no staging file
        // stayed behind.
        EXPECT_EQ(Entries(to), std::vector<std::string>{});
    }
    EXPECT_EQ(Queued(), 0u);
    const bool across = c.sourceOnShm != c.targetOnShm;
    // The text is checked only for a taken name on another file system. For the same refusal
    // within one file system the files and the row are checked, but not the log.
    if (c.targetTaken && across) {
        EXPECT_EQ(log.Texts(LOG_ERROR), std::vector<std::string>{"コピー先にファイルを移動できません。" + to + "/x.mp4"});
    }
    if (c.updateFails) {
        // The order matters: first the database's own error, then the line saying that the move
        // was undone.
        EXPECT_EQ(log.Texts(LOG_ERROR),
                  (std::vector<std::string>{"SQLITE_CONSTRAINT[19]: refused", "ファイルの移動を取り消しました。" + from + "/x.mp4"}));
    }
}

// Both reasons for refusal, a taken name and a refused row, are run within one file system and
// across in both directions, since a rename and a copy are undone differently.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedMoves,
    ::testing::Values(RefusedMove{"OntoAFileWithin", false, false, true, false},
                      RefusedMove{"OntoAFileFromShm", true, false, true, false},
                      RefusedMove{"OntoAFileToShm", false, true, true, false},
                      RefusedMove{"RowRefusedWithin", false, false, false, true},
                      RefusedMove{"RowRefusedFromShm", true, false, false, true},
                      RefusedMove{"RowRefusedToShm", false, true, false, true}),
    [](const ::testing::TestParamInfo<RefusedMove>& info) { return std::string(info.param.name); });

TEST_F(CopyMoveTest, AStopDuringACopyRemovesTheStagingFileAndKeepsTheJob)
{
    // Large enough that the copy is still running when the other thread has noticed the staging
    // file and set the hold.
    MakeFile(m_shm.path() + "/x.mp4", 160u << 20, 5);
    Library({m_shm.path() + "/x.mp4"});
    m_doc->QueueCopyMove(1, m_disk, true);
    // Held as soon as the staging file appears.
    std::atomic<bool> done{false};
    // Polls every 100 µs to catch the copy early. The done flag and the 30 second limit both end
    // the loop, so the join below returns even if the staging file is never seen.
    std::thread holder([&] {
        const auto limit = std::chrono::steady_clock::now() + 30s;
        while (!done && !fs::exists(m_disk + "/x.mp4.tmp") && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(100us);
        // The flag is set under the same lock that guards the queue, because the copy is running
        // on the main thread at this moment.
        std::lock_guard lock(m_doc->m_queueLock);
        m_doc->m_bHoldJobs = true;
    });
    const bool handled = ProcessCopyMoveQueue(*m_doc);
    done = true;
    holder.join();
    DeliverPosted();
    // False here means stopped, not empty: the job is still queued and can be run again from the
    // start, since the source and the row are untouched.
    EXPECT_FALSE(handled);
    EXPECT_EQ(Queued(), 1u);
    EXPECT_EQ(Entries(m_disk), std::vector<std::string>{});
    EXPECT_TRUE(Cmp(m_shm.path() + "/x.mp4", Original(5)));
    EXPECT_EQ(Row(1), m_shm.path() + "/x.mp4\n");
    EXPECT_TRUE(ProgressEmptiedLast());
}

TEST_F(CopyMoveTest, AFileWithTheStagingNameIsKept)
{
    MakeFile(m_shm.path() + "/x.mp4", 1u << 20, 6);
    // The name a copy to x.mp4 would otherwise stage under is already taken. The job has to work
    // around it without overwriting or deleting that file, and the final list shows that no other
    // staging file remains.
    WriteFileForTest(m_disk + "/x.mp4.tmp", "not ours");
    Library({m_shm.path() + "/x.mp4"});
    Run(1, m_disk, false);
    EXPECT_EQ(ReadFileForTest(m_disk + "/x.mp4.tmp"), "not ours");
    EXPECT_TRUE(Cmp(m_disk + "/x.mp4", Original(6)));
    EXPECT_EQ(Entries(m_disk), (std::vector<std::string>{"x.mp4", "x.mp4.tmp"}));
}

TEST_F(CopyMoveTest, BadJobsEndWithTheirMessageAndLeaveTheQueue)
{
    fs::create_directories(m_disk + "/src");
    MakeFile(m_disk + "/src/x.mp4", 1000, 7);
    Library({m_disk + "/src/x.mp4"});
    // Started before the first job, so the lists below cover all of them together. The exact lists
    // also show that the two missing folders are reported through the prompt alone and add no
    // error line to the log.
    LogCapture log;
    // No row.
    Run(9, m_disk, true);
    // No destination folder, for a copy and for a move.
    m_prompt.Expect("コピー先にファイルを作れません。" + m_shm.path() + "/missing/x.mp4", IDOK);
    Run(1, m_shm.path() + "/missing", false);
    m_prompt.Expect("コピー先にファイルを作れません。" + m_disk + "/missing/x.mp4", IDOK);
    Run(1, m_disk + "/missing", true);
    // Into the folder it is in.
    Run(1, m_disk + "/src/", true);
    // The same folder as in the move before, this time without the trailing slash: both spellings
    // have to be recognised as the folder the file is already in.
    Run(1, m_disk + "/src", false);
    EXPECT_EQ(log.Texts(LOG_ERROR), std::vector<std::string>{"コピー元のファイルを開けません。"});
    EXPECT_EQ(log.Texts(LOG_NORMAL),
              (std::vector<std::string>{"コピー先がコピー元と同じフォルダです。" + m_disk + "/src/x.mp4",
                                        "コピー先がコピー元と同じフォルダです。" + m_disk + "/src/x.mp4"}));
    EXPECT_EQ(Entries(m_disk + "/src"), std::vector<std::string>{"x.mp4"});
    EXPECT_TRUE(Cmp(m_disk + "/src/x.mp4", Original(7)));
    EXPECT_EQ(Row(1), m_disk + "/src/x.mp4\n");
    EXPECT_EQ(Queued(), 0u);
    // The missing folder was not created on the way to the failure.
    EXPECT_EQ(Entries(m_shm.path()), std::vector<std::string>{});
}

TEST_F(CopyMoveTest, MovesKilledMidCopyLeaveEveryRowOnAWholeFile)
{
    const std::string from = m_shm.path() + "/src";
    const std::string to = m_disk + "/dst";
    fs::create_directories(from);
    fs::create_directories(to);
    std::vector<std::string> paths;
    std::vector<std::string> args = {QZ_LIBRARY_CHILD, "copymove", AppDir(), m_db, to, "1"};
    // One block of random bytes, told apart by the id at its start.
    const std::string bytes = RandomBytes(3u << 20, 8);
    for (unsigned id = 1; id <= 100; ++id) {
        paths.push_back(from + "/m" + std::to_string(id) + ".mp4");
        // The id in front makes each content unique, so a row that names another movie's file
        // fails the comparison even though that file is whole.
        const std::string content = std::to_string(id) + bytes;
        WriteFileForTest(paths.back(), content);
        WriteFileForTest(Original(id), content);
        args.push_back(std::to_string(id));
    }
    Library(paths);
    // This process lets go of the library before the child opens it, so that the killed child is
    // the only one working on it.
    m_doc.reset();
    m_app->CloseDatabase();

    const int child = StartChild(args, {}, "/dev/null", m_tmp.file("child.out"), m_tmp.file("child.out"));
    const auto limit = std::chrono::steady_clock::now() + 60s;
    // Counts only files that have their final name; those ending in .tmp are still being written.
    auto placed = [&] {
        const std::vector<std::string> names = Entries(to);
        return std::count_if(names.begin(), names.end(), [](const std::string& n) { return !n.ends_with(".tmp"); });
    };
    while (placed() < 20 && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(1ms);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child that had already exited by itself would not show as ended by a signal, and then the
    // kill would have tested nothing.
    EXPECT_TRUE(WIFSIGNALED(status)) << ReadFileForTest(m_tmp.file("child.out"));

    // Every row names a whole file, moved or not.
    const std::string rows = Sql(m_db, "SELECT movie_id || '|' || movie_path FROM movie ORDER BY movie_id;");
    std::size_t start = 0;
    unsigned rowCount = 0;
    // Takes one line at a time. For "7|<folder>/m7.mp4" the bar is at 1, so the id is 7 and the
    // named file is compared with original 7.
    for (std::size_t end; (end = rows.find('\n', start)) != std::string::npos; start = end + 1, ++rowCount) {
        const std::string row = rows.substr(start, end - start);
        const std::size_t bar = row.find('|');
        EXPECT_TRUE(SameBytes(row.substr(bar + 1), Original(static_cast<unsigned>(std::stoul(row.substr(0, bar))))))
            << row;
    }
    // Without this count an empty query result would skip the loop and pass unnoticed.
    EXPECT_EQ(rowCount, 100u);
    // No file under a destination name is partial; staging files may be left.
    std::size_t moved = 0;
    for (const std::string& name : Entries(to)) {
        if (name.ends_with(".tmp"))
            continue;
        ++moved;
        // Cuts the leading "m" and the ".mp4", 5 characters in all: "m17.mp4" has 7, which leaves
        // the 2 characters "17".
        const std::string id = name.substr(1, name.size() - 5);
        EXPECT_TRUE(SameBytes(to + "/" + name, Original(static_cast<unsigned>(std::stoul(id))))) << name;
    }
    // At least the 20 files waited for must be there, and fewer than all 100, or the kill did not
    // fall in the middle of the run.
    EXPECT_GE(moved, 20u) << ReadFileForTest(m_tmp.file("child.out"));
    EXPECT_LT(moved, 100u) << "the run ended before it was killed";
}

// A move across file systems killed while it writes its staging file: after the
// next open of the library the worker removes that file (and only it) and says
// so; the movie stays where it was.
TEST_F(CopyMoveTest, TheStagingFileOfAKilledMoveGoesAtTheNextOpen)
{
    MakeFile(m_shm.path() + "/x.mp4", 40u << 20, 9);
    // Has the same ending as a staging file but belongs to no job. The check must not go by the
    // ending alone, or this file would be lost.
    WriteFileForTest(m_disk + "/y.mp4.tmp", "not ours");
    Library({m_shm.path() + "/x.mp4"});
    m_doc.reset();
    m_app->CloseDatabase();

    const std::string out = m_tmp.file("child.out");
    const int child = StartChild({QZ_LIBRARY_CHILD, "copyhold", AppDir(), m_db, m_disk, "1", "1"}, {}, "/dev/null",
                                 out, m_tmp.file("child.err"));
    ASSERT_GT(child, 0);
    // The child's output tells when the staging file exists. The result is asserted only after the
    // child has been killed and reaped, so a failure leaves no process behind.
    const bool held = WaitFor([&] { return ReadFileForTest(out).find("staging\n") != std::string::npos; });
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(held) << ReadFileForTest(out) << ReadFileForTest(m_tmp.file("child.err"));
    // Establishes the starting point: the kill left the staging file in place, so its later
    // absence is the work of the check at the next open.
    ASSERT_EQ(Entries(m_disk), (std::vector<std::string>{"x.mp4.tmp", "y.mp4.tmp"}));

    LogCapture log;
    OpenAndRemoveLeftovers(m_db);
    EXPECT_EQ(Entries(m_disk), std::vector<std::string>{"y.mp4.tmp"});
    EXPECT_EQ(ReadFileForTest(m_disk + "/y.mp4.tmp"), "not ours");
    EXPECT_EQ(log.Texts(LOG_NORMAL),
              std::vector<std::string>{"中断された処理の作業ファイルを削除しました。" + m_disk + "/x.mp4.tmp"});
    EXPECT_TRUE(Cmp(m_shm.path() + "/x.mp4", Original(9)));
    EXPECT_EQ(Row(1), m_shm.path() + "/x.mp4\n");
}

// A move across file systems killed the moment its whole copy took the
// destination's name, before the row followed (a write lock held on the library
// keeps the row where it is until the kill). What happened meanwhile decides what
// the next open of the library does with the copy.
struct KilledMove {
    const char* name;
    // Each value is one change made between the kill and the next open, applied by the switch in
    // the test. Nothing is the plain case, with the whole file in both places and the row on the
    // source.
    enum class Meanwhile { Nothing, RowFollowed, SourceGone, SourceChanged, CopyCutShort, OtherLibraryFirst } meanwhile;
    bool finished;  // the row follows the copy, else the copy goes
};

class KilledMoves : public CopyMoveTest, public ::testing::WithParamInterface<KilledMove> {};

TEST_P(KilledMoves, AreFinishedOrTakenBackAtTheNextOpen)
{
    using Meanwhile = KilledMove::Meanwhile;
    const KilledMove& c = GetParam();
    const std::string source = m_shm.path() + "/動画 x.mp4";
    const std::string destination = m_disk + "/動画 x.mp4";
    MakeFile(source, 3u << 20, 10);
    Library({source});
    m_doc.reset();
    m_app->CloseDatabase();

    const std::string out = m_tmp.file("child.out");
    const std::string gate = m_tmp.file("gate");
    // The child opens the library, reports it, and starts the move only when the gate file
    // appears. This gives the test time to take its lock between the two.
    const int child = StartChild({QZ_LIBRARY_CHILD, "movegate", AppDir(), m_db, m_disk, "1", gate}, {}, "/dev/null",
                                 out, m_tmp.file("child.err"));
    ASSERT_GT(child, 0);
    const bool opened = WaitFor([&] { return ReadFileForTest(out).find("open: 1\n") != std::string::npos; });
    // Another connection's write lock: the child's row update waits for it.
    CppSQLite3DB holder;
    holder.Open(m_db);
    // IMMEDIATE takes the write lock at once instead of at the first write. It has to be held
    // before the gate is opened, or the child could update the row before the kill.
    holder.ExecDML("BEGIN IMMEDIATE");
    WriteFileForTest(gate, "go");
    // The destination's name appearing is the sign that the copy is complete, since until then the
    // data is under the staging name.
    const bool placed = opened && WaitFor([&] { return fs::exists(destination); });
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Released only after the child is dead; any earlier and its waiting update could go through,
    // and the row would no longer name the source.
    holder.ExecDML("ROLLBACK");
    holder.Close();
    ASSERT_TRUE(placed) << ReadFileForTest(out) << ReadFileForTest(m_tmp.file("child.err"));
    // The fault: the whole file in both places, the row naming the source.
    ASSERT_TRUE(Cmp(destination, Original(10)));
    ASSERT_TRUE(Cmp(source, Original(10)));
    ASSERT_EQ(Row(1), source + "\n");

    switch (c.meanwhile) {
    case Meanwhile::Nothing:
        break;
    // Only the source is left to remove here, and the outcome must be the same as for a move
    // finished in full.
    case Meanwhile::RowFollowed:
        Sql(m_db, "UPDATE movie SET movie_path = '" + destination + "' WHERE movie_id = 1;");
        break;
    // The copy is now the only file left, so the row has to follow it; taking the copy back would
    // lose the movie.
    case Meanwhile::SourceGone:
        fs::remove(source);
        break;
    // The source is now 4 bytes longer than the copy, so the copy is out of date and has to go
    // while the source stays.
    case Meanwhile::SourceChanged:
        std::ofstream(source, std::ios::app) << "more";
        break;
    // Cuts the 3 MiB copy to 1 MiB. The source is the only whole file, so it must be kept and the
    // row must stay on it.
    case Meanwhile::CopyCutShort:
        fs::resize_file(destination, 1u << 20);
        break;
    case Meanwhile::OtherLibraryFirst: {
        // Another library leaves the move to its own.
        const std::string other = m_tmp.file("other.qz");
        MakeLibrary(other);
        LogCapture otherLog;
        OpenAndRemoveLeftovers(other);
        EXPECT_TRUE(otherLog.Texts(LOG_NORMAL).empty());
        EXPECT_TRUE(Cmp(destination, Original(10)));
        EXPECT_TRUE(Cmp(source, Original(10)));
        break;
    }
    }

    LogCapture log;
    OpenAndRemoveLeftovers(m_db);
    if (c.finished) {
        EXPECT_EQ(Row(1), destination + "\n");
        EXPECT_TRUE(Cmp(destination, Original(10)));
        EXPECT_FALSE(fs::exists(source));
        EXPECT_EQ(log.Texts(LOG_NORMAL),
                  std::vector<std::string>{"中断された移動を完了しました。" + source + " → " + destination});
    } else {
        EXPECT_EQ(Row(1), source + "\n");
        EXPECT_FALSE(fs::exists(destination));
        EXPECT_TRUE(fs::exists(source));
        EXPECT_EQ(log.Texts(LOG_NORMAL), std::vector<std::string>{"中断された移動のコピーを削除しました。" + destination});
    }
    // Compares the whole folder, so a leftover under any other name would be noticed too.
    EXPECT_EQ(Entries(m_disk), c.finished ? std::vector<std::string>{"動画 x.mp4"} : std::vector<std::string>{});
    // Told once: the record is gone with the move.
    LogCapture again;
    OpenAndRemoveLeftovers(m_db);
    EXPECT_TRUE(again.Texts(LOG_NORMAL).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KilledMoves,
    ::testing::Values(KilledMove{"WithNothingElse", KilledMove::Meanwhile::Nothing, true},
                      KilledMove{"AfterTheRowFollowed", KilledMove::Meanwhile::RowFollowed, true},
                      KilledMove{"WhoseSourceWentMeanwhile", KilledMove::Meanwhile::SourceGone, true},
                      KilledMove{"WhoseSourceChangedMeanwhile", KilledMove::Meanwhile::SourceChanged, false},
                      KilledMove{"WhoseCopyWasCutShort", KilledMove::Meanwhile::CopyCutShort, false},
                      KilledMove{"AfterAnotherLibrary", KilledMove::Meanwhile::OtherLibraryFirst, true}),
    [](const ::testing::TestParamInfo<KilledMove>& info) { return std::string(info.param.name); });

// ---- the bookmark check ------------------------------------------------------

class BookmarkCheckTest : public LibraryFixture {
protected:
    // Rows get the movie ids 3, 6, up to 750, and pictures exist only for b121 to b250. So 120
    // rows have no picture and 130 do.
    void SetUp() override
    {
        m_app->SetShellHost(&m_shell);
        m_db = m_tmp.file("lib.qz");
        m_folder = m_tmp.file("bookmarks");
        fs::create_directories(m_folder);
        std::string sql = "BEGIN;";
        for (int id = 1; id <= 250; ++id) {
            sql += "INSERT INTO bookmark (movie_id, movie_path, last_date, file_date, regist_date) VALUES (" +
                   std::to_string(id * 3) + ", 'b" + std::to_string(id) + ".jpg', '1', '1', '1');";
            if (id > 120)
                WriteFileForTest(m_folder + "/b" + std::to_string(id) + ".jpg", "jpg");
        }
        MakeLibrary(m_db, sql + "COMMIT;");
        ASSERT_TRUE(m_app->OpenDatabase(m_db));
        MakeDoc();
    }
    void Request(const std::string& folder)
    {
        // The flag and the folder are set together under the queue lock, so a reader holding the
        // lock can't see a request with the previous folder.
        std::lock_guard lock(m_doc->m_queueLock);
        m_doc->m_bCheckBookmarks = true;
        m_doc->m_strBookmarkFolder = folder;
    }
    // The smallest id is shown beside the count because the rows without pictures are the lowest
    // ones; the count alone would not tell which rows went.
    std::string Count() { return Sql(m_db, "SELECT count(*), min(movie_id) FROM bookmark;"); }

    NoticeShellHost m_shell;
    std::string m_db;
    std::string m_folder;
};

TEST_F(BookmarkCheckTest, RowsOfMissingPicturesGoInOneWalk)
{
    Request(m_folder);
    EXPECT_TRUE(CheckBookmarks(*m_doc));
    // 250 - 120 = 130 rows remain, and the first one with a picture is b121, whose id is 121 * 3 =
    // 363.
    EXPECT_EQ(Count(), "130|363\n");
    // The request was served: a second call finds none.
    EXPECT_FALSE(CheckBookmarks(*m_doc));
    DeliverPosted();
    std::vector<std::intptr_t> positions;
    for (const auto& n : m_shell.frame.notices) {
        if (n.message == WM_QZ_PROGRESS && n.wParam == 100)
            positions.push_back(n.lParam);
    }
    EXPECT_EQ(positions.back(), 52);  // 130 of the 250 rows counted at the start
}

TEST_F(BookmarkCheckTest, AFolderThatIsNotThereDeletesNothing)
{
    // With a missing folder or an empty name every picture would seem to be gone, and the walk
    // would delete all 250 rows. The call must return false and leave the table as it was.
    for (const std::string& folder : {m_tmp.file("missing"), std::string()}) {
        Request(folder);
        EXPECT_FALSE(CheckBookmarks(*m_doc));
        EXPECT_EQ(Count(), "250|3\n");
    }
    // A file in place of the folder.
    WriteFileForTest(m_tmp.file("file"), "x");
    // The path exists but is no folder, so a check for mere existence would not be enough here.
    Request(m_tmp.file("file"));
    EXPECT_FALSE(CheckBookmarks(*m_doc));
    EXPECT_EQ(Count(), "250|3\n");
}

}  // namespace
