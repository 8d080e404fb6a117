// The upgrade of management files written by earlier releases: fixtures of each
// old version are built with the sqlite3 program from the schema each step found,
// opened once, and read back with sqlite3 and python3; failures must give back
// the user's own bytes, and a killed upgrade must leave a file the next open uses.
#include "library/db/Schema.h"
#include "library/db/SchemaUpgrade.h"
#include "platform/Messages.h"

#include "tests/library/ConsentQuestion.h"
#include "tests/library/LibraryFixture.h"
#include "tests/library/LogCapture.h"
#include "tests/library/ScriptedDocDialogs.h"
#include "tests/support/ChildProcess.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr const char* kUpgradeFailed = "管理ファイルの自動更新に失敗しました。";
constexpr const char* kProgressTitle =
    "サムネイルを最新のバージョンで使えるように変換します。\nこの処理は数分ほど時間かかる場合があります。";
// Compared as one string, so the order counts as well as the names: movie_length stands right
// after movie_path here, although version 2 added it behind tag.
constexpr const char* kUpgradedColumns =
    "movie_id movie_name movie_path movie_length movie_size last_date file_date regist_date score view_count "
    "container video audio extra kana roma tag comment1 comment2 comment3 hash title artist album grouping "
    "writer genre track camera create_time\n";
// Two folders are assumed elsewhere too: HashSheets and the watcher in the last test name entries
// 0 and 1, and one test expects 3 movies times 2 folders to give 6 sheets.
const std::vector<std::string> kSizeFolders = {"160x120x4x3", "240x180x3x3"};

// The tables of a management file of `version` as the steps left them: version
// 1's movie, then what each step up to `version` added. Tables no step changes
// are left to CreateSchema.
std::string OldSchema(int version)
{
    // The version 1 base. Each block below adds to it for that version and later ones, so version
    // 5 yields the same tables as version 3.
    std::string sql =
        "CREATE TABLE system (attr text primary key not null, value text not null);"
        "CREATE TABLE watch (dir text primary key not null, auto integer not null default 0, "
        "watch integer not null default 0);"
        "CREATE TABLE movie (movie_id integer primary key not null, movie_name text not null default '', "
        "movie_path text not null default '', last_date datetime not null, file_date datetime not null, "
        "regist_date datetime not null, score integer not null default 0, view_count integer not null default 0, "
        "tag text not null default '');";
    if (version >= 2) {
        for (const char* column : {"movie_length integer", "movie_size integer"})
            sql += std::string("ALTER TABLE movie ADD COLUMN ") + column + " not null default 0;";
        for (const char* column : {"container", "video", "audio", "extra", "kana"})
            sql += std::string("ALTER TABLE movie ADD COLUMN ") + column + " text not null default '';";
    }
    if (version >= 3)
        sql += "ALTER TABLE watch ADD COLUMN sub integer not null default 1;";
    if (version >= 7) {
        for (const char* column : {"roma", "comment1", "comment2", "comment3"})
            sql += std::string("ALTER TABLE movie ADD COLUMN ") + column + " text not null default '';";
    }
    // From version 8 the table is created anew with its columns in another order. Dropping it
    // loses nothing, because OldMovies inserts the rows afterwards.
    if (version >= 8) {
        sql += "DROP TABLE movie; CREATE TABLE movie (movie_id integer primary key not null, "
               "movie_name text not null default '', movie_path text not null default '', "
               "movie_length integer not null default 0, movie_size integer not null default 0, "
               "last_date datetime not null, file_date datetime not null, regist_date datetime not null, "
               "score integer not null default 0, view_count integer not null default 0, "
               "container text not null default '', video text not null default '', "
               "audio text not null default '', extra text not null default '', kana text not null default '', "
               "roma text not null default '', tag text not null default '', comment1 text not null default '', "
               "comment2 text not null default '', comment3 text not null default '');";
    }
    if (version >= 9)
        sql += "ALTER TABLE movie ADD COLUMN hash text not null default '';";
    return sql + "INSERT INTO system VALUES('version', '" + std::to_string(version) + "');";
}

