// The registration job on real folders with a fake vidsonde in the program
// folder: rows as sqlite3 reads them, hashes and dates as python3 computes
// them, and the notices a recording frame and view receive.
#include "library/document/QuazelDoc.h"
#include "library/jobs/RegistrationJob.h"
#include "library/readings/RomajiTable.h"
#include "library/document/QuazelOut.h"
#include "shared/ConsoleOut.h"
#include "shared/StreamOut.h"
#include "shared/ThumbImage.h"
#include "platform/Messages.h"
#include "tests/library/LibraryFixture.h"
#include "tests/library/LogCapture.h"
#include "tests/library/WorkerNotices.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/StderrCapture.h"

#include <QCoreApplication>

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Each test gets its own media folder, library, fake vidsonde and open document. Most tests run
// the job on their own thread through Register(); those that need a real worker start it
// themselves and wait with PumpUntil().
class RegistrationTest : public LibraryFixture {
protected:
    RegistrationTest()
    {
        m_app->SetShellHost(&m_shell);
        m_root = m_tmp.file("media");
        fs::create_directories(m_root);
        m_library = m_tmp.file("lib.qz");
        // The sheet and bookmark folders lie inside the media folder, and jpg is made registrable,
        // so a walk through subfolders meets pictures that only their place keeps out of the movie
        // table.
        MakeLibrary(m_library, "INSERT INTO system VALUES('extAdd', 'jpg');"
                               "INSERT INTO system VALUES('thum', '" + m_root + "/thum');"
                               "INSERT INTO system VALUES('bookmark', '" + m_root + "/bookmark');");
        FakeVidsonde("");
        MakeDoc();
        EXPECT_TRUE(m_doc->OnOpenDocument(m_library));
        // Off by default, so tests may register equal files without a prompt;
        // DuplicatesAreReportedOnlyWithCheckConflict turns it on for its last file.
        m_doc->m_bCheckConflict = false;
        // Opening the library queues folders of its own, which would otherwise be registered along
        // with a test's path.
        ClearQueue();
        {
            // The worker's first idle pass would clear it; here the test runs the job.
            std::lock_guard lock(m_doc->m_queueLock);
            m_doc->m_bHoldJobs = false;
        }
        // Notices still waiting are delivered first and then dropped. Clearing alone would let
        // them arrive later and be counted as the test's own.
        DeliverPosted();
        m_shell.frame.notices.clear();
        m_shell.view.notices.clear();
    }
    ~RegistrationTest() override
    {
        // The shell is a member of this class, so it is destroyed right after this body, before
        // the document held by the base class. The worker has to be stopped and the posted notices
        // delivered while the shell still exists.
        if (m_doc)
            m_doc->StopWorker();
        DeliverPosted();
    }

    // vidsonde notes each path it gets (NUL after each) and prints a block;
    // `before` runs first.
    void FakeVidsonde(const std::string& before)
    {
        const std::string path = AppDir() + "vidsonde";
        fs::remove(path);
        // The doubled backslashes leave \0, \r and \n for the shell's printf to expand. The answer
        // is the same for every file, which is why the rows below end in "MP4|10". Arguments are
        // appended, so the args file collects those of every run in a test.
        const std::string script = "#!/bin/sh\n" + before + "\nprintf '%s\\0' \"$1\" >> '" + m_tmp.file("args") +
                                   "'\nprintf '<fields>\\r\\n<container>MP4</container>\\r\\n"
                                   "<movie_length>10</movie_length>\\r\\n</fields>\\r\\n'\n";
        std::FILE* f = std::fopen(path.c_str(), "w");
        // A fatal assertion leaves only this function, which must return void for it to compile;
        // the caller carries on.
        ASSERT_NE(f, nullptr);
        std::fwrite(script.data(), 1, script.size(), f);
        std::fclose(f);
        ::chmod(path.c_str(), 0755);
    }

    void ClearQueue()
    {
        // The worker uses the same queues, so they are emptied under their lock. A caller must
        // have let go of that lock before coming here.
        std::lock_guard lock(m_doc->m_queueLock);
        m_doc->m_registerQueue.clear();
        m_doc->m_thumbQueue.clear();
    }

