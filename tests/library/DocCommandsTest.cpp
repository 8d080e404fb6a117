// The document's menu commands and their states, the filters, the per-skin
// values, and the skin and extension switches, on real management files.
#include "library/document/DocumentView.h"
#include "library/document/QuazelDoc.h"
#include "library/readings/RomajiTable.h"
#include "platform/Messages.h"
#include "platform/PromptService.h"

#include "tests/library/HintRecorder.h"
#include "tests/library/LibraryFixture.h"
#include "tests/library/LogCapture.h"
#include "tests/library/ScriptedDocDialogs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace {

// These texts go to m_prompt.Expect with the answer to give, so a change of wording in the
// document has to be repeated here.
const char* kRomajiQuestion = "すべてのファイルのローマ字読みをroma.txtの設定を元に更新しますか？";
const char* kRomajiDone = "すべてのファイルのローマ字読みを更新しました。";
const char* kThumbQuestion = "すべてのファイルのサムネイルを再作成しますか？";

// Gives a test its own library of three movies, opened through the application, and a document
// with m_view attached to record its hints. The prompts, host calls and posted messages are
// recorded by members of LibraryFixture.
class DocCommandsTest : public LibraryFixture {
protected:
    void SetUp() override
    {
        m_db = m_tmp.file("lib.qz");
        // The roma value 'old' marks a row that no update has touched. The doubled quote stores
        // it's, so rewriting that row also shows that a quote survives the SQL.
        MakeLibrary(m_db, "INSERT INTO movie (movie_id, movie_name, movie_path, kana, roma, hash, last_date, "
                          "file_date, regist_date) VALUES "
                          "(1, 'a', '/v/a.avi', 'あい', 'old', 'h1', '2000', '2000', '2000'), "
                          "(2, 'b', '/v/b.avi', 'かっぱ', 'old', 'h2', '2000', '2000', '2000'), "
                          "(3, 'c', '/v/c.avi', 'it''s', 'old', 'h3', '2000', '2000', '2000');");
        ASSERT_TRUE(m_app->OpenDatabase(m_db));
        MakeDoc();
        m_doc->AddView(&m_view);
    }
    // m_view is destroyed before the members of the base fixture, m_doc among them, so the
    // document has to let go of it here.
    void TearDown() override { m_doc->RemoveView(&m_view); }
    std::string Roma() { return Sql(m_db, "select roma from movie order by movie_id;"); }
    int Count(const std::string& call) const
    {
        // A call matches only as a whole string, arguments included.
        return static_cast<int>(std::count(m_host.calls.begin(), m_host.calls.end(), call));
    }

    std::string m_db;
    HintRecorder m_view;
    ScriptedDocDialogs m_dialogs;
};

TEST_F(DocCommandsTest, RomajiUpdateCancelledChangesNothing)
{
    // Only the question is expected: Cancel ends the command without the closing notice.
    m_prompt.Expect(kRomajiQuestion, IDCANCEL);
    // True means that the command belongs to the document, even when the user cancels it.
    EXPECT_TRUE(m_doc->OnCmdMsg(32906));
    EXPECT_EQ(Roma(), "old\nold\nold\n");
}

TEST_F(DocCommandsTest, RomajiUpdateRewritesEveryRowFromTheTableFile)
{
    // The table file changes one kana; it is loaded before the walk.
    std::ofstream(AppDir() + "roma.txt") << "あ:AA\n";
    m_prompt.Expect(kRomajiQuestion, IDOK).Expect(kRomajiDone, IDOK);
    EXPECT_TRUE(m_doc->OnCmdMsg(32906));
    // The expected text is computed after the command, so KanaToRomaji uses the table which the
    // command has just loaded. That alone would not prove the file was read; the check on the
    // first two letters does. AA for あ gives "aa", while a single a would be followed by the
    // reading of い.
    const std::string expected = KanaToRomaji("あい") + "\n" + KanaToRomaji("かっぱ") + "\n" + KanaToRomaji("it's") + "\n";
    EXPECT_EQ(Roma(), expected);
    EXPECT_EQ(Roma().substr(0, 2), "aa");
    // The program's own table again for the tests that follow.
    std::ofstream(AppDir() + "roma.txt") << "あ:a\n";
    // Writing the file does not change the table in memory. KanaToRomaji takes no table argument,
    // so without this load the changed reading of あ would stay in force for later tests in the
    // process.
    LoadRomajiTable(AppDir() + "roma.txt");
}

