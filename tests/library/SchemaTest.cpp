/*
 * Checks what opening a management file does to its schema: a new file gets its tables and first
 * rows, a half-filled one gets what is missing, and a file that cannot be used is refused with its
 * bytes intact. Typically a test prepares a file with plain SQL, runs CreateSchema on an open
 * database or OnOpenDocument on a document, closes the database and reads the file back from
 * outside. Expected prompts are queued in m_prompt before the call that raises them, and posted
 * window messages stay pending until DeliverPosted runs.
 */
#include "library/db/Schema.h"

#include "library/db/CppSQLite3Query.h"
#include "library/jobs/RegistrationJob.h"
#include "library/search/SearchQuery.h"

#include "platform/Messages.h"
#include "tests/library/LibraryFixture.h"
#include "tests/support/ChildProcess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Adds nothing to LibraryFixture; it gives these tests their own suite name and the two
// parameterised suites below a common base.
class SchemaTest : public LibraryFixture {};

TEST_F(SchemaTest, NewFileHasTheNineTablesAndTheFirstRows)
{
    const std::string path = m_tmp.file("new.qz");
    ASSERT_TRUE(m_app->OpenDatabase(path));
    EXPECT_TRUE(CreateSchema());
    // The connection is closed before the sqlite3 program reads the file, so the comparison sees
    // what is stored on disk and not the state of an open connection.
    m_app->CloseDatabase();

    const ChildResult schema = RunChild({"/usr/bin/sqlite3", path, ".schema"});
    EXPECT_EQ(schema.out, ReadFileForTest(SourceFolder() + "tests/library/golden/schema-v10.sql"));
    // hex() compares the stored UTF-8 bytes: E29885 is one ★, so item 1 holds five stars and item
    // 5 holds one. item_id counts from 1, while order_id counts from 0.
    EXPECT_EQ(Sql(path, "SELECT item_id,parent_id,order_id,group_id,hex(title),contents FROM tagbar ORDER BY item_id;"),
              "1|0|0|0|E29885E29885E29885E29885E29885|\n"
              "2|0|1|0|E29885E29885E29885E29885|\n"
              "3|0|2|0|E29885E29885E29885|\n"
              "4|0|3|0|E29885E29885|\n"
              "5|0|4|0|E29885|\n");
    EXPECT_EQ(Sql(path, "SELECT attr, value FROM system ORDER BY attr;"), "groupPos|1\ninited|1\nversion|10\n");
}

// One starting state and the rows expected after CreateSchema. Both results are compared with the
// printed query output, so an empty string means that the table must have no rows.
struct CreateCase {
    const char* name;
    std::string before;         // statements run on a file that has the nine tables
    std::string systemAfter;    // SELECT attr, value FROM system ORDER BY attr
    std::string tagbarAfter;    // SELECT item_id, title FROM tagbar ORDER BY item_id
};

// Creates just system and tagbar, the two tables the cases fill. CreateSchema has to add the other
// seven, which the count of 9 at the end of the test confirms.
const char* const kTables =
    "CREATE TABLE system (attr text primary key not null, value text not null);"
    "CREATE TABLE tagbar (item_id integer primary key not null, parent_id integer not null default 0, "
    "order_id integer not null default 0, group_id integer not null default 0, "
    "title text not null default '', contents text not null default '');";

class CreateSchemaCases : public SchemaTest, public ::testing::WithParamInterface<CreateCase> {};

TEST_P(CreateSchemaCases, WritesWhatIsMissingAndNothingElse)
{
    const CreateCase& c = GetParam();
    const std::string path = m_tmp.file("lib.qz");
    Sql(path, kTables + c.before);
    ASSERT_TRUE(m_app->OpenDatabase(path));
    // True is expected in every case, also where a trigger refuses the first rows: the result does
    // not tell whether those rows were written.
    EXPECT_TRUE(CreateSchema());
    m_app->CloseDatabase();
    EXPECT_EQ(Sql(path, "SELECT attr, value FROM system ORDER BY attr;"), c.systemAfter);
    EXPECT_EQ(Sql(path, "SELECT item_id, title FROM tagbar ORDER BY item_id;"), c.tagbarAfter);
    EXPECT_EQ(Sql(path, "SELECT count(*) FROM sqlite_master WHERE type='table';"), "9\n");
}