    // Writes the bytes as given and returns the full path, making parent folders as needed, so a
    // name such as "sub/c.avi" works without preparation.
    std::string File(const std::string& name, const std::string& content)
    {
        const std::string path = m_root + "/" + name;
        fs::create_directories(fs::path(path).parent_path());
        std::FILE* f = std::fopen(path.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        std::fwrite(content.data(), 1, content.size(), f);
        std::fclose(f);
        // Older than the two seconds a file still being written would wait for.
        const auto old = fs::file_time_type::clock::now() - 1h;
        // Set after the file is closed, since writing would bring the time forward again.
        fs::last_write_time(path, old);
        return path;
    }

    // Queues the path and runs the job once on this thread.
    bool Register(const std::string& path, bool subfolders)
    {
        ClearQueue();  // of what the watched folders' notices queued
        // A true result means only that the job dealt with an item, not that a row was added: a
        // missing path gives true as well. Posted notices are delivered before returning, so a
        // test can look at the recorders at once.
        m_doc->QueueRegistration(path, subfolders);
        const bool done = ProcessRegistrationQueue(*m_doc);
        DeliverPosted();
        return done;
    }

    // The path travels as an argument of its own, sys.argv[1] in the code, so quotes and line
    // breaks in a name need no escaping.
    static std::string Python(const std::string& code, const std::string& path)
    {
        const ChildResult r = RunChild({"/usr/bin/python3", "-c", code, path});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return r.out;
    }
    static std::string PythonDate(const std::string& path)
    {
        // Local time in whole seconds, worked out apart from the program, is what file_date must
        // equal. The empty end keeps a line break out of the comparison.
        return Python("import sys, os, time; "
                      "print(time.strftime('%Y-%m-%d %H:%M:%S', time.localtime(os.stat(sys.argv[1]).st_mtime)), end='')",
                      path);
    }

    // Makes an SQL string literal by doubling each single quote: it's becomes 'it''s'.
    static std::string Quoted(const std::string& text)
    {
        std::string out = "'";
        for (char c : text)
            out += c == '\'' ? std::string("''") : std::string(1, c);
        return out + "'";
    }

    // The row of a stored path as "hash|file_date|score|container|movie_length", or "".
    std::string Row(const std::string& path)
    {
        std::string out = Sql(m_library, "SELECT hash, file_date, score, container, movie_length FROM movie "
                                         "WHERE movie_path = " + Quoted(path) + ";");
        // Drops the line break sqlite3 puts after a row; with no matching row there is no output
        // and nothing to drop.
        if (!out.empty() && out.back() == '\n')
            out.pop_back();
        return out;
    }
    std::string Count(const std::string& db, const std::string& table)
    {
        // The line break stays in the result, so callers compare with "3\n" rather than "3".
        return Sql(db, "SELECT COUNT(*) FROM " + table + ";");
    }

    std::vector<NoticeRecorder::Notice> FrameNotices(unsigned message, std::uintptr_t wParam)
    {
        std::vector<NoticeRecorder::Notice> out;
        for (const auto& n : m_shell.frame.notices) {
            if (n.message == message && n.wParam == wParam)
                out.push_back(n);
        }
        return out;
    }
    // Ids come in the order the view received them, so the first belongs to the file registered
    // first.
    std::vector<int> RegisteredIds()
    {
        std::vector<int> ids;
        for (const auto& n : m_shell.view.notices) {
            if (n.message == WM_QZ_FILE_REGISTERED)
                ids.push_back(static_cast<int>(n.wParam));
        }
        return ids;
    }

    // Keeps this thread's event loop turning while the worker runs, so that what the worker posts
    // is handled. The condition is tested before each turn. After 60 seconds the test is marked as
    // failed but goes on, so the StopWorker() that follows is still reached.
    void PumpUntil(const std::function<bool()>& done)
    {
        const auto limit = std::chrono::steady_clock::now() + 60s;
        while (!done()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (std::chrono::steady_clock::now() > limit) {
                ADD_FAILURE() << "gave up waiting";
                return;
            }
            std::this_thread::sleep_for(5ms);
        }
    }

    NoticeShellHost m_shell;
    std::string m_root;
    std::string m_library;
};

TEST_F(RegistrationTest, RegistersAFolderTreeAsOnDisk)
{
    // A shell given this name would run both touch commands, a format string would take %d as a
    // directive, and line-based handling would cut the name at the line break.
    const std::string quoteName = "q\"$(touch x)`touch y`%d\nz.mp4";
    const std::vector<std::string> top = {File("a.mp4", "first clip"), File("B.MKV", std::string(200000, 'b')),
                                          File(quoteName, "third clip")};
    const std::string sub = File("sub/c.avi", "fourth clip");
    File("notes.txt", "text");
    // A named pipe with a registrable extension must be passed over. Opening one for reading waits
    // until something writes to it, so hashing it would hang the job.
    ASSERT_EQ(::mkfifo((m_root + "/f.avi").c_str(), 0600), 0);
    // The link leads from sub back to the media folder, so a walk that followed it would meet the
    // same files again under longer paths.
    fs::create_directory_symlink("..", m_root + "/sub/up");
    File("thum/160x120x4x3/sheet.#12345678.jpg", "sheet");
    File("bookmark/x.jpg", "bookmark picture");
    File("bookmark/y.png", "not a bookmark");

    // Without subfolders only the three clips at the top count: c.avi, the sheet and the bookmark
    // pictures all lie deeper, and the text file has no registrable extension.
    ASSERT_TRUE(Register(m_root, false));
    EXPECT_EQ(Count(m_library, "movie"), "3\n");
    for (const std::string& path : top)
        EXPECT_EQ(Row(path), HashByPython(path) + "|" + PythonDate(path) + "|0|MP4|10") << path;
    EXPECT_EQ(Count(m_library, "bookmark"), "0\n");

    ASSERT_TRUE(Register(m_root, true));
    // One more than before: sub/c.avi. The top clips keep their single rows, and the sheet and
    // bookmark pictures do not become movies.
    EXPECT_EQ(Count(m_library, "movie"), "4\n");
    EXPECT_EQ(Row(sub), HashByPython(sub) + "|" + PythonDate(sub) + "|0|MP4|10");
    // The bookmark is stored by its path within the bookmark folder, unlike a movie's full path;
    // y.png is left out.
    EXPECT_EQ(Sql(m_library, "SELECT movie_name, movie_path FROM bookmark;"), "x|x.jpg\n");
    // Names are stored without the extension and in lower case, so B.MKV gives "b". The last name
    // fills two lines because it holds a line break itself.
    EXPECT_EQ(Sql(m_library, "SELECT movie_name FROM movie ORDER BY movie_name;"),
              "a\nb\nc\n" + std::string("q\"$(touch x)`touch y`%d\nz\n"));
    // The name reached the program as one unchanged argument, and nothing ran it.
    EXPECT_NE(ReadFileForTest(m_tmp.file("args")).find(m_root + "/" + quoteName + '\0'), std::string::npos);
    EXPECT_FALSE(fs::exists(AppDir() + "x") || fs::exists(m_root + "/x") || fs::exists(AppDir() + "y"));
}

TEST_F(RegistrationTest, NoticesCarryTheInsertedIds)
{
    // Equal name and content in two folders. The first file is still there when the second is
    // registered, so this is a duplicate with its own row and not a move.
    const std::string one = File("d1/same.mp4", "same content");
    const std::string two = File("d2/same.mp4", "same content");
    // Asked before any insert, so that the check further down looks at a count carried through the
    // inserts and not one first taken after them.
    ASSERT_EQ(m_doc->GetMovieCount(), 0);
    ASSERT_TRUE(Register(m_root + "/d1", false));
    ASSERT_TRUE(Register(two, false));
    const std::vector<int> ids = RegisteredIds();
    ASSERT_EQ(ids.size(), 2u);
    // Kept by the inserts: this connection's own writes do not make it count again.
    EXPECT_EQ(m_doc->GetMovieCount(), 2);
    EXPECT_NE(ids[0], ids[1]);
    EXPECT_EQ(Sql(m_library, "SELECT movie_id FROM movie WHERE movie_path = " + Quoted(one) + ";"),
              std::to_string(ids[0]) + "\n");
    EXPECT_EQ(Sql(m_library, "SELECT movie_id FROM movie WHERE movie_path = " + Quoted(two) + ";"),
              std::to_string(ids[1]) + "\n");
    // Two registrations added one file each, hence two of both notices. The recorders are not
    // cleared in between, so the unchanged totals after the third run show that it sent none.
    EXPECT_EQ(FrameNotices(WM_COMMAND, 32781).size(), 2u);
    EXPECT_EQ(FrameNotices(WM_QZ_TRAY_BALLOON, 1).size(), 2u);

    // A path that adds nothing asks for neither.
    ASSERT_TRUE(Register(m_root + "/d1", false));
    EXPECT_EQ(RegisteredIds().size(), 2u);
    EXPECT_EQ(FrameNotices(WM_COMMAND, 32781).size(), 2u);
    EXPECT_EQ(FrameNotices(WM_QZ_TRAY_BALLOON, 1).size(), 2u);
}

TEST_F(RegistrationTest, MovedFileKeepsItsRow)
{
    const std::string old = File("A/moved.mp4", "moving content");
    ASSERT_TRUE(Register(old, false));
    const std::string id = Sql(m_library, "SELECT movie_id FROM movie;");
    // Values that a fresh row would not have. If the job deleted the row and inserted another,
    // they would be lost.
    Sql(m_library, "UPDATE movie SET score = 7, tag = 'kept';");
    fs::create_directories(m_root + "/B");
    const std::string moved = m_root + "/B/moved.mp4";
    // The content stays the same while the old path disappears; that is what sets a move apart
    // from the duplicates in the other tests.
    fs::rename(old, moved);
    m_shell.frame.notices.clear();
    m_shell.view.notices.clear();

    ASSERT_TRUE(Register(moved, false));
    // The id was read with sqlite3's line break at its end, which is cut off before the values are
    // joined.
    EXPECT_EQ(Sql(m_library, "SELECT movie_id, movie_path, score, tag FROM movie;"),
              id.substr(0, id.size() - 1) + "|" + moved + "|7|kept\n");
    bool status = false;
    for (const auto& n : m_shell.frame.notices)
        status = status || (n.message == WM_QZ_STATUS_TEXT && n.lParam == 0 && n.text == "move : " + old + " >> " + moved);
    EXPECT_TRUE(status);
    // A move changes a row but adds none, so the view hears of no new file and no balloon is
    // shown.
    EXPECT_TRUE(RegisteredIds().empty());
    EXPECT_TRUE(FrameNotices(WM_QZ_TRAY_BALLOON, 1).empty());
}

TEST_F(RegistrationTest, RegisteredPathQueuesOnlyAMissingSheet)
{
    // These four values name the folder for sheets of this layout, width, height, columns and
    // rows: 80x60x2x2, where the file further down is placed.
    m_doc->m_thumbColumns = 2;
    m_doc->m_thumbRows = 2;
    m_doc->m_thumbWidth = 80;
    m_doc->m_thumbHeight = 60;
    const std::string clip = File("clip.mp4", "clip content");
    ASSERT_TRUE(Register(clip, false));
    ClearQueue();
    ASSERT_TRUE(Register(clip, false));
    EXPECT_EQ(Count(m_library, "movie"), "1\n");
    {
        std::lock_guard lock(m_doc->m_queueLock);
        ASSERT_EQ(m_doc->m_thumbQueue.size(), 1u);
        // The first row of a new library gets id 1, and the queued item must point at that
        // existing row.
        EXPECT_EQ(m_doc->m_thumbQueue.front().m_movieId, 1);
        EXPECT_EQ(m_doc->m_thumbQueue.front().m_strSourcePath, clip);
    }
    ClearQueue();
    // The sheet's name joins the movie's name and the file's hash. The text inside is no picture,
    // yet no sheet is queued, so one found under this name is enough.
    File("thum/80x60x2x2/clip.#" + HashByPython(clip) + ".jpg", "sheet");
    ASSERT_TRUE(Register(clip, false));
    std::lock_guard lock(m_doc->m_queueLock);
    EXPECT_TRUE(m_doc->m_thumbQueue.empty());
}

TEST_F(RegistrationTest, MissingPathIsSkippedWithAWarning)
{
    LogCapture log;
    const std::string gone = m_root + "/gone.mp4";
    ASSERT_TRUE(Register(gone, false));
    EXPECT_EQ(Count(m_library, "movie"), "0\n");
    const std::vector<std::string> warnings = log.Texts(LOG_WARNING);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "ファイルが見つからないため登録しませんでした。" + gone);
    std::lock_guard lock(m_doc->m_queueLock);
    // The path is gone from the queue too, so a missing file is reported once and not tried again
    // on each pass.
    EXPECT_TRUE(m_doc->m_registerQueue.empty());
}