// Three movies with Japanese text and quotes; from version 2 with readings.
std::string OldMovies(int version, const std::string& folder)
{
    // Holds the opening quote of an SQL string and the folder; each path literal below supplies
    // the rest and the closing quote. A folder with a quote in its name would break the statement.
    const std::string q = "'" + folder;
    // Ids 1, 2 and 5 leave a gap, so renumbering would show. Movie 1 has capitals in its name and
    // a tag that begins and ends with CR LF, which must come through as it is.
    std::string sql =
        "INSERT INTO movie (movie_id, movie_name, movie_path, last_date, file_date, regist_date, score, "
        "view_count, tag) VALUES "
        "(1, 'Movie ''A''', " + q + "/映画 ''A''.MP4', '2001-01-01', '2002-02-02', '2003-03-03', 5, 2, "
        "char(13)||char(10)||'タグ'||char(13)||char(10)), "
        "(2, '日本語の名前', " + q + "/日本語.mkv', '2001', '2002', '2003', 0, 0, ''), "
        "(5, 'it''s \"Q\"', " + q + "/q''s \"x\".avi', '2001', '2002', '2003', -1, 9, '');";
    // kana, movie_size and movie_length exist from version 2. Movie 5 goes beyond what a version-8
    // sheet name can hold: 70000000 exceeds 36^5 = 60466176 and 50000 exceeds 36^3 = 46656.
    if (version >= 2) {
        sql += "UPDATE movie SET kana='えいが', movie_size=200000, movie_length=61 WHERE movie_id=1;"
               "UPDATE movie SET kana='にほんご', movie_size=1000, movie_length=0 WHERE movie_id=2;"
               "UPDATE movie SET kana='きゅー', movie_size=70000000, movie_length=50000 WHERE movie_id=5;";
    }
    return sql;
}

// The columns a version-1 file has, as the upgrade must keep them (names lowered).
constexpr const char* kOldColumnsBefore =
    "SELECT movie_id, lower(movie_name), movie_path, last_date, file_date, regist_date, score, view_count, tag "
    "FROM movie ORDER BY movie_id;";
// No lower() here: after an upgrade from a version below 6 the stored name must itself be in lower
// case, so Movie 'A' has become movie 'a'.
constexpr const char* kOldColumnsAfter =
    "SELECT movie_id, movie_name, movie_path, last_date, file_date, regist_date, score, view_count, tag "
    "FROM movie ORDER BY movie_id;";

// Base 36 with exactly `width` digits, as version-8 sheet names carry them.
std::string Base36(std::uint64_t value, int width)
{
    // Filling starts at the last digit and stops at the width, so short values get leading zeros
    // and long ones lose their high digits: 61 in 3 digits is 01p, and 50000 in 3 digits is 2kw,
    // the form of 50000 - 46656 = 3344.
    std::string digits(static_cast<std::size_t>(width), '0');
    for (int i = width - 1; i >= 0; --i, value /= 36)
        digits[static_cast<std::size_t>(i)] = "0123456789abcdefghijklmnopqrstuvwxyz"[value % 36];
    return digits;
}

// Gives each test one old management file, a folder for its movies and a thumbnail folder. A test
// builds the file with MakeOld or its own SQL, adds movies and sheets if it needs them, opens the
// file, and then reads the file and folders back.
class SchemaUpgradeTest : public LibraryFixture {
protected:
    SchemaUpgradeTest()
    {
        m_path = m_tmp.file("lib.qz");
        m_videos = m_tmp.file("videos");
        fs::create_directories(m_videos);
        // The thumbnail folder is named after the library file, lib.qz giving lib. It is not
        // created here, so a test without sheets runs without it.
        m_thumbs = AppDir() + "thum/lib";
    }

    // Runs in the order schema, movies, extra, so a trigger in extra does not see the rows of the
    // fixture itself. The file must not exist yet, or the CREATE TABLE statements fail; tests that
    // build a second file remove the first one.
    void MakeOld(int version, const std::string& extra = {})
    {
        Sql(m_path, OldSchema(version) + OldMovies(version, m_videos) + extra);
    }

    bool Open()
    {
        MakeDoc();
        return m_doc->OnOpenDocument(m_path);
    }

