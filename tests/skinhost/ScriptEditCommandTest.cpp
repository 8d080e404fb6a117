// The edit commands, checked with the sqlite3 program: tags and their events,
// scores, text fields, registration, copies and moves with their question,
// and bookmark removal.
#include "tests/skinhost/ScriptCommandFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

class ScriptEditCommandTest : public ScriptCommandTest {
protected:
    void Select(const std::vector<int>& ids)
    {
        m_view->m_bMultiSelect = true;
        m_view->m_selection.Reset(9);
        for (const int id : ids)
            m_view->m_selection.Set(id, true);
    }
    std::vector<int> QueuedCopies(bool move) const
    {
        std::vector<int> ids;
        std::lock_guard lock(m_doc->m_queueLock);
        for (const CopyMoveJob& job : m_doc->m_copyMoveQueue) {
            if (job.m_bMove == move)
                ids.push_back(job.m_movieId);
        }
        return ids;
    }
    std::string Tagged(const std::string& tag) const
    {
        return Sql("SELECT group_concat(movie_id, ' ') FROM (SELECT movie_id FROM movie WHERE instr(tag, char(13, 10) "
                   "|| '" + tag + "' || char(13, 10)) > 0 ORDER BY movie_id)");
    }
};

TEST_F(ScriptEditCommandTest, TagsChangeAndTellThePage)
{
    Select({3, 1, 2});
    EXPECT_EQ(Exec("addTag?mv=0&tag=t"), "");
    EXPECT_EQ(TakeEvents(), "onModifyTags(1,[\"t\"]);onModifyTags(2,[\"t\"]);onModifyTags(3,[\"t\"])");
    EXPECT_EQ(Tagged("t"), "1 2 3\n");

    // A tag the movie has already: no event.
    Exec("addTag?mv=1&tag=t");
    EXPECT_EQ(TakeEvents(), "");
    // Removing a tag it lacks still tells the page.
    Exec("removeTag?mv=1&tag=zz");
    EXPECT_EQ(TakeEvents(), "onModifyTags(1,[\"t\"])");
    // flipTag takes away what is there and adds what is not.
    Exec("flipTag?mv=2&tag=t");
    EXPECT_EQ(TakeEvents(), "onModifyTags(2,[])");
    Exec("flipTag?mv=2&tag=u");
    EXPECT_EQ(TakeEvents(), "onModifyTags(2,[\"u\"])");
    EXPECT_EQ(Tagged("t"), "1 3\n");
    // An id the library lacks: nothing.
    Exec("addTag?mv=99&tag=t");
    EXPECT_EQ(TakeEvents(), "");
}

TEST_F(ScriptEditCommandTest, ScoresAndFieldsAreStoredAsGiven)
{
    Sql("UPDATE movie SET score = 0 WHERE movie_id = 3");
    Exec("addScore?mv=3&add=-1");
    EXPECT_EQ(TakeEvents(), "onModifyScore(3,-1)");
    EXPECT_EQ(Sql("SELECT score FROM movie WHERE movie_id = 3"), "-1\n");

    const std::string hostile = "x'); DROP TABLE movie;--";
    EXPECT_EQ(Run("modifyField", {{"mv", "4"}, {"field", "comment1"}, {"value", hostile}}).result, "");
    EXPECT_EQ(Sql("SELECT hex(comment1) FROM movie WHERE movie_id = 4"),
              QByteArray::fromStdString(hostile).toHex().toUpper().toStdString() + "\n");
    TakeEvents();

    // Only the twelve columns, spelled exactly.
    const std::string before = Dump();
    for (const char* field : {"Title", "movie_path", "score", "title;", ""})
        Run("modifyField", {{"mv", "4"}, {"field", field}, {"value", "changed"}});
    Run("modifyField", {{"mv", "99"}, {"field", "title"}, {"value", "changed"}});
    EXPECT_EQ(Dump(), before);
    EXPECT_EQ(TakeEvents(), "");

    // The selection: every movie, one event with the id the request gave.
    Select({5, 6});
    Exec("modifyField?mv=0&field=genre&value=drama");
    EXPECT_EQ(TakeEvents(), "onModifyField(0)");
    EXPECT_EQ(Sql("SELECT movie_id FROM movie WHERE genre = 'drama' ORDER BY movie_id"), "5\n6\n");
    Exec("addScore?mv=0&add=2");
    EXPECT_EQ(TakeEvents(), "onModifyScore(5,52);onModifyScore(6,62)");
}

TEST_F(ScriptEditCommandTest, RegistrationPathsLieBelowTheProgramFolder)
{
    Run("addPath", {{"path", "sub/clip.mp4"}, {"sub", "0"}});
    Run("addPath", {{"path", "/media/x"}, {"sub", "1"}});
    Run("addPath", {{"path", ""}, {"sub", "1"}});
    std::lock_guard lock(m_doc->m_queueLock);
    std::vector<std::pair<std::string, bool>> queued;
    for (const RegisterJob& job : m_doc->m_registerQueue)
        queued.emplace_back(job.m_strPath, job.m_bSubfolders);
    EXPECT_EQ(queued, (std::vector<std::pair<std::string, bool>>{{ProgramFolder() + "sub/clip.mp4", false},
                                                                  {"/media/x", true}}));
}