TEST_F(RegistrationTest, WithoutARunLogPaneAFailureIsPrintedOnStandardError)
{
    // The program's own sink, as the shell installs it, with no pane registered.
    g_streamOut.SetSink(std::make_unique<CQuazelOut>());
    const std::string gone = m_root + "/gone.mp4";
    std::string printed;
    {
        StderrCapture capture;
        ASSERT_TRUE(Register(gone, false));
        printed = capture.Text();
    }
    // The sink is global to the test program, so the console one is put back before the check, for
    // the tests that follow.
    g_streamOut.SetSink(std::make_unique<CConsoleOut>());
    EXPECT_NE(printed.find("WARNING: ファイルが見つからないため登録しませんでした。" + gone + "\n"), std::string::npos)
        << printed;
}

TEST_F(RegistrationTest, DuplicatesAreReportedOnlyWithCheckConflict)
{
    File("orig.mp4", "duplicated content");
    ASSERT_TRUE(Register(m_root + "/orig.mp4", false));
    const std::string copy = File("copy.mp4", "duplicated content");
    ASSERT_TRUE(Register(copy, false));
    EXPECT_TRUE(m_prompt.Asked().empty());

    const std::string copy2 = File("copy2.mp4", "duplicated content");
    m_doc->m_bCheckConflict = true;
    // The number and the list cover the file just registered, not the whole group: three files
    // share this content by now, but only copy2 is named.
    const std::string text = "重複と思われるファイルを 1個 検出しました。\n\n" + copy2 +
                             "\n\n「表示メニュー＞重複ファイル」で詳細情報を確認できます。";
    m_prompt.Expect(text, IDOK);
    ASSERT_TRUE(Register(copy2, false));
    const auto asked = m_prompt.Asked();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].icon, PromptIcon::Information);
    EXPECT_EQ(asked[0].buttons, PromptButtons::Ok);
    // A duplicate is reported, not refused: all three files have rows.
    EXPECT_EQ(Count(m_library, "movie"), "3\n");
}

