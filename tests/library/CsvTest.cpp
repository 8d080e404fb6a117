// The CSV export and import of the library's text fields: the reader's records,
// the column table, the file written byte for byte and as python3's csv module
// reads it, round trips checked with sqlite3's .dump, and the import's rules.
#include "library/document/CsvColumns.h"
#include "library/document/LineReader.h"
#include "library/document/QuazelDoc.h"
#include "platform/CommandIds.h"
#include "platform/PromptService.h"

#include "tests/library/LibraryFixture.h"
#include "tests/library/ScriptedDocDialogs.h"
#include "tests/library/ScriptedFileChooser.h"
#include "tests/support/ChildProcess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Messages expected in prompts. A test queues one with Expect before it runs the command that
// shows it.
constexpr const char* kExported = "選択したすべての情報をファイルに書き出しました";
constexpr const char* kImported = "すべての情報をインポートしました";
constexpr const char* kFormatError =
    "CSVファイルがインポートできるフォーマットに従っていないため、\nインポートできませんでした。";

// ---- the reader -------------------------------------------------------------

struct ReaderCase {
    // Becomes part of the test's name, so googletest requires it to be unique and made of letters,
    // digits and underscores.
    const char* name;
    std::string data;
    std::vector<std::vector<std::string>> records;
};

class LineReaderCases : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(LineReaderCases, GivesEveryRecordWithWholeFields)
{
    const ReaderCase& c = GetParam();
    CLineReader reader(c.data);
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> fields;
    while (reader.ReadRecord(fields))
        records.push_back(fields);
    EXPECT_EQ(records, c.records);
    // Reading on after the end must stay false and also clear the fields, so that a caller cannot
    // take the previous record for a new one.
    EXPECT_FALSE(reader.ReadRecord(fields));
    EXPECT_TRUE(fields.empty());
}

// A line break ends a record but does not start another, so the final one adds no empty record,
// while an empty line in between counts as one empty field. Quotes open a quoted field at its
// start only; in a"b the quote is data. Text after a closing quote is appended, and an unclosed
// quote runs to the end of the data. Inside quotes CR LF becomes LF, but a lone CR or LF is kept.
INSTANTIATE_TEST_SUITE_P(
    Records, LineReaderCases,
    ::testing::Values(
        ReaderCase{"Empty", "", {}},
        ReaderCase{"QuotedAndPlain", "\"a\",b,\"\"\r\n", {{"a", "b", ""}}},
        ReaderCase{"LastRecordWithoutLineBreak", "a,b\r\nc,d", {{"a", "b"}, {"c", "d"}}},
        ReaderCase{"LoneCrAndLfEndRecords", "a\rb\nc\r\n", {{"a"}, {"b"}, {"c"}}},
        ReaderCase{"EmptyLineIsOneEmptyField", "a\r\n\r\nb\r\n", {{"a"}, {""}, {"b"}}},
        ReaderCase{"DoubledQuotes", "\"say \"\"hi\"\"\",x\r\n", {{"say \"hi\"", "x"}}},
        ReaderCase{"CommaInsideQuotes", "\"a,b\",c\n", {{"a,b", "c"}}},
        ReaderCase{"CrLfInsideQuotesBecomesLf", "\"a\r\nb\",c\r\n", {{"a\nb", "c"}}},
        ReaderCase{"LoneCrAndLfInsideQuotesStay", "\"a\rb\nc\"\r\n", {{"a\rb\nc"}}},
        ReaderCase{"QuoteInsideUnquotedIsKept", "a\"b,c\r\n", {{"a\"b", "c"}}},
        ReaderCase{"TextAfterClosingQuote", "\"a\"b,c\r\n", {{"ab", "c"}}},
        ReaderCase{"TrailingCommaGivesEmptyField", "a,\r\n", {{"a", ""}}},
        ReaderCase{"UnclosedQuoteAtTheEnd", "\"a\r\nb", {{"a\nb"}}},
        ReaderCase{"LongField", std::string(20000, 'x') + "\r\n", {{std::string(20000, 'x')}}}),
    [](const ::testing::TestParamInfo<ReaderCase>& info) { return std::string(info.param.name); });