    std::string Version() { return Sql(m_path, "SELECT value FROM system WHERE attr='version';"); }
    // Lists what an upgrade might leave beside the library: names ending in .bak and names
    // starting with .~qz. The result is sorted because directory order is unspecified and tests
    // compare it with a fixed list.
    std::vector<std::string> Backups() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_tmp.path())) {
            const std::string name = entry.path().filename().string();
            if (name.ends_with(".bak") || name.rfind(".~qz", 0) == 0)
                names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // The movie files, with random bytes, and their sheets named by title in
    // every size folder; returns the sheets' names by title.
    void MakeMovieFiles()
    {
        std::mt19937 random(7);
        // Two files are longer than the 131072 bytes that HashSheets reads and one is shorter, so
        // both a cut and a complete read are covered. The real sizes need not match movie_size:
        // movie 5 has 140000 bytes here and 70000000 in its row.
        const std::vector<std::pair<std::string, std::size_t>> files = {
            {"映画 'A'.MP4", 200000}, {"日本語.mkv", 1000}, {"q's \"x\".avi", 140000}};
        for (const auto& [name, size] : files) {
            std::string bytes(size, '\0');
            for (char& c : bytes)
                c = static_cast<char>(random());
            std::ofstream(m_videos + "/" + name, std::ios::binary) << bytes;
        }
    }
    void MakeSheets(const std::vector<std::string>& names)
    {
        for (const std::string& folder : kSizeFolders) {
            fs::create_directories(m_thumbs + "/" + folder);
            for (const std::string& name : names)
                std::ofstream(m_thumbs + "/" + folder + "/" + name) << "sheet of " << name;
        }
    }
    // The sheets in every size folder, as "<folder>/<name>".
    std::set<std::string> Sheets() const
    {
        // A set drops the directory order. Both size folders must exist, since the iterator throws
        // on a missing one.
        std::set<std::string> sheets;
        for (const std::string& folder : kSizeFolders) {
            for (const auto& entry : fs::directory_iterator(m_thumbs + "/" + folder))
                sheets.insert(folder + "/" + entry.path().filename().string());
        }
        return sheets;
    }
    // python3's zlib.crc32 of the first 131072 bytes of each movie file, as sheet names.
    std::set<std::string> HashSheets() const
    {
        // Computes the expected names without the program's own code. The title is the file name
        // without its last extension, followed by .# and the CRC as eight lower-case hex digits,
        // and each movie gives one name per size folder.
        const ChildResult r = RunChild(
            {"/usr/bin/python3", "-c",
             "import os, sys, zlib\n"
             "for folder in sys.argv[2:]:\n"
             "    for name in sorted(os.listdir(sys.argv[1])):\n"
             "        data = open(os.path.join(sys.argv[1], name), 'rb').read(131072)\n"
             "        title = name.rsplit('.', 1)[0]\n"
             "        print('%s/%s.#%08x.jpg' % (folder, title, zlib.crc32(data) & 0xffffffff))\n",
             m_videos, kSizeFolders[0], kSizeFolders[1]});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        std::set<std::string> sheets;
        std::size_t start = 0;
        for (std::size_t end; (end = r.out.find('\n', start)) != std::string::npos; start = end + 1)
            sheets.insert(r.out.substr(start, end - start));
        return sheets;
    }

    std::string m_path;
    std::string m_videos;
    std::string m_thumbs;
    // Stands in for the dialogs and records the progress window: runs holds one entry per window,
    // progress the calls made on it.
    ScriptedDocDialogs m_dialogs;
};

TEST_F(SchemaUpgradeTest, VersionsOneAndFiveReachTheCurrentVersionKeepingEveryRow)
{
    for (const int version : {1, 5}) {
        SCOPED_TRACE(version);
        fs::remove(m_path);
        MakeOld(version);
        const std::string before = Sql(m_path, kOldColumnsBefore);
        ASSERT_TRUE(Open());
        EXPECT_EQ(Sql(m_path, "SELECT group_concat(name, ' ') FROM pragma_table_info('movie');"), kUpgradedColumns);
        EXPECT_EQ(Sql(m_path, kOldColumnsAfter), before);
        // Version 1 had no kana, so all four columns stay empty. From version 5 roma is derived
        // from kana, えいが giving eiga and きゅー giving kyu-. hash is empty because this test makes no
        // movie files.
        EXPECT_EQ(Sql(m_path, "SELECT movie_id, kana, roma, hash, title FROM movie ORDER BY movie_id;"),
                  version == 1 ? "1||||\n2||||\n5||||\n" : "1|えいが|eiga||\n2|にほんご|nihongo||\n5|きゅー|kyu-||\n");
        EXPECT_EQ(Sql(m_path, "SELECT group_concat(name, ' ') FROM pragma_table_info('watch');"),
                  "dir auto watch sub\n");
        EXPECT_EQ(Version(), "10\n");
        EXPECT_EQ(Sql(m_path, "PRAGMA integrity_check;"), "ok\n");
        EXPECT_TRUE(Backups().empty());
        EXPECT_EQ(m_doc->m_strLibraryPath, m_path);
        DeliverPosted();
        EXPECT_TRUE(m_host.delivered.empty());
        m_doc.reset();
    }
}

// Every earlier version, opened twice: the first open upgrades it, the second
// finds nothing to do. Neither logs an error, every row stays, the lookup
// indexes exist, and the first rows ('inited' among them) are written once.
class EveryOldVersion : public SchemaUpgradeTest, public ::testing::WithParamInterface<int> {};