TEST_F(RegistrationTest, StopDuringTheProgramLeavesThePathQueued)
{
    // The marker file tells the test that the program is running, and the sleep leaves two seconds
    // in which to stop the worker in the middle of an item.
    FakeVidsonde("touch '" + m_tmp.file("started") + "'; sleep 2");
    const std::string clip = File("slow.mp4", "slow content");
    m_doc->SetWorkerIdleSleep(5ms);
    m_doc->QueueRegistration(clip, false);
    m_doc->StartWorker();
    PumpUntil([&] { return fs::exists(m_tmp.file("started")); });
    EXPECT_TRUE(m_doc->StopWorker());
    EXPECT_EQ(Count(m_library, "movie"), "0\n");
    std::lock_guard lock(m_doc->m_queueLock);
    // The item was given up before a row was written and stays queued, so stopping does not lose
    // the request.
    ASSERT_EQ(m_doc->m_registerQueue.size(), 1u);
    EXPECT_EQ(m_doc->m_registerQueue.front().m_strPath, clip);
}

TEST_F(RegistrationTest, OpeningAnotherLibraryMeanwhileWritesNeither)
{
    // A copy of the open library: making one would close the open connection.
    const std::string other = m_tmp.file("other.qz");
    fs::copy_file(m_library, other);
    FakeVidsonde("touch '" + m_tmp.file("started") + "'; sleep 2");
    const std::string clip = File("slow.mp4", "slow content");
    m_doc->SetWorkerIdleSleep(5ms);
    m_doc->QueueRegistration(clip, false);
    m_doc->StartWorker();
    PumpUntil([&] { return fs::exists(m_tmp.file("started")); });
    // The library changes while the fake program still sleeps, so its answer comes back for an
    // item queued under the library that was open before.
    ASSERT_TRUE(m_doc->OnOpenDocument(other));
    // The program ends on its own; the worker then gives the item up and,
    // after an idle pass, serves the new library's own folders.
    PumpUntil([&] {
        // All three are read under one lock to get a single moment. An empty queue alone would not
        // do: the hold shows that the new library's first idle pass is still to come, and the idle
        // flag that no item is in hand.
        std::lock_guard lock(m_doc->m_queueLock);
        return !m_doc->m_bHoldJobs && m_doc->m_registerQueue.empty() && m_doc->m_bWorkerIdle;
    });
    EXPECT_TRUE(m_doc->StopWorker());
    EXPECT_EQ(Count(m_library, "movie"), "0\n");
    EXPECT_EQ(Count(other, "movie"), "0\n");
}