TEST(CsvColumns, LabelsMapToColumnsExactly)
{
    EXPECT_EQ(CsvColumnForLabel("アルバム"), "album");
    // The digit is full-width. The same label with an ASCII 1, tested below, is unknown and gives
    // an empty string, as do the labels of the fixed ID and file name fields.
    EXPECT_EQ(CsvColumnForLabel("コメント１"), "comment1");
    EXPECT_EQ(CsvColumnForLabel("作成時間"), "create_time");
    EXPECT_EQ(CsvColumnForLabel("コメント1"), "");
    EXPECT_EQ(CsvColumnForLabel("ID"), "");
    EXPECT_EQ(CsvColumnForLabel("ファイル名"), "");
    EXPECT_EQ(CsvColumnForLabel(""), "");
    // Quotes are doubled and line breaks stay as they are; even an empty value gets its pair of
    // quotes.
    EXPECT_EQ(QuoteCsvValue("a\"b,\r\nc"), "\"a\"\"b,\r\nc\"");
    EXPECT_EQ(QuoteCsvValue(""), "\"\"");
}

// ---- export and import on a library --------------------------------------------

// A row of the table movie; the dates are required by the schema.
std::string InsertMovie(int id, const std::string& pathSql, const std::string& kana, const std::string& tagSql,
                        const std::string& comment1Sql = "''", const std::string& titleSql = "''")
{
    // The path, tag, comment1 and title arguments are pasted in as SQL expressions, so callers
    // bring their own quotes and can build control characters with char(). kana is plain text
    // quoted here; an apostrophe in it would end the literal early.
    return "INSERT INTO movie (movie_id, movie_name, movie_path, kana, tag, comment1, title, last_date, "
           "file_date, regist_date) VALUES (" +
           std::to_string(id) + ", 'n', " + pathSql + ", '" + kana + "', " + tagSql + ", " + comment1Sql + ", " +
           titleSql + ", '2000', '2000', '2000');";
}

class CsvTest : public LibraryFixture {
protected:
    void SetUp() override
    {
        m_db = m_tmp.file("lib.qz");
        m_csv = m_tmp.file("out.csv");
    }

    // The file must be filled before the application opens it, and the document is made after
    // that. A failing ASSERT ends this helper but not the test that called it.
    void Open(const std::string& sql)
    {
        MakeLibrary(m_db, sql);
        ASSERT_TRUE(m_app->OpenDatabase(m_db));
        MakeDoc();
        m_doc->m_strLibraryName = "lib";
        m_doc->m_strLibraryPath = m_db;
    }

    // Runs the export with the given columns ticked into `target`.
    void Export(const std::vector<std::string>& columns, const std::string& target)
    {
        CsvExportChoice choice;
        // Ticks are stored by position in g_csvColumns, so the order of the names passed in has no
        // effect, and a name that is not in the table is silently ignored.
        for (std::size_t i = 0; i < kCsvColumnCount; ++i)
            choice.columns[i] = std::find(columns.begin(), columns.end(), g_csvColumns[i].column) != columns.end();
        // Both dialog answers must be in place before the command, which asks for them while it
        // runs.
        m_dialogs.csvExport = choice;
        m_chooser.answers = {target};
        ASSERT_TRUE(m_doc->OnCmdMsg(ID_EXPORT_CSV));
    }
    void Import(const std::string& source)
    {
        m_chooser.answers = {source};
        ASSERT_TRUE(m_doc->OnCmdMsg(ID_IMPORT_CSV));
    }
    static std::vector<std::string> AllColumns()
    {
        // Taken from the column table, so a column added there is exported by the round trip as
        // well.
        std::vector<std::string> all;
        for (const CsvColumn& row : g_csvColumns)
            all.push_back(row.column);
        return all;
    }
    // Dumps whole rows, so a comparison also notices changes in columns that the CSV does not
    // carry.
    std::string Dump() { return Sql(m_db, ".dump movie"); }

