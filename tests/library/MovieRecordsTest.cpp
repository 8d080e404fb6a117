// Removing movies and their sheets, finding movies whose files are gone, scores
// and tags, on real management files read back with the sqlite3 program.
#include "library/document/DialogService.h"
#include "library/document/DocumentView.h"
#include "library/document/QuazelDoc.h"
#include "platform/Messages.h"
#include "shared/TextConvert.h"

#include "platform/DatabaseLock.h"
#include "tests/library/LibraryFixture.h"
#include "tests/library/WorkerNotices.h"
#include "tests/support/FakeMountSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

// Gives two uppercase digits per byte, the form SQLite's hex() prints, so both sides compare as
// text: "\r\na" becomes 0D0A61. The loop variable must be unsigned, because a signed byte of UTF-8
// text could give a negative index into digits.
std::string Hex(const std::string& bytes)
{
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Opens a fresh library and its document for each test. Sql reaches the same file from outside
// m_app's connection, so to the application its rows are another program's writes.
class RecordsTest : public LibraryFixture {
protected:
    void SetUp() override
    {
        m_db = m_tmp.file("lib.qz");
        MakeLibrary(m_db);
        ASSERT_TRUE(m_app->OpenDatabase(m_db));
        MakeDoc();
    }

    // Only the path is escaped, so a hash must hold no quote. The score is left to the table's
    // default, which the score test reads as 0.
    void AddMovie(int id, const std::string& path, const std::string& hash = {})
    {
        Sql(m_db, "INSERT INTO movie (movie_id, movie_path, hash, last_date, file_date, regist_date) VALUES ("
                      + std::to_string(id) + ", '" + EscapeSqlQuotes(path) + "', '" + hash
                      + "', '2000-01-01', '2000-01-01', '2000-01-01');");
    }
    // The inner select sorts the ids before group_concat joins them, whatever the insert order. An
    // empty table gives NULL, which prints as a bare "\n".
    std::string Ids() { return Sql(m_db, "select group_concat(movie_id) from (select movie_id from movie order by 1);"); }

    std::string m_db;
};

// ---- Tags ----

struct TagCase {
    const char* name;
    std::string stored;
    bool add;  // else remove
    std::string input;
    std::string expected;
    // Compared only when add is true; the false in the removal rows is never read.
    bool result;  // AddTag's answer
};

class TagEdit : public RecordsTest, public ::testing::WithParamInterface<TagCase> {};

TEST_P(TagEdit, StoresTheTagTextExactly)
{
    const TagCase& c = GetParam();
    AddMovie(1, "/data/a.mp4");
    // The text goes in as a hex literal so that line breaks, quotes and Japanese reach the column
    // byte for byte.
    Sql(m_db, "update movie set tag = X'" + Hex(c.stored) + "' where movie_id = 1;");
    if (c.add)
        EXPECT_EQ(m_doc->AddTag(1, c.input), c.result);
    else
        m_doc->RemoveTag(1, c.input);
    EXPECT_EQ(Sql(m_db, "select hex(tag) from movie where movie_id = 1;"), Hex(c.expected) + "\n");
}

// The stored form has a CRLF before the first tag and one after each tag, so removing the last tag
// leaves empty text, not a lone CRLF. Adding a known tag still answers true; input with nothing
// left after prefixes and blanks are dropped answers false. StoredWithLoneSeparators starts from
// \na\rb\n: b is recognised behind a single CR, the outer separators become CRLF, the CR between a
// and b stays, and c is appended.
INSTANTIATE_TEST_SUITE_P(
    Cases, TagEdit,
    ::testing::Values(TagCase{"FirstTag", "", true, "a", "\r\na\r\n", true},
                      TagCase{"SecondTag", "\r\na\r\n", true, "b", "\r\na\r\nb\r\n", true},
                      TagCase{"KnownTag", "\r\na\r\nb\r\n", true, "a", "\r\na\r\nb\r\n", true},
                      TagCase{"PrefixesDropped", "", true, "-!x", "\r\nx\r\n", true},
                      TagCase{"RemoveWithPrefix", "\r\na\r\nx\r\n", false, "!x", "\r\na\r\n", false},
                      TagCase{"TwiceInOneInputOnce", "", true, "x\nx", "\r\nx\r\n", true},
                      TagCase{"TwiceWithPrefixOnce", "\r\na\r\n", true, "x\n-x", "\r\na\r\nx\r\n", true},
                      TagCase{"OnlyPrefixesIsEmpty", "\r\na\r\n", true, " -! \n!", "\r\na\r\n", false},
                      TagCase{"RemoveOnlyTag", "\r\na\r\n", false, "a", "", false},
                      TagCase{"RemoveAbsent", "\r\na\r\n", false, "z", "\r\na\r\n", false},
                      TagCase{"SeveralCrOnlyAndBlanks", "\r\na\r\n", true, "\r b \r\t c\t\r\r", "\r\na\r\nb\r\nc\r\n",
                              true},
                      TagCase{"StoredWithLoneSeparators", "\na\rb\n", true, "b\nc", "\r\na\rb\r\nc\r\n", true},
                      TagCase{"QuotesAndJapanese", "", true, "it's 日本", "\r\nit's 日本\r\n", true},
                      TagCase{"RemoveMiddle", "\r\na\r\nb\r\nc\r\n", false, "b", "\r\na\r\nc\r\n", false}),
    [](const ::testing::TestParamInfo<TagCase>& info) { return std::string(info.param.name); });

TEST_F(RecordsTest, HasTagComparesWholeTagsExactly)
{
    AddMovie(1, "/data/a.mp4");
    // Mixes CRLF and a lone LF as separators, and holds a tag with a blank inside, which must not
    // split it.
    Sql(m_db, "update movie set tag = X'" + Hex("\r\nAbc\r\n日本\nx y\r\n") + "' where movie_id = 1;");
    EXPECT_TRUE(m_doc->HasTag(1, "Abc"));
    // Blanks and line breaks around the asked tag are dropped before the comparison.
    EXPECT_TRUE(m_doc->HasTag(1, " 日本\r\n"));
    EXPECT_TRUE(m_doc->HasTag(1, "x y"));
    EXPECT_FALSE(m_doc->HasTag(1, "abc"));
    EXPECT_FALSE(m_doc->HasTag(1, "Ab"));
    EXPECT_FALSE(m_doc->HasTag(1, " \r\n"));
    EXPECT_FALSE(m_doc->HasTag(2, "Abc"));
}

TEST_F(RecordsTest, AddScoreAddsSignedDeltas)
{
    AddMovie(1, "/data/a.mp4");
    AddMovie(2, "/data/b.mp4");
    m_doc->AddScore(1, 3);
    EXPECT_EQ(Sql(m_db, "select score from movie order by movie_id;"), "3\n0\n");
    m_doc->AddScore(1, -5);
    // Id 0 names no movie and must change no row. Movie 1 goes from 3 to 3 - 5 = -2, so a score
    // may fall below zero.
    m_doc->AddScore(0, 7);
    EXPECT_EQ(Sql(m_db, "select score from movie order by movie_id;"), "-2\n0\n");
}

// ---- Removal ----

class RowWatcher : public IDocumentView {
public:
    // Must be set before the view is added: calling an empty std::function throws.
    std::function<void(int, const HintObject&)> onUpdate;
    void OnUpdate(int hint, const HintObject& object) override { onUpdate(hint, object); }
};

TEST_F(RecordsTest, RemoveMovieTakesItsSheetsFromEverySizeFolder)
{
    const std::string thumbs = m_tmp.file("thum");
    m_doc->m_strThumbFolder = thumbs;
    const std::vector<std::string> sizes{"160x120x3x2", "0x150x0x0", "320x240x4x4"};
    for (const std::string& size : sizes) {
        std::filesystem::create_directories(thumbs + "/" + size);
        m_tmp.write("thum/" + size + "/a.#0000a1a1.jpg", "x");
        m_tmp.write("thum/" + size + "/b.#0000b2b2.jpg", "x");
    }
    // Named like movie 1's sheets but placed in the sheet folder itself, to show that the removal
    // touches size folders only.
    m_tmp.write("thum/a.#0000a1a1.jpg", "not in a size folder");
    AddMovie(1, "/data/a.mp4", "0000a1a1");
    AddMovie(2, "/data/b.mp4", "0000b2b2");

    std::vector<std::string> seen;
    RowWatcher view;
    // Records the hint, the movie id and how many rows movie 1 has at that moment. std::get throws
    // if the hint carries anything but an int.
    view.onUpdate = [&](int hint, const HintObject& object) {
        seen.push_back(std::to_string(hint) + ":" + std::to_string(std::get<int>(object)) + ":"
                       + Sql(m_db, "select count(*) from movie where movie_id = 1;"));
    };
    m_doc->AddView(&view);
    m_doc->RemoveMovie(1, true);
    // The view is a local object, so it has to leave the document before it goes out of scope.
    m_doc->RemoveView(&view);

    // One notice, hint 9 for movie 1; the trailing 1 shows that views are told while the row can
    // still be read.
    EXPECT_EQ(seen, (std::vector<std::string>{"9:1:1\n"}));
    EXPECT_EQ(Ids(), "2\n");
    for (const std::string& size : sizes) {
        EXPECT_FALSE(std::filesystem::exists(thumbs + "/" + size + "/a.#0000a1a1.jpg")) << size;
        EXPECT_TRUE(std::filesystem::exists(thumbs + "/" + size + "/b.#0000b2b2.jpg")) << size;
    }
    EXPECT_TRUE(std::filesystem::exists(thumbs + "/a.#0000a1a1.jpg"));
}

TEST_F(RecordsTest, RemoveMovieWithoutSheetsKeepsThemAndIgnoresIdsBelowOne)
{
    m_doc->m_strThumbFolder = m_tmp.file("thum");
    m_tmp.write("thum/1x1x1x1/a.#0000a1a1.jpg", "x");
    AddMovie(1, "/data/a.mp4", "0000a1a1");
    m_doc->RemoveMovie(0, true);
    m_doc->RemoveMovie(-3, true);
    EXPECT_EQ(Ids(), "1\n");
    m_doc->RemoveMovie(1, false);
    EXPECT_EQ(Ids(), "\n");
    EXPECT_TRUE(std::filesystem::exists(m_tmp.file("thum/1x1x1x1/a.#0000a1a1.jpg")));
}

// The library's movie count is counted once, kept by this program's inserts and
// removals, and counted again when another connection has written the file.
TEST_F(RecordsTest, MovieCountIsKeptAndCountedAgainAfterAnotherConnectionWrote)
{
    AddMovie(1, "/data/a.mp4");
    AddMovie(2, "/data/b.mp4");
    AddMovie(3, "/data/c.mp4");
    EXPECT_EQ(m_doc->GetMovieCount(), 3);
    m_doc->RemoveMovie(2, false);
    EXPECT_EQ(m_doc->GetMovieCount(), 2);
    {
        DatabaseLockGuard lock(m_app->m_dbLock);
        // Written through the application's own connection, so it sets off no recount. The
        // inserting code has to report the row through AddToMovieCount, which gives 2 + 1 = 3.
        m_app->m_db.ExecDML("INSERT INTO movie (movie_id, last_date, file_date, regist_date) "
                            "VALUES (7, '2000-01-01', '2000-01-01', '2000-01-01');");
        // Only the count this program keeps knows of that row.
        EXPECT_EQ(m_doc->GetMovieCount(), 2);
        m_doc->AddToMovieCount(1);
    }
    EXPECT_EQ(m_doc->GetMovieCount(), 3);
    // Two rows from the sqlite3 program make the kept 3 out of date; the recount finds 1, 3, 7, 9
    // and 10.
    AddMovie(9, "/data/d.mp4");
    AddMovie(10, "/data/e.mp4");
    EXPECT_EQ(m_doc->GetMovieCount(), 5);
    m_doc->RemoveMovie(42, false);
    EXPECT_EQ(m_doc->GetMovieCount(), 5);
}

// The batch-removal dialog, answered by the test.
class ScriptedDialogs : public DialogService {
public:
    bool answer = true;
    std::vector<std::size_t> untick;
    bool chooseThumbs = false;
    int runs = 0;
    FileDeleteChoice shown;

    // Stays installed for its own lifetime and then puts the previous service back, so later tests
    // are not answered by it.
    ScriptedDialogs() : m_previous(DialogService::Install(this)) {}
    ~ScriptedDialogs() override { DialogService::Install(m_previous); }
    bool RunFileDelete(FileDeleteChoice& choice) override
    {
        ++runs;
        // Copied before the edits below, so shown holds what the document offered and not the
        // answer.
        shown = choice;
        // An id of 0 marks an entry as not ticked, while the list keeps its length and order. The
        // indexes are positions, not movie ids, and at() throws for one that was not offered.
        for (const std::size_t index : untick)
            choice.movieIds.at(index) = 0;
        choice.deleteThumbs = chooseThumbs;
        return answer;
    }

private:
    DialogService* m_previous;
};

class MissingFilesTest : public RecordsTest {
protected:
    void SetUp() override
    {
        const std::string root = m_mounts.AddPartition("sda", "sda1", 8, 1, false, "system");
        const std::string usb = m_mounts.AddPartition("sdb", "sdb1", 8, 17, true, "USB");
        m_mounts.AddMount("/", root, 8, 1);
        m_mounts.AddMount("/media/qz-test-usb", usb, 8, 17, "vfat");
        // The application must be remade with the fake mounts before the base SetUp, which opens
        // the library in m_app and builds the document.
        MakeApp(m_mounts.Sources());
        m_app->SetShellHost(&m_shell);
        RecordsTest::SetUp();
        m_present = m_tmp.write("present.mp4", "x");
        // Inserted out of path order: the dialog lists them by path.
        AddMovie(1, m_tmp.file("zz-gone.mp4"));
        AddMovie(2, m_present);
        AddMovie(3, m_tmp.file("aa-gone.mp4"));
        // None of the next three may be listed: one lies on the removable stick, one under a
        // folder where nothing is mounted, and one has no mount path at all.
        AddMovie(4, "/media/qz-test-usb/stick.mp4");
        AddMovie(5, "/media/qz-no-stick/other.mp4");
        AddMovie(6, "::NOLABEL/c.mp4");
        AddMovie(7, m_tmp.file("mm-gone.mp4"));
    }

    std::vector<NoticeRecorder::Notice> FrameNotices(unsigned message)
    {
        // Notices are posted, so they must be delivered before the frame holds them.
        DeliverPosted();
        std::vector<NoticeRecorder::Notice> out;
        for (const auto& notice : m_shell.frame.notices) {
            if (notice.message == message)
                out.push_back(notice);
        }
        return out;
    }
    int SearchesPosted() const
    {
        return static_cast<int>(std::count(m_shell.calls.begin(), m_shell.calls.end(),
                                           "PostToMainWindow " + std::to_string(WM_COMMAND)));
    }

    FakeMountSystem m_mounts;
    NoticeShellHost m_shell;
    std::string m_present;
};

TEST_F(MissingFilesTest, ListsOnlyFilesGoneFromMountedFixedDisksInPathOrder)
{
    ScriptedDialogs dialogs;
    dialogs.answer = false;
    m_app->WriteProfileInt("FileDeleteDialog", "DeleteThum", 1);
    m_doc->RemoveMissingFiles();
    ASSERT_EQ(dialogs.runs, 1);
    EXPECT_EQ(dialogs.shown.texts, (std::vector<std::string>{m_tmp.file("aa-gone.mp4"), m_tmp.file("mm-gone.mp4"),
                                                               m_tmp.file("zz-gone.mp4")}));
    EXPECT_EQ(dialogs.shown.movieIds, (std::vector<int>{3, 7, 1}));
    EXPECT_TRUE(dialogs.shown.deleteThumbs);
    // Cancel removes nothing and asks for no new search.
    EXPECT_EQ(Ids(), "1,2,3,4,5,6,7\n");
    EXPECT_EQ(SearchesPosted(), 0);

    const auto texts = FrameNotices(WM_QZ_STATUS_TEXT);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].lParam, 0);
    EXPECT_EQ(texts[0].text, "checking : ファイルの存在をチェックしています...");
    EXPECT_EQ(texts[1].lParam, 0);
    EXPECT_EQ(texts[1].text, "");
    const auto progress = FrameNotices(WM_QZ_PROGRESS);
    // At least two are needed, or size() - 2 below would wrap round. The first notice gives the
    // total of 7 movies at position 0, the last but one reaches 7, and a closing 0, 0 resets it;
    // the steps between are left open.
    ASSERT_GE(progress.size(), 2u);
    EXPECT_EQ(progress.front().wParam, 7u);
    EXPECT_EQ(progress.front().lParam, 0);
    EXPECT_EQ(progress[progress.size() - 2].lParam, 7);
    EXPECT_EQ(progress.back().wParam, 0u);
    EXPECT_EQ(progress.back().lParam, 0);
}

TEST_F(MissingFilesTest, OkRemovesTheTickedEntriesAndAsksForOneSearch)
{
    ScriptedDialogs dialogs;
    // The offered ids are 3, 7, 1, so position 1 is movie 7, and OK removes movies 3 and 1.
    dialogs.untick = {1};  // mm-gone stays registered
    m_doc->RemoveMissingFiles();
    EXPECT_EQ(Ids(), "2,4,5,6,7\n");
    DeliverPosted();
    EXPECT_EQ(SearchesPosted(), 1);
}

TEST_F(MissingFilesTest, WithoutADialogNothingIsRemoved)
{
    m_doc->RemoveMissingFiles();
    EXPECT_EQ(Ids(), "1,2,3,4,5,6,7\n");
    EXPECT_EQ(SearchesPosted(), 0);
}

}  // namespace