TEST_F(RegistrationTest, StoresReadingsAndSkipsNamesThatAreNotUtf8)
{
    LogCapture log;
    const std::string kanji = File("東京タワー.mp4", "tower clip");
    // The bytes 0xff and 0xfe occur nowhere in valid UTF-8. Both files are registered by one
    // folder run, so the bad name must not keep the good one from being stored.
    const std::string bad = File("bad\xff\xfe.mp4", "bad name");
    ASSERT_TRUE(Register(m_root, false));
    const std::string row = Sql(m_library, "SELECT movie_name, kana, roma FROM movie;");
    ASSERT_EQ(Count(m_library, "movie"), "1\n") << row;
    // The row reads name|kana|roma. The first cut leaves "kana|roma", from which roma is taken
    // before kana itself is shortened; roma keeps the final line break, allowed for in the checks
    // below.
    std::string kana = row.substr(row.find('|') + 1);
    const std::string roma = kana.substr(kana.find('|') + 1);
    kana = kana.substr(0, kana.find('|'));
    EXPECT_EQ(row.substr(0, row.find('|')), "東京タワー");
    EXPECT_EQ(kana, m_doc->GetKanaReading("東京タワー"));
    // The katakana part of the name must come out as hiragana, whatever reading the kanji part is
    // given.
    EXPECT_NE(kana.find("たわー"), std::string::npos) << kana;
    EXPECT_EQ(roma, KanaToRomaji(kana) + "\n");
    EXPECT_EQ(roma.find_first_not_of("abcdefghijklmnopqrstuvwxyz-\n"), std::string::npos) << roma;
    const std::vector<std::string> warnings = log.Texts(LOG_WARNING);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].rfind("ファイル名が UTF-8 ではないため登録しませんでした。", 0), 0u) << warnings[0];
}