    std::string m_db;
    std::string m_csv;
    ScriptedDocDialogs m_dialogs;
    ScriptedFileChooser m_chooser;
};

TEST_F(CsvTest, ExportWritesTheHeaderAndLinesByteForByte)
{
    // A tag list is stored with CR LF before the first tag and after each one. Genre needs an
    // extra UPDATE because InsertMovie has no argument for it.
    Open(InsertMovie(7, "'/v/a b.MP4'", "あ", "char(13)||char(10)||'t1'||char(13)||char(10)||'t2'||char(13)||char(10)",
                     "'c \"q\"'", "'タイトル'") +
         "UPDATE movie SET genre='g' WHERE movie_id=7;" +
         InsertMovie(8, "'/v/\"odd\",' || char(10) || 'name.avi'", "い", "''"));
    m_prompt.Expect(kExported, IDOK);
    Export({"title", "genre"}, m_csv);

    EXPECT_EQ(m_dialogs.runs, std::vector<std::string>{"CsvExport"});
    EXPECT_EQ(m_chooser.calls, std::vector<std::string>{"Save(csv) " + m_tmp.path() + "/lib"});
    EXPECT_EQ(m_chooser.filters, "CSV ファイル (*.csv);;すべてのファイル (*)");
    // Tags follow the ticked columns without a label, so a line can be longer than the header:
    // movie 7 has seven fields under five labels, movie 8, without tags, has five. The path is
    // split at its last slash, leaving the quotes, comma and line feed in the file name. comment1
    // was not ticked and does not appear.
    EXPECT_EQ(ReadFileForTest(m_csv),
              "\"ID\",\"ファイル名\",\"フォルダ\",\"タイトル\",\"ジャンル\"\r\n"
              "\"7\",\"a b.MP4\",\"/v\",\"タイトル\",\"g\",\"t1\",\"t2\"\r\n"
              "\"8\",\"\"\"odd\"\",\nname.avi\",\"/v\",\"\",\"\"\r\n");
    // No temporary file is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_tmp.path()), fs::directory_iterator()), 2);
}

TEST_F(CsvTest, ExportWithNoColumnHasIdNameFolderAndTags)
{
    Open(InsertMovie(1, "'/v/a.mp4'", "あ", "char(13)||char(10)||'x'||char(13)||char(10)"));
    m_prompt.Expect(kExported, IDOK);
    // An empty choice is not a cancel: the fixed fields and the tags are still written.
    Export({}, m_csv);
    EXPECT_EQ(ReadFileForTest(m_csv), "\"ID\",\"ファイル名\",\"フォルダ\"\r\n\"1\",\"a.mp4\",\"/v\",\"x\"\r\n");
}

TEST_F(CsvTest, CancelledDialogsWriteAndChangeNothing)
{
    Open(InsertMovie(1, "'/v/a.mp4'", "あ", "''"));
    // No dialog answers are set yet, so the first export must stop at the column dialog.
    const std::string before = Dump();
    ASSERT_TRUE(m_doc->OnCmdMsg(ID_EXPORT_CSV));  // the column dialog answers Cancel
    // Now the column dialog answers, but the file chooser still has no answer.
    m_dialogs.csvExport = CsvExportChoice{};
    ASSERT_TRUE(m_doc->OnCmdMsg(ID_EXPORT_CSV));  // the file dialog answers Cancel
    ASSERT_TRUE(m_doc->OnCmdMsg(ID_IMPORT_CSV));
    // One Save for two exports shows that the first never reached the file chooser.
    EXPECT_EQ(m_chooser.calls, (std::vector<std::string>{"Save(csv) " + m_tmp.path() + "/lib",
                                                        "Open " + m_tmp.path() + "/lib.csv"}));
    EXPECT_FALSE(fs::exists(m_csv));
    EXPECT_EQ(Dump(), before);
    EXPECT_TRUE(m_prompt.Asked().empty());
}