TEST_P(EveryOldVersion, OpensTwiceWithoutErrorKeepingEveryRow)
{
    const int version = GetParam();
    // The trigger adds a row to inited_writes for each insert of 'inited', which reveals a second
    // write that the final value alone would hide.
    std::string extra =
        "CREATE TABLE inited_writes (attr text);"
        "CREATE TRIGGER count_inited AFTER INSERT ON system WHEN NEW.attr='inited' "
        "BEGIN INSERT INTO inited_writes VALUES (NEW.attr); END;";
    // Versions up to 3 keep their tags as lines in tag0, and version 4 as XML in tagBar, so each
    // range gets the data its own step imports.
    if (version <= 3)
        extra += "INSERT INTO system VALUES('tag0', 'a'||char(13)||char(10)||'b');";
    else if (version == 4)
        extra += "INSERT INTO system VALUES('tagBar', '<group title=\"g\" contents=\"\" id=\"2\">"
                 "<tag title=\"t\" contents=\"c\"/></group><tag title=\"u\" contents=\"\"/>');";
    MakeOld(version, extra);
    // Names are lowered only when coming from a version below 6; from 6 on they must stay exactly
    // as stored.
    const std::string rows = version < 6 ? kOldColumnsBefore : kOldColumnsAfter;
    const std::string before = Sql(m_path, rows);
    const std::string state = "SELECT attr, value FROM system ORDER BY attr; SELECT * FROM tagbar ORDER BY item_id;";
    std::string afterFirst;

    const std::string indexes =
        "SELECT group_concat(name, ' ') FROM (SELECT name FROM sqlite_master WHERE type='index' AND sql IS NOT NULL "
        "ORDER BY name);";
    // Joins four values into one line: inserts of 'inited', its value, groupPos and the number of
    // tagbar rows. A missing system row makes its part NULL and with it the whole line, so it
    // cannot pass unnoticed.
    const std::string firstRows = "SELECT (SELECT count(*) FROM inited_writes) || ' ' || "
                                  "(SELECT value FROM system WHERE attr='inited') || ' ' || "
                                  "(SELECT value FROM system WHERE attr='groupPos') || ' ' || "
                                  "(SELECT count(*) FROM tagbar);";
    // Up to version 3, the rank group, its five stars, a and b make 8. For version 4, g, t and u
    // make 3. Later versions get the five first rows.
    const std::string tagbarRows = version <= 3 ? "8" : version == 4 ? "3" : "5";
    for (int open = 1; open <= 2; ++open) {
        SCOPED_TRACE(open);
        {
            // One capture per open, ended only after the document and database are closed, so
            // errors on closing count too.
            LogCapture log;
            ASSERT_TRUE(Open());
            m_doc.reset();
            m_app->CloseDatabase();
            EXPECT_EQ(log.Texts(LOG_ERROR), std::vector<std::string>{});
        }
        EXPECT_EQ(Sql(m_path, "PRAGMA integrity_check; SELECT value FROM system WHERE attr='version';" + indexes +
                                  firstRows + kOldColumnsAfter),
                  "ok\n10\nbookmark_name_lookup movie_hash_lookup movie_name_lookup\n1 1 1 " + tagbarRows + "\n" +
                      before);
        // The first round stores all system and tagbar rows; the second must find them identical,
        // so a repeated import or a renumbered item fails.
        if (open == 1)
            afterFirst = Sql(m_path, state);
        else
            EXPECT_EQ(Sql(m_path, state), afterFirst);
        EXPECT_TRUE(Backups().empty());
    }
}

// The end of Range is excluded, so this runs versions 1 to 9.
INSTANTIATE_TEST_SUITE_P(Versions, EveryOldVersion, ::testing::Range(1, 10));