#ifdef QZ_HAVE_REAL_TOOLS
// The built vidsonde on a clip ffmpeg makes now.
TEST_F(RegistrationTest, RealVidsondeDescribesAClip)
{
    // The fixture has already put its fake there, and copying onto an existing file fails unless
    // overwriting is asked for.
    fs::copy_file(BuiltProgramFolder() + "vidsonde", AppDir() + "vidsonde", fs::copy_options::overwrite_existing);
    const std::string clip = m_root + "/clip.avi";
    ASSERT_EQ(RunChild({"/usr/bin/ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc=size=160x120:rate=10", "-t",
                        "3.5", "-c:v", "mjpeg", clip})
                  .exitCode,
              0);
    fs::last_write_time(clip, fs::file_time_type::clock::now() - 1h);
    ASSERT_TRUE(Register(clip, false));
    // The length is in whole seconds with the fraction dropped, 3.5 giving 3, and the size in
    // whole units of 1024 bytes, so 2047 bytes would give 1.
    EXPECT_EQ(Sql(m_library, "SELECT movie_length, movie_size, hash FROM movie;"),
              "3|" + std::to_string(fs::file_size(clip) / 1024) + "|" + HashByPython(clip) + "\n");
    EXPECT_NE(Sql(m_library, "SELECT container FROM movie;"), "\n");
}