// The values a round trip must keep, each in a column of its own movie.
std::string HostileLibrary()
{
    // Together the movies cover commas, quotes, CR LF, lone CR, lone LF, surrounding spaces and
    // text that looks like SQL. The long title starts as 10000 zero bytes, which hex turns into
    // 20000 digits, each then replaced by a three-byte character, so it takes 60000 bytes in
    // UTF-8. The kana with an apostrophe is set by the UPDATE because InsertMovie cannot quote it.
    const std::string crlf = "char(13)||char(10)";
    return InsertMovie(1, "'/v/a.mp4'", "あ", crlf + "||'a,b'||" + crlf + "||'タグ \"x\"'||" + crlf,
                       "'say \"hi\", ok'", "'x'');  DROP TABLE movie;--'") +
           InsertMovie(2, "'/v/\"q\",' || char(10) || 'b.mp4'", "い", "''", "'line1'||" + crlf + "||'line2'",
                       "'lf'||char(10)||'only'") +
           InsertMovie(3, "'/v/c.mp4'", "う", "''", "'cr'||char(13)||'only'",
                       "substr(replace(hex(zeroblob(10000)), '0', '長'), 1, 20000)") +
           InsertMovie(4, "'::USB/d.mp4'", "え", crlf + "||'single'||" + crlf) +
           "UPDATE movie SET kana='か''な', comment2=',,,', comment3='\"', artist=' lead ', album='', "
           "grouping='g', writer='w', genre='ジャンル', track='01', camera='cam', create_time='2001' "
           "WHERE movie_id=4;";
}

TEST_F(CsvTest, RoundTripLeavesTheTableAsItWas)
{
    for (const bool finalLineBreak : {true, false}) {
        SCOPED_TRACE(finalLineBreak ? "with final line break" : "without final line break");
        // The second pass builds its library anew, so it does not start from values the first
        // import has already normalized.
        fs::remove(m_db);
        Open(HostileLibrary());
        // What the table must look like afterwards: CR LF inside a value comes back as LF.
        const std::string expected = m_tmp.file("expected.qz");
        // Copied after the open, so that whatever opening does to the table is in both files. The
        // copy from the first pass is overwritten.
        fs::copy_file(m_db, expected, fs::copy_options::overwrite_existing);
        std::string normalize;
        // The tag column is not in this table and so keeps its CR LF separators.
        for (const CsvColumn& row : g_csvColumns) {
            normalize += std::string("UPDATE movie SET ") + row.column + "=replace(" + row.column +
                         ", char(13)||char(10), char(10));";
        }
        Sql(expected, normalize);
        const std::string expectedDump = Sql(expected, ".dump movie");

        m_prompt.Expect(kExported, IDOK);
        Export(AllColumns(), m_csv);
        // python3's csv module reads the file as the table holds it.
        const ChildResult check = RunChild(
            {"/usr/bin/python3", "-c",
             "import csv, sqlite3, sys\n"
             "rows = list(csv.reader(open(sys.argv[1], newline='', encoding='utf-8')))\n"
             "db = sqlite3.connect(sys.argv[2])\n"
             "cols = ['kana','comment1','comment2','comment3','title','artist','album','grouping','writer',"
             "'genre','track','camera','create_time']\n"
             "assert len(rows) == 5, len(rows)\n"
             "for r in rows[1:]:\n"
             "    want = db.execute('select movie_path, tag, ' + ','.join(cols) + "
             "' from movie where movie_id=?', (int(r[0]),)).fetchone()\n"
             "    assert r[2] + '/' + r[1] == want[0], (r, want)\n"
             "    assert r[3:16] == list(want[2:]), (r, want)\n"
             "    assert r[16:] == [t for t in want[1].split('\\r\\n') if t], (r, want)\n"
             "print('ok')\n",
             m_csv, m_db});
        // This runs before the import, against the original values, so it proves that the export
        // keeps CR LF and that the change to LF happens on import. Five rows are the header and
        // four movies. Fields 0 to 2 are ID, name and folder, 3 to 15 the thirteen columns, and
        // the rest tags; a new column would shift these limits and the list in the script.
        EXPECT_EQ(check.out, "ok\n") << check.err;

        // Cuts the closing CR LF, so the last movie must still be imported from a record that ends
        // with the file.
        if (!finalLineBreak) {
            std::string text = ReadFileForTest(m_csv);
            ASSERT_EQ(text.substr(text.size() - 2), "\r\n");
            m_tmp.write("out.csv", text.substr(0, text.size() - 2));
        }
        m_prompt.Expect(kImported, IDOK);
        Import(m_csv);
        EXPECT_EQ(Dump(), expectedDump);
        // The document is released before the database is closed, and both before the next pass
        // removes the file.
        m_doc.reset();
        m_app->CloseDatabase();
    }
}