TEST_F(SchemaUpgradeTest, VersionThreeGetsTheRankGroupAndTheOldTagList)
{
    struct Case {
        const char* name;
        std::string extra;
        std::string topLevel;  // order|title of the top-level tags after the group
    };
    // Without tag0 the stars appear twice, inside the group and again as top-level tags. With it,
    // a, an empty line and b give two tags: the empty line is dropped and takes no order number.
    const std::vector<Case> cases = {
        {"without tag0", "", "1|★★★★★\n2|★★★★\n3|★★★\n4|★★\n5|★\n"},
        {"tag0 a CR LF b", "INSERT INTO system VALUES('tag0', 'a'||char(13)||char(10)||char(13)||char(10)||'b');",
         "1|a\n2|b\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(m_path);
        MakeOld(3, c.extra);
        ASSERT_TRUE(Open());
        EXPECT_EQ(Sql(m_path, "SELECT item_id, parent_id, order_id, group_id, title FROM tagbar "
                              "WHERE parent_id=0 AND order_id=0;"),
                  "1|0|0|1|ランク\n");
        EXPECT_EQ(Sql(m_path, "SELECT order_id, title FROM tagbar WHERE parent_id=1 ORDER BY order_id;"),
                  "0|★★★★★\n1|★★★★\n2|★★★\n3|★★\n4|★\n");
        EXPECT_EQ(Sql(m_path, "SELECT order_id, title FROM tagbar WHERE parent_id=0 AND item_id<>1 "
                              "ORDER BY order_id;"),
                  c.topLevel);
        EXPECT_EQ(Sql(m_path, "SELECT count(*) FROM tagbar WHERE contents<>'' OR (group_id<>0 AND item_id<>1);"),
                  "0\n");
        EXPECT_EQ(Sql(m_path, "SELECT attr FROM system WHERE attr IN ('tag0', 'tagBar');"), "");
        EXPECT_EQ(Version(), "10\n");
        m_doc.reset();
    }
}

TEST_F(SchemaUpgradeTest, VersionFourImportsNestedGroups)
{
    // The XML covers the import rules in one string: spaces around titles and contents are
    // trimmed, id x is no number and becomes 0, TAG counts as tag, and other is skipped. The
    // doubled quote in t''2 is SQL quoting and arrives as t'2.
    MakeOld(4, "INSERT INTO system VALUES('tagBar', '<group title=\" G1 \" contents=\"c1\" id=\"3\">"
               "<tag title=\"t1\" contents=\" u1 \"/><group title=\"inner\" contents=\"\" id=\"x\">"
               "<tag title=\"t''2\" contents=\"\"/></group></group><tag title=\"top\" contents=\"z\"/>"
               "<other title=\"skipped\"/><TAG title=\"upper\" contents=\"\"/>');");
    ASSERT_TRUE(Open());
    // Ids follow the document order, a group before its contents. The skipped element still uses
    // up a place: top has order 1 and upper has 3, with 2 left unused.
    EXPECT_EQ(Sql(m_path, "SELECT item_id, parent_id, order_id, group_id, title, contents FROM tagbar "
                          "ORDER BY item_id;"),
              "1|0|0|3|G1|c1\n"
              "2|1|0|0|t1|u1\n"
              "3|1|1|0|inner|\n"
              "4|3|0|0|t'2|\n"
              "5|0|1|0|top|z\n"
              "6|0|3|0|upper|\n");
    EXPECT_EQ(Sql(m_path, "SELECT attr FROM system WHERE attr='tagBar';"), "");
}

// Groups nested deeper than the import goes: the items of the deepest group it
// takes are left out with one warning, and everything after them comes in.
TEST_F(SchemaUpgradeTest, VersionFourImportsGroupsDownToTheDepthBound)
{
    // Has to stay above kMaxTagBarDepth, or nothing is cut and the expected warning never comes.
    constexpr int kLevels = 40;
    std::string xml;
    // Every level opens a group and puts its tag before the next group, so the tag has order 0 and
    // the inner group order 1.
    for (int level = 1; level <= kLevels; ++level)
        xml += "<group title=\"g" + std::to_string(level) + "\" id=\"" + std::to_string(level) + "\">"
               "<tag title=\"t" + std::to_string(level) + "\"/>";
    for (int level = 1; level <= kLevels; ++level)
        xml += "</group>";
    xml += "<tag title=\"after\"/>";
    MakeOld(4, "INSERT INTO system VALUES('tagBar', '" + xml + "');");
    LogCapture log;
    ASSERT_TRUE(Open());
    // Expectations are derived from the constant. With 32, g32 is stored but not entered, so t32
    // and everything deeper is missing, while the tag named after still gets order 1 at the top.
    const int depth = static_cast<int>(kMaxTagBarDepth);
    // Groups g1 to g32, the tags t1 to t31 inside the groups that were entered, and "after".
    EXPECT_EQ(Sql(m_path, "SELECT count(*) FROM tagbar WHERE title GLOB 'g*'; "
                          "SELECT count(*) FROM tagbar WHERE title GLOB 't*'; "
                          "SELECT parent_id, order_id FROM tagbar WHERE title='after';"),
              std::to_string(depth) + "\n" + std::to_string(depth - 1) + "\n0|1\n");
    // Each group holds its tag and the next group.
    EXPECT_EQ(Sql(m_path, "SELECT count(*) FROM tagbar g JOIN tagbar t ON t.parent_id = g.item_id "
                          "WHERE t.title = 't' || substr(g.title, 2) AND t.order_id = 0;"),
              std::to_string(depth - 1) + "\n");
    EXPECT_EQ(log.Texts(LOG_WARNING),
              std::vector<std::string>{"タグバーの入れ子が " + std::to_string(depth) +
                                       " 段を超えているため、それより深い項目は取り込みませんでした。"});
    EXPECT_EQ(log.Texts(LOG_ERROR), std::vector<std::string>{});
}

TEST_F(SchemaUpgradeTest, VersionSevenSheetsEndNamedByHash)
{
    MakeOld(7);
    MakeMovieFiles();
    MakeSheets({"映画 'A'.jpg", "日本語.jpg", "q's \"x\".jpg"});
    // A sheet of no movie stays as it is.
    std::ofstream(m_thumbs + "/" + kSizeFolders[0] + "/other.jpg") << "x";
    const std::string content = ReadFileForTest(m_thumbs + "/" + kSizeFolders[1] + "/日本語.jpg");
    ASSERT_TRUE(Open());

    std::set<std::string> expected = HashSheets();
    // Three movies in two folders. This stops the test if the python listing came out empty or
    // short.
    ASSERT_EQ(expected.size(), 6u);
    expected.insert(kSizeFolders[0] + "/other.jpg");
    EXPECT_EQ(Sheets(), expected);
    EXPECT_EQ(Version(), "10\n");
    // The hash column holds the names' hashes.
    const std::string hashes = Sql(m_path, "SELECT hash FROM movie ORDER BY kana;");
    for (const std::string& sheet : expected) {
        if (sheet.find(".#") != std::string::npos) {
            EXPECT_NE(hashes.find(sheet.substr(sheet.find(".#") + 2, 8)), std::string::npos) << sheet;
        }
    }
    for (const auto& entry : fs::directory_iterator(m_thumbs + "/" + kSizeFolders[1])) {
        if (entry.path().filename().string().rfind("日本語.#", 0) == 0) {
            // Same content under the new name: the sheet was renamed, not replaced by another.
            EXPECT_EQ(ReadFileForTest(entry.path().string()), content);
        }
    }
    // Both renaming steps showed their progress, one step per movie.
    EXPECT_EQ(m_dialogs.runs, (std::vector<std::string>{std::string("Progress 3 ") + kProgressTitle,
                                                        std::string("Progress 3 ") + kProgressTitle}));
    EXPECT_EQ(std::count(m_dialogs.progress.begin(), m_dialogs.progress.end(), "Step"), 6);
    EXPECT_NE(std::find(m_dialogs.progress.begin(), m_dialogs.progress.end(), "Hint 日本語.mkv"),
              m_dialogs.progress.end());
}

TEST_F(SchemaUpgradeTest, VersionEightSheetsAreRenamedByHash)
{
    MakeOld(8);
    MakeMovieFiles();
    // Version-8 names: size in 5 and length in 3 base-36 digits.
    const std::vector<std::string> names = {"映画 'A'.#" + Base36(200000, 5) + Base36(61, 3) + ".jpg",
                                            "日本語.#" + Base36(1000, 5) + Base36(0, 3) + ".jpg",
                                            "q's \"x\".#" + Base36(70000000, 5) + Base36(50000, 3) + ".jpg"};
    // Decodes the names with python, so an error in Base36 cannot hide behind the same error in
    // the expectation; [:-4] removes .jpg. For movie 5 it reads back 9533824 and 3344, the
    // remainders of 70000000 and 50000.
    const ChildResult python = RunChild(
        {"/usr/bin/python3", "-c",
         "import sys\n"
         "for name in sys.argv[1:]:\n"
         "    code = name.rsplit('.#', 1)[1][:-4]\n"
         "    print(int(code[:5], 36), int(code[5:], 36))\n",
         names[0], names[1], names[2]});
    // Digits beyond five are cut at the left: 70000000 keeps its low five digits.
    EXPECT_EQ(python.out, "200000 61\n1000 0\n" + std::to_string(70000000 % 60466176) + " " +
                              std::to_string(50000 % 46656) + "\n");
    MakeSheets(names);
    ASSERT_TRUE(Open());
    // The sheet of movie 5 was named from 70000000 and 50000, the values in its row, not from the
    // 140000 bytes on disk, so finding it depends on the columns.
    EXPECT_EQ(Sheets(), HashSheets());
    EXPECT_EQ(Version(), "10\n");
}

// The user has not been asked yet about a thumbnail folder outside the library's
// folder and the program folder: nothing in it is renamed.
TEST_F(SchemaUpgradeTest, SheetsInAThumbnailFolderOutsideTheLibrarysOwnStayAsTheyAre)
{
    const TempDir elsewhere;
    // MakeSheets and Sheets work on m_thumbs, so replacing it moves them to the outside folder;
    // the thum row makes the library use the same one.
    m_thumbs = elsewhere.file("thumbs");
    MakeOld(8, "INSERT OR REPLACE INTO system VALUES('thum', '" + m_thumbs + "');");
    MakeMovieFiles();
    const std::vector<std::string> names = {"映画 'A'.#" + Base36(200000, 5) + Base36(61, 3) + ".jpg",
                                            "日本語.#" + Base36(1000, 5) + Base36(0, 3) + ".jpg"};
    MakeSheets(names);
    const std::set<std::string> before = Sheets();
    // The question about the folder is answered with No. The conversion must go on all the same
    // and reach version 10.
    m_prompt.Expect(ConsentQuestion({"フォルダ: " + m_thumbs}), IDNO);
    LogCapture log;
    ASSERT_TRUE(Open());
    EXPECT_EQ(Version(), "10\n");
    EXPECT_EQ(Sheets(), before);
    const std::vector<std::string> warnings = log.Texts(LOG_WARNING);
    EXPECT_EQ(std::count(warnings.begin(), warnings.end(),
                         "サムネイルフォルダが管理ファイルのフォルダの外にあるため、サムネイルの名前を変更しません。" +
                             m_thumbs),
              1);  // from version 8 one step renames sheets
}

TEST_F(SchemaUpgradeTest, WithoutSizeFoldersTheFileIsConvertedAndNothingRenamed)
{
    MakeOld(7);
    MakeMovieFiles();
    // The thumbnail folder exists but has no size folder in it; a sheet lying loose there is not
    // touched.
    fs::create_directories(m_thumbs);
    std::ofstream(m_thumbs + "/日本語.jpg") << "loose";
    ASSERT_TRUE(Open());
    EXPECT_EQ(Version(), "10\n");
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(m_thumbs))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"日本語.jpg"});
    // Hashes do not depend on sheets: all three movies still get their eight digits.
    EXPECT_EQ(Sql(m_path, "SELECT count(*) FROM movie WHERE length(hash)=8;"), "3\n");
}