const std::string kStars = "1|★★★★★\n2|★★★★\n3|★★★\n4|★★\n5|★\n";

// An 'inited' row marks the first rows as written: with it, groupPos 7 or 3 is kept and no stars
// are added, even to an empty tagbar. A missing version row is filled in on its own. Without
// 'inited', the first rows go in together or not at all: a refused groupPos leaves system and
// tagbar both empty, and existing tagbar ids 1 and 5, which the star rows also use, leave system
// empty and the two rows unchanged.
INSTANTIATE_TEST_SUITE_P(
    Files, CreateSchemaCases,
    ::testing::Values(
        CreateCase{"EmptyTables", "", "groupPos|1\ninited|1\nversion|10\n", kStars},
        CreateCase{"Version10KeepsItsRows",
                   "INSERT INTO system VALUES('inited','1'); INSERT INTO system VALUES('groupPos','7');"
                   "INSERT INTO system VALUES('version','10'); INSERT INTO tagbar (item_id, title) VALUES(9,'x');",
                   "groupPos|7\ninited|1\nversion|10\n", "9|x\n"},
        CreateCase{"NoVersionRowBecomes10",
                   "INSERT INTO system VALUES('inited','1'); INSERT INTO system VALUES('groupPos','3');",
                   "groupPos|3\ninited|1\nversion|10\n", ""},
        CreateCase{"AbortedGroupPosLeavesNoTagBarRow",
                   "CREATE TRIGGER refuse BEFORE INSERT ON system WHEN NEW.attr='groupPos' "
                   "BEGIN SELECT RAISE(ABORT, 'refused'); END;",
                   "", ""},
        CreateCase{"TagBarRowsWithoutInitedStopTheBlock",
                   "INSERT INTO tagbar (item_id, title) VALUES(1,'a'); INSERT INTO tagbar (item_id, title) VALUES(5,'e');",
                   "", "1|a\n5|e\n"}),
    [](const ::testing::TestParamInfo<CreateCase>& info) { return std::string(info.param.name); });