struct ImportCase {
    const char* name;
    std::string csv;
    std::string message;   // the one message shown
    std::string expected;  // movie_id|tag|comment1|comment2|title, one line per movie
};

// CsvTest already derives from googletest's Test, so the parameter comes through
// WithParamInterface; TestWithParam would bring in a second Test base.
class ImportRules : public CsvTest, public ::testing::WithParamInterface<ImportCase> {};

// Output of the query in the test below with the starting values. The tag of movie 1 contains line
// breaks, so its row spans three lines.
constexpr const char* kUnchanged = "1|\r\nold\r\n|c1|c2|t1\n2||d1|d2|t2\n";

TEST_P(ImportRules, ChangeWhatTheFileSaysAndNothingElse)
{
    const ImportCase& c = GetParam();
    // Each filled column has a different value, so one written to the wrong movie or column shows
    // in the result.
    Open(InsertMovie(1, "'/v/a.mp4'", "あ", "char(13)||char(10)||'old'||char(13)||char(10)", "'c1'", "'t1'") +
         InsertMovie(2, "'/v/b.mp4'", "い", "''", "'d1'", "'t2'") +
         "UPDATE movie SET comment2='c2' WHERE movie_id=1; UPDATE movie SET comment2='d2' WHERE movie_id=2;");
    const std::string file = m_tmp.write("in.csv", c.csv);
    m_prompt.Expect(c.message, IDOK);
    Import(file);
    EXPECT_EQ(Sql(m_db, "SELECT movie_id, tag, comment1, comment2, title FROM movie ORDER BY movie_id;"),
              c.expected);
}