TEST_F(SchemaUpgradeTest, AFailingStepRestoresTheFileAndKeepsEarlierBackups)
{
    // The kana column exists already, so the step from version 1 fails at its
    // last statement, after six columns were added.
    MakeOld(1, "ALTER TABLE movie ADD COLUMN kana text not null default '';");
    const std::string original = m_tmp.file("original.qz");
    fs::copy_file(m_path, original);
    // An earlier backup already has this name, so the upgrade has to find another for its own and
    // must neither overwrite nor delete this one.
    const std::string oldBackup = m_tmp.write("~lib.bak", "an earlier backup");
    MakeDoc();
    m_prompt.Expect(kUpgradeFailed, IDOK);
    EXPECT_FALSE(m_doc->OnOpenDocument(m_path));
    EXPECT_TRUE(m_host.delivered.empty());
    DeliverPosted();
    EXPECT_EQ(m_host.delivered, std::vector<unsigned>{WM_CLOSE});
    // cmp asks for more than equal rows: after the failed step the file must be the same byte for
    // byte.
    EXPECT_EQ(RunChild({"/usr/bin/cmp", m_path, original}).exitCode, 0);
    EXPECT_EQ(ReadFileForTest(oldBackup), "an earlier backup");
    EXPECT_EQ(Backups(), std::vector<std::string>{"~lib.bak"});
    EXPECT_FALSE(fs::exists(m_path + "-journal"));
    EXPECT_FALSE(m_app->m_db.IsOpen());
    EXPECT_EQ(m_doc->m_strLibraryPath, "");

    // A successful upgrade removes only its own backup.
    fs::remove(m_path);
    MakeOld(2);
    // Now two backup names are taken. The upgrade must leave both files in place and remove only
    // the backup it made itself.
    fs::copy_file(oldBackup, m_tmp.file("~lib.2.bak"));
    ASSERT_TRUE(Open());
    EXPECT_EQ(Backups(), (std::vector<std::string>{"~lib.2.bak", "~lib.bak"}));
    EXPECT_EQ(ReadFileForTest(oldBackup), "an earlier backup");
}