TEST_F(DocCommandsTest, RomajiUpdateThatCannotWriteEveryRowChangesNoneAndSaysSo)
{
    struct Case {
        const char* name;
        std::string trigger;
    };
    // OneRow refuses movie 2 alone, so movies 1 and 3 could be written. Reading "old" three times
    // afterwards shows that the update is all or nothing.
    const std::vector<Case> cases = {
        {"OneRow", "CREATE TRIGGER refuse BEFORE UPDATE ON movie WHEN old.movie_id = 2 "
                   "BEGIN SELECT RAISE(ABORT, 'refused'); END;"},
        {"EveryRow", "CREATE TRIGGER refuse BEFORE UPDATE ON movie BEGIN SELECT RAISE(ABORT, 'refused'); END;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sql(m_db, c.trigger);
        m_prompt.Expect(kRomajiQuestion, IDOK)
            .Expect("ローマ字読みを更新できませんでした。\nSQLITE_CONSTRAINT[19]: refused", IDOK);
        // Made anew in each round, so the error of the first case is not counted in the second.
        LogCapture log;
        m_doc->OnUpdateRomaji();
        EXPECT_EQ(Roma(), "old\nold\nold\n");
        EXPECT_EQ(log.Texts(LOG_ERROR), std::vector<std::string>{"SQLITE_CONSTRAINT[19]: refused"});
        const auto asked = m_prompt.Asked();
        ASSERT_FALSE(asked.empty());
        EXPECT_EQ(asked.back().icon, PromptIcon::Error);
        // Both cases use the same trigger name, so the second could not be created, nor the final
        // update succeed, with this one still in place.
        Sql(m_db, "DROP TRIGGER refuse;");
    }
    // The transaction was ended: the next update writes every row.
    m_prompt.Expect(kRomajiQuestion, IDOK).Expect(kRomajiDone, IDOK);
    m_doc->OnUpdateRomaji();
    EXPECT_EQ(Roma(), KanaToRomaji("あい") + "\n" + KanaToRomaji("かっぱ") + "\n" + KanaToRomaji("it's") + "\n");
}

TEST_F(DocCommandsTest, RecreatingAllSheetsIsGreyedOutWithoutAThumbnailGrid)
{
    // Starts as the opposite of the expected answer, so the check proves that the call wrote it.
    // The second call likewise starts from the false left by the first.
    bool enabled = true;
    // Three rows with no columns make no grid; setting four columns below is enough to enable the
    // command.
    m_doc->m_thumbColumns = 0;
    m_doc->m_thumbRows = 3;
    EXPECT_TRUE(m_doc->OnUpdateCmdUI(32808, enabled));
    EXPECT_FALSE(enabled);
    m_doc->m_thumbColumns = 4;
    EXPECT_TRUE(m_doc->OnUpdateCmdUI(32808, enabled));
    EXPECT_TRUE(enabled);
}

TEST_F(DocCommandsTest, RecreatingAllSheetsQueuesEveryMovieOnOk)
{
    // The answers are used in order: the first command is cancelled and queues nothing, the second
    // is confirmed and queues the three movies from SetUp.
    m_prompt.Expect(kThumbQuestion, IDCANCEL).Expect(kThumbQuestion, IDOK);
    EXPECT_TRUE(m_doc->OnCmdMsg(32808));
    EXPECT_TRUE(m_doc->m_thumbQueue.empty());
    EXPECT_TRUE(m_doc->OnCmdMsg(32808));
    EXPECT_EQ(m_doc->m_thumbQueue.size(), 3u);
}

TEST_F(DocCommandsTest, TheWatchEditCommandIsGreyedOutUntilItsDialogExists)
{
    bool enabled = true;
    // The return value says that the document answers for the command; whether it is offered is
    // told by enabled.
    EXPECT_TRUE(m_doc->OnUpdateCmdUI(32812, enabled));
    EXPECT_FALSE(enabled);
    m_dialogs.watchEditExists = true;
    EXPECT_TRUE(m_doc->OnUpdateCmdUI(32812, enabled));
    EXPECT_TRUE(enabled);
    EXPECT_TRUE(m_doc->OnCmdMsg(32812));
    EXPECT_EQ(m_dialogs.runs, std::vector<std::string>{"WatchEdit"});
}

TEST_F(DocCommandsTest, TheDefaultDialogsAnswerCancelWithALogLine)
{
    ASSERT_TRUE(m_doc->OnOpenDocument(m_db));
    LogCapture log;
    // With no service installed the default dialogs answer. Each of the two commands below then
    // leaves one log line, and the delete mode stays at 0.
    DialogService::Install(nullptr);
    m_doc->OnEditWatchFolders();
    m_doc->OnDeleteManagementFile();
    DialogService::Install(&m_dialogs);
    EXPECT_EQ(log.Lines().size(), 2u);
    EXPECT_EQ(m_app->m_nDeleteMode, 0);
}

TEST_F(DocCommandsTest, OtherCommandsAreNotTheDocuments)
{
    bool enabled = true;
    // For a foreign command both calls return false, and enabled keeps the value the caller gave
    // it.
    EXPECT_FALSE(m_doc->OnCmdMsg(32781));
    EXPECT_FALSE(m_doc->OnUpdateCmdUI(32781, enabled));
    EXPECT_TRUE(enabled);
}

// Every command the document runs is answered for, and offered with a library
// open: only the thumbnail command has a rule of its own (above).
TEST_F(DocCommandsTest, EveryCommandOfTheDocumentIsOfferedWithALibraryOpen)
{
    ASSERT_TRUE(m_doc->OnOpenDocument(m_db));
    // Without this the watch edit command, 32812, would be greyed out and fail the loop.
    m_dialogs.watchEditExists = true;
    for (const unsigned command : {32812u, 32813u, 32845u, 32906u, 32911u, 32843u, 32815u, 32816u}) {
        bool enabled = false;
        EXPECT_TRUE(m_doc->OnUpdateCmdUI(command, enabled)) << command;
        EXPECT_TRUE(enabled) << command;
    }
}

TEST_F(DocCommandsTest, TheMissingFileCommandRunsTheBatchRemoval)
{
    ASSERT_TRUE(m_doc->OnOpenDocument(m_db));
    EXPECT_TRUE(m_doc->OnCmdMsg(32845));
    // The three files are gone: the batch removal offered them, and Cancel kept them.
    EXPECT_EQ(m_dialogs.runs, std::vector<std::string>{"FileDelete 3"});
    EXPECT_EQ(Sql(m_db, "select count(*) from movie;"), "3\n");
}

TEST_F(DocCommandsTest, DuplicatesGoIntoTheFindBoxTheHistoryAndOneSearch)
{
    EXPECT_TRUE(m_doc->OnCmdMsg(32911));
    EXPECT_EQ(Count("SetFindText {::duplication}"), 1);
    // The search is posted once, not run in place, so nothing is delivered until DeliverPosted
    // empties the queue.
    EXPECT_EQ(Count("PostToMainWindow " + std::to_string(WM_COMMAND)), 1);
    EXPECT_EQ(Sql(m_db, "select find_text from history;"), "{::duplication}\n");
    // The search runs after the command, from the queue.
    EXPECT_TRUE(m_host.delivered.empty());
    DeliverPosted();
    EXPECT_EQ(m_host.delivered, std::vector<unsigned>{WM_COMMAND});
}

TEST_F(DocCommandsTest, FiltersKeepOneOfEachAndCompareExactly)
{
    m_doc->AddFilter("A");
    m_doc->AddFilter("A");
    m_doc->AddFilter("a");
    // The second "A" is dropped, "a" counts as a different filter, and the order of adding is
    // kept.
    EXPECT_EQ(m_doc->m_filters, (std::list<std::string>{"A", "a"}));
    EXPECT_TRUE(m_doc->IsFilterActive("a"));
    m_doc->RemoveFilter("A");
    EXPECT_EQ(m_doc->m_filters, std::list<std::string>{"a"});
    EXPECT_FALSE(m_doc->IsFilterActive("A"));
}

TEST_F(DocCommandsTest, SharedValuesAreReadByEverySkinWithTheFlagOnly)
{
    m_doc->m_strSkin = "One";
    EXPECT_EQ(m_doc->GetProfileValue("k", "default"), "default");
    m_doc->m_bSharedProfile = true;
    m_doc->SetProfileValue("k", "shared it's");
    m_doc->m_bSharedProfile = false;
    m_doc->SetProfileValue("k", "one");
    struct Read {
        const char* skin;
        bool shared;
        const char* expected;
    };
    // The shared value is stored under an empty skin name and own values under the skin's name.
    // With the flag off, Two has no row and gets the default; it does not fall back to the shared
    // value.
    for (const Read& read : {Read{"One", true, "shared it's"}, Read{"Two", true, "shared it's"},
                             Read{"One", false, "one"}, Read{"Two", false, "default"}}) {
        m_doc->m_strSkin = read.skin;
        m_doc->m_bSharedProfile = read.shared;
        EXPECT_EQ(m_doc->GetProfileValue("k", "default"), read.expected) << read.skin << read.shared;
    }
    EXPECT_EQ(Sql(m_db, "select * from profile order by skin;"), "|k|shared it's\nOne|k|one\n");
}

TEST_F(DocCommandsTest, ADatabaseErrorGivesTheDefaultAndStoresNothing)
{
    // Without its table both the write and the read fail, and the caller sees nothing but its own
    // default.
    Sql(m_db, "drop table profile;");
    m_doc->SetProfileValue("k", "v");
    EXPECT_EQ(m_doc->GetProfileValue("k", "default"), "default");
}

TEST_F(DocCommandsTest, ChangeSkinLeavesThePageThenLoadsTheNewOne)
{
    // Taken before the switch and compared at the end, to show that changing the skin writes
    // nothing to the library's system table.
    const std::string systemBefore = Sql(m_db, "select * from system order by attr;");
    m_doc->ChangeSkin("DefaultBig");
    ASSERT_EQ(m_view.hints.size(), 2u);
    EXPECT_EQ(m_view.hints[0], (std::pair<int, HintObject>{10, 1}));
    EXPECT_EQ(m_view.hints[1], (std::pair<int, HintObject>{3, HintObject{}}));
    EXPECT_EQ(m_doc->m_strSkin, "DefaultBig");
    EXPECT_EQ(m_doc->m_strSkinPage, AppDir() + "skin/DefaultBig/DefaultBig.htm");
    // The order matters: the layout is saved before the one for the new skin is loaded.
    EXPECT_EQ(m_host.calls, (std::vector<std::string>{"SaveLayout", "LoadLayout", "ReloadCommandBars"}));

    m_host.calls.clear();
    // Without a main window there is no layout or command bar to handle, so the host gets no
    // calls, yet the skin still changes.
    m_host.mainWindow = false;
    m_doc->ChangeSkin("Other");
    EXPECT_TRUE(m_host.calls.empty());
    EXPECT_EQ(m_doc->m_strSkin, "Other");
    EXPECT_EQ(Sql(m_db, "select * from system order by attr;"), systemBefore);
}

TEST_F(DocCommandsTest, SkinAndExtensionNamesMustBeBareFolderNames)
{
    m_doc->m_strSkin = "Kept";
    m_doc->m_strExtension = "KeptToo";
    LogCapture log;
    // The last name is built with its length, because a plain literal would end at the NUL and
    // become the valid name "a".
    for (const std::string& name : std::vector<std::string>{"../x", "a/b", "", "..", std::string("a\0b", 3)}) {
        m_doc->ChangeSkin(name);
        m_doc->ChangeExtension(name);
    }
    // Five names refused by two switches give ten lines, one for each refusal.
    EXPECT_EQ(log.Lines().size(), 10u);
    EXPECT_TRUE(m_view.hints.empty());
    EXPECT_EQ(m_doc->m_strSkin, "Kept");
    EXPECT_EQ(m_doc->m_strExtension, "KeptToo");
    EXPECT_EQ(m_app->GetProfileString("System", "ExtensionName", "none"), "none");
}

TEST_F(DocCommandsTest, ChangeExtensionWritesItsNameToTheSettings)
{
    m_doc->ChangeExtension("Sample");
    EXPECT_EQ(m_doc->m_strExtension, "Sample");
    // The folder of an extension has a # before the name, but the page in it does not; a skin uses
    // the bare name for both.
    EXPECT_EQ(m_doc->m_strExtensionPage, AppDir() + "skin/#Sample/Sample.htm");
    EXPECT_EQ(m_app->GetProfileString("System", "ExtensionName", ""), "Sample");
}

} // namespace