// Columns are found by label from the fourth field on; the first three labels may read anything.
// Fields beyond the header are tags, so a full row without extra fields clears them: 1,a,b,x,y
// empties the tag of movie 1. A row that ends early keeps the columns it lacks, as comment2 of
// movie 2 stays d2. Tags are trimmed and empty ones dropped. An unknown label or a NUL byte
// refuses the whole file, whereas IDs that match no movie are passed over and the import still
// reports success.
INSTANTIATE_TEST_SUITE_P(
    Rules, ImportRules,
    ::testing::Values(
        ImportCase{"UnknownLabel", "\"ID\",\"ファイル名\",\"フォルダ\",\"コメント1\"\r\n\"1\",\"a\",\"b\",\"new\"\r\n",
                   kFormatError, kUnchanged},
        ImportCase{"NulByte", std::string("ID,n,f,タイトル\r\n1,a,b,\"x") + '\0' + "y\"\r\n", kFormatError,
                   kUnchanged},
        ImportCase{"EmptyFile", "", kFormatError, kUnchanged},
        ImportCase{"HeaderOnly", "ID,name,folder,コメント１\r\n", kImported, kUnchanged},
        ImportCase{"ShortRowKeepsMissingColumns",
                   "ID,n,f,コメント１,コメント２\r\n1,a,b,x,y\r\n2,a,b,z\r\n", kImported,
                   "1||x|y|t1\n2||z|d2|t2\n"},
        ImportCase{"UnknownAndZeroIdsChangeNothing",
                   "ID,n,f,タイトル\r\n99,a,b,x\r\n0,a,b,y\r\nabc,a,b,z\r\n-1,a,b,w\r\n", kImported, kUnchanged},
        ImportCase{"EmptyLinesAreSkipped", "ID,n,f,タイトル\r\n\r\n2,a,b,new\r\n\r\n", kImported,
                   "1|\r\nold\r\n|c1|c2|t1\n2||d1|d2|new\n"},
        ImportCase{"TagsReplacedAndCleared", "ID,n,f\r\n1,a,b\r\n2,a,b, x ,,\"y,z\"\r\n", kImported,
                   "1||c1|c2|t1\n2|\r\nx\r\ny,z\r\n|d1|d2|t2\n"},
        ImportCase{"HostileValueStoredLiterally", "ID,n,f,タイトル\r\n1,a,b,\"x'); DROP TABLE movie;--\"\r\n",
                   kImported, "1||c1|c2|x'); DROP TABLE movie;--\n2||d1|d2|t2\n"},
        ImportCase{"ByteOrderMarkSkipped", "\xEF\xBB\xBF\"ID\",n,f,タイトル\r\n2,a,b,new", kImported,
                   "1|\r\nold\r\n|c1|c2|t1\n2||d1|d2|new\n"}),
    [](const ::testing::TestParamInfo<ImportCase>& info) { return std::string(info.param.name); });

TEST_F(CsvTest, FilesOfOtherProgramsImport)
{
    Open(InsertMovie(1, "'/v/a.mp4'", "あ", "''") + InsertMovie(2, "'/v/b.mp4'", "い", "''"));
    // python3's csv.writer: quotes only where needed, CR LF inside a value as it is.
    const std::string written = m_tmp.file("python.csv");
    const ChildResult python = RunChild(
        {"/usr/bin/python3", "-c",
         "import csv, sys\n"
         "w = csv.writer(open(sys.argv[1], 'w', newline='', encoding='utf-8'))\n"
         "w.writerow(['ID', 'ファイル名', 'フォルダ', 'コメント１', 'タイトル'])\n"
         "w.writerow([1, 'a.mp4', '/v', 'x, \"y\"\\r\\nz', '題', 'tag1'])\n",
         written});
    ASSERT_EQ(python.exitCode, 0) << python.err;
    m_prompt.Expect(kImported, IDOK);
    Import(written);
    // The sixth field lies beyond the five labels and so becomes a tag. The last line feed is the
    // end of the printed row, not part of the value.
    EXPECT_EQ(Sql(m_db, "SELECT comment1, title, tag FROM movie WHERE movie_id=1;"),
              "x, \"y\"\nz|題|\r\ntag1\r\n\n");

    // The same in code page 932, as older installations wrote it.
    const std::string utf8 = m_tmp.write("utf8.csv", "\"ID\",\"ファイル名\",\"フォルダ\",\"コメント１\"\r\n"
                                                     "\"2\",\"b.mp4\",\"/v\",\"日本語のコメント\",\"タグ\"\r\n");
    const std::string sjis = m_tmp.file("sjis.csv");
    // With sh -c the arguments after the script start at $0, so the paths reach the shell as data
    // and need no quoting of their own.
    ASSERT_EQ(RunChild({"/bin/sh", "-c", "iconv -f UTF-8 -t CP932 \"$0\" > \"$1\"", utf8, sjis}).exitCode, 0);
    // Makes sure the bytes really differ; otherwise the import below would merely read UTF-8
    // again. The command is not told the encoding, so it has to recognize it from the content.
    ASSERT_NE(ReadFileForTest(sjis), ReadFileForTest(utf8));
    m_prompt.Expect(kImported, IDOK);
    Import(sjis);
    EXPECT_EQ(Sql(m_db, "SELECT comment1, tag FROM movie WHERE movie_id=2;"), "日本語のコメント|\r\nタグ\r\n\n");
}