TEST_F(SchemaUpgradeTest, AnInterruptedStepRunsWholeAtTheNextOpen)
{
    // A trigger refuses the version row of the step from 6: the columns the step
    // added must not stay behind without it.
    MakeOld(6, "CREATE TRIGGER refuse BEFORE INSERT ON system WHEN NEW.value='7' "
               "BEGIN SELECT RAISE(ABORT, 'no'); END;");
    MakeDoc();
    m_prompt.Expect(kUpgradeFailed, IDOK);
    EXPECT_FALSE(m_doc->OnOpenDocument(m_path));
    // The version did not move. Had the new columns stayed behind, the next run would fail on
    // adding them a second time.
    EXPECT_EQ(Version(), "6\n");
    Sql(m_path, "DROP TRIGGER refuse;");
    ASSERT_TRUE(Open());
    EXPECT_EQ(Version(), "10\n");
    EXPECT_EQ(Sql(m_path, "SELECT group_concat(name, ' ') FROM pragma_table_info('movie');"), kUpgradedColumns);
}

TEST_F(SchemaUpgradeTest, ABackupThatCannotBeWrittenLeavesTheFileUntouched)
{
    MakeOld(1);
    const std::string original = m_tmp.file("original.qz");
    fs::copy_file(m_path, original);
    // The library has to be larger than the limit below, or the copy would succeed.
    ASSERT_GT(fs::file_size(m_path), 4096u);
    // Files of at most 2 KiB: the copy cannot be written.
    const ChildResult r = RunChild({"/bin/sh", "-c", "ulimit -f 4 && exec \"$0\" \"$@\"", QZ_LIBRARY_CHILD, "open",
                                    AppDir(), m_path});
    // A failed backup ends the open with its own message, not the one for a failed upgrade, and
    // the comparison below shows that no step changed the file.
    EXPECT_EQ(r.out, "prompt: コンバート用一時ファイルを作成できませんでした。\nopen: 0\ndone\n") << r.err;
    EXPECT_EQ(RunChild({"/usr/bin/cmp", m_path, original}).exitCode, 0);
    EXPECT_TRUE(Backups().empty());
}