// Runs CreateSchema twice on one file. The trigger makes the first run fail at groupPos; since
// that run leaves no stars behind to occupy their ids, the second run starts from nothing and
// writes the complete set.
TEST_F(SchemaTest, AnInterruptedFirstOpenCompletesOnceTheCauseIsGone)
{
    const std::string path = m_tmp.file("lib.qz");
    Sql(path, std::string(kTables) +
                  "CREATE TRIGGER refuse BEFORE INSERT ON system WHEN NEW.attr='groupPos' "
                  "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    ASSERT_TRUE(m_app->OpenDatabase(path));
    CreateSchema();
    m_app->CloseDatabase();
    EXPECT_EQ(Sql(path, "SELECT count(*) FROM tagbar;"), "0\n");

    Sql(path, "DROP TRIGGER refuse;");
    ASSERT_TRUE(m_app->OpenDatabase(path));
    CreateSchema();
    m_app->CloseDatabase();
    EXPECT_EQ(Sql(path, "SELECT item_id, title FROM tagbar ORDER BY item_id;"), kStars);
    EXPECT_EQ(Sql(path, "SELECT attr, value FROM system ORDER BY attr;"), "groupPos|1\ninited|1\nversion|10\n");
}

// A file of this version made before the lookup indexes existed gains them when
// it is opened, and nothing else changes: tables, version and rows stay.
TEST_F(SchemaTest, OpeningAFileWithoutTheIndexesAddsThemAndChangesNoRow)
{
    MakeDoc();
    const std::string path = m_tmp.file("older.qz");
    // The statements run on a finished library, so dropping the three indexes yields the earlier
    // layout while the version stays current. The two inserted rows give the later comparison
    // something to lose.
    MakeLibrary(path, "DROP INDEX movie_name_lookup; DROP INDEX movie_hash_lookup; DROP INDEX bookmark_name_lookup;"
                      "INSERT INTO movie (movie_name, movie_path, hash, last_date, file_date, regist_date) "
                      "VALUES ('a', '/m/a.avi', '0011', '2024-01-01', '2024-01-01', '2024-01-01');"
                      "INSERT INTO bookmark (movie_name, movie_path, last_date, file_date, regist_date) "
                      "VALUES ('b', 'b.jpg', '2024-01-01', '2024-01-01', '2024-01-01');");
    const std::string tables = "SELECT name, sql FROM sqlite_master WHERE type = 'table' ORDER BY name;";
    const std::string rows = "SELECT * FROM system ORDER BY attr; SELECT * FROM tagbar; SELECT * FROM movie; "
                             "SELECT * FROM bookmark;";
    const std::string tablesBefore = Sql(path, tables);
    const std::string rowsBefore = Sql(path, rows);
    // SQLite stores NULL in sql for the indexes it makes itself for a text primary key, so this
    // condition counts only those made by CREATE INDEX.
    ASSERT_EQ(Sql(path, "SELECT count(*) FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL;"), "0\n");

    ASSERT_TRUE(m_doc->OnOpenDocument(path));
    m_doc->OnCloseDocument();
    m_app->CloseDatabase();

    EXPECT_EQ(Sql(path, "SELECT name, tbl_name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL "
                        "ORDER BY name;"),
              "bookmark_name_lookup|bookmark\nmovie_hash_lookup|movie\nmovie_name_lookup|movie\n");
    EXPECT_EQ(Sql(path, tables), tablesBefore);
    EXPECT_EQ(Sql(path, rows), rowsBefore);
}

// The lookups the registration job makes per file use the indexes; the searches,
// whatever their order, keep the plan they have without them.
TEST_F(SchemaTest, RegistrationLookupsUseTheIndexesAndSearchesDoNot)
{
    const std::string path = m_tmp.file("plans.qz");
    ASSERT_TRUE(m_app->OpenDatabase(path));
    ASSERT_TRUE(CreateSchema());
    // Returns the planner's detail column, one line per step. EXPLAIN QUERY PLAN describes the
    // statement without running it, so empty tables are enough.
    auto plan = [this](const std::string& sql) {
        std::string details;
        CppSQLite3Query query = m_app->m_db.ExecQuery("EXPLAIN QUERY PLAN " + sql);
        for (; !query.Eof(); query.NextRow())
            details += query.GetStringField("detail") + "\n";
        return details;
    };
    EXPECT_EQ(plan(SelectMoviesByName("it's")), "SEARCH movie USING INDEX movie_name_lookup (movie_name=?)\n");
    EXPECT_EQ(plan(SelectMovieByHash("00ff")), "SEARCH movie USING INDEX movie_hash_lookup (hash=?)\n");
    // COVERING means that the index alone supplies each column the query reads, with no lookup in
    // the table. Selecting a further column could change this text.
    EXPECT_EQ(plan(SelectBookmarkByName("b")), "SEARCH bookmark USING COVERING INDEX bookmark_name_lookup (movie_name=?)\n");

    for (const SortLabel& sort : kSortLabels) {
        SearchInputs inputs;
        inputs.sortText = std::string(sort.label);
        for (const char* where : {"", "movie_name = 'a'", "hash > '0'"}) {
            inputs.scriptWhere = where;
            const std::string details = plan(BuildSearchQuery(inputs, "movie_id"));
            // A sort step is printed as USE TEMP B-TREE, which does not contain the word INDEX, so
            // sorting passes this check while the use of a lookup index fails it.
            EXPECT_EQ(details.find("INDEX"), std::string::npos) << sort.label << " " << where << "\n" << details;
        }
    }
    m_app->CloseDatabase();
}

// Files the program must refuse without changing a byte of them.
struct RefusalCase {
    const char* name;
    std::string version;   // the stored version row; empty: the file is not SQLite
    std::string message;   // what the user is shown
    bool closesProgram;    // WM_CLOSE is posted to the main window
};

class Refusals : public SchemaTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(Refusals, LeaveTheFileAsItWasAndNoLibraryOpen)
{
    const RefusalCase& c = GetParam();
    MakeDoc();
    // A library is open before, so that the refusal has one to leave.
    const std::string good = m_tmp.file("good.qz");
    MakeLibrary(good);
    ASSERT_TRUE(m_doc->OnOpenDocument(good));

    const std::string path = m_tmp.file("x.qz");
    if (c.version.empty()) {
        m_tmp.write("x.qz", "This is a text file, not a library.\n");
    } else {
        MakeLibrary(path);
        Sql(path, "UPDATE system SET value='" + c.version + "' WHERE attr='version';");
    }
    const std::string copy = m_tmp.file("x.copy");
    fs::copy_file(path, copy);

    // A file that is no database is named, with the reason in the program's words.
    m_prompt.Expect(c.version.empty() ? "管理ファイルを開けませんでした。\n" + path + "\n" + c.message : c.message, IDOK);
    EXPECT_FALSE(m_doc->OnOpenDocument(path));
    // Posted during the call, handled only after it returned.
    EXPECT_TRUE(m_host.delivered.empty());
    DeliverPosted();
    // A case with closesProgram must leave exactly one WM_CLOSE; the text file must leave the
    // queue empty.
    EXPECT_EQ(m_host.delivered, c.closesProgram ? std::vector<unsigned>{WM_CLOSE} : std::vector<unsigned>{});

    EXPECT_EQ(RunChild({"/usr/bin/cmp", path, copy}).exitCode, 0);
    EXPECT_FALSE(fs::exists(m_tmp.file("~x.bak")));
    // The good library opened earlier must be gone too, with its path, name, download folder and
    // title cleared, not just the refused file left alone.
    EXPECT_FALSE(m_app->m_db.IsOpen());
    EXPECT_EQ(m_doc->m_strLibraryPath, "");
    EXPECT_EQ(m_doc->m_strLibraryName, "");
    EXPECT_EQ(m_doc->m_strDownloadFolder, "");
    EXPECT_EQ(m_doc->GetTitle(), "");
}

// The current version is 10, so 11 is refused as newer. 0, -1 and text that is no number share one
// message. The text file is the case that leaves the program running.
INSTANTIATE_TEST_SUITE_P(
    Versions, Refusals,
    ::testing::Values(
        RefusalCase{"Zero", "0", "正しく処理できない管理ファイルです", true},
        RefusalCase{"NotANumber", "abc", "正しく処理できない管理ファイルです", true},
        RefusalCase{"Negative", "-1", "正しく処理できない管理ファイルです", true},
        RefusalCase{"Newer", "11", "この管理ファイルを開くためには最新バージョンのQuazelをお使いください。", true},
        RefusalCase{"TextFile", "", "管理ファイル (SQLite のデータベース) ではありません。", false}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

TEST_F(SchemaTest, RefusalWithoutMainWindowPostsNothing)
{
    m_host.mainWindow = false;
    MakeDoc();
    const std::string path = m_tmp.file("x.qz");
    MakeLibrary(path, "UPDATE system SET value='11' WHERE attr='version';");
    m_prompt.Expect("この管理ファイルを開くためには最新バージョンのQuazelをお使いください。", IDOK);
    EXPECT_FALSE(m_doc->OnOpenDocument(path));
    DeliverPosted();
    EXPECT_TRUE(m_host.delivered.empty());
    // Stronger than an empty delivery list: the post must not even be attempted.
    EXPECT_FALSE(m_host.Called("PostToMainWindow"));
}

// Bad files of other kinds: a clear message, the file untouched, no library open.
TEST_F(SchemaTest, BadFilesAreRefusedUntouched)
{
    MakeDoc();
    const std::string library = m_tmp.file("whole.qz");
    MakeLibrary(library);
    const std::string whole = ReadFileForTest(library);
    ASSERT_GT(whole.size(), 4096u);

    // The first 1500 bytes keep SQLite's 100-byte header, so the file is taken for a database and
    // reported as damaged, not as something other than SQLite.
    const std::string truncated = m_tmp.write("truncated.qz", whole.substr(0, 1500));
    const std::string folder = m_tmp.file("folder.qz");
    fs::create_directory(folder);
    const std::string fifo = m_tmp.file("fifo.qz");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    struct Case {
        std::string path;
        std::string message;
    };
    const std::vector<Case> cases = {
        {truncated, "管理ファイルを開けませんでした。\n" + truncated + "\nファイルが壊れています。"},
        {folder, "管理ファイルを開けませんでした。\n" + folder + "\nIs a directory"},
        {fifo, "管理ファイルを開けませんでした。\n" + fifo + "\n通常のファイルではありません"},
    };
    for (const Case& c : cases) {
        // Reading a FIFO here would wait for a writer.
        const bool regular = fs::is_regular_file(c.path);
        const std::string before = regular ? ReadFileForTest(c.path) : "";
        m_prompt.Expect(c.message, IDOK);
        // For the FIFO this also shows that opening does not block, since no process ever writes
        // to it.
        EXPECT_FALSE(m_doc->OnOpenDocument(c.path)) << c.path;
        if (regular) {
            EXPECT_EQ(ReadFileForTest(c.path), before) << c.path;
        }
        EXPECT_FALSE(m_app->m_db.IsOpen()) << c.path;
        EXPECT_EQ(m_doc->m_strLibraryPath, "") << c.path;
    }
    EXPECT_EQ(m_prompt.Asked().size(), cases.size());
    EXPECT_FALSE(fs::exists(truncated + "-journal"));
}

// A library this program cannot write opens as it is, and says so once: the
// file is left as it was. Run by a second program, which for root first gives
// up the privilege of writing whatever the modes say.
TEST_F(SchemaTest, ALibraryThatCannotBeWrittenOpensWithOneNotice)
{
    struct Case {
        const char* name;
        mode_t fileMode;
        mode_t folderMode;
    };
    // The first case blocks writing to the library itself. In the second the file's mode allows
    // writing, but SQLite cannot create its journal in the folder.
    const Case cases[] = {
        {"read-only file", 0444, 0755},
        {"read-only folder", 0644, 0555},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = m_tmp.file(c.name);
        fs::create_directory(folder);
        const std::string path = folder + "/lib.qz";
        MakeLibrary(path, "INSERT INTO movie (movie_name, movie_path, last_date, file_date, regist_date) "
                          "VALUES ('a', '/m/a.avi', 1, 1, 1);");
        // Opened once while it could be written, as a library is before it lands
        // on a medium or in a folder that cannot be written.
        MakeDoc();
        ASSERT_TRUE(m_doc->OnOpenDocument(path));
        m_doc.reset();
        m_app->CloseDatabase();
        const std::string copy = m_tmp.file(std::string(c.name) + ".copy");
        fs::copy_file(path, copy);
        ASSERT_EQ(::chmod(path.c_str(), c.fileMode), 0);
        ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);
        std::vector<std::string> command = {QZ_LIBRARY_CHILD, "open", AppDir(), path};
        // Root ignores file modes through its capabilities. Emptying the bounding set before the
        // program starts keeps it from getting them, so the modes apply.
        if (::geteuid() == 0)
            command.insert(command.begin(), {"/usr/bin/setpriv", "--bounding-set=-all"});
        const ChildResult r = RunChild(command);
        ::chmod(folder.c_str(), 0755);
        const std::string notice =
            "prompt: この管理ファイルには書き込めないため、変更は保存されません。\n" + path + "\n";
        // The complete output is compared, so a second notice would fail the test.
        EXPECT_EQ(r.out, notice + "open: 1\ndone\n") << r.err;
        EXPECT_EQ(RunChild({"/usr/bin/cmp", path, copy}).exitCode, 0);
        EXPECT_EQ(r.err.find("SQLITE"), std::string::npos) << r.err;
    }
}

} // namespace