TEST_F(CsvTest, ADatabaseErrorMidImportLeavesTheTableUnchanged)
{
    // The trigger refuses movie 2 alone, after the row for movie 1 has been applied. RAISE(ABORT)
    // takes back the failing statement but not earlier ones of the same transaction, so the import
    // itself must roll back new1.
    Open(InsertMovie(1, "'/v/a.mp4'", "あ", "''", "'c1'") + InsertMovie(2, "'/v/b.mp4'", "い", "''", "'c2'") +
         InsertMovie(3, "'/v/c.mp4'", "う", "''", "'c3'") +
         "CREATE TRIGGER refuse BEFORE UPDATE ON movie WHEN NEW.movie_id = 2 "
         "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    const std::string before = Dump();
    const std::string file =
        m_tmp.write("in.csv", "ID,n,f,コメント１\r\n1,a,b,new1\r\n2,a,b,new2\r\n3,a,b,new3\r\n");
    m_prompt.Expect("SQLITE_CONSTRAINT[19]: refused", IDOK);
    Import(file);
    EXPECT_EQ(Dump(), before);
    // One prompt means that no success message follows the error.
    EXPECT_EQ(m_prompt.Asked().size(), 1u);
}

TEST_F(CsvTest, AFileThatCannotBeReadOrWrittenIsReported)
{
    Open(InsertMovie(1, "'/v/a.mp4'", "あ", "''"));
    m_prompt.Expect("読み込み失敗", IDOK);
    Import(m_tmp.file("missing.csv"));
    m_prompt.Expect("作成失敗", IDOK);
    // The missing folder must be reported and not created.
    Export({}, m_tmp.file("no folder/out.csv"));
    EXPECT_FALSE(fs::exists(m_tmp.file("no folder")));
}

// The size limit would also bind this process, so a child process opens the library and exports.
// That is why the library is made here without the fixture's Open.
TEST_F(CsvTest, AnExportThatCannotBeWrittenKeepsTheOldFile)
{
    // The folders the open watches are there already, so that the open writes nothing.
    MakeLibrary(m_db, InsertMovie(1, "'/v/a.mp4'", "あ", "''", "substr(hex(zeroblob(4000)), 1, 8000)") +
                          "INSERT INTO watch VALUES('" + AppDir() + "download/lib', 0, 1, 1);" +
                          "INSERT INTO watch VALUES('" + AppDir() + "bookmark/lib', 0, 1, 1);");
    m_tmp.write("out.csv", "the old export\r\n");
    // Files of at most 2 KiB: the export of 8000 characters cannot be written.
    const ChildResult r = RunChild({"/bin/sh", "-c", "ulimit -f 4 && exec \"$0\" \"$@\"", QZ_LIBRARY_CHILD, "export",
                                    AppDir(), m_db, m_csv});
    // Exceeding the file size limit raises a signal that ends a process by default. The closing
    // done shows that the child survived it, reported the failure and went on.
    EXPECT_EQ(r.out, "open: 1\nprompt: 作成失敗\ndone\n") << r.err;
    EXPECT_EQ(ReadFileForTest(m_csv), "the old export\r\n");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(m_tmp.path()))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no defined order, hence the sort. The exact list also rules out a
    // partly written file left beside the old export.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"lib.qz", "out.csv"}));
}

}  // namespace