TEST_F(SchemaUpgradeTest, AnUpgradeKilledWhileRenamingSheetsIsCompletedByTheNextOpen)
{
    // Version 7 with 1,000 movies, each with a sheet in every size folder.
    std::string rows = "BEGIN;";
    std::vector<std::string> sheets;
    for (int id = 1; id <= 1000; ++id) {
        const std::string title = "m" + std::to_string(id);
        rows += "INSERT INTO movie (movie_id, movie_name, movie_path, last_date, file_date, regist_date, "
                "movie_size, movie_length) VALUES (" +
                std::to_string(id) + ", '" + title + "', '" + m_videos + "/" + title + ".mp4', '1', '1', '1', " +
                std::to_string(id * 1000) + ", " + std::to_string(id) + ");";
        sheets.push_back(title + ".jpg");
    }
    Sql(m_path, OldSchema(7) + rows + "COMMIT;");
    MakeSheets(sheets);
    const std::string ids = Sql(m_path, "SELECT group_concat(movie_id) FROM movie;");

    // Stopped by SIGKILL as soon as the first sheet is renamed.
    const std::string events = m_tmp.file("events");
    const std::string watchLog = m_tmp.file("watch.log");
    // Reports each rename out of a size folder as a line in events; its own status messages go to
    // watch.log.
    const int watcher = StartChild({"/usr/bin/inotifywait", "-m", "-e", "moved_from", "--format", "%f",
                                    m_thumbs + "/" + kSizeFolders[0], m_thumbs + "/" + kSizeFolders[1]},
                                   {}, "/dev/null", events, watchLog);
    // One limit of 30 seconds covers both waits, so a child that renames nothing fails the test
    // instead of hanging it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The upgrade may start only when the watches stand, or the first renames could be missed.
    while (ReadFileForTest(watchLog).find("Watches established") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const int child = StartChild({QZ_LIBRARY_CHILD, "open", AppDir(), m_path}, {}, "/dev/null",
                                 m_tmp.file("child.out"), m_tmp.file("child.err"));
    while (ReadFileForTest(events).empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::kill(watcher, SIGTERM);
    ::waitpid(watcher, nullptr, 0);
    ASSERT_FALSE(ReadFileForTest(events).empty()) << "no sheet was renamed";
    // True only if the kill hit a running process. A child that had already finished would have
    // exited normally, and then nothing was interrupted.
    EXPECT_TRUE(WIFSIGNALED(status)) << ReadFileForTest(m_tmp.file("child.out"));

    // The next open takes its own backup beside the one left behind.
    ASSERT_TRUE(Open());
    EXPECT_EQ(Sql(m_path, "PRAGMA integrity_check;"), "ok\n");
    EXPECT_EQ(Sql(m_path, "SELECT group_concat(movie_id) FROM movie;"), ids);
    EXPECT_EQ(Version(), "10\n");
    EXPECT_EQ(Sql(m_path, "SELECT group_concat(name, ' ') FROM pragma_table_info('movie');"), kUpgradedColumns);
    // Every sheet now carries the hash of its (missing) movie file: none.
    std::set<std::string> expected;
    // A missing movie file gives an empty hash, so m1.jpg ends as m1.#.jpg. Sheets renamed before
    // the kill and those renamed after it must end in the same form, 2000 in all.
    for (const std::string& folder : kSizeFolders) {
        for (int id = 1; id <= 1000; ++id)
            expected.insert(folder + "/m" + std::to_string(id) + ".#.jpg");
    }
    EXPECT_EQ(Sheets(), expected);
}

}  // namespace