// The worker registers a folder of clips with the built vidsonde and makes their
// sheets with the built qzgrab, while the user-interface thread opens and closes
// the extension pane. Run under ThreadSanitizer by the tsan preset: the worker
// never reads what the window side writes. Without a main window the worker
// posts no notices: Qt, not built with the sanitizer, hands them over through
// locks the sanitizer does not see.
TEST_F(RegistrationTest, ClipsRegisteredOnTheWorkerGetTheirSheets)
{
    fs::copy_file(BuiltProgramFolder() + "vidsonde", AppDir() + "vidsonde", fs::copy_options::overwrite_existing);
    const std::string folder = m_root + "/clips";
    fs::create_directories(folder);
    // Different lengths make three different contents, so the clips are not copies of one another.
    for (const int seconds : {1, 2, 3}) {
        const std::string clip = folder + "/clip" + std::to_string(seconds) + ".avi";
        ASSERT_EQ(RunChild({"/usr/bin/ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                            "testsrc=size=160x120:rate=10", "-t", std::to_string(seconds), "-c:v", "mjpeg", clip})
                      .exitCode,
                  0);
        fs::last_write_time(clip, fs::file_time_type::clock::now() - 1h);
    }
    {
        std::lock_guard lock(m_doc->m_queueLock);
        m_doc->m_thumbWidth = 80;
        m_doc->m_thumbHeight = 60;
        m_doc->m_thumbColumns = 2;
        m_doc->m_thumbRows = 2;
        m_doc->m_bAutoThum = true;
        m_doc->m_bCheckThumbnails = false;
    }
    m_doc->SetWorkerIdleSleep(5ms);
    m_shell.mainWindow = false;
    m_doc->QueueRegistration(folder, false);
    m_doc->StartWorker();
    const std::string sheets = m_root + "/thum/80x60x2x2";
    auto sheetCount = [&] {
        // The folder may not exist until the first sheet is made. With an error code the iterator
        // then reports failure instead of throwing, and the count is 0.
        std::error_code error;
        int count = 0;
        // A sheet is written under a hidden temporary name first: only the
        // sheets renamed into place count.
        for (fs::directory_iterator it(sheets, error), end; !error && it != end; it.increment(error))
            count += it->path().filename().string().front() != '.';
        return count;
    };
    int turns = 0;
    PumpUntil([&] {
        // Flips on each turn, absent on the first and present on the second, so the pane's state
        // keeps changing while the worker is busy.
        m_shell.paneExists = ++turns % 2 == 0;
        // Sheets are renamed into place once whole, after their rows were stored.
        return sheetCount() == 3;
    });
    EXPECT_TRUE(m_doc->StopWorker());
    EXPECT_EQ(Count(m_library, "movie"), "3\n");
    EXPECT_EQ(sheetCount(), 3);
    for (const int seconds : {1, 2, 3}) {
        // The hash comes from the stored row and, without its line break, completes the sheet's
        // file name. Loading therefore shows both that row and sheet agree on the hash and that
        // the picture is whole.
        const std::string hash = Sql(m_library, "SELECT hash FROM movie WHERE movie_name = 'clip" +
                                                    std::to_string(seconds) + "';");
        CThumImage sheet;
        EXPECT_TRUE(sheet.Load(sheets + "/clip" + std::to_string(seconds) + ".#" + hash.substr(0, hash.size() - 1) +
                                   ".jpg",
                               false))
            << sheet.GetErrorText();
    }
}
#endif

}  // namespace