TEST_F(ScriptEditCommandTest, CopyAndMoveAskUnlessASideRequestSaysNot)
{
    Select({2, 4});
    // From the main skin page the question comes even with msg 0; No queues nothing.
    m_noBoxes.Expect("選択中のすべてのファイルを\n/dest　　\n\nにコピーしますか？\n", IDNO);
    EXPECT_EQ(Exec("copy?mv=7&dir=/dest&msg=0"), "");
    EXPECT_TRUE(QueuedCopies(false).empty());
    ASSERT_EQ(m_noBoxes.Asked().size(), 1u);
    EXPECT_EQ(m_noBoxes.Asked()[0].caption, "ファイルコピー");
    EXPECT_EQ(m_noBoxes.Asked()[0].icon, PromptIcon::Question);
    EXPECT_EQ(m_noBoxes.Asked()[0].buttons, PromptButtons::YesNo);

    // Yes queues the selection, not the movie the request named.
    m_noBoxes.Expect("選択中のすべてのファイルを\n/dest　　\n\nに移動しますか？\n", IDYES);
    Exec("move?mv=7&dir=/dest&msg=1");
    EXPECT_EQ(QueuedCopies(true), (std::vector<int>{2, 4}));
    EXPECT_EQ(m_noBoxes.Asked()[1].caption, "ファイル移動");

    // A side request with msg 0 queues without asking; with msg 1 it asks.
    Run("copy", {{"mv", "0"}, {"dir", "/side"}, {"msg", "0"}}, true);
    EXPECT_EQ(QueuedCopies(false), (std::vector<int>{2, 4}));
    m_noBoxes.Expect("選択中のすべてのファイルを\n/side　　\n\nにコピーしますか？\n", IDNO);
    Select({6});
    Run("copy", {{"mv", "0"}, {"dir", "/side"}, {"msg", "1"}}, true);
    EXPECT_EQ(QueuedCopies(false), (std::vector<int>{2, 4}));
    EXPECT_EQ(m_noBoxes.Asked().size(), 3u);
}

// While the user has not agreed to what the library names, a side request
// (which may come from the library's own script) copies or moves into a folder
// outside the library's own only once the user has seen where to.
TEST_F(ScriptEditCommandTest, AnUnaskedCopyOutsideALibraryNotAgreedToIsAskedAbout)
{
    m_doc->m_strLibraryPath = LibraryPath();
    m_doc->m_bLibraryTrusted = false;
    Select({2});
    m_noBoxes.Expect("選択中のすべてのファイルを\n/side　　\n\nにコピーしますか？\n", IDNO);
    Run("copy", {{"mv", "0"}, {"dir", "/side"}, {"msg", "0"}}, true);
    EXPECT_TRUE(QueuedCopies(false).empty());
    m_noBoxes.Expect("選択中のすべてのファイルを\n/side　　\n\nに移動しますか？\n", IDYES);
    Run("move", {{"mv", "0"}, {"dir", "/side"}, {"msg", "0"}}, true);
    EXPECT_EQ(QueuedCopies(true), std::vector<int>{2});

    // Into the library's own folders, unasked as before.
    Select({4});
    Run("copy", {{"mv", "0"}, {"dir", m_data.file("own")}, {"msg", "0"}}, true);
    EXPECT_EQ(QueuedCopies(false), std::vector<int>{4});
    EXPECT_EQ(m_noBoxes.Asked().size(), 2u);
}

TEST_F(ScriptEditCommandTest, DeleteBookmarkKeepsToTheBookmarkFolder)
{
    fs::create_directories(m_data.file("bookmark"));
    const std::string picture = m_data.write("bookmark/xax.mp4.12.jpg", "jpg");
    const std::string outside = m_data.write("x", "outside");
    const std::string absolute = m_data.write("abs.jpg", "outside");
    Sql("INSERT INTO bookmark (movie_id, movie_name, movie_path, last_date, file_date, regist_date) VALUES "
        "(3, 'x', '../x', '2024-02-01 10:00:00', '2024-02-01 10:00:00', '2024-02-01 10:00:00'), "
        "(4, 'abs', '" + absolute + "', '2024-02-01 10:00:00', '2024-02-01 10:00:00', '2024-02-01 10:00:00')");

    // No: nothing goes.
    m_noBoxes.Expect("ブックマーク【xax.mp4.12】を削除します。\nよろしいですか？", IDNO);
    Exec("deleteBookmark?id=1");
    EXPECT_TRUE(fs::exists(picture));
    EXPECT_EQ(Sql("SELECT count(*) FROM bookmark WHERE movie_id = 1"), "1\n");

    m_noBoxes.Expect("ブックマーク【xax.mp4.12】を削除します。\nよろしいですか？", IDYES)
        .Expect("ブックマーク【x】を削除します。\nよろしいですか？", IDYES)
        .Expect("ブックマーク【abs】を削除します。\nよろしいですか？", IDYES);
    testing::internal::CaptureStdout();
    Exec("deleteBookmark?id=1");
    Exec("deleteBookmark?id=3");
    Exec("deleteBookmark?id=4");
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(fs::exists(picture));
    // Pictures outside the folder stay; their rows go, with a warning each.
    EXPECT_EQ(ReadFileForTest(outside), "outside");
    EXPECT_EQ(ReadFileForTest(absolute), "outside");
    EXPECT_NE(printed.find("../x"), std::string::npos) << printed;
    EXPECT_NE(printed.find(absolute), std::string::npos) << printed;
    EXPECT_EQ(Sql("SELECT group_concat(movie_id) FROM bookmark"), "2\n");

    // An id without a row asks nothing.
    Exec("deleteBookmark?id=77");
    EXPECT_EQ(m_noBoxes.Asked().size(), 4u);
}

}  // namespace
